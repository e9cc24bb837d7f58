using System;
using System.IO;
using MivraEngine;

namespace MivraTests
{
    // Textures without pixels and block-compressed textures of sizes that are
    // not powers of two, then a movie with sound started 30 s of game time
    // after start-up. Logs "edge check <name> ok" or what went wrong, and
    // "movie pictures:" with the bar of every picture it saw, in order.
    public class EdgeAssetsChecks : MonoBehaviour
    {
        public MovieTexture movie;
        public Texture2D etc;
        public Texture2D pvrtc;

        const int kETC = 34;
        const int kPVRTC4 = 32;
        // Y', Cb, Cr of the movie's bars, as the movie generator writes them.
        static readonly int[,] s_Bars = {
            {81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}, {170, 166, 16}, {128, 128, 128},
        };

        RenderTexture m_Target;
        Material m_Copy;
        Texture2D m_Readback;
        AudioSource m_Source;
        bool m_MovieStarted;
        string m_Pictures = "";
        int m_LastBar = -1;
        int m_Pictured;

        static void Check(string name, bool ok, object found)
        {
            Console.WriteLine("edge check " + name + (ok ? " ok" : " FAILED: " + found));
        }

        void Start()
        {
            m_Target = new RenderTexture(16, 16, 0);
            m_Copy = new Material("Shader \"Copy\" { Properties { _MainTex (\"T\", 2D) = \"white\" {} } SubShader { Pass { ZTest Always Cull Off SetTexture [_MainTex] { combine texture } } } }");
            m_Readback = new Texture2D(16, 16);
            foreach (int[] size in new[] { new[] { 0, 5 }, new[] { 5, 0 }, new[] { 0, 0 } })
            {
                string raised = "nothing";
                try
                {
                    Texture2D empty = new Texture2D(size[0], size[1]);
                    empty.SetPixel(0, 0, new Color { r = 1, a = 1 });
                    empty.GetPixels();
                    empty.Apply();
                }
                catch (MivraException e)
                {
                    raised = e.Message;
                }
                Check("a " + size[0] + " x " + size[1] + " texture is refused",
                      raised == "Failed to create texture because of invalid parameters.", raised);
            }

            Check("the ETC texture is 6 x 6", etc.width == 6 && etc.height == 6 && (int)etc.format == kETC,
                  etc.width + " x " + etc.height + " format " + (int)etc.format);
            etc.Apply();
            Color red = Seen(etc);
            Check("the ETC texture draws its red blocks", red.r > 0.9f && red.g < 0.1f && red.b < 0.1f, red);
            Check("the PVRTC texture is 12 x 10",
                  pvrtc.width == 12 && pvrtc.height == 10 && (int)pvrtc.format == kPVRTC4,
                  pvrtc.width + " x " + pvrtc.height + " format " + (int)pvrtc.format);
            pvrtc.Apply();

            // A second of game time per frame until the movie starts.
            Time.captureFramerate = 1;
            m_Source = (AudioSource)GetComponent(typeof(AudioSource));
        }

        void Update()
        {
            if (Time.frameCount > 2000)
            {
                Console.WriteLine("edge timed out");
                Application.Quit();
                return;
            }
            if (!m_MovieStarted)
            {
                if (Time.time < 30)
                    return;
                m_MovieStarted = true;
                Time.captureFramerate = 50;
                m_Source.clip = movie.audioClip;
                m_Source.Play();
                movie.Play();
                Console.WriteLine("movie started at " + (int)Time.time + " s with " + movie.audioClip.channels +
                                  " channels");
                return;
            }
            int bar = BarOf(Seen(movie));
            if (bar >= 0 && bar != m_LastBar)
            {
                m_Pictures += " " + bar;
                m_LastBar = bar;
                ++m_Pictured;
            }
            if (!movie.isPlaying)
            {
                Console.WriteLine("movie pictures:" + m_Pictures);
                Console.WriteLine("movie picture count " + m_Pictured);
                File.WriteAllBytes(Application.dataPath + "/../last-picture.png", m_Readback.EncodeToPNG());
                Application.Quit();
            }
        }

        // The texture drawn over the whole render texture, read back; the
        // middle pixel.
        Color Seen(Texture texture)
        {
            Graphics.Blit(texture, m_Target, m_Copy);
            RenderTexture.active = m_Target;
            m_Readback.ReadPixels(new Rect(0, 0, 16, 16), 0, 0);
            RenderTexture.active = null;
            return m_Readback.GetPixel(8, 8);
        }

        static int Clamp(int value)
        {
            return value < 0 ? 0 : value > 255 ? 255 : value;
        }

        // The bar whose colour the pixel shows, or -1.
        static int BarOf(Color seen)
        {
            for (int i = 0; i < 6; ++i)
            {
                int luma = (298 * (s_Bars[i, 0] - 16)) >> 8;
                int cb = s_Bars[i, 1] - 128;
                int cr = s_Bars[i, 2] - 128;
                float r = Clamp(luma + ((409 * cr + 128) >> 8)) / 255f;
                float g = Clamp(luma - (((208 * cr + 128) >> 8) + ((100 * cb + 128) >> 8))) / 255f;
                float b = Clamp(luma + ((516 * cb + 128) >> 8)) / 255f;
                if (Math.Abs(seen.r - r) < 0.05f && Math.Abs(seen.g - g) < 0.05f && Math.Abs(seen.b - b) < 0.05f)
                    return i;
            }
            return -1;
        }
    }
}
