using System.Runtime.InteropServices;

namespace MivraEngine
{
    // A colour of four bytes, as the engine packs them.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;

        public Color32(byte r, byte g, byte b, byte a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        public static implicit operator Color32(Color c)
        {
            return new Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        }

        public static implicit operator Color(Color32 c)
        {
            return new Color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        }

        // Clamped to 0..1 first; NaN gives 0.
        static byte ToByte(float channel)
        {
            float clamped = channel > 0 ? (channel < 1 ? channel : 1) : 0;
            return (byte)(clamped * 255.0f + 0.5f);
        }
    }
}
