using System.Runtime.CompilerServices;

namespace MivraEngine
{
    // A text or a block of bytes stored as an asset.
    public class TextAsset : Object
    {
        // The content up to its first NUL; empty when it is not UTF-8.
        public extern string text
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // Every byte of the content.
        public extern byte[] bytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
