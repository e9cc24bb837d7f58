// Every further group of four splat layers, added over the groups before.
// Four layers mixed by the weights of the control texture's channels (layer
// 0 red to layer 3 alpha), each tiled by its texture scale and offset, lit
// per vertex by the first light over the ambient colour.
Shader "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass" {
    Properties {
        _Control ("Control (RGBA)", 2D) = "black" {}
        _Splat3 ("Layer 3", 2D) = "white" {}
        _Splat2 ("Layer 2", 2D) = "white" {}
        _Splat1 ("Layer 1", 2D) = "white" {}
        _Splat0 ("Layer 0", 2D) = "white" {}
    }
    SubShader {
        Tags { "SplatCount" = "4" "Queue" = "Geometry-99" "RenderType" = "Opaque" }
        Pass {
            Tags { "LightMode" = "Vertex" }
            ZWrite Off ZTest LEqual Blend One One
            Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
uniform vec4 _Control_ST;
uniform vec4 _Splat0_ST;
uniform vec4 _Splat1_ST;
uniform vec4 _Splat2_ST;
uniform vec4 _Splat3_ST;
varying vec2 control;
varying vec4 uv01;
varying vec4 uv23;
varying vec3 light;
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    vec2 uv = gl_MultiTexCoord0.xy;
    control = uv * _Control_ST.xy + _Control_ST.zw;
    uv01 = vec4(uv * _Splat0_ST.xy + _Splat0_ST.zw, uv * _Splat1_ST.xy + _Splat1_ST.zw);
    uv23 = vec4(uv * _Splat2_ST.xy + _Splat2_ST.zw, uv * _Splat3_ST.xy + _Splat3_ST.zw);
    vec3 normal = normalize(gl_NormalMatrix * gl_Normal);
    vec4 towards = gl_LightSource[0].position;
    vec3 direction = normalize(towards.xyz - (gl_ModelViewMatrix * gl_Vertex).xyz * towards.w);
    light = gl_LightModel.ambient.rgb + gl_LightSource[0].diffuse.rgb * max(dot(normal, direction), 0.0);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
varying vec2 control;
varying vec4 uv01;
varying vec4 uv23;
varying vec3 light;
void main() {
    vec4 weights = texture2D(_Control, control);
    vec3 color = weights.r * texture2D(_Splat0, uv01.xy).rgb + weights.g * texture2D(_Splat1, uv01.zw).rgb +
                 weights.b * texture2D(_Splat2, uv23.xy).rgb + weights.a * texture2D(_Splat3, uv23.zw).rgb;
    gl_FragColor = vec4(color * light * 2.0, 0.0);
}
#endif
" } }
        }
    }
    // Without programs the first pass's layer stands alone: nothing is added.
    SubShader {
        Tags { "SplatCount" = "4" "Queue" = "Geometry-99" "RenderType" = "Opaque" }
        Pass {
            ZWrite Off Blend Zero One
            SetTexture [_Control] { combine previous }
        }
    }
}
