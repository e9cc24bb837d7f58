using System;
using System.Runtime.InteropServices;
using MivraEngine;

namespace MivraTests
{
    // Drives the demo's pause menu through the input plug-in: P opens it, the
    // arrows move the focus and the volume slider, Return presses Resume;
    // P opens it again and a click on Quit ends the game.
    public class DemoMenuKeys : MonoBehaviour
    {
        const int kP = 19, kReturn = 40, kRight = 79, kLeft = 80, kDown = 81, kUp = 82;
        // The frame each key goes down; it comes up the frame after.
        static readonly int[,] s_Presses = {
            {2, kP}, {5, kDown}, {7, kLeft}, {9, kLeft}, {11, kRight}, {13, kDown}, {15, kUp}, {17, kUp},
            {19, kReturn}, {23, kP},
        };
        int m_Frame;
        int m_ClockWhilePaused = -1;

        [DllImport("MivraInputPlugin")]
        static extern int MivraPushKey(int scancode, int down);
        [DllImport("MivraInputPlugin")]
        static extern int MivraPushMouseButtonAt(int button, int down, int x, int y);

        void Update()
        {
            ++m_Frame;
            for (int index = 0; index < s_Presses.GetLength(0); ++index)
            {
                if (s_Presses[index, 0] == m_Frame)
                    MivraPushKey(s_Presses[index, 1], 1);
                else if (s_Presses[index, 0] + 1 == m_Frame)
                    MivraPushKey(s_Presses[index, 1], 0);
            }
            if (m_Frame == 6)
                m_ClockWhilePaused = MivraDemo.Director.levelFrame;
            if (m_Frame == 11)
                Console.WriteLine("menu keys: while paused the clock stands " +
                                  (MivraDemo.Director.levelFrame == m_ClockWhilePaused) + ", time scale " + Time.timeScale);
            if (m_Frame == 21)
                Console.WriteLine("menu keys: resumed, time scale " + Time.timeScale + ", music volume " +
                                  Math.Round(audio.volume * 10) / 10);
            // The Quit button's middle, in window pixels from the top left.
            if (m_Frame == 26)
                MivraPushMouseButtonAt(1, 1, 320, 295);
            else if (m_Frame == 27)
                MivraPushMouseButtonAt(1, 0, 320, 295);
        }

        void OnApplicationQuit()
        {
            Console.WriteLine("menu keys: quit at frame " + m_Frame);
        }
    }
}
