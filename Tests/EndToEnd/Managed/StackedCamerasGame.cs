using MivraEngine;

namespace MivraTests
{
    // Renders the red scene camera and then the overlay camera with its copy
    // filter, capturing the screen: the overlay clearing depth only, then
    // clearing nothing. Quits after.
    public class StackedShots : MonoBehaviour
    {
        static readonly string[] s_Names = { "depth-only.png", "no-clear.png" };
        static readonly CameraClearFlags[] s_Flags = { CameraClearFlags.Depth, CameraClearFlags.Nothing };
        int m_Frame;

        void Update()
        {
            ++m_Frame;
            if (m_Frame <= s_Names.Length)
            {
                Camera overlay = (Camera)GameObject.Find("Overlay").GetComponent(typeof(Camera));
                overlay.clearFlags = s_Flags[m_Frame - 1];
                ((Camera)GetComponent(typeof(Camera))).Render();
                overlay.Render();
                Application.CaptureScreenshot(s_Names[m_Frame - 1]);
            }
            if (m_Frame == s_Names.Length + 2)
                Application.Quit();
        }
    }

    // The picture passed on unchanged, logged once.
    public class PlainCopy : MonoBehaviour
    {
        bool m_Logged;

        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            if (!m_Logged)
                Debug.Log("Stacked: the overlay's filter runs");
            m_Logged = true;
            Graphics.Blit(source, destination);
        }
    }
}
