using MivraEngine;

namespace MivraTests
{
    // Pictures of the border between a finely and a coarsely drawn terrain:
    // unlinked, then linked after one of them gets new heights, and after
    // that one is disabled and enabled again.
    public class TerrainNeighborsShot : MonoBehaviour
    {
        int m_Frame;
        Terrain m_West, m_East;

        void Start()
        {
            foreach (Terrain terrain in Terrain.activeTerrains)
                if (terrain.gameObject.name == "East")
                    m_East = terrain;
                else
                    m_West = terrain;
            Debug.Log("neighbors terrains " + Terrain.activeTerrains.Length);
        }

        static void Reload(Terrain terrain)
        {
            TerrainData data = terrain.terrainData;
            int side = data.heightmapWidth;
            data.SetHeights(0, 0, data.GetHeights(0, 0, side, side));
        }

        void Shoot(string name)
        {
            ((Camera)GetComponent(typeof(Camera))).Render();
            Application.CaptureScreenshot(name);
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 1)
            {
                Reload(m_West);
                Reload(m_East);
            }
            if (m_Frame == 2)
                Shoot("unlinked.png");
            if (m_Frame == 3)
            {
                m_West.SetNeighbors(null, null, m_East, null);
                m_East.SetNeighbors(m_West, null, null, null);
                Reload(m_East);
            }
            if (m_Frame == 4)
                Shoot("edited.png");
            if (m_Frame == 5)
                m_East.enabled = false;
            if (m_Frame == 6)
                m_East.enabled = true;
            if (m_Frame == 7)
                Shoot("enabled.png");
            if (m_Frame == 8)
                Application.Quit();
        }
    }
}
