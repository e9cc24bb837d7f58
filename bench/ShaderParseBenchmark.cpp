// Parsing a 64 KB shader text, against scanning its tokens alone.
#include "External/shaderlang/Library/ParseShaderText.h"
#include "External/shaderlang/Library/ShaderScanner.h"
#include "Runtime/GfxDevice/ShaderErrors.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// Times the full shader parser and its scanner on one generated text, so the gap between the two
// throughput figures is the cost of parsing beyond the tokens. MakeShaderText joins a head with
// the properties, as many copies of this subshader as the size needs, and a tail. ShaderText
// builds that once and hands both benchmarks the same string. The scan loop has to free token
// texts itself, while the parse loop checks every result before it counts.
const char* const kSubShader = R"text(
    SubShader {
        Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
        LOD 200
        Pass {
            Name "BASE"
            Tags { "LightMode" = "Vertex" }
            Material { Diffuse [_Color] Ambient [_Color] Shininess [_Shininess] Specular [_SpecColor] }
            Lighting On SeparateSpecular On
            Blend SrcAlpha OneMinusSrcAlpha
            ZWrite Off ZTest LEqual Cull Back
            /* Two stages: texture times lighting, then the alpha. */
            SetTexture [_MainTex] { constantColor [_Color] combine texture * primary double, texture * constant }
            SetTexture [_Detail] { combine previous lerp (texture) constant }
        }
        Pass {
            Tags { "LightMode" = "ForwardBase" }
            Program "vp" {
                SubProgram "opengl " {
                    Keywords { "DIRECTIONAL" "LIGHTMAP_OFF" }
                    Bind "vertex" Vertex
                    Bind "normal" Normal
                    Bind "texcoord" TexCoord0
                    Vector 5 [_MainTex_ST]
                    Matrix 9 [_Object2World]
                    "!!ARBvp1.0
PARAM c[10] = { program.local[0..9] };
TEMP R0;
DP4 result.position.w, vertex.position, c[4];
END"
                }
            }
            Program "fp" {
                SubProgram "opengl " {
                    Vector 0 [_Color]
                    SetTexture 0 [_MainTex] 2D
                    "!!ARBfp1.0
TEX result.color, fragment.texcoord[0], texture[0], 2D;
END"
                }
            }
        }
    }
)text";

// The head leaves the Shader block open and every copy of the subshader is balanced, so the single
// closing brace in the tail completes the text whatever the number of copies.
std::string MakeShaderText()
{
    std::string text = R"text(Shader "Bench/Transparent" {
    Properties {
        _Color ("Main Color", Color) = (1, 1, 1, 1)
        _SpecColor ("Specular Color", Color) = (0.5, 0.5, 0.5, 1)
        _Shininess ("Shininess", Range (0.01, 1)) = 0.078
        _MainTex ("Base (RGB) Trans (A)", 2D) = "white" {}
        _Detail ("Detail", 2D) = "gray" { TexGen SphereMap }
    }
)text";
    // The size is tested before each append, so the text ends up to one subshader beyond 65,536
    // bytes: at 65,000 another whole copy is added, at 65,536 none.
    while (text.size() < 64 * 1024)
        text += kSubShader;
    return text + "    Fallback \"Transparent/VertexLit\"\n}\n";
}

const std::string& ShaderText()
{
    static const std::string text = MakeShaderText();
    return text;
}

void BM_ScanShaderTextBaseline(benchmark::State& state)
{
    const std::string& text = ShaderText();
    for (auto _ : state)
    {
        ShaderErrors errors;
        // A new scanner for each pass starts again at the first byte; its construction is part of
        // the measured time.
        ShaderLang::ShaderScanner scanner(text.data(), text.size(), errors);
        SHADERLANG_STYPE value;
        int count = 0;
        // Token 0 marks the end of the text and stops the loop.
        while (const int token = scanner.NextToken(value))
        {
            // For these three kinds the loop owns value.text and must delete it, or every pass
            // would leak. For other tokens the member is left alone.
            if (token == TOK_IDENTIFIER || token == TOK_STRING || token == TOK_BRACKETNAME)
                delete value.text;
            ++count;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ScanShaderTextBaseline);

void BM_ParseShaderText(benchmark::State& state)
{
    const std::string& text = ShaderText();
    for (auto _ : state)
    {
        ShaderErrors errors;
        auto shader = ShaderLang::ParseShaderText(text.data(), text.size(), 0, errors);
        // A text rejected early would give a flatteringly short time, so a null result or any
        // recorded error ends the run.
        if (!shader || errors.HasErrors())
        {
            state.SkipWithError("the benchmark text does not parse");
            break;
        }
        benchmark::DoNotOptimize(shader.get());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseShaderText);
} // namespace
