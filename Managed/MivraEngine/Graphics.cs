using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MivraEngine
{
    [StructLayout(LayoutKind.Sequential)]
    internal struct DrawMeshTRArguments
    {
        public object properties;
        public Material material;
        public Mesh mesh;
        public Camera camera;
        public int layer;
        public int submeshIndex;
        public Quaternion rotation;
        public Vector3 position;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct DrawMeshMatrixArguments
    {
        public object properties;
        public Material material;
        public Mesh mesh;
        public Camera camera;
        public int layer;
        public int submeshIndex;
        public Matrix4x4 matrix;
    }

    public partial class Material : Object
    {
    }

    public static partial class Graphics
    {
        // Drawn in this frame by the camera, or by every camera when it is null.
        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer,
                                    Camera camera = null, int submeshIndex = 0)
        {
            DrawMeshTRArguments arguments = new DrawMeshTRArguments();
            arguments.material = material;
            arguments.mesh = mesh;
            arguments.camera = camera;
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.rotation = rotation;
            arguments.position = position;
            Internal_DrawMeshTR(ref arguments, true, true);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera = null,
                                    int submeshIndex = 0)
        {
            DrawMeshMatrixArguments arguments = new DrawMeshMatrixArguments();
            arguments.material = material;
            arguments.mesh = mesh;
            arguments.camera = camera;
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.matrix = matrix;
            Internal_DrawMeshMatrix(ref arguments, true, true);
        }

        // The device's ambient becomes half the scene's.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetupVertexLights(Light[] lights);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_DrawMeshTR(ref DrawMeshTRArguments arguments, bool castShadows,
                                                       bool receiveShadows);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_DrawMeshMatrix(ref DrawMeshMatrixArguments arguments, bool castShadows,
                                                           bool receiveShadows);
    }
}
