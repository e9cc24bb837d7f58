using System;
using MivraEngine;

namespace MivraTests
{
    // Loads the terrain level on the loading thread.
    public class TerrainLoader : MonoBehaviour
    {
        void Start()
        {
            Application.LoadLevelAsync(1);
        }
    }

    // A ball rolls down the terrain's slope; after two seconds it reports
    // where it is against the slope's own height, what a ray down and a ray
    // into the tree meet, then quits.
    public class RollingBall : MonoBehaviour
    {
        const float kRadius = 0.5f;
        int m_Frames;
        float m_StartX;

        static string Format(float value)
        {
            return value.ToString("0.00", System.Globalization.CultureInfo.InvariantCulture);
        }

        // The slope as the game was built: 0.2 to 0.5 of 40 units along x.
        static float SlopeHeight(float x)
        {
            return (0.2f + 0.3f * x / 128.0f) * 40.0f;
        }

        void Start()
        {
            m_StartX = transform.position.x;
            RaycastHit hit;
            bool any = Physics.Raycast(new Vector3(10, 100, 30), new Vector3(0, -1, 0), out hit);
            Console.WriteLine("terrain ray " + any + " " + (any ? hit.collider.name : "none") + " " +
                              Format(hit.point.y) + " expected " + Format(SlopeHeight(10)) + " uv " +
                              Format(hit.textureCoord.x) + " " + Format(hit.textureCoord.y));
            TerrainData data = TerrainOfTheLevel();
            Console.WriteLine("terrain data " + data.name + " " + data.heightmapWidth + "x" + data.heightmapHeight +
                              " size " + Format(data.size.x) + " " + Format(data.size.y) + " " + Format(data.size.z));
            Vector3 normal = data.GetInterpolatedNormal(0.5f, 0.5f);
            Console.WriteLine("terrain queries " + Format(data.GetHeight(10, 3)) + " " +
                              Format(data.GetInterpolatedHeight(0.5f, 0.5f)) + " normal " + Format(normal.x) + " " +
                              Format(normal.y) + " " + Format(normal.z) + " steepness " +
                              Format(data.GetSteepness(0.5f, 0.5f)));
        }

        static TerrainData TerrainOfTheLevel()
        {
            GameObject terrain = GameObject.Find("Terrain");
            return ((TerrainCollider)terrain.GetComponent(typeof(TerrainCollider))).terrainData;
        }

        // Writes a corner far from the ball and reads it back, then reads
        // outside the map.
        static void EditHeights()
        {
            TerrainData data = TerrainOfTheLevel();
            data.SetHeights(0, 0, new float[,] { { 0.5f, 0.25f } });
            float[,] read = data.GetHeights(0, 0, 2, 1);
            Console.WriteLine("terrain heights " + (read[0, 0] == 16383f / 32766f) + " " + read.GetLength(0) + "x" +
                              read.GetLength(1));
            try
            {
                data.GetHeights(-1, 0, 2, 2);
                Console.WriteLine("terrain outside read");
            }
            catch (MivraException e)
            {
                Console.WriteLine("terrain outside " + e.Message);
            }
        }

        void FixedUpdate()
        {
            if (++m_Frames != 100)
                return;
            Vector3 position = transform.position;
            float above = position.y - SlopeHeight(position.x);
            Console.WriteLine("terrain ball rolled downhill " + (position.x < m_StartX - 0.5f) + " straight " +
                              (Math.Abs(position.z - 64) < 0.05f) + " on the surface " +
                              (Math.Abs(above - kRadius) < 0.05f));
            RaycastHit hit;
            bool tree = Physics.Raycast(new Vector3(90, 18, 64), new Vector3(1, 0, 0), out hit, 20);
            Console.WriteLine("terrain tree " + tree + " " + (tree ? hit.collider.name : "none") + " " +
                              Format(hit.point.x));
            EditHeights();
            Application.Quit();
        }
    }
}
