using MivraEngine;

namespace MivraTests
{
    // Renders the red scene camera and then the overlay camera with its copy
    // filter, capturing the screen: the overlay clearing depth only, then
    // clearing nothing, then clearing to its blue over the left half of the
    // screen only, the left half of its picture marked green. Quits after.
    public class StackedShots : MonoBehaviour
    {
        static readonly string[] s_Names = { "depth-only.png", "no-clear.png", "half-screen.png" };
        static readonly CameraClearFlags[] s_Flags = { CameraClearFlags.Depth, CameraClearFlags.Nothing,
                                                                CameraClearFlags.SolidColor };
        int m_Frame;

        void Update()
        {
            ++m_Frame;
            if (m_Frame <= s_Names.Length)
            {
                Camera overlay = (Camera)GameObject.Find("Overlay").GetComponent(typeof(Camera));
                overlay.clearFlags = s_Flags[m_Frame - 1];
                if (s_Flags[m_Frame - 1] == CameraClearFlags.SolidColor)
                {
                    overlay.rect = new Rect(0, 0, 0.5f, 1);
                    PlainCopy.markLeftHalf = true;
                }
                ((Camera)GetComponent(typeof(Camera))).Render();
                overlay.Render();
                Application.CaptureScreenshot(s_Names[m_Frame - 1]);
            }
            if (m_Frame == s_Names.Length + 2)
                Application.Quit();
        }
    }

    // The picture passed on unchanged, logged once. When asked, the left
    // half of the camera's own picture is first marked green.
    public class PlainCopy : MonoBehaviour
    {
        public static bool markLeftHalf;
        static Material s_Green;
        bool m_Logged;

        void OnPostRender()
        {
            if (!markLeftHalf)
                return;
            if (s_Green == null)
                s_Green = new Material("Shader \"Green\" { SubShader { Pass { Lighting Off ZTest Always Cull Off SetTexture [_Dummy] { constantColor (0, 1, 0, 1) combine constant } } } }");
            s_Green.SetPass(0);
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.QUADS);
            GL.Vertex3(0, 0, 0);
            GL.Vertex3(0.5f, 0, 0);
            GL.Vertex3(0.5f, 1, 0);
            GL.Vertex3(0, 1, 0);
            GL.End();
            GL.PopMatrix();
        }

        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            if (!m_Logged)
                Debug.Log("Stacked: the overlay's filter runs");
            m_Logged = true;
            Graphics.Blit(source, destination);
        }
    }
}
