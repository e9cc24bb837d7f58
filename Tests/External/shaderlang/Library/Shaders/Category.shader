Shader "Cat" {
    Category {
        ZWrite Off
        Tags { "Queue" = "Transparent" }
        Category {
            Cull Front
            SubShader { Lighting On Pass { } }
        }
        SubShader { Pass { ZWrite On } }
    }
    SubShader { Pass { } }
}
