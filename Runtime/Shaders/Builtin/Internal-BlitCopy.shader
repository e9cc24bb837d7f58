// The copy material of Graphics.Blit: the source texture as it is, over the
// whole target, whatever the depth and culling state.
Shader "Hidden/BlitCopy" {
    Properties { _MainTex ("Texture", Any) = "white" {} }
    SubShader {
        Pass {
            ZTest Always Cull Off ZWrite Off Lighting Off Fog { Mode Off }
            SetTexture [_MainTex] { combine texture }
        }
    }
    Fallback Off
}
