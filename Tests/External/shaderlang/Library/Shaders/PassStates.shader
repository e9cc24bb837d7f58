Shader "States" {
    SubShader {
        Pass {
            Name "Base"
            Color (1, [_R], 0.5, 1)
            Lighting On
            SeparateSpecular True
            AlphaToMask On
            ZWrite False
            ZTest Greater
            ColorMaterial AmbientAndDiffuse
            ColorMask RB
            AlphaTest GEqual [_Cutoff]
            Cull Off
            Blend SrcAlpha OneMinusSrcAlpha
            Offset 1, 2.7
        }
        Pass {
            ZTest Off
            AlphaTest Off
            Cull Back
            Blend One Zero, DstColor SrcColor
            ColorMask 0
            Color [_Tint]
        }
        Pass { Blend SrcAlpha One Blend Off ZTest True AlphaTest Less 0.25 }
    }
}
