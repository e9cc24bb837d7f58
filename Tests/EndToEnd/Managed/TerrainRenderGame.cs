using System;
using MivraEngine;

namespace MivraTests
{
    // Makes the terrain's errors and bounds from its heights (the terrain
    // hears of it and rebuilds its patches), renders the camera, saves the
    // picture and quits.
    public class TerrainShot : MonoBehaviour
    {
        int m_Frame;

        void Start()
        {
            TerrainData data = Terrain.activeTerrain.terrainData;
            Console.WriteLine("terrain render " + data.name + " " + data.heightmapWidth + " active " +
                              Terrain.activeTerrains.Length);
        }

        void Update()
        {
            ++m_Frame;
            Camera camera = (Camera)GetComponent(typeof(Camera));
            // A first picture draws the stored errors, all zero: the root alone.
            if (m_Frame == 1)
                camera.Render();
            if (m_Frame == 2)
            {
                TerrainData data = Terrain.activeTerrain.terrainData;
                int side = data.heightmapWidth;
                data.SetHeights(0, 0, data.GetHeights(0, 0, side, side));
            }
            if (m_Frame == 3)
            {
                camera.Render();
                Application.CaptureScreenshot("terrain.png");
            }
            if (m_Frame == 4)
                CheckSplatCalls(Terrain.activeTerrain.terrainData);
            if (m_Frame == 5)
                Application.Quit();
        }

        static string Format(float value)
        {
            return value.ToString("0.00", System.Globalization.CultureInfo.InvariantCulture);
        }

        // After the picture: the splat layers and weights through the script
        // calls, refused rectangles, and a disposed renderer.
        static void CheckSplatCalls(TerrainData data)
        {
            SplatPrototype[] layers = data.splatPrototypes;
            Console.WriteLine("terrain splats " + data.alphamapLayers + " " + layers.Length + " textures " +
                              data.alphamapTextureCount + " resolutions " + data.alphamapResolution + " " +
                              data.baseMapResolution + " layer 2 " + layers[2].texture.name + " tile " +
                              Format(layers[1].tileSize.x));
            float[,,] weights = data.GetAlphamaps(10, 20, 2, 1);
            float sum = 0;
            for (int l = 0; l < 5; ++l)
                sum += weights[0, 1, l];
            Console.WriteLine("terrain weights " + weights.GetLength(0) + "x" + weights.GetLength(1) + "x" +
                              weights.GetLength(2) + " sum " + Format(sum));
            float[,,] written = new float[1, 1, 5];
            written[0, 0, 4] = 1;
            data.SetAlphamaps(3, 3, written);
            Console.WriteLine("terrain written " + Format(data.GetAlphamaps(3, 3, 1, 1)[0, 0, 4]) + " " +
                              Format(data.GetAlphamaps(3, 3, 1, 1)[0, 0, 0]));
            try
            {
                data.GetAlphamaps(63, 0, 2, 1);
                Console.WriteLine("terrain refused nothing");
            }
            catch (MivraException e)
            {
                Console.WriteLine("terrain refused " + e.Message);
            }
            TerrainRenderer renderer = new TerrainRenderer(0, data, Vector3.zero, -1);
            renderer.Dispose();
            try
            {
                renderer.RenderStep2();
            }
            catch (NullReferenceException)
            {
                Console.WriteLine("terrain disposed renderer refused");
            }
            data.alphamapResolution = 8;
            SplatPrototype[] four = new SplatPrototype[] { layers[0], layers[1], layers[2], layers[3] };
            data.splatPrototypes = four;
            Console.WriteLine("terrain changed " + data.alphamapResolution + " textures " + data.alphamapTextureCount);
        }
    }
}
