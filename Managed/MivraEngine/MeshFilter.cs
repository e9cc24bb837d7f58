using System.Runtime.CompilerServices;

namespace MivraEngine
{
    public partial class MeshFilter : Component
    {
        // The filter's own copy of its mesh, made on first read.
        public extern Mesh mesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Mesh sharedMesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
