// Softens collected screen-space shadows: eight taps around each pixel,
// each weighted by how near its depth lies to the pixel's, so that shadows
// do not bleed across depth edges. The collected texture holds the shadow
// in r and the view depth over the far plane in g.
//   mivra_ShadowBlurParams: x the depth difference (over the far plane)
//   that still counts in full, y the difference over which a tap fades out.
Shader "Hidden/Shadow-ScreenBlur" {
Properties {
    _MainTex ("", 2D) = "white" {}
}
SubShader {
    Pass {
        ZTest Always Cull Off ZWrite Off Fog { Mode Off }
        Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 mivra_ShadowBlurParams;
uniform vec4 _BlurOffsets0;
uniform vec4 _BlurOffsets1;
uniform vec4 _BlurOffsets2;
uniform vec4 _BlurOffsets3;
uniform vec4 _BlurOffsets4;
uniform vec4 _BlurOffsets5;
uniform vec4 _BlurOffsets6;
uniform vec4 _BlurOffsets7;
vec2 tap(vec2 uv, float depth) {
    vec4 s = texture2D(_MainTex, uv);
    float difference = max(abs(s.g - depth) - mivra_ShadowBlurParams.x, 0.0);
    float weight = clamp(1.0 - difference / mivra_ShadowBlurParams.y, 0.0, 1.0);
    return vec2(s.r * weight, weight);
}
void main() {
    vec2 uv = gl_TexCoord[0].xy;
    vec4 centre = texture2D(_MainTex, uv);
    vec2 sum = vec2(centre.r, 1.0);
    sum += tap(uv + _BlurOffsets0.xy, centre.g);
    sum += tap(uv + _BlurOffsets1.xy, centre.g);
    sum += tap(uv + _BlurOffsets2.xy, centre.g);
    sum += tap(uv + _BlurOffsets3.xy, centre.g);
    sum += tap(uv + _BlurOffsets4.xy, centre.g);
    sum += tap(uv + _BlurOffsets5.xy, centre.g);
    sum += tap(uv + _BlurOffsets6.xy, centre.g);
    sum += tap(uv + _BlurOffsets7.xy, centre.g);
    gl_FragColor = vec4(sum.x / sum.y, centre.gba);
}
#endif
" } }
    }
}
Fallback Off
}
