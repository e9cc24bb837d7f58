using System;
using MivraEngine;

namespace MivraTests
{
    // Gives the terrain two detail layers (grass billboards and small cubes
    // that wave), renders the camera, saves the picture, then checks the
    // detail calls and quits.
    public class DetailShot : MonoBehaviour
    {
        int m_Frame;

        static Texture2D GrassTexture()
        {
            // Blades: opaque columns, clear between them, tips lighter.
            Texture2D texture = new Texture2D(16, 16);
            Color[] pixels = new Color[16 * 16];
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                {
                    bool blade = (x % 4) == 1 || (x % 4) == 2;
                    float shade = 0.25f + 0.02f * y;
                    pixels[y * 16 + x] = new Color(shade, shade + 0.2f, shade * 0.5f, blade ? 1 : 0);
                }
            texture.SetPixels(pixels);
            texture.Apply(false);
            return texture;
        }

        static GameObject CubePrototype()
        {
            GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
            Texture2D white = new Texture2D(4, 4);
            Color[] pixels = new Color[16];
            for (int i = 0; i < 16; ++i)
                pixels[i] = new Color(0.8f, 0.8f, 0.8f, 1);
            white.SetPixels(pixels);
            white.Apply(false);
            Material material = new Material(Shader.Find("Diffuse"));
            material.mainTexture = white;
            cube.renderer.material = material;
            // The prototype itself is not drawn, only its copies.
            cube.active = false;
            return cube;
        }

        void Start()
        {
            TerrainData data = Terrain.activeTerrain.terrainData;
            DetailPrototype grass = new DetailPrototype();
            grass.prototypeTexture = GrassTexture();
            grass.renderMode = DetailRenderMode.GrassBillboard;
            grass.minWidth = 0.8f;
            grass.maxWidth = 1.2f;
            grass.minHeight = 0.6f;
            grass.maxHeight = 1.0f;
            grass.noiseSpread = 0.3f;
            DetailPrototype cubes = new DetailPrototype();
            cubes.prototype = CubePrototype();
            cubes.usePrototypeMesh = true;
            cubes.renderMode = DetailRenderMode.Grass;
            cubes.minWidth = 0.4f;
            cubes.maxWidth = 0.7f;
            cubes.minHeight = 0.4f;
            cubes.maxHeight = 0.9f;
            cubes.healthyColor = new Color(0.9f, 0.3f, 0.3f, 1);
            cubes.dryColor = new Color(0.9f, 0.6f, 0.2f, 1);
            data.detailPrototypes = new DetailPrototype[] { grass, cubes };
            data.wavingGrassStrength = 0;
            data.SetDetailResolution(64, 16);

            // Grass on the left half, denser near the camera; cubes in a band on the right.
            int[,] grassDensity = new int[64, 32];
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 32; ++x)
                    grassDensity[y, x] = y < 24 ? 3 : 1;
            data.SetDetailLayer(0, 0, 0, grassDensity);
            int[,] cubeDensity = new int[20, 24];
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 24; ++x)
                    cubeDensity[y, x] = (x + y) % 3 == 0 ? 1 : 0;
            data.SetDetailLayer(36, 6, 1, cubeDensity);
        }

        void Update()
        {
            ++m_Frame;
            Camera camera = (Camera)GetComponent(typeof(Camera));
            if (m_Frame == 2)
            {
                camera.Render();
                Application.CaptureScreenshot("details.png");
            }
            if (m_Frame == 3)
                CheckDetailCalls(Terrain.activeTerrain.terrainData);
            if (m_Frame == 4)
                Application.Quit();
        }

        static string Join(int[] values)
        {
            string text = "";
            foreach (int value in values)
                text += (text.Length > 0 ? "," : "") + value;
            return text;
        }

        static void CheckDetailCalls(TerrainData data)
        {
            Console.WriteLine("detail grid " + data.detailResolution + " " + data.detailWidth + " per patch " +
                              data.detailResolutionPerPatch + " prototypes " + data.detailPrototypes.Length +
                              " mesh " + data.detailPrototypes[1].usePrototypeMesh);
            Console.WriteLine("detail layers all " + Join(data.GetSupportedLayers(0, 0, 64, 64)) + " left " +
                              Join(data.GetSupportedLayers(0, 0, 16, 64)) + " corner " +
                              Join(data.GetSupportedLayers(48, 48, 16, 16)));
            int[,] read = data.GetDetailLayer(30, 10, 4, 2, 0);
            Console.WriteLine("detail read " + read.GetLength(0) + "x" + read.GetLength(1) + " " + read[0, 0] + " " +
                              read[0, 1] + " " + read[0, 2] + " " + read[1, 3]);
            int[,] clamped = new int[1, 2];
            clamped[0, 0] = 400;
            clamped[0, 1] = -3;
            data.SetDetailLayer(2, 60, 0, clamped);
            int[,] back = data.GetDetailLayer(2, 60, 2, 1, 0);
            Console.WriteLine("detail clamped " + back[0, 0] + " " + back[0, 1]);
            try
            {
                data.GetDetailLayer(0, 0, -1, 2, 0);
                Console.WriteLine("detail refused nothing");
            }
            catch (MivraException e)
            {
                Console.WriteLine("detail refused " + e.Message);
            }
            data.SetDetailResolution(100, 0);
            Console.WriteLine("detail resolution 100 0 gives " + data.detailResolution + " per patch " +
                              data.detailResolutionPerPatch);
            DetailRenderer renderer = new DetailRenderer(data, Vector3.zero, -1);
            renderer.lightmapIndex = 256;
            Console.WriteLine("detail lightmap " + renderer.lightmapIndex);
            renderer.Render(null, 10, 0, 1);
            renderer.Dispose();
            try
            {
                renderer.ReloadAllDetails();
            }
            catch (NullReferenceException)
            {
                Console.WriteLine("detail disposed renderer refused");
            }
        }
    }
}
