// The built-in font's text: the glyph texture's coverage in "_Color",
// blended over what lies behind, without writing depth.
Shader "Font" {
    Properties { _MainTex ("Font", 2D) = "white" {} _Color ("Color", Color) = (1, 1, 1, 1) }
    SubShader {
        Tags { "Queue" = "Transparent" }
        Lighting Off Cull Off ZWrite Off Fog { Mode Off }
        Blend SrcAlpha OneMinusSrcAlpha
        BindChannels { Bind "vertex", vertex Bind "TexCoord", texcoord }
        Pass { SetTexture [_MainTex] { constantColor [_Color] combine constant, texture * constant } }
    }
    Fallback Off
}
