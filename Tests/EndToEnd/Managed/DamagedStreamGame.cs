using System;
using MivraEngine;

namespace MivraTests
{
    // Streams the Ogg Vorbis file the test puts beside the data, looping,
    // from its download; moves it twice while it plays and logs "played on"
    // once the game has gone on for a second after the moves.
    public class DamagedStreamChecks : MonoBehaviour
    {
        AudioSource m_Source;
        WWW m_Download;
        int m_Frame;

        void Start()
        {
            Time.captureFramerate = 50;
            m_Source = (AudioSource)GetComponent(typeof(AudioSource));
            m_Download = new WWW("file://" + Application.dataPath + "/damaged.ogg");
        }

        void Update()
        {
            if (m_Download == null || !m_Download.isDone)
                return;
            ++m_Frame;
            if (m_Frame == 1)
            {
                m_Source.clip = m_Download.audioClip;
                m_Source.loop = true;
                m_Source.Play();
                Console.WriteLine("damaged stream started");
            }
            else if (m_Frame == 10)
                m_Source.time = 0.5f;
            else if (m_Frame == 20)
                m_Source.time = 0.1f;
            else if (m_Frame == 70)
            {
                Console.WriteLine("played on");
                Application.Quit();
            }
        }
    }
}
