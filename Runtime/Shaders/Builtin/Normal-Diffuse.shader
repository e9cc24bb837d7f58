// The default diffuse shader: the main texture tinted by the main colour and
// lit per vertex by the scene's lights. It casts shadows, and collects the
// main directional light's shadows into screen space for shaders that
// receive them:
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
    SubShader {
        Tags { "RenderType" = "Opaque" }
        Pass {
            Tags { "LightMode" = "Vertex" }
            Material { Diffuse [_Color] Ambient [_Color] }
            Lighting On
            SetTexture [_MainTex] { combine texture * primary DOUBLE, texture * primary }
        }
        Pass {
            Name "ShadowCaster"
            Tags { "LightMode" = "ShadowCaster" }
            Fog { Mode Off }
            ZWrite On ZTest LEqual
            Program "vp" {
                SubProgram "opengl " {
                    Keywords { "SHADOWS_DEPTH" }
                    "!!GLSL
#ifdef VERTEX
uniform vec4 mivra_LightShadowBias;
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_Position.z += mivra_LightShadowBias.x * gl_Position.w;
}
#endif
#ifdef FRAGMENT
void main() {
    gl_FragColor = vec4(0.0);
}
#endif
"
                }
                SubProgram "opengl " {
                    Keywords { "SHADOWS_CUBE" }
                    "!!GLSL
#ifdef VERTEX
uniform mat4 _Object2World;
uniform vec4 _LightPositionRange;
varying vec3 fromLight;
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    fromLight = (_Object2World * gl_Vertex).xyz - _LightPositionRange.xyz;
}
#endif
#ifdef FRAGMENT
uniform vec4 _LightPositionRange;
varying vec3 fromLight;
void main() {
    float distance = min(length(fromLight) * _LightPositionRange.w, 0.999);
    vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * distance);
    gl_FragColor = bytes - bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);
}
#endif
"
                }
            }
        }
        Pass {
            Name "ShadowCollector"
            Tags { "LightMode" = "ShadowCollector" }
            Fog { Mode Off }
            ZWrite On ZTest LEqual
            Program "vp" {
                SubProgram "opengl " {
                    Keywords { "SHADOWS_DEPTH" }
                    "!!GLSL
#ifdef VERTEX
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
"
                }
            }
        }
    }
}
