using System;
using MivraEngine;

namespace MivraTests
{
    // Adds the terrain level to the running one, logs the terrains' lightmap
    // indices and quits.
    public class LightmapShiftDriver : MonoBehaviour
    {
        void Start()
        {
            Application.LoadLevelAdditive(1);
        }

        int m_Updates;

        // The level is added at the end of the first frame.
        void Update()
        {
            if (++m_Updates < 2)
                return;
            foreach (string name in new string[] { "Lit", "Unlit" })
            {
                GameObject owner = GameObject.Find(name);
                Terrain terrain = owner != null ? (Terrain)owner.GetComponent(typeof(Terrain)) : null;
                Console.WriteLine("terrain " + name + " lightmap " + (terrain != null ? terrain.lightmapIndex.ToString() : "missing"));
            }
            Application.Quit();
        }
    }
}
