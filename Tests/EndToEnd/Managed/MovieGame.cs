using System;
using MivraEngine;
using Object = MivraEngine.Object;

namespace MivraTests
{
    // Plays the game's one movie texture, pauses and stops it over three frames
    // and logs "check <name> ok" or what went wrong; quits at the fourth.
    public class MovieChecks : MonoBehaviour
    {
        public MovieTexture movie;
        MovieTexture m_Movie;
        AsyncOperation m_Additive;
        int m_Frame;

        static void Check(string name, bool passed)
        {
            Console.WriteLine("check " + name + (passed ? " ok" : " FAILED"));
        }

        void Start()
        {
            // The scene's reference to the asset, as the builder wrote it.
            Object[] found = Object.FindObjectsOfTypeIncludingAssets(typeof(MovieTexture));
            Check("the script field holds the movie", movie != null && found.Length == 1 && movie == found[0]);
            m_Movie = movie;
            Check("the movie is ready to play and has no sound",
                  m_Movie != null && m_Movie.isReadyToPlay && m_Movie.audioClip == null);
            if (m_Movie == null)
                return;
            m_Movie.loop = true;
            Check("the movie loops", m_Movie.loop);
            m_Movie.Play();
            Check("the movie plays", m_Movie.isPlaying);
            m_Additive = Application.LoadLevelAdditiveAsync(1);
        }

        void Update()
        {
            // Only a level switch pauses the movies.
            if (m_Additive != null)
            {
                if (!m_Additive.isDone)
                    return;
                Check("the movie plays on after an additive load", m_Movie.isPlaying);
                m_Additive = null;
            }
            ++m_Frame;
            if (m_Movie == null)
            {
                Application.Quit();
                return;
            }
            if (m_Frame == 2)
            {
                Check("the movie is still playing a frame later", m_Movie.isPlaying);
                m_Movie.Pause();
                Check("the paused movie does not play", !m_Movie.isPlaying);
            }
            if (m_Frame == 3)
            {
                m_Movie.Stop();
                Check("the stopped movie does not play", !m_Movie.isPlaying);
                m_Movie.Play();
                Check("the stopped movie plays again", m_Movie.isPlaying);
                Console.WriteLine("movie done");
                m_Download = new WWW("file://" + Application.dataPath + "/bars.ogv");
            }
            // However long the download takes on a busy machine: a failed one
            // is done too, with its error.
            if (m_Download != null && m_Download.isDone)
                CheckDownloadedMovie();
        }

        // The same movie file, downloaded: a new movie texture on each read,
        // playing from the download.
        void CheckDownloadedMovie()
        {
            MovieTexture first = m_Download.movie;
            MovieTexture second = m_Download.movie;
            Check("a download gives a new movie on each read", m_Download.error == null && first != null &&
                  second != null && first != second && first != m_Movie);
            if (first != null)
            {
                Check("the downloaded movie is ready to play", first.isReadyToPlay);
                first.Play();
                Check("the downloaded movie plays", first.isPlaying);
            }
            m_Download.Dispose();
            m_Download = null;
            Console.WriteLine("download done");
            Application.Quit();
        }

        WWW m_Download;
    }
}
