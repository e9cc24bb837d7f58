using System;
using MivraEngine;
using Object = MivraEngine.Object;
using static MivraTests.BindingChecks;

namespace MivraTests
{
    // Textures and meshes made, filled, read back and combined by a script,
    // as games do; logs "check <name> ok" or what went wrong.
    public class GraphicsChecks : MonoBehaviour
    {
        static Color C(float r, float g, float b, float a)
        {
            return new Color { r = r, g = g, b = b, a = a };
        }

        static Vector3 V(float x, float y, float z)
        {
            return new Vector3 { x = x, y = y, z = z };
        }

        static bool Same(Color a, Color b)
        {
            return Math.Abs(a.r - b.r) < 0.002f && Math.Abs(a.g - b.g) < 0.002f && Math.Abs(a.b - b.b) < 0.002f &&
                   Math.Abs(a.a - b.a) < 0.002f;
        }

        static bool Same(Rect a, Rect b)
        {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        }

        void Start()
        {
            // The bad-call sweep may have changed the global settings.
            Texture.masterTextureLimit = 0;
            RenderTexture.enabled = true;
            CheckTextures();
            CheckCubemaps();
            CheckMeshes();
            CheckMeshFilters();
            CheckRenderTextures();
            CheckAPassAfterAClear();
            Console.WriteLine("graphics done");
        }

        // A clear writes every colour channel: the pass applied after it,
        // again with nothing else between, must write its own channels only.
        void CheckAPassAfterAClear()
        {
            Material masked = new Material("Shader \"Masked\" { SubShader { Pass { ColorMask RGB ZWrite Off ZTest Always Cull Off" +
                                           " Program \"fp\" { SubProgram \"opengl \" { \"!!ARBfp1.0\nMOV result.color, {1, 0, 0, 1};\nEND\n\" } } } } }");
            RenderTexture target = new RenderTexture(8, 8, 24);
            Texture2D pixel = new Texture2D(1, 1, TextureFormat.ARGB32, false);
            RenderTexture.active = target;
            string found = "";
            bool kept = true;
            for (int application = 0; application < 2; ++application)
            {
                GL.Clear(true, true, C(0, 0, 1, 0.5f));
                masked.SetPass(0);
                GL.PushMatrix();
                GL.LoadOrtho();
                GL.Begin(GL.QUADS);
                GL.Vertex3(0, 0, 0);
                GL.Vertex3(1, 0, 0);
                GL.Vertex3(1, 1, 0);
                GL.Vertex3(0, 1, 0);
                GL.End();
                GL.PopMatrix();
                pixel.ReadPixels(new Rect(4, 4, 1, 1), 0, 0);
                Color drawn = pixel.GetPixel(0, 0);
                found += drawn + " ";
                kept &= drawn.r > 0.99f && drawn.b < 0.01f && Math.Abs(drawn.a - 0.5f) < 0.01f;
            }
            RenderTexture.active = null;
            target.Release();
            Check("a pass applied again after a clear keeps its colour mask", kept, found);
        }

        void CheckTextures()
        {
            Texture2D texture = new Texture2D(5, 3, TextureFormat.ARGB32, false);
            Check("a new texture has the default settings",
                  texture.filterMode == FilterMode.Bilinear && texture.anisoLevel == 1 && texture.mipMapBias == 0 &&
                      texture.wrapMode == TextureWrapMode.Repeat && texture.format == TextureFormat.ARGB32 &&
                      texture.width == 5 && texture.height == 3 && texture.mipmapCount == 1);
            Check("a new texture's pixels are zero", Same(texture.GetPixel(4, 2), C(0, 0, 0, 0)));

            Color[] colors = new Color[15];
            for (int i = 0; i < colors.Length; ++i)
                colors[i] = C(i / 255f, (i * 16) / 255f, (255 - i) / 255f, (i * 17) / 255f);
            texture.SetPixels(colors);
            texture.Apply(false);
            byte[] png = texture.EncodeToPNG();
            Texture2D decoded = new Texture2D(1, 1);
            bool loaded = png != null && decoded.LoadImage(png);
            Color[] back = loaded ? decoded.GetPixels() : new Color[0];
            bool equal = back.Length == colors.Length && decoded.width == 5 && decoded.height == 3;
            for (int i = 0; equal && i < colors.Length; ++i)
                equal = Same(back[i], colors[i]);
            Check("SetPixels, Apply and EncodeToPNG decode back equal", equal, "read " + back.Length);

            CheckRaises("a texture is not made compressed",
                        "MivraException: 'Failed to create texture (can't create with compressed format).'",
                        () => new Texture2D(4, 4, TextureFormat.DXT1, false));
            CheckRaises("a texture is not made 10001 wide",
                        "MivraException: 'Failed to create texture because of invalid parameters.'",
                        () => new Texture2D(10001, 4));
            Check("GetPixels of a block that overflows gives null", texture.GetPixels(0, 0, 65536, 65536, 0) == null);
            Check("GetPixels of an empty block gives no colours", texture.GetPixels(0, 0, 0, 5, 0).Length == 0);

            Texture2D a = new Texture2D(8, 8, TextureFormat.ARGB32, false);
            Texture2D atlas = new Texture2D(1, 1);
            Rect[] rects = atlas.PackTextures(new Texture2D[] { a, null, a }, 0, 64);
            Check("PackTextures shares a repeated texture's rectangle and gives null none",
                  rects != null && rects.Length == 3 && Same(rects[0], rects[2]) && Same(rects[1], new Rect()) &&
                      rects[0].width > 0);

            Texture2D garbage = new Texture2D(2, 2);
            bool took = garbage.LoadImage(new byte[] { 1, 2, 3, 4 });
            Check("LoadImage of bytes that are no image shows the error image",
                  took && garbage.width == 8 && garbage.height == 8 && garbage.format == TextureFormat.RGB24);

            Texture2D rgba = new Texture2D(2, 2, TextureFormat.RGBA32, false);
            Check("EncodeToPNG of an RGBA32 texture gives null", rgba.EncodeToPNG() == null);
        }

        void CheckCubemaps()
        {
            CheckRaises("a cube map is not made 100 wide",
                        "MivraException: 'Failed to create texture because of invalid parameters.'",
                        () => new Cubemap(100, TextureFormat.ARGB32, false));
            Cubemap cube = new Cubemap(64, TextureFormat.ARGB32, false);
            cube.SetPixel(CubemapFace.PositiveY, 3, 4, C(1, 0, 0, 1));
            Color[] face = cube.GetPixels(CubemapFace.PositiveY, 0);
            Check("a cube face keeps its pixels",
                  cube.width == 64 && face.Length == 64 * 64 && Same(face[4 * 64 + 3], C(1, 0, 0, 1)) &&
                      Same(cube.GetPixel(CubemapFace.NegativeY, 3, 4), C(0, 0, 0, 0)));
        }

        void CheckRenderTextures()
        {
            RenderTexture target = new RenderTexture(16, 8, 8);
            int[] depths = new int[3];
            int i = 0;
            foreach (int bits in new int[] { 8, 32, -1 })
            {
                target.depth = bits;
                depths[i++] = target.depth;
            }
            Check("depth bits are stored as 16, 24 or none", depths[0] == 16 && depths[1] == 24 && depths[2] == 0);
            bool created = target.Create();
            target.width = 32;
            bool refused = target.width == 16;
            target.Release();
            target.width = 32;
            Check("a created render texture keeps its size until released",
                  created && refused && target.width == 32 && !target.IsCreated(), "created " + created);

            RenderTexture first = RenderTexture.GetTemporary(64, 64, 16, RenderTextureFormat.ARGB32);
            RenderTexture second = RenderTexture.GetTemporary(64, 64, 16, RenderTextureFormat.ARGB32);
            RenderTexture.ReleaseTemporary(first);
            RenderTexture third = RenderTexture.GetTemporary(64, 64, 16, RenderTextureFormat.ARGB32);
            Check("temporary render textures are pooled",
                  first != null && second != null && first != second && third == first);
            RenderTexture.ReleaseTemporary(second);
            RenderTexture.ReleaseTemporary(third);

            RenderTexture gone = new RenderTexture(8, 8, 0);
            Object.DestroyImmediate(gone);
            RenderTexture.active = gone;
            Vector2 offset = gone.GetTexelOffset();
            Check("a destroyed render texture activates the screen", RenderTexture.active == null &&
                                                                         offset.x == 0 && offset.y == 0);

            target.Create();
            RenderTexture.enabled = false;
            bool off = !RenderTexture.enabled && !target.IsCreated();
            RenderTexture.enabled = true;
            Check("switching render textures off releases them", off && RenderTexture.enabled);
        }

        static Mesh Quad(float x)
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] { V(x, 0, 0), V(x + 1, 0, 0), V(x, 1, 0), V(x + 1, 1, 0) };
            mesh.triangles = new int[] { 0, 2, 1, 1, 2, 3 };
            return mesh;
        }

        void CheckMeshFilters()
        {
            GameObject holder = new GameObject("Holder");
            MeshFilter filter = (MeshFilter)holder.AddComponent(typeof(MeshFilter));
            holder.AddComponent(typeof(MeshRenderer));
            Check("a new filter has no mesh", filter.sharedMesh == null);
            Mesh shared = Quad(0);
            shared.name = "Shared";
            filter.sharedMesh = shared;
            Check("the shared mesh reads back", filter.sharedMesh == shared);
            Mesh own = filter.mesh;
            Check("mesh is a copy owned by the filter", own != shared && own.name == "Shared Instance" &&
                  own.vertexCount == 4 && filter.sharedMesh == own && filter.mesh == own);
            filter.mesh = null;
            Check("a null mesh empties the filter", filter.sharedMesh == null);
            Mesh made = filter.mesh;
            Check("mesh of an empty filter is a new mesh named after its game object",
                  made != null && made.name == "Holder" && made.vertexCount == 0);
            Object.Destroy(holder);
        }

        void CheckMeshes()
        {
            Mesh mesh = Quad(0);
            Check("a mesh without normals gives none", mesh.vertexCount == 4 && mesh.normals.Length == 0);
            mesh.uv = new Vector2[4];
            mesh.uv = new Vector2[3];
            bool kept = mesh.uv.Length == 4;
            mesh.uv = null;
            Check("uv of the wrong length are refused, null removes them", kept && mesh.uv.Length == 0);
            CheckRaises("null tangents raise", "NullReferenceException: ''", () => mesh.tangents = null);
            mesh.colors = new Color[] { C(1, 0.5f, 0, 0.25f), C(0, 0, 0, 0), C(0, 0, 0, 0), C(0, 0, 0, 0) };
            Check("colours are kept as bytes", Same(mesh.colors[0], C(1, 128 / 255f, 0, 64 / 255f)));

            mesh.subMeshCount = 3;
            mesh.triangles = new int[] { 0, 1, 2 };
            Check("triangles leave one sub-mesh", mesh.subMeshCount == 1 && mesh.triangles.Length == 3);
            mesh.subMeshCount = -1;
            Check("a negative sub-mesh count is refused", mesh.subMeshCount == 1);
            Check("GetTriangles of sub-mesh -1 gives none", mesh.GetTriangles(-1).Length == 0);
            mesh.SetTriangleStrip(new int[] { 0, 1, 2, 2, 3 }, 0);
            Check("a strip reads back as a list without degenerate triangles",
                  mesh.GetTriangles(0).Length == 3 && mesh.GetTriangleStrip(0).Length == 5);
            mesh.SetTriangles(new int[] { 0, 1, 2 }, 0);
            Check("a list sub-mesh has no strip", mesh.GetTriangleStrip(0).Length == 0);

            Mesh combined = new Mesh();
            MeshCombineEntry[] entries = new MeshCombineEntry[3];
            entries[0].mesh = Quad(0);
            entries[0].transform = Matrix4x4.TRS(V(0, 0, 5), new Quaternion { w = 1 }, V(1, 1, 1));
            entries[2].mesh = Quad(2);
            entries[2].transform = Matrix4x4.TRS(V(0, 0, 0), new Quaternion { w = 1 }, V(1, 1, 1));
            combined.CombineMeshes(entries);
            Vector3[] vertices = combined.vertices;
            Check("CombineMeshes joins the meshes and skips a null one",
                  combined.vertexCount == 8 && combined.triangles.Length == 12 && vertices[0].z == 5 &&
                      vertices[4].x == 2 && vertices[4].z == 0, "vertices " + combined.vertexCount);
        }
    }
}
