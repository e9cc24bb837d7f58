#!/usr/bin/env python3
"""Writes Internal-PrePassLighting.shader: one program body, one variant per
light kind and shadow kind, each variant the body under its own defines."""

import pathlib

VARIANTS = [
    ("DIRECTIONAL",), ("DIRECTIONAL", "SHADOWS_SCREEN"),
    ("DIRECTIONAL_COOKIE",), ("DIRECTIONAL_COOKIE", "SHADOWS_SCREEN"),
    ("POINT",), ("POINT", "SHADOWS_CUBE"), ("POINT", "SHADOWS_CUBE", "SHADOWS_SOFT"),
    ("POINT_COOKIE",), ("POINT_COOKIE", "SHADOWS_CUBE"), ("POINT_COOKIE", "SHADOWS_CUBE", "SHADOWS_SOFT"),
    ("SPOT",), ("SPOT", "SHADOWS_DEPTH"), ("SPOT", "SHADOWS_DEPTH", "SHADOWS_SOFT"),
]

BODY = r"""#if defined(DIRECTIONAL_COOKIE)
#define DIRECTIONAL
#endif
#if defined(POINT_COOKIE)
#define POINT
#endif
varying vec3 ray;
varying vec4 clip;
#ifdef VERTEX
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    clip = gl_Position;
    vec4 viewPosition = gl_ModelViewMatrix * gl_Vertex;
    // Screen rectangles bring their ray; boxes take it from their corners.
    ray = gl_MultiTexCoord0.z != 0.0 ? gl_MultiTexCoord0.xyz : vec3(viewPosition.xy, -viewPosition.z);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform sampler2D _LightTextureB0;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform vec4 _ZBufferParams;
uniform vec4 _LightShadowData;
uniform mat4 _CameraToWorld;
#if defined(SPOT) || defined(DIRECTIONAL_COOKIE) || defined(POINT_COOKIE)
uniform mat4 _LightMatrix0;
#endif
#if defined(POINT_COOKIE)
uniform samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform sampler2D _ShadowMapTexture;
#endif
#if defined(SHADOWS_DEPTH)
uniform sampler2D _ShadowMapTexture;
uniform mat4 mivra_World2Shadow;
uniform vec4 _ShadowOffsets0;
uniform vec4 _ShadowOffsets1;
uniform vec4 _ShadowOffsets2;
uniform vec4 _ShadowOffsets3;
#endif
#if defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
uniform vec4 _LightPositionRange;
uniform vec4 _ShadowOffsets1;
#endif

#if defined(SHADOWS_DEPTH)
float tap(vec3 coord, vec2 offset) {
    return coord.z > texture2D(_ShadowMapTexture, coord.xy + offset).r ? _LightShadowData.x : 1.0;
}
#endif
#if defined(SHADOWS_CUBE)
float unpackDistance(vec4 bytes) {
    return dot(bytes, vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
}
float cubeTap(vec3 direction, float lightDistance) {
    return lightDistance * 0.97 > unpackDistance(textureCube(_ShadowMapTexture, direction)) ? _LightShadowData.x : 1.0;
}
#endif

void main() {
    vec2 uv = (clip.xy / clip.w) * 0.5 + 0.5;
    float depth = 1.0 / (_ZBufferParams.z * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.w);
    vec3 viewPosition = ray * (depth / ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 stored = texture2D(_CameraNormalsTexture, uv);
    vec3 normal = normalize(stored.xyz * 2.0 - 1.0);
#if defined(DIRECTIONAL)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#else
    vec3 fromLight = world - _LightPos.xyz;
    vec3 toLight = normalize(-fromLight);
    float attenuation = texture2D(_LightTextureB0, vec2(dot(fromLight, fromLight) * _LightPos.w, 0.5)).a;
#endif
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture2D(_LightTexture0, cookie.xy / cookie.w).a : 0.0;
#elif defined(DIRECTIONAL_COOKIE)
    attenuation *= texture2D(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).a;
#elif defined(POINT_COOKIE)
    attenuation *= textureCube(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).a;
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture2D(_ShadowMapTexture, uv).r;
#endif
#if defined(SHADOWS_DEPTH)
    vec4 shadowCoord = mivra_World2Shadow * vec4(world, 1.0);
    vec3 coord = shadowCoord.xyz / shadowCoord.w;
#if defined(SHADOWS_SOFT)
    shadow = 0.25 * (tap(coord, _ShadowOffsets0.xy) + tap(coord, _ShadowOffsets1.xy) +
                     tap(coord, _ShadowOffsets2.xy) + tap(coord, _ShadowOffsets3.xy));
#else
    shadow = tap(coord, vec2(0.0));
#endif
#endif
#if defined(SHADOWS_CUBE)
    float lightDistance = length(fromLight) * _LightPositionRange.w;
#if defined(SHADOWS_SOFT)
    // Four taps around the direction, a texel and a half of the face apart.
    vec3 spread = vec3(length(fromLight) * _ShadowOffsets1.x * 3.0);
    shadow = 0.25 * (cubeTap(fromLight + spread, lightDistance) +
                     cubeTap(fromLight + spread * vec3(-1.0, -1.0, 1.0), lightDistance) +
                     cubeTap(fromLight + spread * vec3(-1.0, 1.0, -1.0), lightDistance) +
                     cubeTap(fromLight + spread * vec3(1.0, -1.0, -1.0), lightDistance));
#else
    shadow = cubeTap(fromLight, lightDistance);
#endif
#endif
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)
    shadow = mix(shadow, 1.0, clamp(depth * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0));
#endif
    float diffuse = max(dot(normal, toLight), 0.0);
    vec3 halfway = normalize(toLight + normalize(-world + _CameraToWorld[3].xyz));
    float specular = pow(max(dot(normal, halfway), 0.0), max(stored.a, 0.01) * 128.0) * diffuse;
    vec4 light = vec4(_LightColor.rgb * diffuse, specular * dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071))) *
                 (attenuation * shadow);
    // Stored as 2^-light and multiplied in, so that the buffer starts white.
    gl_FragColor = exp2(-light);
}
#endif
"""

HEADER = """// Generated by make_prepass_lighting.py: edit that and run it again.
// The deferred path's light pass: one light over its screen rectangle or
// its box, from the scene depth and the stored world normals (specular
// power in alpha), masked by the stencil. Lights add up as 2^-light
// multiplied into the light buffer, which starts white (no light). Both
// sides of a box are drawn: beyond the light's range a pixel gets no light.
// A spot's or point light's hard shadows take one tap of its shadow map,
// soft ones four around it.
Shader "Hidden/Internal-PrePassLighting" {
Properties {
    _LightTexture0 ("", Any) = "white" {}
    _LightTextureB0 ("", 2D) = "white" {}
    _ShadowMapTexture ("", Any) = "white" {}
}
SubShader {
    Pass {
        ZWrite Off ZTest LEqual Cull Off Fog { Mode Off }
        Blend DstColor Zero
        Program "vp" {
"""

FOOTER = """        }
    }
}
Fallback Off
}
"""


def main():
    out = [HEADER]
    for keywords in VARIANTS:
        names = " ".join('"%s"' % k for k in keywords)
        defines = "".join("#define %s\n" % k for k in keywords)
        out.append('            SubProgram "opengl " {\n                Keywords { %s }\n'
                   '                "!!GLSL\n%s%s"\n            }\n' % (names, defines, BODY))
    out.append(FOOTER)
    path = pathlib.Path(__file__).with_name("Internal-PrePassLighting.shader")
    path.write_text("".join(out))


if __name__ == "__main__":
    main()
