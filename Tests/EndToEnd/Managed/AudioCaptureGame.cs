using System;
using System.Diagnostics;
using MivraEngine;

namespace MivraTests
{
    // Plays, one after another: the left speaker's tone at once and the
    // right speaker's 44100 output samples later, in the same frame; the left
    // tone again at pitch 2; the room's burst under the bathroom reverb, and
    // again with the reverb preset off. Logs "capture check <name> ok" or
    // what went wrong, and quits when the last burst has ended.
    public class AudioCaptureChecks : MonoBehaviour
    {
        public AudioSource left;
        public AudioSource right;
        public AudioSource room;
        public AudioReverbFilter reverb;
        int m_Step;
        Stopwatch m_Watch = Stopwatch.StartNew();

        static void Check(string name, bool ok, object found)
        {
            Console.WriteLine("capture check " + name + (ok ? " ok" : " FAILED: " + found));
        }

        void Start()
        {
            // A fixed step of game time per frame, which the captured mix follows.
            Time.captureFramerate = 50;
            Check("the reverb preset", reverb.reverbPreset == 4, reverb.reverbPreset);
            left.Play();
            right.Play(44100);
            Check("a delayed source plays", right.isPlaying, false);
        }

        void Update()
        {
            if (m_Watch.ElapsedMilliseconds > 30000)
            {
                Console.WriteLine("capture timed out");
                Application.Quit();
                return;
            }
            if (m_Step == 0 && !left.isPlaying && !right.isPlaying)
            {
                left.pitch = 2;
                Check("the pitch", left.pitch == 2, left.pitch);
                left.Play();
                m_Step = 1;
            }
            else if (m_Step == 1 && !left.isPlaying)
            {
                room.Play();
                Check("the room plays", room.isPlaying, false);
                m_Step = 2;
            }
            else if (m_Step == 2 && !room.isPlaying)
            {
                reverb.reverbPreset = 0;
                Check("the reverb preset off", reverb.reverbPreset == 0, reverb.reverbPreset);
                room.Play();
                Check("the room plays again", room.isPlaying, false);
                m_Step = 3;
            }
            else if (m_Step == 3 && !room.isPlaying)
            {
                Console.WriteLine("capture done");
                Application.Quit();
            }
        }
    }
}
