// A camera's depth-normals texture: objects drawn by their "RenderType" tag,
// each pixel holding the view-space normal and the linear depth.
//   r, g: the normal's x and y, from [-1, 1] to [0, 1] (z, towards the
//         camera, is sqrt(1 - x * x - y * y));
//   b, a: depth / far in [0, 1) over two bytes: depth = b + a / 255.
Shader "Hidden/Camera-DepthNormalTexture" {
Properties {
    _MainTex ("", 2D) = "white" {}
    _Cutoff ("", Float) = 0.5
    _Color ("", Color) = (1, 1, 1, 1)
}
SubShader {
    Tags { "RenderType" = "Opaque" }
    Pass {
        Fog { Mode Off }
        Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
uniform vec4 _ProjectionParams;
varying vec4 depthNormal;
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    depthNormal.xyz = normalize(gl_NormalMatrix * gl_Normal);
    depthNormal.w = -(gl_ModelViewMatrix * gl_Vertex).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
varying vec4 depthNormal;
void main() {
    vec2 depth = fract(vec2(1.0, 255.0) * clamp(depthNormal.w, 0.0, 0.999));
    depth.x -= depth.y / 255.0;
    gl_FragColor = vec4(normalize(depthNormal.xyz).xy * 0.5 + 0.5, depth);
}
#endif
" } }
    }
}
SubShader {
    Tags { "RenderType" = "TransparentCutout" }
    Pass {
        Fog { Mode Off }
        Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
uniform vec4 _ProjectionParams;
varying vec4 depthNormal;
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    depthNormal.xyz = normalize(gl_NormalMatrix * gl_Normal);
    depthNormal.w = -(gl_ModelViewMatrix * gl_Vertex).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform float _Cutoff;
varying vec4 depthNormal;
void main() {
    if (texture2D(_MainTex, gl_TexCoord[0].xy).a * _Color.a <= _Cutoff)
        discard;
    vec2 depth = fract(vec2(1.0, 255.0) * clamp(depthNormal.w, 0.0, 0.999));
    depth.x -= depth.y / 255.0;
    gl_FragColor = vec4(normalize(depthNormal.xyz).xy * 0.5 + 0.5, depth);
}
#endif
" } }
    }
}
}
