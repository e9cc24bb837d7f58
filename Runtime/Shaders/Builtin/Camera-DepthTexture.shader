// A camera's depth texture: objects drawn by their "RenderType" tag. Only
// depth reaches a depth texture, so the passes draw nothing else; cut-out
// objects keep their holes.
Shader "Hidden/Camera-DepthTexture" {
Properties {
    _MainTex ("", 2D) = "white" {}
    _Cutoff ("", Float) = 0.5
    _Color ("", Color) = (1, 1, 1, 1)
}
SubShader {
    Tags { "RenderType" = "Opaque" }
    Pass { Fog { Mode Off } }
}
SubShader {
    Tags { "RenderType" = "TransparentCutout" }
    Pass {
        Fog { Mode Off }
        AlphaTest Greater [_Cutoff]
        SetTexture [_MainTex] { constantColor [_Color] combine texture * constant }
    }
}
}
