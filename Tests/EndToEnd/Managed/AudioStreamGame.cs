using System;
using System.Diagnostics;
using MivraEngine;

namespace MivraTests
{
    // Plays the movie texture with its sound through the screen's audio
    // source until the movie ends; then downloads an Ogg Vorbis file and
    // plays the clip that streams from the download until it ends. Logs
    // "stream check <name> ok" or what went wrong, and each step.
    public class AudioStreamChecks : MonoBehaviour
    {
        public MovieTexture movie;
        AudioSource m_Source;
        WWW m_Download;
        bool m_MovieEnded;
        bool m_DownloadPlays;
        Stopwatch m_Watch = Stopwatch.StartNew();

        static void Check(string name, bool ok, object found)
        {
            Console.WriteLine("stream check " + name + (ok ? " ok" : " FAILED: " + found));
        }

        void Start()
        {
            // A fixed step of game time per frame, which the captured mix follows.
            Time.captureFramerate = 50;
            m_Source = (AudioSource)GetComponent(typeof(AudioSource));
            AudioClip sound = movie.audioClip;
            Check("the movie has its sound clip", sound != null && sound.name == "tone sound", sound);
            Check("the movie's sound is ready", sound.isReadyToPlay, false);
            Check("the movie's sound is 44100 Hz stereo", sound.frequency == 44100 && sound.channels == 2,
                  sound.frequency + " Hz, " + sound.channels);
            m_Source.clip = sound;
            m_Source.Play();
            movie.Play();
            Console.WriteLine("movie sound started");
        }

        void Update()
        {
            if (m_Watch.ElapsedMilliseconds > 30000)
            {
                Console.WriteLine("stream timed out");
                Application.Quit();
                return;
            }
            if (!m_MovieEnded && !movie.isPlaying)
            {
                m_MovieEnded = true;
                m_Source.Stop();
                Console.WriteLine("movie sound ended");
                m_Download = new WWW("file://" + Application.dataPath + "/tone.ogg");
            }
            if (m_Download != null && m_Download.isDone && !m_DownloadPlays)
            {
                m_DownloadPlays = true;
                AudioClip streamed = m_Download.audioClip;
                Check("the download's clip is ready", streamed != null && streamed.isReadyToPlay, streamed);
                m_Source.clip = streamed;
                m_Source.Play();
                Check("the download's clip plays", m_Source.isPlaying, false);
                Console.WriteLine("download sound started");
            }
            else if (m_DownloadPlays && !m_Source.isPlaying)
            {
                Console.WriteLine("download sound ended");
                m_Download.Dispose();
                Application.Quit();
            }
        }
    }
}
