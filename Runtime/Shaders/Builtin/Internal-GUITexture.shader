// The default material of GUI textures and Graphics.DrawTexture: the
// texture tinted by the vertex colour, doubled so that a grey tint of 0.5
// shows the texture unchanged, blended by its alpha over what is there.
Shader "Hidden/Internal-GUITexture" {
    Properties { _MainTex ("Texture", 2D) = "white" {} }
    SubShader {
        Lighting Off Cull Off ZWrite Off ZTest Always Fog { Mode Off }
        Blend SrcAlpha OneMinusSrcAlpha
        BindChannels { Bind "vertex", vertex Bind "color", color Bind "TexCoord", texcoord }
        Pass { SetTexture [_MainTex] { combine primary * texture double, primary * texture double } }
    }
    Fallback Off
}
