// Still detail meshes of a terrain, lit per vertex by their own normals.
Shader "Hidden/TerrainEngine/Details/Vertexlit" {
    Properties {
        _MainTex ("Base (RGB) Alpha (A)", 2D) = "white" {}
        _Cutoff ("Alpha cutoff", Float) = 0.375
    }
    SubShader {
        Tags { "Queue" = "Geometry+100" "RenderType" = "TransparentCutout" }
        Cull Off
        Pass {
            Tags { "LightMode" = "Vertex" }
            Program "vp" { SubProgram "opengl " { "!!GLSL
#ifdef VERTEX
uniform vec4 _CameraPosition;
uniform vec4 _WaveAndDistance;
uniform vec4 _WavingTint;
varying vec2 uv;
varying vec4 color;
void main() {
    vec4 position = gl_Vertex;
    vec3 normal = normalize(gl_NormalMatrix * gl_Normal);
    vec4 towards = gl_LightSource[0].position;
    vec3 direction = normalize(towards.xyz - (gl_ModelViewMatrix * position).xyz * towards.w);
    vec3 light = gl_LightModel.ambient.rgb + gl_LightSource[0].diffuse.rgb * max(dot(normal, direction), 0.0);
    // Fades out towards the view distance.
    vec3 offset = position.xyz - _CameraPosition.xyz;
    float fade = clamp(2.0 * (1.0 - dot(offset, offset) * _CameraPosition.w), 0.0, 1.0);
    vec3 tinted = mix(gl_Color.rgb, gl_Color.rgb * _WavingTint.rgb * 2.0, _WavingTint.a);
    color = vec4(tinted * light, fade);
    gl_Position = gl_ModelViewProjectionMatrix * position;
    uv = gl_MultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform float _Cutoff;
varying vec2 uv;
varying vec4 color;
void main() {
    vec4 texel = texture2D(_MainTex, uv);
    if (texel.a <= _Cutoff)
        discard;
    gl_FragColor = vec4(texel.rgb * color.rgb * 2.0, color.a);
}
#endif
" } }
        }
    }
    // Without programs: alpha-tested texture lit per vertex.
    SubShader {
        Tags { "Queue" = "Geometry+100" "RenderType" = "TransparentCutout" }
        Cull Off
        Pass {
            Tags { "LightMode" = "Vertex" }
            Material { Diffuse (1, 1, 1, 1) Ambient (1, 1, 1, 1) }
            Lighting On
            AlphaTest Greater [_Cutoff]
            SetTexture [_MainTex] { combine texture * primary DOUBLE, texture }
        }
    }
}
