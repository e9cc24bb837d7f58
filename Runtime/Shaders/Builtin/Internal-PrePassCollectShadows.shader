// The deferred path's screen-space shadows of a directional light: each
// pixel's world position from the scene depth and its ray to the far plane
// (texture unit 1, in the camera's local space), looked up in the cascade
// that holds its view depth. r the shadow (1 lit, 1 - strength shadowed),
// g the view depth over the far plane, as the screen-space blur reads it.
Shader "Hidden/Internal-PrePassCollectShadows" {
Properties {
    _ShadowMapTexture ("", Any) = "white" {}
}
SubShader {
    Pass {
        ZWrite Off ZTest Always Cull Off Fog { Mode Off }
        Program "vp" { SubProgram "opengl " { "!!GLSL
// The screen position, not a texture coordinate, finds a pixel's depth:
// render textures are stored upside down, and both are render textures.
varying vec4 clip;
varying vec3 farRay;
#ifdef VERTEX
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    clip = gl_Position;
    farRay = gl_MultiTexCoord1.xyz;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _ShadowMapTexture;
uniform mat4 _CameraToWorld;
uniform mat4 mivra_World2Shadow;
uniform mat4 mivra_World2Shadow1;
uniform mat4 mivra_World2Shadow2;
uniform mat4 mivra_World2Shadow3;
uniform vec4 _LightSplitsNear;
uniform vec4 _LightSplitsFar;
uniform vec4 _LightShadowData;
uniform vec4 _ZBufferParams;
uniform vec4 _ProjectionParams;
void main() {
    vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
    float linear = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    vec3 local = farRay * linear;
    vec4 world = _CameraToWorld * vec4(local, 1.0);
    vec4 depth = vec4(local.z);
    vec4 cascade = vec4(greaterThanEqual(depth, _LightSplitsNear)) * vec4(lessThan(depth, _LightSplitsFar));
    vec4 coord = (mivra_World2Shadow * world) * cascade.x + (mivra_World2Shadow1 * world) * cascade.y +
                 (mivra_World2Shadow2 * world) * cascade.z + (mivra_World2Shadow3 * world) * cascade.w;
    float stored = texture2D(_ShadowMapTexture, coord.xy).r;
    float shadow = coord.z > stored ? _LightShadowData.x : 1.0;
    gl_FragColor = vec4(shadow, local.z * _ProjectionParams.w, 1.0, 1.0);
}
#endif
" } }
    }
}
Fallback Off
}
