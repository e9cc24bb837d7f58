using MivraEngine;

namespace MivraTests
{
    // Drives a tree renderer for the camera it sits on, as a terrain's code
    // does: near pines as meshes, far ones as billboards. Captures the
    // forest, then the same view without render textures (no imposters, so
    // nothing beyond the billboard distance), checks the script side of the
    // tree classes and quits.
    public class TreeShot : MonoBehaviour
    {
        public TerrainData terrain;
        TreeRenderer m_Trees;
        Light[] m_Lights;
        int m_Frame;

        void Awake()
        {
            Time.captureFramerate = 50;
        }

        void Start()
        {
            m_Trees = new TreeRenderer(terrain, Vector3.zero, -1);
            m_Lights = new Light[] { (Light)GameObject.Find("Sun").GetComponent(typeof(Light)) };
            Debug.Log("trees " + terrain.treeInstances.Length + " kinds " + terrain.treePrototypes.Length +
                      " bend " + terrain.treePrototypes[0].bendFactor);

            WindZone wind = (WindZone)GameObject.Find("Wind").GetComponent(typeof(WindZone));
            wind.mode = 5;
            wind.radius = 0;
            Debug.Log("wind mode " + wind.mode + " radius " + wind.radius + " main " + wind.windMain);
            wind.mode = 0;
            m_Trees.lightmapIndex = 300;
            Debug.Log("trees lightmap " + m_Trees.lightmapIndex);
            m_Trees.lightmapIndex = -1;
        }

        void OnPreCull()
        {
            if (m_Trees != null)
                m_Trees.Render(camera, m_Lights, 60, 400, 20, 300, 0);
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 3)
            {
                camera.Render();
                Application.CaptureScreenshot("forest.png");
            }
            if (m_Frame == 5)
            {
                RenderTexture.enabled = false;
                camera.Render();
                Application.CaptureScreenshot("near.png");
            }
            if (m_Frame == 7)
            {
                m_Trees.Cleanup();
                m_Trees.Cleanup();
                m_Trees = null;
                RenderTexture.enabled = true;
                ((Terrain)GameObject.Find("Terrain").GetComponent(typeof(Terrain))).enabled = true;
            }
            if (m_Frame == 9)
            {
                camera.Render();
                Application.CaptureScreenshot("terrain.png");
            }
            if (m_Frame == 11)
            {
                TreeInstance[] trees = terrain.treeInstances;
                TreeInstance[] kept = new TreeInstance[10];
                System.Array.Copy(trees, kept, kept.Length);
                terrain.treeInstances = kept;
                Debug.Log("trees kept " + terrain.treeInstances.Length);
                TreeInstance[] grown = new TreeInstance[11];
                System.Array.Copy(kept, grown, kept.Length);
                grown[10] = trees[899];
                terrain.treeInstances = grown;
                Debug.Log("trees added " + terrain.treeInstances.Length + " last at " + terrain.treeInstances[10].position.z.ToString("F2"));
                Application.Quit();
            }
        }
    }
}
