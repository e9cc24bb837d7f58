using System;
using MivraEngine;

namespace MivraTests
{
    // Plays the pitched clip looping at pitch 2; a second later starts every
    // stream speaker in one frame; quits when the streams have played their
    // two seconds and another half second has passed. Logs "real time
    // check <name> ok" or what went wrong.
    public class AudioRealTimeChecks : MonoBehaviour
    {
        public AudioSource pitched;
        AudioSource[] m_Streams;
        float m_Start;
        int m_Step;

        static void Check(string name, bool ok, object found)
        {
            Console.WriteLine("real time check " + name + (ok ? " ok" : " FAILED: " + found));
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
            pitched.pitch = 2;
            pitched.loop = true;
            pitched.Play();
            m_Start = Time.realtimeSinceStartup;
        }

        void Update()
        {
            // Frames in batch mode run back to back: a frame of a few
            // milliseconds leaves the processor to the audio threads, as a
            // game's own frame pacing would.
            System.Threading.Thread.Sleep(4);
            float now = Time.realtimeSinceStartup - m_Start;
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
                Console.WriteLine("real time done");
                Application.Quit();
            }
        }
    }
}
