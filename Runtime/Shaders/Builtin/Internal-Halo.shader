// The material of halos: the vertex colour over the halo falloff texture's
// alpha, added over the scene after the opaque objects.
Shader "Hidden/Internal-Halo" {
    SubShader {
        Tags { "Queue" = "Transparent" }
        Pass {
            ZWrite Off Cull Off Blend SrcAlpha One
            BindChannels { Bind "vertex", vertex Bind "color", color Bind "texcoord", texcoord0 }
            SetTexture [_HaloFalloff] { combine primary, primary * texture }
        }
    }
}
