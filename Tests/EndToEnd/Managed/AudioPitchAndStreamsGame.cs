using System;
using MivraEngine;

namespace MivraTests
{
    // Plays the pitched clip looping at pitch 2; a second later starts every
    // stream speaker in one frame; quits when the streams have played their
    // two seconds and another half second has passed, all by a fixed frame
    // rate's clock, which the captured mix follows. Logs "pitch and streams
    // check <name> ok" or what went wrong.
    public class AudioPitchAndStreamsChecks : MonoBehaviour
    {
        public AudioSource pitched;
        AudioSource[] m_Streams;
        float m_Start;
        int m_Step;

        static void Check(string name, bool ok, object found)
        {
            Console.WriteLine("pitch and streams check " + name + (ok ? " ok" : " FAILED: " + found));
        }

        void Start()
        {
            MivraEngine.Object[] sources = FindObjectsOfType(typeof(AudioSource));
            m_Streams = new AudioSource[sources.Length - 1];
            int count = 0;
            foreach (MivraEngine.Object found in sources)
            {
                AudioSource source = (AudioSource)found;
                if (source != pitched)
                    m_Streams[count++] = source;
            }
            Check("the stream speakers", count == 48, count);
            Time.captureFramerate = 60;
            pitched.pitch = 2;
            pitched.loop = true;
            pitched.Play();
            m_Start = Time.time;
        }

        void Update()
        {
            float now = Time.time - m_Start;
            if (m_Step == 0 && now > 1)
            {
                foreach (AudioSource stream in m_Streams)
                    stream.Play();
                int playing = 0;
                foreach (AudioSource stream in m_Streams)
                    playing += stream.isPlaying ? 1 : 0;
                Check("the streams play", playing == 48, playing);
                m_Step = 1;
            }
            else if (m_Step == 1 && now > 3.5f)
            {
                Console.WriteLine("pitch and streams done");
                Application.Quit();
            }
        }
    }
}
