Shader "Programs" {
    SubShader {
        Program "vp" { SubProgram "d3d9 " { "!!vs_2_0" } }
        Pass {
            Program "vp" {
                SubProgram "opengl " {
                    Keywords { "SPOT" "SHADOWS_DEPTH" "MY_OWN" }
                    Bind "vertex" Vertex
                    Bind "texcoord" TexCoord0
                    Float 3 [_Cutoff]
                    Vector 0 [_Color]
                    Matrix 4 [_Object2World]
                    Matrix 8.9 [_Extra] 3
                    "!!ARBvp1.0
END"
                    "!!ARBvp1.0 # replaced
END"
                }
                SubProgram "d3d9 " { Keywords { "POINT" } Vector 1 [_Skipped] "!!vs_2_0" }
                SubProgram { "!!ARBvp1.0 END" }
            }
            Program "fp" {
                SubProgram "opengl " {
                    SetTexture 2 [_MainTex] 2D
                    SetTexture [_Cube] CUBE
                    Matrix 0 [_M]
                    "!!ARBfp1.0 END"
                }
            }
        }
        Pass { }
    }
}
