using System;
using MivraEngine;
using Object = MivraEngine.Object;
using static MivraTests.BindingChecks;

namespace MivraTests
{
    // The camera's script calls on a camera made at run time, looking along +z.
    public static class CameraChecks
    {
        // The faces asked for get the background (nothing else is culled in),
        // the others stay as they were.
        static void CheckCubemapRender(Camera camera)
        {
            Cubemap cubemap = new Cubemap(16, TextureFormat.ARGB32, false);
            int mask = camera.cullingMask;
            camera.cullingMask = 0;
            bool rendered = camera.RenderToCubemap(cubemap, 1 | 16);
            camera.cullingMask = mask;
            Color drawn = cubemap.GetPixel(CubemapFace.PositiveZ, 8, 8);
            Color kept = cubemap.GetPixel(CubemapFace.NegativeX, 8, 8);
            Check("a camera renders into the faces of a cube map",
                  rendered && Math.Abs(drawn.g - 0.5f) < 0.01f && Math.Abs(drawn.b - 0.75f) < 0.01f &&
                  cubemap.GetPixel(CubemapFace.PositiveX, 0, 15).r > 0.2f && kept.a == 0 && kept.b == 0,
                  rendered + " " + drawn.r + " " + drawn.g + " " + drawn.b + " / " + kept.b);
            Object.DestroyImmediate(cubemap);
            Check("a destroyed cube map is refused", !camera.RenderToCubemap(cubemap), "");
        }

        public static void Run()
        {
            GameObject owner = new GameObject("Eye");
            Camera camera = (Camera)owner.AddComponent(typeof(Camera));
            owner.tag = "MainCamera";
            camera.fieldOfView = 90;
            camera.nearClipPlane = 0.5f;
            camera.farClipPlane = 500;
            camera.aspect = 1;
            camera.depth = 3;
            camera.cullingMask = 5;
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.backgroundColor = new Color { r = 0.25f, g = 0.5f, b = 0.75f, a = 1 };
            Check("camera settings read back",
                  camera.fieldOfView == 90 && camera.nearClipPlane == 0.5f && camera.farClipPlane == 500 &&
                  camera.aspect == 1 && camera.depth == 3 && camera.cullingMask == 5 && camera.clearFlags == CameraClearFlags.SolidColor &&
                  camera.backgroundColor.g == 0.5f && !camera.orthographic,
                  camera.fieldOfView + " " + camera.nearClipPlane + " " + camera.farClipPlane);
            Check("Camera.main finds the enabled camera tagged MainCamera", Camera.main == camera, "");
            Camera[] all = Camera.allCameras;
            Check("Camera.allCameras lists the camera", Array.IndexOf(all, camera) >= 0, all.Length.ToString());

            Rect pixels = camera.pixelRect;
            float w = camera.pixelWidth, h = camera.pixelHeight;
            // A table of conversions: the point, what it maps to.
            Vector3[,] cases = {
                { V(0, 0, 10), camera.WorldToViewportPoint(V(0, 0, 10)), V(0.5f, 0.5f, 10) },
                { V(10, 10, 10), camera.WorldToViewportPoint(V(10, 10, 10)), V(1, 1, 10) },
                { V(0.5f, 0.5f, 4), camera.ViewportToWorldPoint(V(0.5f, 0.5f, 4)), V(0, 0, 4) },
                { V(1, 0, 2), camera.ViewportToWorldPoint(V(1, 0, 2)), V(2, -2, 2) },
                { V(1, 1, 5), camera.ViewportToScreenPoint(V(1, 1, 5)), V(pixels.x + w, pixels.y + h, 5) },
                { V(0, 0, 7), camera.WorldToScreenPoint(V(0, 0, 7)), V(pixels.x + w / 2, pixels.y + h / 2, 7) },
                { V(0, 0, 7), camera.ScreenToViewportPoint(V(pixels.x + w / 4, pixels.y, 7)), V(0.25f, 0, 7) },
                { V(0, 0, 3), camera.ScreenToWorldPoint(V(pixels.x + w / 2, pixels.y + h / 2, 3)), V(0, 0, 3) },
            };
            for (int i = 0; i < cases.GetLength(0); ++i)
                Check("camera conversion " + i, Near(cases[i, 1], cases[i, 2]),
                      Text(cases[i, 0]) + " gave " + Text(cases[i, 1]) + " not " + Text(cases[i, 2]));
            Ray ray = camera.ViewportPointToRay(V(0.5f, 0.5f, 99));
            Check("a viewport ray looks along the view", Near(ray.direction, V(0, 0, 1)), Text(ray.direction));
            camera.orthographic = true;
            camera.orthographicSize = 5;
            Check("an orthographic conversion", Near(camera.WorldToViewportPoint(V(5, -5, 10)), V(1, 0, 10)),
                  Text(camera.WorldToViewportPoint(V(5, -5, 10))));
            camera.orthographic = false;

            Check("Camera.main twice is one object", ReferenceEquals(Camera.main, Camera.main), "");
            camera.rect = new Rect { x = 0, y = 0, width = 0.5f, height = 1 };
            Check("an explicit aspect survives a new rect", camera.aspect == 1, camera.aspect.ToString());
            camera.ResetAspect();
            Check("ResetAspect follows the pixel rectangle", Math.Abs(camera.aspect - camera.pixelWidth / camera.pixelHeight) < 0.001f,
                  camera.aspect.ToString());
            camera.rect = new Rect { x = 0, y = 0, width = 1, height = 1 };
            camera.aspect = 1;
            Matrix4x4 explicitProjection = camera.projectionMatrix;
            explicitProjection.m00 = 7;
            camera.projectionMatrix = explicitProjection;
            camera.fieldOfView = 30;
            bool kept = camera.projectionMatrix.m00 == 7;
            camera.ResetProjectionMatrix();
            Check("an explicit projection stays until reset", kept && camera.projectionMatrix.m00 != 7,
                  camera.projectionMatrix.m00.ToString());
            camera.fieldOfView = 90;
            Camera.SetupCurrent(camera);
            bool wasCurrent = Camera.current == camera;
            Camera.SetupCurrent(null);
            Check("SetupCurrent", wasCurrent && Camera.current == null, "");
            Ray near = camera.ScreenPointToRay(V(10, 20, 1)), far = camera.ScreenPointToRay(V(10, 20, 50));
            Check("a screen ray ignores z", Near(near.origin, far.origin) && Near(near.direction, far.direction), "");

            float[] distances = camera.layerCullDistances;
            Check("layerCullDistances has 32 floats", distances.Length == 32, distances.Length.ToString());
            distances[3] = 42;
            camera.layerCullDistances = distances;
            Check("layerCullDistances round trip", camera.layerCullDistances[3] == 42, "");
            CheckRaises("layerCullDistances of 31 floats",
                                      "MivraException: ' Array needs to contain exactly 32 floats for layerCullDistances.'",
                                      () => camera.layerCullDistances = new float[31]);
            CheckRaises("layerCullDistances of null", "NullReferenceException: ''",
                                      () => camera.layerCullDistances = null);
            Check("a cube map render into nothing is refused", !camera.RenderToCubemap((RenderTexture)null), "");
            CheckCubemapRender(camera);

            GameObject copyOwner = new GameObject("Copy");
            Camera copy = (Camera)copyOwner.AddComponent(typeof(Camera));
            owner.transform.position = V(1, 2, 3);
            copy.CopyFrom(camera);
            Check("CopyFrom copies settings and pose",
                  copy.fieldOfView == 90 && copy.depth == 3 && Near(copyOwner.transform.position, V(1, 2, 3)), "");
            CheckRaises("CopyFrom of null", "NullReferenceException: ''", () => copy.CopyFrom(null));
            camera.Render();
            Check("Camera.Render leaves no current camera behind", Camera.current == null, "");

            camera.enabled = false;
            Check("a disabled camera is not Camera.main", Camera.main == null, "");
            Object.DestroyImmediate(copyOwner);
            Object.DestroyImmediate(owner);
            CheckRaises("a destroyed camera", "NullReferenceException: ''", () => { float f = camera.depth; });
        }
    }
}
