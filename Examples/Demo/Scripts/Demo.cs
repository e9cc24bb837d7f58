using System;
using System.Collections.Generic;
using MivraEngine;

namespace MivraDemo
{
    // Runs the demo and keeps its frame clock: everything that moves reads
    // the frame of the current level, so a frame looks the same on every
    // run. It switches to the second level after levelOneFrames and to the
    // third after levelTwoFrames more, stays across the switches, and quits
    // after frames played frames (0: at Escape only).
    // "-frames N" overrides frames; "-screenshots A,B,..." writes
    // demo-A.png, ... in the data folder at those played frames. Its block
    // hovers, and hops between hopFrom and hopUntil, cross-fading its clips.
    public class Director : MonoBehaviour
    {
        public int frames = 900;
        public int levelOneFrames = 300;
        public int levelTwoFrames = 300;
        public int hopFrom = 120;
        public int hopUntil = 240;
        public static int levelFrame;
        // Set by the pause menu: the frame clock stands.
        public static bool paused;
        // Two players stay in the first level, and play on until their game ends.
        public static bool twoPlayers;
        int m_Hops;
        int m_PlayedBefore;
        readonly HashSet<int> m_Screenshots = new HashSet<int>();
        AsyncOperation m_Loading;

        void Awake()
        {
            DontDestroyOnLoad(gameObject);
            // Every frame is a 60th of a second, so the physics runs the same on every run.
            Time.captureFramerate = 60;
            levelFrame = 0;
            string[] arguments = Environment.GetCommandLineArgs();
            for (int index = 0; index + 1 < arguments.Length; ++index)
            {
                if (arguments[index] == "-frames")
                    ReadFrame(arguments[index + 1], ref frames);
                else if (arguments[index] == "-screenshots")
                    foreach (string frame in arguments[index + 1].Split(','))
                    {
                        int shot = -1;
                        if (ReadFrame(frame, ref shot))
                            m_Screenshots.Add(shot);
                    }
            }
            Console.WriteLine("Demo: level 1, " + frames + " frames to play");
        }

        // A frame number of the command line; anything else is reported and ignored.
        static bool ReadFrame(string text, ref int frame)
        {
            int value;
            if (!int.TryParse(text, out value) || value < 0)
            {
                Debug.LogError("Demo: \"" + text + "\" is no frame number");
                return false;
            }
            frame = value;
            return true;
        }

        void Update()
        {
            if (Input.GetKeyDown("escape"))
                Application.Quit();
            if (animation == null || Application.loadedLevel != 0)
                return;
            if (levelFrame == hopFrom)
                animation.CrossFade("Hop", 0.5f);
            else if (levelFrame == hopUntil)
                animation.CrossFade("Hover", 0.5f);
        }

        // The hop clip's event, at the top of each hop.
        void OnHop()
        {
            ++m_Hops;
            Console.WriteLine("Demo: the director hops (" + m_Hops + ")");
        }

        // After every script has moved its objects for this frame.
        void LateUpdate()
        {
            // The clock stands while the next level loads.
            if (m_Loading != null || paused)
                return;
            int played = m_PlayedBefore + levelFrame;
            if (m_Screenshots.Contains(played) && Camera.main != null)
            {
                // Drawn here as well, so a batch-mode run has a picture too.
                Camera.main.Render();
                Application.CaptureScreenshot("demo-" + played + ".png");
            }
            if (frames > 0 && played + 1 >= frames && !twoPlayers)
            {
                Console.WriteLine("Demo: quitting after " + (played + 1) + " frames");
                Application.Quit();
            }
            ++levelFrame;
            int level = Application.loadedLevel;
            if (!twoPlayers && levelFrame == (level == 0 ? levelOneFrames : level == 1 ? levelTwoFrames : -1))
            {
                Console.WriteLine("Demo: loading level " + (level + 2));
                m_Loading = Application.LoadLevelAsync(level + 1);
            }
        }

        void OnLevelWasLoaded(int level)
        {
            Console.WriteLine("Demo: level " + (level + 1) + " loaded, the director kept");
            m_PlayedBefore += levelFrame;
            levelFrame = 0;
            m_Loading = null;
        }
    }

    static class Vectors
    {
        public static Vector3 OnCircle(Vector3 centre, float radius, float degrees, float height)
        {
            double radians = degrees * Math.PI / 180.0;
            return new Vector3(centre.x + radius * (float)Math.Cos(radians), centre.y + height,
                               centre.z + radius * (float)Math.Sin(radians));
        }
    }

    // Circles the centre, looking at it.
    public class CameraPath : MonoBehaviour
    {
        public Vector3 centre;
        public float radius = 10;
        public float height = 4;
        public float startDegrees;
        public float degreesPerFrame = 0.5f;

        void Start() { Update(); }

        void Update()
        {
            // The camera also bobs gently up and down.
            float bob = (float)Math.Sin(Director.levelFrame * 0.03) * 0.8f;
            transform.position = Vectors.OnCircle(centre, radius, startDegrees + degreesPerFrame * Director.levelFrame,
                                                  height + bob);
            transform.LookAt(centre);
        }
    }

    // Circles the centre at its height.
    public class Orbiter : MonoBehaviour
    {
        public Vector3 centre;
        public float radius = 2;
        public float degreesPerFrame = 1;

        void Start() { Update(); }

        void Update()
        {
            transform.position = Vectors.OnCircle(centre, radius, degreesPerFrame * Director.levelFrame, 0);
        }
    }

    // Turns about the vertical, over a fixed tilt.
    public class Spinner : MonoBehaviour
    {
        public Vector3 tilt;
        public float degreesPerFrame = 1;

        void Update()
        {
            transform.localEulerAngles = new Vector3(tilt.x, tilt.y + degreesPerFrame * Director.levelFrame, tilt.z);
        }
    }

    // Tips the object to and fro about both horizontal axes, so that its
    // top runs round a circle.
    public class Sway : MonoBehaviour
    {
        public float degrees = 10;
        public float degreesPerFrame = 2;
        public float phaseDegrees;

        void Update()
        {
            double radians = (phaseDegrees + degreesPerFrame * Director.levelFrame) * Math.PI / 180.0;
            transform.localEulerAngles = new Vector3(degrees * (float)Math.Sin(radians), 0,
                                                     degrees * (float)Math.Cos(radians));
        }
    }

    // The arrow keys push the ball's rigid body over the ground; at kickFrame
    // (when not negative) it gets the push kick of its own, heard as its
    // source's clip. Logs the first knock on each box.
    public class BallRoller : MonoBehaviour
    {
        public float force = 15;
        public int kickFrame = -1;
        public Vector3 kick;
        readonly HashSet<string> m_Knocked = new HashSet<string>();

        void Update()
        {
            if (Director.levelFrame != kickFrame)
                return;
            rigidbody.AddForce(kick, ForceMode.VelocityChange);
            if (audio != null)
                audio.Play();
        }

        void FixedUpdate()
        {
            float x = (Input.GetKey("right") ? 1 : 0) - (Input.GetKey("left") ? 1 : 0);
            float z = (Input.GetKey("up") ? 1 : 0) - (Input.GetKey("down") ? 1 : 0);
            if (x != 0 || z != 0)
                rigidbody.AddForce(new Vector3(x * force, 0, z * force));
        }

        void OnCollisionEnter(Collision collision)
        {
            string name = collision.gameObject.name;
            if (name.StartsWith("Box") && m_Knocked.Add(name))
                Console.WriteLine("Demo: the ball knocks " + name);
        }
    }

    // Paints a checkerboard texture into its renderer's own material.
    public class Checker : MonoBehaviour
    {
        public Color first;
        public Color second;
        public int cells = 4;
        const int kSize = 64;

        void Awake()
        {
            Texture2D texture = new Texture2D(kSize, kSize);
            Color[] pixels = new Color[kSize * kSize];
            int cell = kSize / (2 * cells);
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    pixels[y * kSize + x] = (x / cell + y / cell) % 2 == 0 ? first : second;
            texture.SetPixels(pixels);
            texture.Apply();
            renderer.sharedMaterial.mainTexture = texture;
        }
    }

    // Paints the camera's sky: a cube map shading from the ground colour
    // through the horizon to the zenith.
    public class SkyMaker : MonoBehaviour
    {
        public Color zenith;
        public Color horizon;
        public Color ground;
        const int kSize = 32;

        void Awake()
        {
            Cubemap sky = new Cubemap(kSize, TextureFormat.RGB24, false);
            for (int face = 0; face < 6; ++face)
            {
                Color[] pixels = new Color[kSize * kSize];
                for (int y = 0; y < kSize; ++y)
                    for (int x = 0; x < kSize; ++x)
                        pixels[y * kSize + x] = Shade(Height((CubemapFace)face, y));
                sky.SetPixels(pixels, (CubemapFace)face, 0);
            }
            sky.Apply(false);
            ((Skybox)GetComponent(typeof(Skybox))).material.SetTexture("_Tex", sky);
        }

        // The direction's height at a row of a face, rows from the top down.
        static float Height(CubemapFace face, int row)
        {
            if (face == CubemapFace.PositiveY)
                return 1;
            if (face == CubemapFace.NegativeY)
                return -1;
            float across = 1 - (2 * row + 1) / (float)kSize;
            return across / (float)Math.Sqrt(1 + across * across);
        }

        Color Shade(float height)
        {
            if (height < 0)
                return Mix(horizon, ground, Math.Min(1, -height * 4));
            return Mix(horizon, zenith, (float)Math.Sqrt(height));
        }

        static Color Mix(Color from, Color to, float t)
        {
            return new Color { r = from.r + (to.r - from.r) * t, g = from.g + (to.g - from.g) * t,
                               b = from.b + (to.b - from.b) * t, a = 1 };
        }
    }
}
