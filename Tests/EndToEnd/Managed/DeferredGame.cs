using MivraEngine;

namespace MivraTests
{
    // Draws the deferred camera once a frame with one set of lights on,
    // capturing each picture: eight point lights, a shadowed spot with the
    // scene's cookie, a shadowed point light, a shadowed sun over a block
    // drawn by the forward loop, no light at all, the eight point lights
    // again through an image filter, a point light and a sun patterned by
    // cookies, the eight point lights in the middle quarter of the screen,
    // and the spot and the point light again with soft shadows. Quits after.
    public class DeferredShots : MonoBehaviour
    {
        static readonly string[] s_Names = { "points.png", "spot.png", "bulb.png", "sun.png", "unlit.png", "filtered.png",
                                             "caged.png", "patterned.png", "middle.png", "spot-soft.png",
                                             "bulb-soft.png" };
        static readonly string[] s_Lights = { "Point0", "Point1", "Point2", "Point3", "Point4", "Point5",
                                              "Point6", "Point7", "Spot", "Bulb", "Sun", "Caged", "Patterned" };
        GameObject[] m_Lights;
        int m_Frame;

        // Found while all are active: an inactive object is not found by name.
        void Start()
        {
            m_Lights = new GameObject[s_Lights.Length];
            for (int i = 0; i < s_Lights.Length; ++i)
                m_Lights[i] = GameObject.Find(s_Lights[i]);
            ((Light)GameObject.Find("Caged").GetComponent(typeof(Light))).cookie = Stripes();
            ((Light)GameObject.Find("Patterned").GetComponent(typeof(Light))).cookie = Checker();
        }

        // Light in every other band of four texels across each face.
        static Cubemap Stripes()
        {
            Cubemap stripes = new Cubemap(16, TextureFormat.ARGB32, false);
            Color[] texels = new Color[16 * 16];
            for (int i = 0; i < texels.Length; ++i)
                texels[i] = new Color { r = 1, g = 1, b = 1, a = (i % 16) / 4 % 2 };
            for (int face = 0; face < 6; ++face)
                stripes.SetPixels(texels, (CubemapFace)face, 0);
            stripes.Apply(false);
            return stripes;
        }

        // Four by four squares of light and dark.
        static Texture2D Checker()
        {
            Texture2D checker = new Texture2D(16, 16, TextureFormat.ARGB32, false);
            Color[] texels = new Color[16 * 16];
            for (int i = 0; i < texels.Length; ++i)
                texels[i] = new Color { r = 1, g = 1, b = 1, a = ((i % 16) / 4 + i / 64) % 2 };
            checker.SetPixels(texels);
            checker.Apply(false);
            return checker;
        }

        void Show(string prefix)
        {
            for (int i = 0; i < s_Lights.Length; ++i)
                m_Lights[i].active = prefix.Length > 0 && s_Lights[i].StartsWith(prefix);
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame <= s_Names.Length)
            {
                int shot = m_Frame - 1;
                string[] prefixes = { "Point", "Spot", "Bulb", "Sun", "", "Point", "Caged", "Patterned", "Point",
                                      "Spot", "Bulb" };
                Show(prefixes[shot]);
                if (shot >= 9)
                    ((Light)m_Lights[System.Array.IndexOf(s_Lights, prefixes[shot])].GetComponent(typeof(Light)))
                        .shadows = LightShadows.Soft;
                Camera camera = (Camera)GetComponent(typeof(Camera));
                camera.rect = shot == 8 ? new Rect { x = 0.25f, y = 0.25f, width = 0.5f, height = 0.5f }
                                        : new Rect { x = 0, y = 0, width = 1, height = 1 };
                ((Behaviour)GetComponent(typeof(CopyFilter))).enabled = shot == 5;
                camera.Render();
                Application.CaptureScreenshot(s_Names[shot]);
            }
            if (m_Frame == s_Names.Length + 2)
                Application.Quit();
        }
    }

    // An image filter: the scene copied through unchanged, logged once.
    public class CopyFilter : MonoBehaviour
    {
        bool m_Logged;

        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            if (!m_Logged)
                Debug.Log("Deferred: the image filter runs on " + source.width + " x " + source.height);
            m_Logged = true;
            Graphics.Blit(source, destination);
        }
    }
}
