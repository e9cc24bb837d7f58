using MivraEngine;

namespace MivraTests
{
    // Draws the deferred camera once a frame with one set of lights on,
    // capturing each picture: eight point lights, a shadowed spot with the
    // scene's cookie, a shadowed point light, a shadowed sun over a block
    // drawn by the forward loop, no light at all, and the eight point
    // lights again through an image filter. Quits after.
    public class DeferredShots : MonoBehaviour
    {
        static readonly string[] s_Names = { "points.png", "spot.png", "bulb.png", "sun.png", "unlit.png", "filtered.png" };
        static readonly string[] s_Lights = { "Point0", "Point1", "Point2", "Point3", "Point4", "Point5",
                                              "Point6", "Point7", "Spot", "Bulb", "Sun" };
        GameObject[] m_Lights;
        int m_Frame;

        // Found while all are active: an inactive object is not found by name.
        void Start()
        {
            m_Lights = new GameObject[s_Lights.Length];
            for (int i = 0; i < s_Lights.Length; ++i)
                m_Lights[i] = GameObject.Find(s_Lights[i]);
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
                string[] prefixes = { "Point", "Spot", "Bulb", "Sun", "", "Point" };
                Show(prefixes[shot]);
                ((Behaviour)GetComponent(typeof(CopyFilter))).enabled = shot == 5;
                ((Camera)GetComponent(typeof(Camera))).Render();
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
