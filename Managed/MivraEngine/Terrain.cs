using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MivraEngine
{
    // Draws one terrain's height map for a camera in three steps; the script
    // object owns its native renderer until Dispose.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TerrainRenderer : IDisposable
    {
        internal IntPtr m_Ptr;

        public TerrainRenderer(int instanceID, TerrainData terrainData, Vector3 position, int lightmapIndex)
        {
            INTERNAL_CALL_TerrainRenderer(this, instanceID, terrainData, ref position, lightmapIndex);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_TerrainRenderer(TerrainRenderer self, int instanceID, TerrainData terrainData, ref Vector3 position, int lightmapIndex);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ReloadAll();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ReloadPrecomputedError();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ReloadBounds();

        public void RenderStep1(Camera camera, int maxLodLevel, float tolerance, float splatDistance)
        {
            Internal_RenderStep1(camera, maxLodLevel, tolerance, splatDistance);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void Internal_RenderStep1(Camera camera, int maxLodLevel, float tolerance, float splatDistance);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RenderStep2();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RenderStep3(Camera camera, int layer, bool castShadows);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetNeighbors(TerrainRenderer left, TerrainRenderer top, TerrainRenderer right, TerrainRenderer bottom);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLightmapSize(int width, int height);

        public extern TerrainData terrainData { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int lightmapIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // A terrain in the scene: its asset drawn at the game object's position
    // for every camera that sees the game object's layer.
    public sealed partial class Terrain : MonoBehaviour
    {
        public TerrainData terrainData;
        // How many pixels a patch's height error may cover before it splits.
        public float heightmapPixelError = 5.0f;
        // The finest level drawn: 0 is the height map's own resolution.
        public int heightmapMaximumLOD = 0;
        // Beyond it patches draw the base map alone.
        public float basemapDistance = 1000.0f;
        public bool castShadows = true;
        public int lightmapIndex = -1;
        // Trees within it are drawn; nearer than the billboard distance as
        // meshes (at most the full-detail count of them), farther as
        // billboards, cross-fading over the fade length.
        public float treeDistance = 2000.0f;
        public float treeBillboardDistance = 50.0f;
        public float treeCrossFadeLength = 5.0f;
        public int treeMaximumFullLODCount = 50;

        static readonly List<Terrain> s_ActiveTerrains = new List<Terrain>();
        static readonly List<Terrain> s_Drawn = new List<Terrain>();
        TerrainRenderer m_Renderer;
        TreeRenderer m_Trees;
        const int kDirectionalLight = 1;

        public static Terrain activeTerrain { get { return s_ActiveTerrains.Count > 0 ? s_ActiveTerrains[0] : null; } }
        public static Terrain[] activeTerrains { get { return s_ActiveTerrains.ToArray(); } }

        void OnEnable()
        {
            if (!s_ActiveTerrains.Contains(this))
                s_ActiveTerrains.Add(this);
            if (terrainData != null)
                terrainData.AddUser(gameObject);
        }

        void OnDisable()
        {
            s_ActiveTerrains.Remove(this);
            if (terrainData != null)
                terrainData.RemoveUser(gameObject);
            Flush();
        }

        // The asset tells its users what changed. New heights or a new grid
        // reload the patches; heights whose errors are pending only need the
        // errors and bounds, so that those patches refill their vertices.
        void OnTerrainChanged(int flags)
        {
            // A new size moves the trees with the ground.
            if (m_Trees != null && (flags & (kTreeInstances | kTreePrototypes | kHeightsChanged)) != 0)
            {
                m_Trees.ReloadTrees();
                if ((flags & kTreePrototypes) != 0)
                    m_Trees.InvalidateImposters();
            }
            DetailsChanged(flags);
            if ((flags & kRemoved) != 0)
            {
                Flush();
                return;
            }
            if (m_Renderer == null)
                return;
            // The renderer is kept, so the links to the neighbours hold.
            if ((flags & kHeightsChanged) != 0)
                m_Renderer.ReloadAll();
            else if ((flags & kHeightsChangedLodPending) != 0)
            {
                m_Renderer.ReloadPrecomputedError();
                m_Renderer.ReloadBounds();
            }
        }

        const int kHeightsChanged = 1;
        const int kTreeInstances = 2;
        const int kHeightsChangedLodPending = 4;
        const int kTreePrototypes = 8;
        const int kRemoved = 256;

        // An additive level's lightmaps follow the running scene's, so its
        // terrain's index moves past them; the surface and the details take
        // the index again for every camera.
        void ShiftLightmapIndex(int offset)
        {
            if (lightmapIndex < 0 || lightmapIndex >= kLightmapIndexLimit)
                return;
            lightmapIndex += offset;
            if (m_Trees != null)
                m_Trees.lightmapIndex = lightmapIndex;
        }

        const int kLightmapIndexLimit = 254;

        // Drops the renderers, so the next camera builds them again from the asset.
        public void Flush()
        {
            if (m_Trees != null)
            {
                m_Trees.Cleanup();
                m_Trees = null;
            }
            FlushDetails();
            if (m_Renderer == null)
                return;
            m_Renderer.Dispose();
            m_Renderer = null;
        }

        // Adjacent terrains stitch their borders: each names its neighbours.
        // The names are kept, since a renderer made again starts unlinked.
        public void SetNeighbors(Terrain left, Terrain top, Terrain right, Terrain bottom)
        {
            m_Neighbors = new Terrain[] { left, top, right, bottom };
            if (Renderer() != null)
                LinkNeighbors();
        }

        Terrain[] m_Neighbors;

        void LinkNeighbors()
        {
            if (m_Neighbors == null)
                return;
            m_Renderer.SetNeighbors(RendererOf(m_Neighbors[0]), RendererOf(m_Neighbors[1]),
                                    RendererOf(m_Neighbors[2]), RendererOf(m_Neighbors[3]));
        }

        bool Names(Terrain terrain)
        {
            return m_Neighbors != null && Array.IndexOf(m_Neighbors, terrain) >= 0;
        }

        // A disabled neighbour has no renderer to link to.
        static TerrainRenderer RendererOf(Terrain terrain)
        {
            return terrain != null && terrain.enabled ? terrain.Renderer() : null;
        }

        // A new renderer links to the neighbours this terrain names, and the
        // terrains that name this one link to it again.
        TerrainRenderer Renderer()
        {
            if (m_Renderer != null || terrainData == null)
                return m_Renderer;
            m_Renderer = new TerrainRenderer(GetInstanceID(), terrainData, transform.position, lightmapIndex);
            LinkNeighbors();
            foreach (Terrain other in s_ActiveTerrains)
                if (other != null && other != this && other.m_Renderer != null && other.Names(this))
                    other.LinkNeighbors();
            return m_Renderer;
        }

        bool IsDrawnFor(int cullingMask)
        {
            return terrainData != null && enabled && ((1 << gameObject.layer) & cullingMask) != 0;
        }

        // Every camera calls this while it culls. Each step runs on every
        // terrain before the next: step 2 may split the neighbours' patches.
        internal static void CullAllTerrains(int cullingMask)
        {
            Camera camera = Camera.current;
            if (camera == null)
                return;
            List<Terrain> drawn = s_Drawn;
            drawn.Clear();
            foreach (Terrain terrain in s_ActiveTerrains)
                if (terrain != null && terrain.IsDrawnFor(cullingMask) && terrain.Renderer() != null)
                    drawn.Add(terrain);
            foreach (Terrain terrain in drawn)
                terrain.m_Renderer.RenderStep1(camera, terrain.heightmapMaximumLOD, terrain.heightmapPixelError, terrain.basemapDistance);
            foreach (Terrain terrain in drawn)
                terrain.m_Renderer.RenderStep2();
            foreach (Terrain terrain in drawn)
            {
                terrain.m_Renderer.lightmapIndex = terrain.lightmapIndex;
                terrain.m_Renderer.RenderStep3(camera, terrain.gameObject.layer, terrain.castShadows);
                terrain.RenderDetails(camera);
                terrain.RenderTrees(camera);
            }
        }

        // The place of the tree renderer's step for this camera, after the
        // surface of every terrain is queued.
        void RenderTrees(Camera camera)
        {
            TreeRenderer trees = Trees();
            if (trees == null)
                return;
            int layer = gameObject.layer;
            trees.Render(camera, Light.GetLights(kDirectionalLight, layer), treeBillboardDistance, treeDistance,
                         treeCrossFadeLength, treeMaximumFullLODCount, layer);
        }

        TreeRenderer Trees()
        {
            if (m_Trees == null && terrainData != null)
                m_Trees = new TreeRenderer(terrainData, transform.position, lightmapIndex);
            return m_Trees;
        }

        // The patches cast their shadows through the camera's renderers of
        // the frame; the trees add their shadow casters for the light's camera.
        internal static void CullAllTerrainsShadowCaster(Light light)
        {
            Camera camera = Camera.current;
            if (camera == null || light == null)
                return;
            foreach (Terrain terrain in s_ActiveTerrains)
            {
                if (terrain == null || !terrain.castShadows || !terrain.IsDrawnFor(camera.cullingMask))
                    continue;
                TreeRenderer trees = terrain.Trees();
                if (trees != null)
                    trees.RenderShadowCasters(camera, QualitySettings.shadowDistance,
                                              terrain.treeMaximumFullLODCount, terrain.gameObject.layer);
            }
        }
    }
}
