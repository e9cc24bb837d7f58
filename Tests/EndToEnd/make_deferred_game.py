#!/usr/bin/env python3
"""Writes DeferredGame.json: blocks and a ball on a ground plane, drawn by a
deferred-lighting camera, with a set of lights that the game's script
switches between its pictures, and a block and a slab whose shader has
only a forward pass (handed back to the forward loop)."""

import json
import pathlib

DEFERRED_SHADER = r'''Shader "Tests/DeferredDiffuse" {
    Properties {
        _Color ("Color", Color) = (1, 1, 1, 1)
        _Shininess ("Shininess", Float) = 0.1
    }
    SubShader {
        Tags { "RenderType" = "Opaque" }
        Pass {
            Tags { "LightMode" = "PrePassBase" }
            Program "vp" { SubProgram "opengl " { "!!GLSL
uniform mat4 _Object2World;
varying vec3 normal;
#ifdef VERTEX
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    normal = (_Object2World * vec4(gl_Normal, 0.0)).xyz;
}
#endif
#ifdef FRAGMENT
uniform float _Shininess;
void main() { gl_FragColor = vec4(normalize(normal) * 0.5 + 0.5, _Shininess); }
#endif
" } }
        }
        Pass {
            Tags { "LightMode" = "PrePassFinal" }
            Program "vp" { SubProgram "opengl " { "!!GLSL
varying vec4 clip;
#ifdef VERTEX
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    clip = gl_Position;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _LightBuffer;
uniform vec4 _Color;
uniform vec4 mivra_Ambient;
void main() {
    vec4 light = -log2(max(texture2D(_LightBuffer, clip.xy / clip.w * 0.5 + 0.5), vec4(1.0 / 1024.0)));
    gl_FragColor = vec4(_Color.rgb * (light.rgb + mivra_Ambient.rgb) + light.a * 0.3, 1.0);
}
#endif
" } }
        }
        UsePass "Diffuse/SHADOWCASTER"
    }
}
'''

FORWARD_SHADER = r'''Shader "Tests/ForwardReceiver" {
    Properties { _Color ("Color", Color) = (1, 1, 1, 1) }
    SubShader {
        Tags { "RenderType" = "Opaque" }
        Pass {
            Tags { "LightMode" = "ForwardBase" }
            Program "vp" {
                SubProgram "opengl " {
                    Keywords { "SHADOWS_OFF" }
                    "!!GLSL
#ifdef VERTEX
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
void main() { gl_FragColor = vec4(_Color.rgb, 1.0); }
#endif
"
                }
                SubProgram "opengl " {
                    Keywords { "SHADOWS_SCREEN" }
                    "!!GLSL
varying vec4 clip;
#ifdef VERTEX
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    clip = gl_Position;
}
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
uniform sampler2D _ShadowMapTexture;
void main() {
    float shadow = texture2D(_ShadowMapTexture, clip.xy / clip.w * 0.5 + 0.5).r;
    gl_FragColor = vec4(_Color.rgb * (0.3 + 0.7 * shadow), 1.0);
}
#endif
"
                }
            }
        }
        UsePass "Diffuse/SHADOWCASTER"
        UsePass "Diffuse/SHADOWCOLLECTOR"
    }
}
'''


def vec(x, y, z):
    return {"x": x, "y": y, "z": z}


def quat(x, y, z, w):
    return {"x": x, "y": y, "z": z, "w": w}


def color(r, g, b, a=1.0):
    return {"r": r, "g": g, "b": b, "a": a}


def ref(local_id, file=None):
    return {"file": file, "id": local_id} if file else {"id": local_id}


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def mesh(name, quads):
    """Quads of four corners with their outward normal; each is wound so
    that the engine sees its outside as the front."""
    vertices, normals, indices = [], [], []
    for corners, normal in quads:
        a, b, c = corners[0], corners[1], corners[2]
        ab = tuple(b[i] - a[i] for i in range(3))
        ac = tuple(c[i] - a[i] for i in range(3))
        if sum(x * y for x, y in zip(cross(ab, ac), normal)) < 0:
            corners = corners[::-1]
        base = len(vertices)
        vertices.extend(corners)
        normals.extend([normal] * 4)
        indices.extend([base, base + 1, base + 2, base, base + 2, base + 3])
    low = [min(v[i] for v in vertices) for i in range(3)]
    high = [max(v[i] for v in vertices) for i in range(3)]
    aabb = {"m_Center": vec(*[(low[i] + high[i]) / 2 for i in range(3)]),
            "m_Extent": vec(*[(high[i] - low[i]) / 2 for i in range(3)])}
    index_bytes = []
    for i in indices:
        index_bytes.extend([i & 0xFF, i >> 8])
    return {"m_Name": name, "m_Vertices": [vec(*v) for v in vertices],
            "m_Normals": [vec(*n) for n in normals], "m_IndexBuffer": index_bytes,
            "m_SubMeshes": [{"firstByte": 0, "indexCount": len(indices), "isTriStrip": 0,
                             "triangleCount": len(indices) // 3, "firstVertex": 0,
                             "vertexCount": len(vertices), "localAABB": aabb}],
            "m_LocalAABB": aabb}


def box_quads(h, height):
    y0, y1 = 0.0, height
    return [
        ([(-h, y0, -h), (h, y0, -h), (h, y1, -h), (-h, y1, -h)], (0, 0, -1)),
        ([(-h, y0, h), (h, y0, h), (h, y1, h), (-h, y1, h)], (0, 0, 1)),
        ([(-h, y0, -h), (-h, y1, -h), (-h, y1, h), (-h, y0, h)], (-1, 0, 0)),
        ([(h, y0, -h), (h, y1, -h), (h, y1, h), (h, y0, h)], (1, 0, 0)),
        ([(-h, y1, -h), (h, y1, -h), (h, y1, h), (-h, y1, h)], (0, 1, 0)),
        ([(-h, y0, -h), (h, y0, -h), (h, y0, h), (-h, y0, h)], (0, -1, 0)),
    ]


class Scene:
    def __init__(self):
        self.objects = []
        self.next_id = 300

    def game_object(self, name, components, position, rotation=(0, 0, 0, 1)):
        go = self.next_id
        self.next_id += 10
        ids = [go + 1 + i for i in range(len(components) + 1)]
        entries = [{"first": 4, "second": ref(ids[0])}]
        self.objects.append({"id": go, "class": "GameObject",
                             "fields": {"m_Name": name, "m_IsActive": 1,
                                        "m_Component": entries}})
        self.objects.append({"id": ids[0], "class": "Transform",
                             "fields": {"m_GameObject": ref(go), "m_LocalRotation": quat(*rotation),
                                        "m_LocalPosition": vec(*position), "m_LocalScale": vec(1, 1, 1),
                                        "m_Children": [], "m_Father": None}})
        for (class_id, class_name, fields), local_id in zip(components, ids[1:]):
            entries.append({"first": class_id, "second": ref(local_id)})
            self.objects.append({"id": local_id, "class": class_name,
                                 "fields": dict({"m_GameObject": ref(go)}, **fields)})

    def renderer(self, name, mesh_id, material_id, position):
        self.game_object(name, [
            (33, "MeshFilter", {"m_Mesh": ref(mesh_id, "sharedassets0.assets")}),
            (23, "MeshRenderer", {"m_Enabled": True, "m_Materials": [ref(material_id, "sharedassets0.assets")],
                                  "m_SubsetIndices": [], "m_StaticBatchRoot": None})], position)

    def light(self, name, fields, position, rotation=(0, 0, 0, 1)):
        light = {"m_Enabled": 1, "m_Color": color(1, 1, 1), "m_Intensity": 1.0,
                 "m_Shadows": {"m_Type": 0, "m_Resolution": -1, "m_Strength": 1, "m_Projection": 1,
                               "m_Bias": 0.05}}
        light.update(fields)
        self.game_object(name, [(108, "Light", light)], position, rotation)


def main():
    scene = Scene()
    scene.renderer("Ground", 30, 20, (0, 0, 0))
    scene.renderer("BlockA", 31, 21, (-2.5, 0, 1))
    scene.renderer("BlockB", 31, 22, (2.5, 0, 2))
    scene.renderer("Tower", 32, 21, (0, 0, 4))
    scene.renderer("Forward", 31, 23, (0, 0, -2.5))
    # Where the sun's shadows of the blocks fall: drawn by the forward loop.
    scene.renderer("Slab", 33, 24, (-2.2, 0, -1.2))
    hues = [(1, 0.2, 0.2), (0.2, 1, 0.2), (0.2, 0.3, 1), (1, 1, 0.2),
            (1, 0.2, 1), (0.2, 1, 1), (1, 0.6, 0.2), (0.7, 0.7, 1)]
    spots = [(-6, -5), (-2, -6), (2, -6), (6, -5), (-6, 5), (-2, 7), (2, 7), (6, 5)]
    for i, (hue, (x, z)) in enumerate(zip(hues, spots)):
        scene.light("Point%d" % i, {"m_Type": 2, "m_Color": color(*hue), "m_Range": 6.0}, (x, 1.5, z))
    # Looking down at 50 degrees, from the front left.
    scene.light("Spot", {"m_Type": 0, "m_Range": 20.0, "m_SpotAngle": 70.0, "m_Intensity": 1.2,
                         "m_Shadows": {"m_Type": 1, "m_Resolution": -1, "m_Strength": 1, "m_Projection": 1,
                                       "m_Bias": 0.05}},
                (-4, 8, -4), (0.3904, 0.3468, -0.1617, 0.8373))
    scene.light("Bulb", {"m_Type": 2, "m_Range": 12.0, "m_Intensity": 1.2,
                         "m_Shadows": {"m_Type": 1, "m_Resolution": -1, "m_Strength": 1, "m_Projection": 1,
                                       "m_Bias": 0.05}}, (1, 4.5, 0))
    # Patterned by cookies that the game's script makes: stripes around a
    # point light, a checker under a sun.
    scene.light("Caged", {"m_Type": 2, "m_Range": 12.0, "m_Intensity": 1.2}, (1, 4.5, 0))
    scene.light("Patterned", {"m_Type": 1, "m_Intensity": 0.8, "m_CookieSize": 4.0},
                (0, 10, 0), (0.7071068, 0, 0, 0.7071068))
    scene.light("Sun", {"m_Type": 1, "m_Intensity": 0.6,
                        "m_Shadows": {"m_Type": 1, "m_Resolution": -1, "m_Strength": 1, "m_Projection": 1,
                                      "m_Bias": 0.05}},
                (0, 10, 0), (0.397131, -0.309976, 0.144544, 0.851651))

    main_objects = [
        {"id": 1, "class": "PlayerSettings", "fields": {"displayResolutionDialog": 0}},
        {"id": 2, "class": "InputManager"},
        {"id": 5, "class": "ScriptMapper", "fields": {"m_Shaders": {"m_ObjectToName": []}}},
        {"id": 6, "class": "MonoManager", "fields": {"m_AssemblyNames": ["MivraEngine.dll", "MivraEditor.dll",
                                                                        "DeferredGame.dll"]}},
        {"id": 7, "class": "RenderManager"},
        {"id": 8, "class": "TimeManager"},
        {"id": 12, "class": "BuildSettings", "fields": {"m_Version": "3.0.0f5"}},
        {"id": 14, "class": "QualitySettings"},
        {"id": 100, "class": "MonoScript", "fields": {"m_Name": "DeferredShots", "m_ClassName": "DeferredShots",
                                                      "m_Namespace": "MivraTests",
                                                      "m_AssemblyName": "DeferredGame.dll"}},
        {"id": 101, "class": "MonoScript", "fields": {"m_Name": "CopyFilter", "m_ClassName": "CopyFilter",
                                                      "m_Namespace": "MivraTests",
                                                      "m_AssemblyName": "DeferredGame.dll"}},
        {"id": 200, "class": "GameObject", "fields": {"m_Name": "Camera", "m_IsActive": 1, "m_Component": [
            {"first": 4, "second": ref(201)}, {"first": 20, "second": ref(202)},
            {"first": 114, "second": ref(204)}, {"first": 114, "second": ref(205)}]}},
        {"id": 201, "class": "Transform", "fields": {
            "m_GameObject": ref(200), "m_LocalRotation": quat(0.258819, 0, 0, 0.965926),
            "m_LocalPosition": vec(0, 7, -11), "m_LocalScale": vec(1, 1, 1), "m_Children": [], "m_Father": None}},
        {"id": 202, "class": "Camera", "fields": {
            "m_GameObject": ref(200), "m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": color(0.2, 0.2, 0.6),
            "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1}, "near clip plane": 0.3,
            "far clip plane": 100, "field of view": 60, "orthographic": False, "orthographic size": 5,
            "m_Depth": 0, "m_CullingMask": {"m_Bits": 4294967295}, "m_RenderingPath": 2,
            "m_TargetTexture": None}},
        {"id": 204, "class": "MonoBehaviour", "fields": {"m_GameObject": ref(200), "m_Enabled": 1,
                                                         "m_Script": ref(100)}},
        {"id": 205, "class": "MonoBehaviour", "fields": {"m_GameObject": ref(200), "m_Enabled": 0,
                                                         "m_Script": ref(101)}},
    ] + scene.objects

    def material(local_id, name, shader, rgb):
        return {"id": local_id, "class": "Material", "fields": {
            "m_Name": name, "m_Shader": ref(shader),
            "m_SavedProperties": {"m_Colors": [{"first": {"name": "_Color"}, "second": color(*rgb)}]}}}

    assets = [
        {"id": 1, "class": "PreloadData", "fields": {"m_Assets": [ref(i) for i in (10, 11, 20, 21, 22, 23, 24, 30, 31, 32, 33)]}},
        {"id": 10, "class": "Shader", "fields": {"m_Name": "Tests/DeferredDiffuse", "m_Script": DEFERRED_SHADER}},
        {"id": 11, "class": "Shader", "fields": {"m_Name": "Tests/ForwardReceiver", "m_Script": FORWARD_SHADER}},
        material(20, "Ground", 10, (0.9, 0.9, 0.85)),
        material(21, "Block", 10, (0.9, 0.4, 0.3)),
        material(22, "Pale", 10, (0.5, 0.7, 0.9)),
        material(23, "Forward", 11, (0.3, 0.8, 0.3)),
        material(24, "Slab", 11, (0.9, 0.8, 0.2)),
        {"id": 30, "class": "Mesh", "fields": mesh("Ground", [
            ([(-8, 0, -8), (8, 0, -8), (8, 0, 8), (-8, 0, 8)], (0, 1, 0))])},
        {"id": 31, "class": "Mesh", "fields": mesh("Block", box_quads(1.0, 2.0))},
        {"id": 32, "class": "Mesh", "fields": mesh("Tower", box_quads(0.6, 4.0))},
        {"id": 33, "class": "Mesh", "fields": mesh("Slab", box_quads(1.2, 0.1))},
    ]
    game = {
        "scripts": {"dataFolder": "Data", "assemblies": ["MivraEngine.dll", "MivraEditor.dll", "DeferredGame.dll"]},
        "builtinShaders": True,
        "files": [
            {"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False, "objects": main_objects},
            {"path": "Data/sharedassets0.assets", "streamPath": "sharedassets0.assets", "objects": assets},
        ],
    }
    path = pathlib.Path(__file__).with_name("DeferredGame.json")
    path.write_text(json.dumps(game, indent=1) + "\n")


if __name__ == "__main__":
    main()
