using System;
using System.Runtime.InteropServices;
using MivraEngine;

namespace MivraTests
{
    // Tells the window-system tests what the player does when the window
    // system closes its window, moves the focus or a key is pressed: logs its
    // process, the application messages, a key press, a mouse button press
    // and the first frame played after pausing. With "-switchOnSpace" it runs
    // in the background, locks the cursor and, at a press of the space bar,
    // switches to an 800 by 600 window; three frames later it logs what the switch left.
    // With "-showTheDialogNextRun" it asks for the configuration dialog at
    // the next start and quits.
    public class WindowSystemProbe : MonoBehaviour
    {
        bool m_SwitchOnSpace;
        bool m_Paused;
        int m_FramesSinceSwitch = -1;

        [DllImport("libc")]
        static extern int getpid();

        void Awake()
        {
            string[] arguments = Environment.GetCommandLineArgs();
            m_SwitchOnSpace = Array.IndexOf(arguments, "-switchOnSpace") >= 0;
            if (Array.IndexOf(arguments, "-showTheDialogNextRun") >= 0)
            {
                PlayerPrefs.SetInt("Screenmanager Press alt to display", 0);
                Console.WriteLine("window game: the dialog shows next run");
                Application.Quit();
            }
            if (m_SwitchOnSpace)
                Application.runInBackground = true;
        }

        void Start()
        {
            if (m_SwitchOnSpace)
                Screen.lockCursor = true;
            Console.WriteLine("window game: started as process " + getpid() + ", cursor locked " + Screen.lockCursor);
        }

        void Update()
        {
            if (m_Paused)
            {
                m_Paused = false;
                Console.WriteLine("window game: played a frame after pausing");
            }
            if (Input.GetMouseButtonDown(0))
                Console.WriteLine("window game: mouse button pressed");
            if (Input.GetKeyDown("space"))
            {
                Console.WriteLine("window game: space pressed");
                if (m_SwitchOnSpace)
                {
                    Screen.SetResolution(800, 600, false);
                    m_FramesSinceSwitch = 0;
                }
            }
            else if (m_FramesSinceSwitch >= 0 && ++m_FramesSinceSwitch == 3)
                Console.WriteLine("window game: switched to " + Screen.width + " x " + Screen.height +
                                  ", cursor locked " + Screen.lockCursor);
        }

        void OnApplicationPause(bool paused)
        {
            m_Paused = paused;
            Console.WriteLine("OnApplicationPause " + paused);
        }

        void OnApplicationFocus(bool focused)
        {
            Console.WriteLine("OnApplicationFocus " + focused);
        }

        void OnApplicationQuit()
        {
            Console.WriteLine("OnApplicationQuit");
        }
    }
}
