// Far terrain trees: each quad's four vertices sit at the tree's middle and
// are spread here along the imposter camera's right and up axes by the
// corner offsets in the second texture coordinates; the first carry the
// horizontal range of the tree's picture in the imposter texture, and the
// sign of their y picks its bottom or top. The vertex colour tints the
// picture; trees beyond the tree distance fade out.
Shader "Hidden/TerrainEngine/BillboardTree" {
    Properties {
        _MainTex ("Imposter Texture", 2D) = "white" {}
    }
    SubShader {
        Tags { "Queue" = "Geometry+200" "RenderType" = "TreeBillboard" }
        Pass {
            ColorMask RGB
            Cull Off Lighting Off ZWrite On
            Program "vp" { SubProgram "opengl " { "!!GLSL
varying vec2 uv;
varying vec4 tint;
#ifdef VERTEX
uniform vec4 _TreeBillboardCameraRight;
uniform vec4 _TreeBillboardCameraUp;
uniform vec4 _TreeBillboardCameraPos;
uniform vec4 _TreeBillboardDistances;
void main() {
    vec3 middle = gl_Vertex.xyz;
    vec3 position = middle + _TreeBillboardCameraRight.xyz * gl_MultiTexCoord1.x +
                    _TreeBillboardCameraUp.xyz * gl_MultiTexCoord1.y;
    gl_Position = gl_ModelViewProjectionMatrix * vec4(position, 1.0);
    // Render textures are stored upside down: the picture's top is at v = 0.
    uv = vec2(gl_MultiTexCoord0.x, gl_MultiTexCoord0.y > 0.0 ? 0.0 : 1.0);
    vec2 away = middle.xz - _TreeBillboardCameraPos.xz;
    float fade = clamp((_TreeBillboardDistances.x - dot(away, away)) / max(_TreeBillboardDistances.x * 0.1, 1e-4), 0.0, 1.0);
    tint = vec4(gl_Color.rgb, gl_Color.a * fade);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
void main() {
    vec4 picture = texture2D(_MainTex, uv);
    if (picture.a * tint.a < 0.5)
        discard;
    gl_FragColor = vec4(picture.rgb * tint.rgb, 1.0);
}
#endif
" } }
        }
    }
    Fallback Off
}
