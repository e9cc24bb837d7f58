#!/usr/bin/env python3
"""Writes Normal-Diffuse.shader: the default diffuse shader's passes, its
forward ones one variant per keyword set, each variant one program body
under its own defines."""

import pathlib

BASE_VARIANTS = [
    ("SHADOWS_OFF",), ("SHADOWS_OFF", "VERTEXLIGHT_ON"),
    ("SHADOWS_SCREEN",), ("SHADOWS_SCREEN", "VERTEXLIGHT_ON"),
]

ADD_VARIANTS = [("DIRECTIONAL",), ("DIRECTIONAL_COOKIE",), ("POINT",), ("POINT_COOKIE",), ("SPOT",)]

# The spherical harmonics of the ambient and the lights beyond the pixel lights.
SH_UNIFORMS = """uniform vec4 mivra_SHAr;
uniform vec4 mivra_SHAg;
uniform vec4 mivra_SHAb;
uniform vec4 mivra_SHBr;
uniform vec4 mivra_SHBg;
uniform vec4 mivra_SHBb;
uniform vec4 mivra_SHC;
"""

# The main light's shadow at this pixel, from the screen-space shadow
# texture (the fragment's screenPosition varying), 1 without it.
SCREEN_SHADOW = r"""    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    // Render textures are stored upside down: _ProjectionParams.x is -1
    // while drawing into one.
    vec2 screen = screenPosition.xy / screenPosition.w * vec2(0.5, -0.5 * _ProjectionParams.x) + 0.5;
    shadow = texture2D(_ShadowMapTexture, screen).r;
#endif
"""

# The main directional light per pixel, with its screen-space shadow; the
# ambient and the lights beyond the pixel lights from the spherical
# harmonics; up to four point and spot lights per vertex.
BASE_BODY = r"""varying vec3 worldNormal;
varying vec2 uv;
varying vec3 vertexLight;
#if defined(SHADOWS_SCREEN)
varying vec4 screenPosition;
#endif
#ifdef VERTEX
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
""" + SH_UNIFORMS + r"""#if defined(VERTEXLIGHT_ON)
uniform vec4 mivra_4LightPosX0;
uniform vec4 mivra_4LightPosY0;
uniform vec4 mivra_4LightPosZ0;
uniform vec4 mivra_4LightAtten0;
uniform vec4 mivra_LightColor0;
uniform vec4 mivra_LightColor1;
uniform vec4 mivra_LightColor2;
uniform vec4 mivra_LightColor3;
#endif
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    vec3 n = normalize((_Object2World * vec4(gl_Normal, 0.0)).xyz);
    worldNormal = n;
    uv = gl_MultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    vec4 n1 = vec4(n, 1.0);
    vec4 n2 = n.xyzz * n.yzzx;
    vertexLight = vec3(dot(mivra_SHAr, n1), dot(mivra_SHAg, n1), dot(mivra_SHAb, n1)) +
                  vec3(dot(mivra_SHBr, n2), dot(mivra_SHBg, n2), dot(mivra_SHBb, n2)) +
                  mivra_SHC.rgb * (n.x * n.x - n.y * n.y);
#if defined(VERTEXLIGHT_ON)
    vec3 world = (_Object2World * gl_Vertex).xyz;
    vec4 dx = mivra_4LightPosX0 - world.x;
    vec4 dy = mivra_4LightPosY0 - world.y;
    vec4 dz = mivra_4LightPosZ0 - world.z;
    vec4 lengthSq = max(dx * dx + dy * dy + dz * dz, vec4(0.000001));
    vec4 facing = max((dx * n.x + dy * n.y + dz * n.z) * inversesqrt(lengthSq), vec4(0.0));
    vec4 lit = facing / (1.0 + lengthSq * mivra_4LightAtten0);
    vertexLight += mivra_LightColor0.rgb * lit.x + mivra_LightColor1.rgb * lit.y +
                   mivra_LightColor2.rgb * lit.z + mivra_LightColor3.rgb * lit.w;
#endif
#if defined(SHADOWS_SCREEN)
    screenPosition = gl_Position;
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
#if defined(SHADOWS_SCREEN)
uniform sampler2D _ShadowMapTexture;
uniform vec4 _ProjectionParams;
#endif
void main() {
    vec4 albedo = texture2D(_MainTex, uv) * _Color;
""" + SCREEN_SHADOW + r"""    float diffuse = max(dot(normalize(worldNormal), _WorldSpaceLightPos0.xyz), 0.0);
    gl_FragColor = vec4(albedo.rgb * (vertexLight + _LightColor0.rgb * (diffuse * shadow * 2.0)), albedo.a);
}
#endif
"""

# One further pixel light, added on top, attenuated by its falloff texture
# and cookie.
ADD_BODY = r"""varying vec3 worldNormal;
varying vec3 world;
varying vec2 uv;
#ifdef VERTEX
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    worldNormal = (_Object2World * vec4(gl_Normal, 0.0)).xyz;
    world = (_Object2World * gl_Vertex).xyz;
    uv = gl_MultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
#if !defined(DIRECTIONAL)
uniform mat4 _LightMatrix0;
#endif
#if defined(POINT_COOKIE)
uniform samplerCube _LightTexture0;
#elif !defined(DIRECTIONAL)
uniform sampler2D _LightTexture0;
#endif
#if defined(POINT_COOKIE) || defined(SPOT)
uniform sampler2D _LightTextureB0;
#endif
void main() {
    vec4 albedo = texture2D(_MainTex, uv) * _Color;
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = _WorldSpaceLightPos0.xyz;
#else
    vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - world);
#endif
    vec4 lightSpace = vec4(0.0);
#if !defined(DIRECTIONAL)
    lightSpace = _LightMatrix0 * vec4(world, 1.0);
#endif
    float falloff = dot(lightSpace.xyz, lightSpace.xyz);
    float attenuation = 1.0;
#if defined(POINT)
    attenuation = texture2D(_LightTexture0, vec2(falloff, 0.5)).a;
#elif defined(POINT_COOKIE)
    attenuation = texture2D(_LightTextureB0, vec2(falloff, 0.5)).a * textureCube(_LightTexture0, lightSpace.xyz).a;
#elif defined(SPOT)
    float cookie = lightSpace.w > 0.0 ? texture2D(_LightTexture0, lightSpace.xy / lightSpace.w + 0.5).a : 0.0;
    attenuation = cookie * texture2D(_LightTextureB0, vec2(falloff, 0.5)).a;
#elif defined(DIRECTIONAL_COOKIE)
    attenuation = texture2D(_LightTexture0, lightSpace.xy).a;
#endif
    float diffuse = max(dot(normalize(worldNormal), toLight), 0.0);
    gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diffuse * attenuation * 2.0), 0.0);
}
#endif
"""

HEADER = """// Generated by make_normal_diffuse.py: edit that and run it again.
// The default diffuse shader: the main texture tinted by the main colour.
// The vertex-lit path, and devices without programs, light it per vertex. The forward path lights it with
// the main directional light per pixel, receiving that light's
// screen-space shadow, and adds every further pixel light in a pass of its
// own. It casts shadows, and collects the main directional light's shadows
// into screen space for shaders that receive them:
//   caster, shadow map: depth only, pushed away by mivra_LightShadowBias.x;
//   caster, cube map: the distance to the light over its range, in four
//       bytes (r + g / 255 + b / 255^2 + a / 255^3);
//   collector: r the shadow (1 lit, 1 - strength shadowed, fading out
//       towards the shadow distance), g the view depth over the far plane.
Shader "Diffuse" {
    Properties {
        _Color ("Main Color", Color) = (1, 1, 1, 1)
        _MainTex ("Base (RGB)", 2D) = "white" {}
    }
"""

VERTEX_LIT = """    SubShader {
        Tags { "RenderType" = "Opaque" }
        Pass {
            Tags { "LightMode" = "Vertex" }
            Material { Diffuse [_Color] Ambient [_Color] }
            Lighting On
            SetTexture [_MainTex] { combine texture * primary DOUBLE, texture * primary }
        }
"""

# Depth only, pushed away by mivra_LightShadowBias.x; into a cube map the
# distance to the light over its range, in four bytes.
CASTER_BODY = r"""#if defined(SHADOWS_CUBE)
varying vec3 fromLight;
#endif
#ifdef VERTEX
uniform mat4 _Object2World;
uniform vec4 mivra_LightShadowBias;
uniform vec4 _LightPositionRange;
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
#if defined(SHADOWS_CUBE)
    fromLight = (_Object2World * gl_Vertex).xyz - _LightPositionRange.xyz;
#else
    gl_Position.z += mivra_LightShadowBias.x * gl_Position.w;
#endif
}
#endif
#ifdef FRAGMENT
uniform vec4 _LightPositionRange;
void main() {
#if defined(SHADOWS_CUBE)
    float distance = min(length(fromLight) * _LightPositionRange.w, 0.999);
    vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * distance);
    gl_FragColor = bytes - bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
#else
    gl_FragColor = vec4(0.0);
#endif
}
#endif
"""

COLLECTOR_BODY = r"""#ifdef VERTEX
uniform mat4 _Object2World;
varying vec4 worldPosition;
varying float viewDepth;
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    worldPosition = _Object2World * gl_Vertex;
    viewDepth = -(gl_ModelViewMatrix * gl_Vertex).z;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _ShadowMapTexture;
uniform mat4 _World2Shadow;
uniform mat4 _World2Shadow1;
uniform mat4 _World2Shadow2;
uniform mat4 _World2Shadow3;
uniform vec4 _LightSplitsNear;
uniform vec4 _LightSplitsFar;
uniform vec4 _LightShadowData;
uniform vec4 _ProjectionParams;
varying vec4 worldPosition;
varying float viewDepth;
void main() {
    vec4 depth = vec4(viewDepth);
    vec4 cascade = vec4(greaterThanEqual(depth, _LightSplitsNear)) * vec4(lessThan(depth, _LightSplitsFar));
    vec4 coord = (_World2Shadow * worldPosition) * cascade.x + (_World2Shadow1 * worldPosition) * cascade.y +
                 (_World2Shadow2 * worldPosition) * cascade.z + (_World2Shadow3 * worldPosition) * cascade.w;
    float stored = texture2D(_ShadowMapTexture, coord.xy).r;
    float shadow = coord.z > stored ? _LightShadowData.x : 1.0;
    float fade = clamp(viewDepth * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    gl_FragColor = vec4(mix(shadow, 1.0, fade), viewDepth * _ProjectionParams.w, 1.0, 1.0);
}
#endif
"""

SHADOW_STATE = "            Fog { Mode Off }\n            ZWrite On ZTest LEqual\n"

# Devices without programs light it per vertex only.
FALLBACK = """    }
""" + VERTEX_LIT + """    }
"""

FOOTER = """}
"""


def variants(keyword_sets, body):
    out = []
    for keywords in keyword_sets:
        names = " ".join('"%s"' % k for k in keywords)
        defines = "".join("#define %s\n" % k for k in keywords)
        out.append('                SubProgram "opengl " {\n                    Keywords { %s }\n'
                   '                    "!!GLSL\n%s%s"\n                }\n' % (names, defines, body))
    return "".join(out)


def program_pass(name, light_mode, state, keyword_sets, body):
    named = '            Name "%s"\n' % name if name else ""
    return ('        Pass {\n%s            Tags { "LightMode" = "%s" }\n%s'
            '            Program "vp" {\n%s            }\n        }\n'
            % (named, light_mode, state, variants(keyword_sets, body)))


def main():
    out = [HEADER, VERTEX_LIT,
           program_pass(None, "ForwardBase", "", BASE_VARIANTS, BASE_BODY),
           program_pass(None, "ForwardAdd", "            ZWrite Off Blend One One Fog { Color (0, 0, 0, 0) }\n",
                        ADD_VARIANTS, ADD_BODY),
           program_pass("ShadowCaster", "ShadowCaster", SHADOW_STATE, [("SHADOWS_DEPTH",), ("SHADOWS_CUBE",)],
                        CASTER_BODY),
           program_pass("ShadowCollector", "ShadowCollector", SHADOW_STATE, [("SHADOWS_DEPTH",)], COLLECTOR_BODY),
           FALLBACK, FOOTER]
    path = pathlib.Path(__file__).with_name("Normal-Diffuse.shader")
    path.write_text("".join(out))


if __name__ == "__main__":
    main()
