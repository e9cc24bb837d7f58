using System;
using System.Diagnostics;
using MivraEngine;

namespace MivraTests
{
    // The speaker's source plays its tone on awake. Once it has ended the
    // script plays it again at half the volume, and quits when that has ended
    // too, logging each step; the test reads the sound from the output file.
    public class AudioChecks : MonoBehaviour
    {
        AudioSource m_Source;
        int m_Plays = 1;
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
            Check("master volume", AudioListener.volume == 0.5f, AudioListener.volume);
            Check("clip", m_Source.clip != null && m_Source.clip.name == "tone", m_Source.clip);
            Check("source volume", m_Source.volume == 0.8f, m_Source.volume);
            m_Source.priority = 300;
            Check("priority read back", m_Source.priority == 255, m_Source.priority);
            m_Source.pan = -2;
            Check("pan read back", m_Source.pan == -1, m_Source.pan);
            m_Source.pan = 0;
        }

        void Update()
        {
            bool playing = m_Source.isPlaying;
            if (playing)
                m_WasPlaying = true;
            else if (m_WasPlaying)
            {
                m_WasPlaying = false;
                Console.WriteLine("audio play " + m_Plays + " ended");
                if (m_Plays == 2)
                {
                    Application.Quit();
                    return;
                }
                m_Plays = 2;
                m_Source.volume = 0.4f;
                m_Source.Play();
                Check("playing after Play", m_Source.isPlaying, false);
            }
            if (m_Watch.ElapsedMilliseconds > 20000)
            {
                Console.WriteLine("audio timed out");
                Application.Quit();
            }
        }
    }
}
