Shader "MatFog" {
    SubShader {
        Pass {
            Material {
                Diffuse [_Color]
                Ambient (0.1, 0.2, 0.3, 0.4)
                Specular (1, 1, 1)
                Emission [_Emission]
                Shininess [_Shininess]
            }
            Material { Shininess 0.5 }
            Fog { Mode Linear Color (1, 0, 0, 1) Density 0.2 Range 10, [_FogEnd] }
            Fog { Mode Off }
        }
    }
}
