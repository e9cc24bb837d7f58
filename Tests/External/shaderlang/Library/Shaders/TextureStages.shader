Shader "Stages" {
    SubShader {
        Pass {
            SetTexture [_A]
            SetTexture [_B] { }
            SetTexture [_C] { ConstantColor (1, 0, [_G], 1) Matrix [_M] combine previous }
            SetTexture [_D] { combine texture * primary double, texture * constant quad }
            SetTexture [_E] { combine previous + texture combine previous + - texture }
            SetTexture [_F] { combine previous - one - texture alpha }
            SetTexture [_G] { combine texture dot3 primary combine texture dot3rgba primary double }
            SetTexture [_H] { combine texture lerp (constant) previous }
            SetTexture [_I] { combine texture * primary + previous quad }
            SetTexture [_J] { combine texture * primary + - previous }
            SetTexture [_K] { combine texture * one - primary - constant alpha, previous alpha }
        }
    }
}
