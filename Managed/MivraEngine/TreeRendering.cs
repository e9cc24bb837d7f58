using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MivraEngine
{
    public sealed partial class TerrainData
    {
        public extern TreeInstance[] treeInstances { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TreePrototype[] treePrototypes { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool HasTreeInstances();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void AddTree(ref TreeInstance tree);
        internal int RemoveTrees(Vector2 position, float radius, int prototypeIndex)
        {
            return INTERNAL_CALL_RemoveTrees(this, ref position, radius, prototypeIndex);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int INTERNAL_CALL_RemoveTrees(TerrainData self, ref Vector2 position, float radius, int prototypeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void RecalculateTreePositions();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void RemoveTreePrototype(int index);
    }

    // What Render of a tree renderer takes, in the engine's order.
    [StructLayout(LayoutKind.Sequential)]
    internal struct TreeRenderArguments
    {
        public Camera camera;
        public Light[] lights;
        public float meshTreeDistance;
        public float treeDistance;
        public float crossFadeLength;
        public int maximumMeshTrees;
        public int layer;
    }

    // Draws one terrain's trees for a camera: near ones as meshes, far ones
    // as billboards. The terrain's code makes one per terrain, calls Render
    // for each camera, and Cleanup when done.
    public sealed class TreeRenderer
    {
        internal IntPtr m_Ptr;

        public TreeRenderer(TerrainData terrainData, Vector3 position, int lightmapIndex)
        {
            INTERNAL_CALL_TreeRenderer(this, terrainData, ref position, lightmapIndex);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_TreeRenderer(TreeRenderer self, TerrainData terrainData, ref Vector3 position, int lightmapIndex);

        public void Render(Camera camera, Light[] lights, float meshTreeDistance, float treeDistance, float crossFadeLength, int maximumMeshTrees, int layer)
        {
            TreeRenderArguments arguments;
            arguments.camera = camera;
            arguments.lights = lights;
            arguments.meshTreeDistance = meshTreeDistance;
            arguments.treeDistance = treeDistance;
            arguments.crossFadeLength = crossFadeLength;
            arguments.maximumMeshTrees = maximumMeshTrees;
            arguments.layer = layer;
            Render(ref arguments);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Render(ref TreeRenderArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RenderShadowCasters(Camera camera, float meshTreeDistance, int maximumMeshTrees, int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ReloadTrees();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InjectTree(ref TreeInstance tree);
        public void RemoveTrees(Vector3 position, float radius, int prototypeIndex)
        {
            INTERNAL_CALL_RemoveTrees(this, ref position, radius, prototypeIndex);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_RemoveTrees(TreeRenderer self, ref Vector3 position, float radius, int prototypeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void InvalidateImposters();
        public extern int lightmapIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Cleanup();
    }

    // Wind over the trees: along the forward axis (mode 0) or out from the
    // zone's position within its radius.
    public sealed class WindZone : Behaviour
    {
        public extern int mode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float radius { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float windMain { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float windTurbulence { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float windPulseMagnitude { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float windPulseFrequency { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // The component of a single tree that the wind moves.
    public sealed class Tree : Component
    {
        public extern ScriptableObject data { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
