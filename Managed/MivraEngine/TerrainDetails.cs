using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MivraEngine
{
    // Draws one terrain's grass and detail objects for a camera; the script
    // object owns its native renderer until Dispose.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DetailRenderer : IDisposable
    {
        internal IntPtr m_Ptr;

        public DetailRenderer(TerrainData terrainData, Vector3 position, int lightmapIndex)
        {
            INTERNAL_CALL_DetailRenderer(this, terrainData, ref position, lightmapIndex);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_DetailRenderer(DetailRenderer self, TerrainData terrainData, ref Vector3 position, int lightmapIndex);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Render(Camera camera, float viewDistance, int layer, float detailDensity);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ReloadDirtyDetails();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ReloadAllDetails();
        public extern int lightmapIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // The detail layers of a terrain asset: densities [y, x] per layer on the
    // detail grid, the prototypes they draw and the waving-grass settings.
    public sealed partial class TerrainData
    {
        public extern int detailWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int detailHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int detailResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int detailResolutionPerPatch { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDetailResolution(int detailResolution, int resolutionPerPatch);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void ResetDirtyDetails();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RefreshPrototypes();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void RemoveDetailPrototype(int index);
        public extern DetailPrototype[] detailPrototypes { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int[] GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int[,] GetDetailLayer(int xBase, int yBase, int width, int height, int layer);

        public void SetDetailLayer(int xBase, int yBase, int layer, int[,] details)
        {
            Internal_SetDetailLayer(xBase, yBase, details.GetLength(1), details.GetLength(0), layer, details);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_SetDetailLayer(int xBase, int yBase, int totalWidth, int totalHeight, int detailIndex, int[,] data);

        public extern float wavingGrassStrength { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float wavingGrassAmount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float wavingGrassSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color wavingGrassTint
        {
            get { Color value; INTERNAL_get_wavingGrassTint(out value); return value; }
            set { INTERNAL_set_wavingGrassTint(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_wavingGrassTint(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_wavingGrassTint(ref Color value);
    }

    // The terrain's details: drawn for every camera within their distance,
    // their meshes dropped when their densities or prototypes change.
    public sealed partial class Terrain
    {
        // Beyond it no detail object is drawn.
        public float detailObjectDistance = 80.0f;
        // The share of each sample's objects drawn, 0 to 1.
        public float detailObjectDensity = 1.0f;

        DetailRenderer m_DetailRenderer;

        void RenderDetails(Camera camera)
        {
            if (m_DetailRenderer == null)
                m_DetailRenderer = new DetailRenderer(terrainData, transform.position, lightmapIndex);
            m_DetailRenderer.lightmapIndex = lightmapIndex;
            m_DetailRenderer.Render(camera, detailObjectDistance, gameObject.layer, detailObjectDensity);
        }

        void DetailsChanged(int flags)
        {
            if (m_DetailRenderer == null)
                return;
            if ((flags & kDetailDensitiesChanged) != 0)
                m_DetailRenderer.ReloadDirtyDetails();
            // The patch meshes stand on the heights.
            if ((flags & (kPrototypesChanged | kHeightsChanged)) != 0)
                m_DetailRenderer.ReloadAllDetails();
        }

        const int kPrototypesChanged = 8;
        const int kDetailDensitiesChanged = 16;

        void FlushDetails()
        {
            if (m_DetailRenderer == null)
                return;
            m_DetailRenderer.Dispose();
            m_DetailRenderer = null;
        }
    }
}
