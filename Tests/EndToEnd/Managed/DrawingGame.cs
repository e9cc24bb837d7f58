using System;
using MivraEngine;

namespace MivraTests
{
    // Checks the immediate drawing, quality and screen calls, logging
    // "drawing check <name> ok" or what it found; draws a red quad over the
    // left half of the window after the camera renders and captures it.
    public class DrawingChecks : MonoBehaviour
    {
        int m_Frame;
        int m_Width;

        static void Check(string name, bool ok, object found)
        {
            Console.WriteLine("drawing check " + name + (ok ? " ok" : " FAILED: " + found));
        }

        static bool Raises(Action action, string message)
        {
            try
            {
                action();
            }
            catch (MivraException e)
            {
                return e.Message == message;
            }
            return false;
        }

        static bool Same(Matrix4x4 a, Matrix4x4 b)
        {
            return a.m00 == b.m00 && a.m11 == b.m11 && a.m22 == b.m22 && a.m03 == b.m03 && a.m13 == b.m13;
        }

        static Matrix4x4 Translation(float x)
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = m.m11 = m.m22 = m.m33 = 1;
            m.m03 = x;
            return m;
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 1)
                RunChecks();
            if (m_Frame == 2)
            {
                // The request of frame 1 was ignored at its end.
                Check("a request without a width is ignored", Screen.width == m_Width, Screen.width);
                Screen.SetResolution(800, 600, false, 0);
                // Queued for this frame's cameras, which draw nothing for them.
                Graphics.DrawMesh(null, new Vector3(), new Quaternion(), null, 40);
                Graphics.DrawMesh(null, Translation(1), null, 0, (Camera)GetComponent(typeof(Camera)), 5);
                QueueTintedQuad();
                Application.CaptureScreenshot("quad.png");
            }
            if (m_Frame == 3)
            {
                Check("the window took the requested size", Screen.width == 800 && Screen.height == 600,
                      Screen.width + " x " + Screen.height);
                Application.CaptureScreenshot("blit.png");
            }
            if (m_Frame == 4)
            {
                Console.WriteLine("drawing checks done");
                Application.Quit();
            }
        }

        void RunChecks()
        {
            // The game's built-in resources file holds the engine's assets.
            foreach (string name in new string[] { "Hidden/BlitCopy", "Hidden/Internal-GUITexture", "Hidden/Internal-Halo",
                                                   "Hidden/Internal-Flare", "Hidden/Camera-DepthTexture", "Diffuse" })
            {
                Shader shader = Shader.Find(name);
                Check("the built-in shader " + name, shader != null && shader.isSupported, shader);
            }
            Renderer renderer = (Renderer)new GameObject("Unset").AddComponent(typeof(MeshRenderer));
            Material instance = renderer.material;
            Check("renderer.material of an empty slot copies the default material",
                  instance != null && instance.name == "Default-Diffuse (Instance)" && instance.shader.name == "Diffuse" &&
                      renderer.sharedMaterial == instance && instance.color.r == 1,
                  instance == null ? "null" : instance.name);

            Check("line strips are refused", Raises(() => GL.Begin(3), "Invalid mode for GL.Begin"), "no raise");

            // The world matrix is replaced, not multiplied.
            GL.LoadIdentity();
            GL.MultMatrix(Translation(2));
            GL.MultMatrix(Translation(3));
            Check("MultMatrix replaces the world matrix", GL.modelview.m03 == 3, GL.modelview.m03);

            // Fifteen pushes nest; the sixteenth and the unmatched pop report
            // (three times each, one per stack).
            for (int i = 0; i < 16; ++i)
            {
                GL.modelview = Translation(i);
                GL.PushMatrix();
            }
            GL.modelview = Translation(99);
            GL.PopMatrix();
            Check("the first pop restores the fifteenth push", Same(GL.modelview, Translation(14)), GL.modelview.m03);
            for (int i = 1; i < 16; ++i)
                GL.PopMatrix();
            Check("an unmatched pop loads the first push", Same(GL.modelview, Translation(0)), GL.modelview.m03);
            GL.LoadIdentity();

            QualitySettings.currentLevel = 9;
            Check("the level is clamped", QualitySettings.currentLevel == 5, QualitySettings.currentLevel);
            Check("the level is remembered", PlayerPrefs.GetInt("MivraGraphicsQuality", -1) == 5,
                  PlayerPrefs.GetInt("MivraGraphicsQuality", -1));
            QualitySettings.IncreaseLevel();
            Check("no level above the last", QualitySettings.currentLevel == 5, QualitySettings.currentLevel);
            QualitySettings.pixelLightCount = 7;
            Check("one pixel light count for both classes", Light.pixelLightCount == 7, Light.pixelLightCount);
            QualitySettings.DecreaseLevel();
            Check("the pixel light count is the level's", Light.pixelLightCount != 7 && QualitySettings.currentLevel == 4,
                  Light.pixelLightCount);
            int[,] cascades = { { 3, 2 }, { 0, 1 }, { 8, 4 }, { 4, 4 } };
            for (int i = 0; i < cascades.GetLength(0); ++i)
            {
                QualitySettings.shadowCascades = cascades[i, 0];
                Check("cascades " + cascades[i, 0], QualitySettings.shadowCascades == cascades[i, 1],
                      QualitySettings.shadowCascades);
            }
            QualitySettings.shadowDistance = -1;
            Check("no negative shadow distance", QualitySettings.shadowDistance == 0, QualitySettings.shadowDistance);
            QualitySettings.maxQueuedFrames = -5;
            Check("queued frames from -1", QualitySettings.maxQueuedFrames == -1, QualitySettings.maxQueuedFrames);
            QualitySettings.maxQueuedFrames = 20;
            Check("queued frames up to 10", QualitySettings.maxQueuedFrames == 10, QualitySettings.maxQueuedFrames);
            QualitySettings.masterTextureLimit = 3;
            QualitySettings.IncreaseLevel();
            Check("a level change sets the texture limit", QualitySettings.masterTextureLimit == 0,
                  QualitySettings.masterTextureLimit);

            RenderSettings.fog = true;
            RenderSettings.fogDensity = -2;
            RenderSettings.ambientLight = new Color { r = 0.25f, g = 0.5f, b = 0.75f, a = 1 };
            RenderSettings.skybox = null;
            Check("render settings keep what scripts set", RenderSettings.fog && RenderSettings.fogDensity == -2 &&
                  RenderSettings.ambientLight.g == 0.5f && RenderSettings.skybox == null, RenderSettings.fogDensity);
            RenderSettings.fog = false;

            // No pass was set yet: reported, and the null mesh is not looked at.
            Graphics.DrawMeshNow(null, new Vector3(), new Quaternion());
            BlitRefusals();

            LightChecks();
            PlaneChecks();
            LightmapChecks();

            m_Width = Screen.width;
            Screen.SetResolution(-1, 600, false, 0);
        }

        static void LightmapChecks()
        {
            LightmapSettings.lightmaps = new LightmapData[] { new LightmapData(), new LightmapData() };
            LightmapData[] first = LightmapSettings.lightmaps;
            LightmapData[] second = LightmapSettings.lightmaps;
            Check("lightmaps come back as new empty records", first.Length == 2 && first[1].lightmap == null &&
                  first[1].indirectLightmap == null && first[0] != second[0], first.Length);
            bool raised = false;
            try
            {
                LightmapSettings.lightmaps = new LightmapData[] { new LightmapData(), null };
            }
            catch (NullReferenceException)
            {
                raised = true;
            }
            Check("a null record raises and keeps the lightmaps", raised && LightmapSettings.lightmaps.Length == 2,
                  LightmapSettings.lightmaps.Length);
        }

        static void PlaneChecks()
        {
            Matrix4x4 identity = Translation(0);
            Plane[] planes = GeometryUtility.CalculateFrustumPlanes(identity);
            // The identity's near plane is z = -1, facing +z.
            Check("the near plane faces into the box", planes[4].normal.z == 1 && planes[4].distance == 1,
                  planes[4].normal.z + " " + planes[4].distance);
            Bounds inside = new Bounds(new Vector3(), new Vector3(1, 1, 1));
            Bounds behind = new Bounds(new Vector3(0, 0, -5), new Vector3(1, 1, 1));
            Check("a box inside passes", GeometryUtility.TestPlanesAABB(planes, inside), "failed");
            Check("a box behind the near plane fails", !GeometryUtility.TestPlanesAABB(planes, behind), "passed");
            Check("no planes pass every box", GeometryUtility.TestPlanesAABB(new Plane[0], behind), "failed");
        }

        static void LightChecks()
        {
            Light[] lamps = Light.GetLights(2, 0);
            Check("the point light lights layer 0", lamps.Length == 1, lamps.Length);
            Check("no light lights layer 3", Light.GetLights(2, 3).Length == 0, Light.GetLights(2, 3).Length);
            if (lamps.Length != 1)
                return;
            Light lamp = lamps[0];
            float[,] cases = { { 10, 8 }, { -1, 0 } };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                lamp.intensity = cases[i, 0];
                Check("intensity " + cases[i, 0], lamp.intensity == cases[i, 1], lamp.intensity);
            }
            lamp.range = -5;
            Check("no negative range", lamp.range == 0, lamp.range);
            lamp.spotAngle = 200;
            Check("spot angle up to 179", lamp.spotAngle == 179, lamp.spotAngle);
            lamp.spotAngle = 0.5f;
            Check("spot angle from 1", lamp.spotAngle == 1, lamp.spotAngle);
            lamp.shadowStrength = 5;
            Check("shadow strength unclamped", lamp.shadowStrength == 5, lamp.shadowStrength);
            lamp.cullingMask = 8;
            Check("a light leaves the layers it no longer lights", Light.GetLights(2, 0).Length == 0 &&
                  Light.GetLights(2, 3).Length == 1, lamp.cullingMask);
            // Null entries are skipped; nothing raises.
            Graphics.SetupVertexLights(new Light[] { null, lamp, null });
            Graphics.SetupVertexLights(null);
            lamp.enabled = false;
            Check("a disabled light is never returned", Light.GetLights(2, 3).Length == 0, "returned");
            lamp.enabled = true;
        }

        Material m_Plain;
        Material m_Tint;

        static Texture2D Filled(float r, float g, float b)
        {
            Texture2D texture = new Texture2D(2, 2);
            Color color = new Color { r = r, g = g, b = b, a = 1 };
            texture.SetPixels(new Color[] { color, color, color, color });
            texture.Apply();
            return texture;
        }

        // A unit quad in the plane z = 0, from (0, 0) to (1.5, 1.5).
        static Mesh Quad()
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1.5f, 0, 0), new Vector3(1.5f, 1.5f, 0),
                                            new Vector3(0, 1.5f, 0) };
            mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
            return mesh;
        }

        static void BlitRefusals()
        {
            Texture2D source = Filled(1, 1, 1);
            Material onePass = new Material("Shader \"One\" { SubShader { Pass { } } }");
            Graphics.Blit(source, null, onePass, 3);
            Graphics.Blit(source, null, null);
            Graphics.BlitMultiTap(source, null, null, new Vector2());
            Graphics.DrawTexture(new Rect(), null, onePass);
        }

        // White by its material, magenta by the block, drawn by the camera in
        // the upper right: x 1 to 2.5, y 1 to 2.5 at z = 5. The block is
        // changed after the call, which the draw must not see.
        void QueueTintedQuad()
        {
            if (m_Tint == null)
                m_Tint = new Material("Shader \"Tint\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } SubShader { Pass { Cull Off ZTest Always SetTexture [_Dummy] { constantColor [_Color] combine constant } } } }");
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.AddColor("_Color", new Color { r = 1, g = 0, b = 1, a = 1 });
            Graphics.DrawMesh(Quad(), new Vector3(1, 1, 5), new Quaternion(0, 0, 0, 1), m_Tint, 0, null, 0, block);
            block.Clear();
            block.AddColor("_Color", new Color { r = 0, g = 0, b = 0, a = 1 });
        }

        void OnPostRender()
        {
            if (m_Frame == 3)
            {
                // Over the whole screen, through the built-in copy material.
                Graphics.Blit(Filled(0, 0, 1), null);
                return;
            }
            if (m_Frame != 2)
                return;
            // Yellow, by the pass set last, in the lower right: x 1 to 2.5, y
            // -2.5 to -1 at z = 5 under the camera's matrices.
            Material yellow = new Material("Shader \"Yellow\" { SubShader { Pass { Cull Off ZTest Always Lighting Off SetTexture [_Dummy] { constantColor (1, 1, 0, 1) combine constant } } } }");
            yellow.SetPass(0);
            Graphics.DrawMeshNow(Quad(), new Vector3(1, -2.5f, 5), new Quaternion(0, 0, 0, 1));
            // Green through a render texture into the top right 100 x 100
            // pixels, with the default GUI texture material.
            RenderTexture target = new RenderTexture(16, 16, 0);
            Graphics.Blit(Filled(0, 1, 0), target);
            Graphics.BlitMultiTap(Filled(0, 1, 0), target, new Material("Shader \"Taps\" { Properties { _MainTex (\"T\", 2D) = \"white\" {} } SubShader { Pass { ZTest Always Cull Off SetTexture [_MainTex] { combine texture } } } }"), new Vector2(), new Vector2 { x = 1 });
            RenderTexture.active = null;
            GL.PushMatrix();
            GL.LoadPixelMatrix(0, Screen.width, Screen.height, 0);
            Graphics.DrawTexture(new Rect { x = Screen.width - 100, y = 0, width = 100, height = 100 }, target);
            GL.PopMatrix();
            // As drawing scripts do, a pass of its own sets the state the
            // quad is drawn with, whatever the camera left behind.
            if (m_Plain == null)
                m_Plain = new Material("Shader \"Plain\" { SubShader { Pass { Lighting Off ZTest Always Cull Off Fog { Mode Off } BindChannels { Bind \"vertex\", vertex Bind \"color\", color } } } }");
            m_Plain.SetPass(0);
            GL.PushMatrix();
            GL.LoadOrtho();
            GL.Begin(GL.QUADS);
            GL.Color(new Color { r = 1, g = 0, b = 0, a = 1 });
            GL.Vertex3(0, 0, 0);
            GL.Vertex3(0.5f, 0, 0);
            GL.Vertex3(0.5f, 1, 0);
            GL.Vertex3(0, 1, 0);
            GL.End();
            GL.PopMatrix();
        }
    }
}
