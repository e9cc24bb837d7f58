using System.Runtime.InteropServices;

namespace MivraEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector2
    {
        public float x, y;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector3
    {
        public float x, y, z;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Vector4
    {
        public float x, y, z, w;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Quaternion
    {
        public float x, y, z, w;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Color
    {
        public float r, g, b, a;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct Rect
    {
        public float x, y, width, height;
    }

    // Column by column, as the engine stores its matrices.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Matrix4x4
    {
        public float m00, m10, m20, m30;
        public float m01, m11, m21, m31;
        public float m02, m12, m22, m32;
        public float m03, m13, m23, m33;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        public int width, height, refreshRate;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Particle
    {
        public Vector3 position, velocity;
        public float size, rotation, angularVelocity, energy, startEnergy;
        public Color color;
    }

    [StructLayout(LayoutKind.Sequential)]
    public partial struct LayerMask
    {
        public int value;

        public static implicit operator int(LayerMask mask) { return mask.value; }

        public static implicit operator LayerMask(int bits)
        {
            LayerMask mask;
            mask.value = bits;
            return mask;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        public float time, value, inTangent, outTangent;
        public int tangentMode;

        public Keyframe(float time, float value) : this(time, value, 0, 0) { }

        public Keyframe(float time, float value, float inTangent, float outTangent)
        {
            this.time = time;
            this.value = value;
            this.inTangent = inTangent;
            this.outTangent = outTangent;
            tangentMode = 0;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        public float weight0, weight1, weight2, weight3;
        public int boneIndex0, boneIndex1, boneIndex2, boneIndex3;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct TreeInstance
    {
        public Vector3 position;
        public float widthScale, heightScale;
        public Color32 color, lightmapColor;
        public int index;
        internal float temporaryDistance;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct CacheIndex
    {
        public string name;
        public int bytesUsed, expires;
    }
}
