// The material of lens flares: the flare texture tinted by the vertex
// colour (the element's colour and fade), added over everything; white
// for a flare without texture.
Shader "Hidden/Internal-Flare" {
    Properties { _FlareTexture ("Flare", 2D) = "white" {} }
    SubShader {
        Tags { "Queue" = "Overlay" }
        Pass {
            ZWrite Off ZTest Always Cull Off Blend One One
            BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
            SetTexture [_FlareTexture] { combine texture * primary }
        }
    }
}
