using System;
using MivraEngine;

namespace MivraTests
{
    // Switches to the level whose shared assets hold a terrain with a
    // detail atlas packed while it loads.
    public class AtlasLevelSwitch : MonoBehaviour
    {
        void Start()
        {
            Application.LoadLevel(1);
        }
    }

    // Lives in that level: reads the terrain's detail layer a few frames
    // on, then quits.
    public class AtlasLevelCheck : MonoBehaviour
    {
        public TerrainData terrainData;
        int frame;

        void Update()
        {
            if (++frame < 3)
                return;
            DetailPrototype[] prototypes = terrainData.detailPrototypes;
            Console.WriteLine("atlas level " + Application.loadedLevel + " prototypes " + prototypes.Length +
                              " texture " + prototypes[0].prototypeTexture.name);
            Application.Quit();
        }
    }
}
