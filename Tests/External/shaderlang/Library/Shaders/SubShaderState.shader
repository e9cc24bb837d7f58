Shader "Sub" {
    SubShader {
        Tags { "Queue" = "Geometry" RenderType = Opaque }
        LOD 200.9
        Pass { Tags { "LightMode" = "Vertex" "Queue" = "Overlay" } }
        Blend One One
        Tags { "LightMode" = "Always" }
        Pass { Name "second" }
        UsePass "Other/Shader/BASE"
    }
    SubShader { LOD -3 Pass { } }
}
