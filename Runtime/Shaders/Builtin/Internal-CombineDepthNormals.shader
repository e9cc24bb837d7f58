// The deferred path's depth-normals texture from its depth and normals
// textures, encoded as the depth-normals shader draws it: the view-space
// normal's x and y in r and g, depth over the far plane in b + a / 255.
Shader "Hidden/Internal-CombineDepthNormals" {
SubShader {
    Pass {
        ZWrite Off ZTest Always Cull Off Fog { Mode Off }
        Program "vp" { SubProgram "opengl " { "!!GLSL
// The screen position, not a texture coordinate, finds a pixel's depth:
// render textures are stored upside down, and both are render textures.
varying vec4 clip;
#ifdef VERTEX
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    clip = gl_Position;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform mat4 _WorldToCamera;
uniform vec4 _ZBufferParams;
void main() {
    vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
    float linear = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, uv).r + _ZBufferParams.y);
    vec3 world = texture2D(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0;
    vec3 view = normalize((_WorldToCamera * vec4(world, 0.0)).xyz);
    vec2 depth = fract(vec2(1.0, 255.0) * clamp(linear, 0.0, 0.999));
    depth.x -= depth.y / 255.0;
    gl_FragColor = vec4(view.xy * 0.5 + 0.5, depth);
}
#endif
" } }
    }
}
Fallback Off
}
