// The GUI's textures and solid quads: the texture tinted by the vertex
// colour, blended by its alpha, cut off outside the current GUI clip area
// by the clip texture, whose coordinates come from the eye-space position.
Shader "Hidden/Internal-GUITextureClip" {
    Properties { _MainTex ("Texture", 2D) = "white" {} }
    SubShader {
        Lighting Off Cull Off ZWrite Off ZTest Always Fog { Mode Off }
        Blend SrcAlpha OneMinusSrcAlpha
        BindChannels { Bind "vertex", vertex Bind "color", color Bind "TexCoord", texcoord }
        Pass {
            SetTexture [_MainTex] { combine primary * texture }
            SetTexture [_GUIClipTexture] { combine previous, previous * texture }
        }
    }
    Fallback Off
}
