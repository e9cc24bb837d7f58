using MivraEngine;

namespace MivraTests
{
    // Draws the camera once a frame with the sun's shadows hard in 1, 2 and
    // 4 cascades, soft in 4 and off, capturing each picture; quits after.
    public class ShadowShots : MonoBehaviour
    {
        static readonly int[] s_Cascades = { 1, 2, 4, 4, 4 };
        static readonly LightShadows[] s_ShadowTypes = { LightShadows.Hard, LightShadows.Hard, LightShadows.Hard,
                                                         LightShadows.Soft, LightShadows.None };
        static readonly string[] s_Names = { "hard-1.png", "hard-2.png", "hard-4.png", "soft-4.png", "off-4.png" };
        int m_Frame;

        void Update()
        {
            ++m_Frame;
            if (m_Frame <= s_Names.Length)
            {
                int shot = m_Frame - 1;
                Light sun = (Light)GameObject.Find("Sun").GetComponent(typeof(Light));
                QualitySettings.shadowCascades = s_Cascades[shot];
                sun.shadows = s_ShadowTypes[shot];
                ((Camera)GetComponent(typeof(Camera))).Render();
                Application.CaptureScreenshot(s_Names[shot]);
            }
            if (m_Frame == s_Names.Length + 2)
                Application.Quit();
        }
    }
}
