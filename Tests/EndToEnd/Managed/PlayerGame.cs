using System;
using System.Runtime.InteropServices;
using MivraEngine;

namespace MivraTests
{
    // Logs its frames and the application messages, and quits at a frame.
    // With "-cancelQuitOnce" on the command line it cancels the first quit
    // and quits again five frames later; with "-terminateAtFrame3" the
    // script's thread raises SIGTERM at frame 3, as a window system's quit:
    // raised on this thread, it is handled before the frame ends; with
    // "-terminateAgainAtFrame4" it raises it once more a frame later.
    public class QuitAtFrame : MonoBehaviour
    {
        public int quitFrame = 10;
        int m_Frame;
        bool m_CancelQuit;
        bool m_Terminate;
        bool m_TerminateAgain;

        [DllImport("libc")]
        static extern int raise(int signal);

        void Awake()
        {
            m_CancelQuit = Array.IndexOf(Environment.GetCommandLineArgs(), "-cancelQuitOnce") >= 0;
            m_Terminate = Array.IndexOf(Environment.GetCommandLineArgs(), "-terminateAtFrame3") >= 0;
            m_TerminateAgain = Array.IndexOf(Environment.GetCommandLineArgs(), "-terminateAgainAtFrame4") >= 0;
        }

        void Update()
        {
            ++m_Frame;
            Console.WriteLine("frame " + m_Frame);
            if ((m_Terminate && m_Frame == 3) || (m_TerminateAgain && m_Frame == 4))
                raise(15);
            if (m_Frame == quitFrame)
                Application.Quit();
        }

        void OnApplicationPause(bool paused)
        {
            Console.WriteLine("OnApplicationPause " + paused);
        }

        void OnApplicationFocus(bool focused)
        {
            Console.WriteLine("OnApplicationFocus " + focused);
        }

        void OnApplicationQuit()
        {
            if (m_CancelQuit)
            {
                m_CancelQuit = false;
                quitFrame += 5;
                Application.CancelQuit();
                Console.WriteLine("quit cancelled at frame " + m_Frame);
                return;
            }
            Console.WriteLine("OnApplicationQuit at frame " + m_Frame);
        }
    }

    // Native libraries: one in the game's plug-ins folder, one of the system.
    // Says for each shader it names whether the game's shader manager finds
    // it and whether it runs here.
    public class FindShaders : MonoBehaviour
    {
        public string[] names;

        void Start()
        {
            foreach (string name in names)
            {
                Shader shader = Shader.Find(name);
                Console.WriteLine("shader " + name + (shader == null ? " missing" : shader.isSupported ? " supported" : " unsupported"));
            }
        }
    }

    public class NativeCalls : MonoBehaviour
    {
        [DllImport("MivraTestPlugin")]
        static extern int MivraTestPluginAnswer();

        [DllImport("libc")]
        static extern int getpid();

        void Start()
        {
            Console.WriteLine("plug-in answers " + MivraTestPluginAnswer());
            Console.WriteLine("libc gives a process ID: " + (getpid() > 0));
        }
    }

    // Gives the scene's quad a material made from shader text, orange
    // through its _Color, captures the frame and quits.
    public class MaterialShot : MonoBehaviour
    {
        int m_Frame;

        void Start()
        {
            Material material = new Material("Shader \"Tests/Tinted\" {\n" +
                "    Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\n" +
                "    SubShader { Pass { Cull Off SetTexture [_Dummy] { constantColor [_Color] combine constant } } }\n" +
                "}");
            material.color = new Color { r = 1, g = 0.5f, b = 0, a = 1 };
            GameObject.Find("Quad").renderer.sharedMaterial = material;
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 1)
                Application.CaptureScreenshot("material.png");
            if (m_Frame == 3)
                Application.Quit();
        }
    }

    // Asks for two screenshots in its first frame and quits at the third.
    // Batch mode draws no cameras, so the camera draws here before the capture.
    public class RenderAndScreenshot : MonoBehaviour
    {
        int m_Frame;

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 1)
            {
                ((Camera)GetComponent(typeof(Camera))).Render();
                Application.CaptureScreenshot("shot.png");
            }
            if (m_Frame == 3)
                Application.Quit();
        }
    }

    public class TakeScreenshot : MonoBehaviour
    {
        int m_Frame;

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 1)
            {
                Application.CaptureScreenshot("replaced.png");
                Application.CaptureScreenshot("shot.png");
            }
            if (m_Frame == 3)
                Application.Quit();
        }
    }

    // Moves its own game object one unit along x each frame, asks for a
    // screenshot in its fifth frame and quits at the seventh.
    public class MoveAndShoot : MonoBehaviour
    {
        int m_Frame;

        void Update()
        {
            ++m_Frame;
            transform.position = new Vector3(-6 + m_Frame, 0.5f, 0);
            if (m_Frame == 5)
                Application.CaptureScreenshot("shot.png");
            if (m_Frame == 7)
                Application.Quit();
        }
    }
}
