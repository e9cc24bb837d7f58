Shader "Channels" {
    SubShader {
        BindChannels { Bind "Vertex", vertex Bind "normal", NORMAL }
        Pass {
            BindChannels {
                Bind "Color", color
                Bind "texcoord", texcoord0
                Bind "Tangent", TEXCOORD2
                Bind "Color", ATTR3
                Bind "TexCoord1", texcoord
            }
        }
        Pass { BindChannels { Bind "Normal", Vertex Bind "Unknown", ATTR0 } }
    }
}
