Shader "ProgramErrors" {
    SubShader {
        Pass {
            Program "xp" { SubProgram { "!!ARBvp1.0 END" } }
            Program "vp" { SubProgram { "first" } }
            Program "vp" { SubProgram { "second" } }
            Program "fp" { SubProgram { Bind "bogus" color "third" } }
        }
    }
}
