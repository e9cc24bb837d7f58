Shader "NoFall" {
    SubShader { Pass { } }
    Fallback Off
}
