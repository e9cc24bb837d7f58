Shader "Grab" {
    SubShader {
        Tags { "Queue" = "Transparent" }
        GrabPass { Name "grab" Tags { "A" = "1" } Tags { "A" = "2" "B" = "3" } }
        GrabPass { }
        UsePass "Nested/Group/Shader/BASE"
        Pass { }
    }
}
