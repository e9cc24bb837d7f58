using System;
using MivraEngine;

namespace MivraTests
{
    // Makes the terrain's errors and bounds from its heights, renders the
    // camera once the terrain is drawn, saves the picture and quits.
    public class TerrainShot : MonoBehaviour
    {
        int m_Frame;

        void Start()
        {
            Terrain terrain = Terrain.activeTerrain;
            TerrainData data = terrain.terrainData;
            int side = data.heightmapWidth;
            data.SetHeights(0, 0, data.GetHeights(0, 0, side, side));
            terrain.Flush();
            Console.WriteLine("terrain render " + data.name + " " + side + " active " + Terrain.activeTerrains.Length);
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 3)
            {
                ((Camera)GetComponent(typeof(Camera))).Render();
                Application.CaptureScreenshot("terrain.png");
            }
            if (m_Frame == 5)
                Application.Quit();
        }
    }
}
