#!/usr/bin/env python3
"""Writes the terrain's splat shaders, TerrainShaders/Splats/FirstPass.shader
and AddPass.shader: four layers mixed by the control texture, lit per vertex
in the vertex-lit path and, in the forward path, by the main directional
light per pixel with its screen-space shadow, as the default diffuse shader
is; the first pass also collects the shadows that fall on the terrain."""

import pathlib

from make_normal_diffuse import COLLECTOR_BODY, SCREEN_SHADOW, SH_UNIFORMS, SHADOW_STATE, program_pass

# The four layers' coordinates and their mix, shared by every program.
LAYERS_VERTEX = r"""uniform vec4 _Control_ST;
uniform vec4 _Splat0_ST;
uniform vec4 _Splat1_ST;
uniform vec4 _Splat2_ST;
uniform vec4 _Splat3_ST;
void layers() {
    vec2 uv = gl_MultiTexCoord0.xy;
    control = uv * _Control_ST.xy + _Control_ST.zw;
    uv01 = vec4(uv * _Splat0_ST.xy + _Splat0_ST.zw, uv * _Splat1_ST.xy + _Splat1_ST.zw);
    uv23 = vec4(uv * _Splat2_ST.xy + _Splat2_ST.zw, uv * _Splat3_ST.xy + _Splat3_ST.zw);
}
"""

LAYERS_FRAGMENT = r"""uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
vec3 layers() {
    vec4 weights = texture2D(_Control, control);
    return weights.r * texture2D(_Splat0, uv01.xy).rgb + weights.g * texture2D(_Splat1, uv01.zw).rgb +
           weights.b * texture2D(_Splat2, uv23.xy).rgb + weights.a * texture2D(_Splat3, uv23.zw).rgb;
}
"""

LAYERS_VARYINGS = """varying vec2 control;
varying vec4 uv01;
varying vec4 uv23;
"""

# Lit per vertex by the first light over the ambient colour.
VERTEX_LIT_BODY = LAYERS_VARYINGS + """varying vec3 light;
#ifdef VERTEX
""" + LAYERS_VERTEX + r"""void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    layers();
    vec3 normal = normalize(gl_NormalMatrix * gl_Normal);
    vec4 towards = gl_LightSource[0].position;
    vec3 direction = normalize(towards.xyz - (gl_ModelViewMatrix * gl_Vertex).xyz * towards.w);
    light = gl_LightModel.ambient.rgb + gl_LightSource[0].diffuse.rgb * max(dot(normal, direction), 0.0);
}
#endif
#ifdef FRAGMENT
""" + LAYERS_FRAGMENT + r"""void main() {
    gl_FragColor = vec4(layers() * light * 2.0, 0.0);
}
#endif
"""

# The main directional light per pixel with its screen-space shadow; the
# ambient and the further lights from the spherical harmonics.
FORWARD_BODY = LAYERS_VARYINGS + r"""varying vec3 worldNormal;
varying vec3 ambient;
#if defined(SHADOWS_SCREEN)
varying vec4 screenPosition;
#endif
#ifdef VERTEX
uniform mat4 _Object2World;
""" + SH_UNIFORMS + r"""""" + LAYERS_VERTEX + r"""void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    layers();
    vec3 n = normalize((_Object2World * vec4(gl_Normal, 0.0)).xyz);
    worldNormal = n;
    vec4 n1 = vec4(n, 1.0);
    vec4 n2 = n.xyzz * n.yzzx;
    ambient = vec3(dot(mivra_SHAr, n1), dot(mivra_SHAg, n1), dot(mivra_SHAb, n1)) +
              vec3(dot(mivra_SHBr, n2), dot(mivra_SHBg, n2), dot(mivra_SHBb, n2)) +
              mivra_SHC.rgb * (n.x * n.x - n.y * n.y);
#if defined(SHADOWS_SCREEN)
    screenPosition = gl_Position;
#endif
}
#endif
#ifdef FRAGMENT
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
#if defined(SHADOWS_SCREEN)
uniform sampler2D _ShadowMapTexture;
uniform vec4 _ProjectionParams;
#endif
""" + LAYERS_FRAGMENT + r"""void main() {
""" + SCREEN_SHADOW + r"""    float diffuse = max(dot(normalize(worldNormal), _WorldSpaceLightPos0.xyz), 0.0);
    gl_FragColor = vec4(layers() * (ambient + _LightColor0.rgb * (diffuse * shadow * 2.0)), 0.0);
}
#endif
"""

PROPERTIES = {
    "first": """        _Control ("Control (RGBA)", 2D) = "red" {}
        _Splat3 ("Layer 3", 2D) = "white" {}
        _Splat2 ("Layer 2", 2D) = "white" {}
        _Splat1 ("Layer 1", 2D) = "white" {}
        _Splat0 ("Layer 0", 2D) = "white" {}
        _MainTex ("BaseMap (RGB)", 2D) = "white" {}
""",
    "add": """        _Control ("Control (RGBA)", 2D) = "black" {}
        _Splat3 ("Layer 3", 2D) = "white" {}
        _Splat2 ("Layer 2", 2D) = "white" {}
        _Splat1 ("Layer 1", 2D) = "white" {}
        _Splat0 ("Layer 0", 2D) = "white" {}
""",
}

FALLBACKS = {
    "first": """    // Without programs: the first layer alone, lit per vertex.
    SubShader {
        Tags { "SplatCount" = "4" "Queue" = "Geometry-100" "RenderType" = "Opaque" }
        Pass {
            Tags { "LightMode" = "Vertex" }
            Material { Diffuse (1, 1, 1, 1) Ambient (1, 1, 1, 1) }
            Lighting On
            SetTexture [_Splat0] { combine texture * primary DOUBLE }
        }
    }
""",
    "add": """    // Without programs the first pass's layer stands alone: nothing is added.
    SubShader {
        Tags { "SplatCount" = "4" "Queue" = "Geometry-99" "RenderType" = "Opaque" }
        Pass {
            ZWrite Off Blend Zero One
            SetTexture [_Control] { combine previous }
        }
    }
""",
}


def splat_shader(kind):
    first = kind == "first"
    summary = ("// The terrain's first four splat layers, drawn over nothing.\n" if first else
               "// Every further group of four splat layers, added over the groups before.\n")
    name = "Lightmap-FirstPass" if first else "Lightmap-AddPass"
    queue = "Geometry-100" if first else "Geometry-99"
    state = "" if first else "            ZWrite Off ZTest LEqual Blend One One\n"
    vertex_lit = ('        Pass {\n            Tags { "LightMode" = "Vertex" }\n%s'
                  '            Program "vp" { SubProgram "opengl " { "!!GLSL\n%s" } }\n        }\n'
                  % (state, VERTEX_LIT_BODY))
    passes = [vertex_lit,
              program_pass(None, "ForwardBase", state, [("SHADOWS_OFF",), ("SHADOWS_SCREEN",)], FORWARD_BODY)]
    if first:
        passes.append(program_pass("ShadowCollector", "ShadowCollector", SHADOW_STATE, [("SHADOWS_DEPTH",)],
                                   COLLECTOR_BODY))
    return ("// Generated by make_terrain_splats.py: edit that and run it again.\n" + summary +
            "// Four layers mixed by the weights of the control texture's channels (layer\n"
            "// 0 red to layer 3 alpha), each tiled by its texture scale and offset. The\n"
            "// vertex-lit path lights them per vertex by the first light over the ambient\n"
            "// colour; the forward path by the main directional light per pixel, with\n"
            "// its screen-space shadow" +
            (", which the first pass also collects.\n" if first else ".\n") +
            'Shader "Hidden/TerrainEngine/Splatmap/%s" {\n    Properties {\n%s    }\n    SubShader {\n'
            '        Tags { "SplatCount" = "4" "Queue" = "%s" "RenderType" = "Opaque" }\n%s    }\n%s}\n'
            % (name, PROPERTIES[kind], queue, "".join(passes), FALLBACKS[kind]))


def main():
    folder = pathlib.Path(__file__).with_name("TerrainShaders") / "Splats"
    (folder / "FirstPass.shader").write_text(splat_shader("first"))
    (folder / "AddPass.shader").write_text(splat_shader("add"))


if __name__ == "__main__":
    main()
