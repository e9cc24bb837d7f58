using System;
using MivraEngine;
using Object = MivraEngine.Object;
using static MivraTests.BindingChecks;

namespace MivraTests
{
    // Materials made from shader text, their properties, passes and blends,
    // the shader-wide state and the property blocks.
    public static class MaterialChecks
    {
        const string kTwoPasses = "Shader \"Two\" {\n" +
            " Properties { _Color (\"Main Color\", Color) = (1, 1, 1, 1) _Shininess (\"Shine\", Float) = 0.5 }\n" +
            " SubShader { Tags { \"Queue\" = \"Transparent\" \"RenderType\" = \"Glass\" }\n" +
            "  Pass { Color [_Color] }\n" +
            "  Pass { Tags { \"REQUIREOPTIONS\" = \"SoftVegetation\" } Color [_Color] } } }";

        static Color C(float r, float g, float b, float a)
        {
            return new Color { r = r, g = g, b = b, a = a };
        }

        public static void Run()
        {
            Material a = new Material(kTwoPasses);
            a.name = "M";
            Check("a material from shader text", a.shader != null && a.shader.isSupported && a.passCount == 2,
                  a.passCount.ToString());
            Check("the shader's queue and tag", a.renderQueue == 3000 && a.shader.renderQueue == 3000 &&
                  a.GetTag("RenderType", false, "none") == "Glass" && a.GetTag("Nope", true, "none") == "none",
                  a.renderQueue + " " + a.GetTag("RenderType", false, "none"));
            a.SetColor("_Color", C(1, 0, 0, 1));
            Check("_Color round trip", a.color.r == 1 && a.color.g == 0 && a.HasProperty("_Color"), "");

            int fresh = Shader.PropertyToID("_NeverUsed");
            Check("a property ID is stable", Shader.PropertyToID("_NeverUsed") == fresh && !a.HasProperty("_NeverUsed"), "");
            Check("an unknown float reads 0", a.GetFloat("_AlsoNeverUsed") == 0, "");
            a.SetFloat("_Undeclared", 7);
            Material copy = new Material(a);
            Check("a float the shader lacks lives in the runtime sheet only",
                  a.GetFloat("_Undeclared") == 7 && copy.GetFloat("_Undeclared") == 0 && copy.name == "M",
                  copy.GetFloat("_Undeclared").ToString());
            a.SetFloat("_Shininess", 0.25f);
            Check("a declared float is saved", new Material(a).GetFloat("_Shininess") == 0.25f, "");
            a.renderQueue = 2500;
            a.shader = new Material(kTwoPasses).shader;
            Check("a script-set queue survives a shader change", a.renderQueue == 2500, a.renderQueue.ToString());

            Check("SetPass of a pass beyond the passes", !a.SetPass(2) && !a.SetPass(-1), "");
            // The default quality level offers soft vegetation.
            Check("SetPass of a pass that needs soft vegetation", a.SetPass(1), "");
            Check("SetPass of the first pass", a.SetPass(0), "");

            Material b = new Material(kTwoPasses);
            b.SetFloat("_Shininess", 1);
            b.SetColor("_Color", C(0, 1, 0, 1));
            Material blend = new Material(kTwoPasses);
            blend.Lerp(a, b, 2);
            Check("Lerp clamps t to 1", blend.GetFloat("_Shininess") == 1 && blend.color.g == 1 && blend.color.r == 0,
                  blend.GetFloat("_Shininess") + " " + blend.color.r);
            blend.CopyPropertiesFromMaterial(a);
            Check("CopyPropertiesFromMaterial", blend.GetFloat("_Shininess") == 0.25f && blend.color.r == 1, "");
            blend.CopyPropertiesFromMaterial(null);
            CheckRaises("a null name", "NullReferenceException: ''", () => a.GetFloat(null));
            CheckRaises("SetGlobalTexture of null", "NullReferenceException: ''", () => Shader.SetGlobalTexture("_Tex", null));
            Check("SetTexture of null clears the texture", Try(() => a.SetTexture("_MainTex", null)) && a.mainTexture == null, "");
            Material textured = new Material("Shader \"Textured\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} }" +
                                             " SubShader { Pass { SetTexture [_MainTex] { combine texture } } } }");
            Check("no texel size before a texture is assigned",
                  textured.HasProperty("_MainTex") && !textured.HasProperty("_MainTex_TexelSize") &&
                  !new Material(textured).HasProperty("_MainTex_TexelSize"), "");
            Shader.SetGlobalFloat("_GlobalShine", 2);
            Shader.EnableKeyword("SOME_KEYWORD");
            Shader.DisableKeyword("SOME_KEYWORD");
            int lod = Shader.globalMaximumLOD;
            Shader.globalMaximumLOD = 100;
            Check("the global maximum LOD", Shader.globalMaximumLOD == 100, lod.ToString());
            Shader.globalMaximumLOD = lod;

            MaterialPropertyBlock block = new MaterialPropertyBlock();
            int fitted = 0;
            for (int i = 0; i < 13; ++i)
                fitted += block.AddFloat(fresh, i) ? 1 : 0;
            block.Clear();
            bool refitted = true;
            for (int i = 0; i < 12; ++i)
                refitted &= block.AddFloat("_Shininess", i);
            block.Clear();
            bool matrices = block.AddMatrix(fresh, new Matrix4x4()) && block.AddMatrix(fresh, new Matrix4x4()) &&
                            !block.AddMatrix(fresh, new Matrix4x4());
            Check("a property block holds twelve floats or two matrices", fitted == 12 && refitted && matrices,
                  fitted.ToString());
            Object.DestroyImmediate(copy);
        }

        static bool Try(Action call)
        {
            return ScriptRaises.Raised(call) == "nothing";
        }
    }

    // A mesh renderer made at run time: its material slots, instance
    // materials and flags.
    public static class RendererChecks
    {
        public static void Run()
        {
            GameObject owner = new GameObject("Drawn");
            Renderer renderer = (Renderer)owner.AddComponent(typeof(MeshRenderer));
            Check("a new renderer has one empty slot", renderer.sharedMaterial == null && renderer.sharedMaterials.Length == 1,
                  renderer.sharedMaterials.Length.ToString());
            // The game ships no built-in resources: there is no default material to copy.
            Check("renderer.material of an empty slot without the default material", renderer.material == null, "");
            Material m = new Material("Shader \"Plain\" { Properties { _Color (\"Main Color\", Color) = (1, 1, 1, 1) } SubShader { Pass { Color [_Color] } } }");
            m.name = "Plain";
            m.SetColor("_Color", new Color { r = 0, g = 0, b = 1, a = 1 });
            renderer.material = m;
            Check("set_material stores the material itself", renderer.sharedMaterial == m, "");
            Material copy = renderer.material;
            Check("renderer.material copies an assigned material", copy != m && copy.name == "Plain (Instance)" &&
                  copy.color.b == 1 && renderer.material == copy && renderer.sharedMaterial == copy, copy.name);
            CheckRaises("sharedMaterials of null", "NullReferenceException: 'material array is null'",
                        () => renderer.sharedMaterials = null);
            Material gone = new Material(m);
            Object.DestroyImmediate(gone);
            renderer.sharedMaterials = new Material[] { m, gone, null };
            Material[] slots = renderer.sharedMaterials;
            Check("material slots", slots.Length == 3 && slots[0] == m && ReferenceEquals(slots[1], null) && slots[2] == null,
                  slots.Length.ToString());
            Material[] owned = renderer.materials;
            Check("renderer.materials copies every slot", owned.Length == 3 && owned[0] != m && renderer.materials[0] == owned[0], "");
            renderer.sharedMaterials = new Material[0];
            Check("an empty slot array", renderer.sharedMaterials.Length == 0, "");

            int[] indices = { -1, 255, 256, -2, 254 };
            string read = "";
            foreach (int index in indices)
            {
                renderer.lightmapIndex = index;
                read += renderer.lightmapIndex + " ";
            }
            Check("lightmap indices", read == "-1 -1 -1 -1 254 ", read);
            renderer.castShadows = false;
            renderer.enabled = false;
            Check("renderer flags", !renderer.castShadows && renderer.receiveShadows && !renderer.enabled && !renderer.isVisible, "");
            renderer.SetSubsetIndex(3, 0);
            Check("SetSubsetIndex grows the slots", renderer.sharedMaterials.Length == 4, renderer.sharedMaterials.Length.ToString());
            Object.DestroyImmediate(owner);
            // A pass was applied before: the dead renderer is looked up.
            CheckRaises("Render of a destroyed renderer", "NullReferenceException: ''", () => renderer.Render(0));
        }
    }
}
