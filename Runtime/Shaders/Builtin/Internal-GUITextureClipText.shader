// GUI text: the glyph texture's coverage in "_Color", cut off outside the
// current GUI clip area.
Shader "Hidden/Internal-GUITextureClipText" {
    Properties { _MainTex ("Font", 2D) = "white" {} _Color ("Color", Color) = (1, 1, 1, 1) }
    SubShader {
        Lighting Off Cull Off ZWrite Off ZTest Always Fog { Mode Off }
        Blend SrcAlpha OneMinusSrcAlpha
        BindChannels { Bind "vertex", vertex Bind "TexCoord", texcoord }
        Pass {
            SetTexture [_MainTex] { constantColor [_Color] combine constant, texture * constant }
            SetTexture [_GUIClipTexture] { combine previous, previous * texture }
        }
    }
    Fallback Off
}
