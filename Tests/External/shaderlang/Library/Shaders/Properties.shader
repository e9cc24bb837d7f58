Shader "Props" {
    Properties {
        _Color ("Main Color", Color) = (1, 0.5, 0.25, 0.75)
        _Shininess ("Shininess", Float) = 0.078
        _Wide ("Wide", Float) = (1, 2, 3, 4)
        _Dir ("Direction", Vector) = (0, -1, .5)
        _Cutoff ("Cutoff", Range (0.01, 1)) = 0.5
        _MainTex ("Base (RGB)", 2D) = "white" { TexGen SphereMap Matrix [_Rotation] LightmapMode 3D }
        _Cube ("Reflection", Cube) = "" {}
        _Tint ("Tint", Color) = (1, 1, 1)
        _Volume ("Volume", 3D) = "gray"
        _Any ("Any", Any) = "black"
    }
    SubShader { Pass { } }
}
