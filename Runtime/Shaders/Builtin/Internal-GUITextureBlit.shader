// GUI textures drawn as they are, tinted by the vertex colour and cut off
// outside the current GUI clip area.
Shader "Hidden/Internal-GUITextureBlit" {
    Properties { _MainTex ("Texture", 2D) = "white" {} }
    SubShader {
        Lighting Off Cull Off ZWrite Off ZTest Always Fog { Mode Off }
        Blend SrcAlpha OneMinusSrcAlpha
        BindChannels { Bind "vertex", vertex Bind "color", color Bind "TexCoord", texcoord }
        Pass {
            SetTexture [_MainTex] { combine primary * texture, primary }
            SetTexture [_GUIClipTexture] { combine previous, previous * texture }
        }
    }
    Fallback Off
}
