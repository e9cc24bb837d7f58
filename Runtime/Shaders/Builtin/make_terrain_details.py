#!/usr/bin/env python3
"""Writes the terrain's detail shaders in TerrainShaders/Details: alpha-tested
detail meshes and grass, tinted, faded out towards the view distance and lit
per vertex, in the vertex-lit path by the first light over the ambient
colour and, in the forward path, by the main directional light with its
screen-space shadow over the spherical harmonics, as the default diffuse
shader is. The ground's shadow under them stands for their own."""

import pathlib

from make_normal_diffuse import SCREEN_SHADOW, SH_UNIFORMS, program_pass

SWAY = r"""    // The tops sway (the template's alpha), the feet stay.
    float sway = sin(_WaveAndDistance.x * 40.0 + (position.x + position.z) * _WaveAndDistance.y * 2.0);
    position.xz += sway * _WaveAndDistance.z * 0.02 * gl_Color.a;
"""

BILLBOARD_UNIFORMS = """uniform vec4 _CameraRight;
uniform vec4 _CameraUp;
attribute vec4 TANGENT;
"""

BILLBOARD = """    position.xyz += TANGENT.x * _CameraRight.xyz + TANGENT.y * _CameraUp.xyz;
"""

VERTEX_UNIFORMS = """uniform vec4 _CameraPosition;
uniform vec4 _WaveAndDistance;
uniform vec4 _WavingTint;
"""

# Where the vertex ends up, its fade and tint; `light` is the lighting term.
VERTEX_TAIL = r"""    // Fades out towards the view distance.
    vec3 offset = position.xyz - _CameraPosition.xyz;
    float fade = clamp(2.0 * (1.0 - dot(offset, offset) * _CameraPosition.w), 0.0, 1.0);
    vec3 tinted = mix(gl_Color.rgb, gl_Color.rgb * _WavingTint.rgb * 2.0, _WavingTint.a);
    gl_Position = gl_ModelViewProjectionMatrix * position;
    uv = gl_MultiTexCoord0.xy;
"""

FRAGMENT_HEAD = """uniform sampler2D _MainTex;
uniform float _Cutoff;
"""

ALPHA_TEST = """    vec4 texel = texture2D(_MainTex, uv);
    if (texel.a <= _Cutoff)
        discard;
"""


def vertex_lit_body(extra_uniforms, moves):
    return ("#ifdef VERTEX\n" + VERTEX_UNIFORMS + extra_uniforms + "varying vec2 uv;\nvarying vec4 color;\n"
            "void main() {\n    vec4 position = gl_Vertex;\n" + moves + r"""    vec3 normal = normalize(gl_NormalMatrix * gl_Normal);
    vec4 towards = gl_LightSource[0].position;
    vec3 direction = normalize(towards.xyz - (gl_ModelViewMatrix * position).xyz * towards.w);
    vec3 light = gl_LightModel.ambient.rgb + gl_LightSource[0].diffuse.rgb * max(dot(normal, direction), 0.0);
""" + VERTEX_TAIL + """    color = vec4(tinted * light, fade);
}
#endif
#ifdef FRAGMENT
""" + FRAGMENT_HEAD + """varying vec2 uv;
varying vec4 color;
void main() {
""" + ALPHA_TEST + """    gl_FragColor = vec4(texel.rgb * color.rgb * 2.0, color.a);
}
#endif
""")


def forward_body(extra_uniforms, moves):
    return ("""varying vec2 uv;
varying vec4 ambient;
varying vec3 direct;
#if defined(SHADOWS_SCREEN)
varying vec4 screenPosition;
#endif
#ifdef VERTEX
uniform mat4 _Object2World;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
""" + SH_UNIFORMS + VERTEX_UNIFORMS + extra_uniforms + "void main() {\n    vec4 position = gl_Vertex;\n" + moves +
            r"""    vec3 n = normalize((_Object2World * vec4(gl_Normal, 0.0)).xyz);
    vec4 n1 = vec4(n, 1.0);
    vec4 n2 = n.xyzz * n.yzzx;
    vec3 harmonics = vec3(dot(mivra_SHAr, n1), dot(mivra_SHAg, n1), dot(mivra_SHAb, n1)) +
                     vec3(dot(mivra_SHBr, n2), dot(mivra_SHBg, n2), dot(mivra_SHBb, n2)) +
                     mivra_SHC.rgb * (n.x * n.x - n.y * n.y);
""" + VERTEX_TAIL + """    ambient = vec4(tinted * harmonics, fade);
    direct = tinted * _LightColor0.rgb * (max(dot(n, _WorldSpaceLightPos0.xyz), 0.0) * 2.0);
#if defined(SHADOWS_SCREEN)
    screenPosition = gl_Position;
#endif
}
#endif
#ifdef FRAGMENT
""" + FRAGMENT_HEAD + """#if defined(SHADOWS_SCREEN)
uniform sampler2D _ShadowMapTexture;
uniform vec4 _ProjectionParams;
#endif
void main() {
""" + ALPHA_TEST + SCREEN_SHADOW + """    gl_FragColor = vec4(texel.rgb * (ambient.rgb + direct * shadow), ambient.a);
}
#endif
""")


FALLBACK = """    // Without programs: alpha-tested texture lit per vertex.
    SubShader {
        Tags { "Queue" = "%s" "RenderType" = "TransparentCutout" }
        Cull Off
        Pass {
            Tags { "LightMode" = "Vertex" }
            Material { Diffuse (1, 1, 1, 1) Ambient (1, 1, 1, 1) }
            Lighting On
            AlphaTest Greater [_Cutoff]
            SetTexture [_MainTex] { combine texture * primary DOUBLE, texture }
        }
    }
"""

SHADERS = [
    ("VertexLit.shader", "// Still detail meshes of a terrain, lit per vertex by their own normals.\n",
     "Hidden/TerrainEngine/Details/Vertexlit", "Geometry+100", "", "", True),
    ("WavingGrass.shader", "// Detail meshes of a terrain that sway in the wind, lit by the terrain's\n"
     "// normal under them.\n", "Hidden/TerrainEngine/Details/WavingDoublePass", "Geometry+200", "", SWAY, True),
    ("WavingGrassBillboard.shader",
     "// Grass quads of a terrain, turned towards the camera: every vertex sits at\n"
     "// its instance's foot and carries its corner offset (tangent x along the\n"
     "// camera's right, y along its up). Needs programs: without them the\n"
     "// billboards are not drawn.\n", "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Geometry+200",
     BILLBOARD_UNIFORMS, BILLBOARD + SWAY, False),
]


def detail_shader(summary, name, queue, extra_uniforms, moves, fallback):
    vertex_lit = ('        Pass {\n            Tags { "LightMode" = "Vertex" }\n'
                  '            Program "vp" { SubProgram "opengl " { "!!GLSL\n%s" } }\n        }\n'
                  % vertex_lit_body(extra_uniforms, moves))
    forward = program_pass(None, "ForwardBase", "", [("SHADOWS_OFF",), ("SHADOWS_SCREEN",)],
                           forward_body(extra_uniforms, moves))
    return ("// Generated by make_terrain_details.py: edit that and run it again.\n" + summary +
            "// The forward path lights them by the main directional light with the\n"
            "// screen-space shadow of the ground they stand on.\n"
            'Shader "%s" {\n    Properties {\n        _MainTex ("Base (RGB) Alpha (A)", 2D) = "white" {}\n'
            '        _Cutoff ("Alpha cutoff", Float) = 0.375\n    }\n    SubShader {\n'
            '        Tags { "Queue" = "%s" "RenderType" = "TransparentCutout" }\n        Cull Off\n%s%s    }\n%s}\n'
            % (name, queue, vertex_lit, forward, FALLBACK % queue if fallback else ""))


def main():
    folder = pathlib.Path(__file__).with_name("TerrainShaders") / "Details"
    for file_name, summary, name, queue, extra_uniforms, moves, fallback in SHADERS:
        (folder / file_name).write_text(detail_shader(summary, name, queue, extra_uniforms, moves, fallback))


if __name__ == "__main__":
    main()
