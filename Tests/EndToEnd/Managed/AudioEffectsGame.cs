using System;
using System.Diagnostics;
using MivraEngine;

namespace MivraTests
{
    // Beside the echoing left speaker: reads the 3D and effect settings back
    // through the script classes, and quits once the burst's clip, which
    // holds silence until after both echoes, has ended.
    public class AudioEffectsChecks : MonoBehaviour
    {
        AudioSource m_Source;
        bool m_WasPlaying;
        Stopwatch m_Watch = Stopwatch.StartNew();

        static void Check(string name, bool ok, object found)
        {
            Console.WriteLine("audio check " + name + (ok ? " ok" : " FAILED: " + found));
        }

        void Start()
        {
            // A fixed step of game time per frame, which the captured mix follows.
            Time.captureFramerate = 50;
            m_Source = (AudioSource)GetComponent(typeof(AudioSource));
            AudioEchoFilter echo = (AudioEchoFilter)GetComponent(typeof(AudioEchoFilter));
            Check("echo delay", echo.delay == 300, echo.delay);
            Check("echo decay", echo.decayRatio == 0.5f, echo.decayRatio);
            Check("pan level", m_Source.panLevel == 1, m_Source.panLevel);
            m_Source.spread = 450;
            Check("spread read back", m_Source.spread == 360, m_Source.spread);
            m_Source.spread = 0;
        }

        void Update()
        {
            if (m_Source.isPlaying)
                m_WasPlaying = true;
            else if (m_WasPlaying)
            {
                Console.WriteLine("audio burst ended");
                Application.Quit();
            }
            if (m_Watch.ElapsedMilliseconds > 20000)
            {
                Console.WriteLine("audio timed out");
                Application.Quit();
            }
        }
    }
}
