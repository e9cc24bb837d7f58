#!/usr/bin/env python3
"""Writes TreeGame.json: a flat 200 x 20 x 400 terrain asset with 300 pines
near the camera and 600 far away, the pine prefab (a trunk and a cone of two
materials whose shader names its picture shader), a wind zone, a light and a
camera whose script drives a tree renderer for it."""
import json, math, os

SIDE = 33
SIZE = (200.0, 20.0, 400.0)
SEGMENTS = 8


def managers():
    assemblies = ["MivraEngine.dll", "MivraEditor.dll", "TreeGame.dll"]
    shaders = [{"first": {"file": "sharedassets0.assets", "id": i}, "second": name}
               for i, name in ((20, "MivraTests/Pine"), (21, "MivraTests/Pine Picture"))]
    return [
        {"id": 1, "class": "PlayerSettings",
         "fields": {"displayResolutionDialog": 0, "defaultScreenWidth": 256, "defaultScreenHeight": 192}},
        {"id": 2, "class": "InputManager"},
        {"id": 5, "class": "ScriptMapper", "fields": {"m_Shaders": {"m_ObjectToName": shaders}}},
        {"id": 6, "class": "MonoManager", "fields": {"m_AssemblyNames": assemblies}},
        {"id": 7, "class": "RenderManager"},
        {"id": 8, "class": "TimeManager"},
        {"id": 12, "class": "BuildSettings", "fields": {"m_Version": "3.0.0f5"}},
        {"id": 14, "class": "QualitySettings"},
        {"id": 100, "class": "MonoScript",
         "fields": {"m_Name": "TreeShot", "m_ClassName": "TreeShot", "m_Namespace": "MivraTests",
                    "m_AssemblyName": "TreeGame.dll"}},
        {"id": 101, "class": "MonoScript",
         "fields": {"m_Name": "Terrain", "m_ClassName": "Terrain", "m_Namespace": "MivraEngine",
                    "m_AssemblyName": "MivraEngine.dll"}},
    ]


def game_object(local_id, name, components, active=1):
    return {"id": local_id, "class": "GameObject",
            "fields": {"m_Name": name, "m_IsActive": active, "m_Layer": 0,
                       "m_Component": [{"first": c, "second": {"id": i}} for c, i in components]}}


def transform(local_id, owner, position, rotation=(0, 0, 0, 1)):
    return {"id": local_id, "class": "Transform",
            "fields": {"m_GameObject": {"id": owner}, "m_LocalRotation": dict(zip("xyzw", rotation)),
                       "m_LocalPosition": dict(zip("xyz", position)), "m_LocalScale": {"x": 1, "y": 1, "z": 1},
                       "m_Children": [], "m_Father": None}}


def vector(v):
    return dict(zip("xyz", v))


def pine_mesh():
    """Sub-mesh 0 a square trunk from 0 to 2, sub-mesh 1 a cone from 1.5 to 8."""
    vertices, normals, trunk, crown = [], [], [], []
    for i in range(4):
        a0, a1 = (i + 0.5) * math.pi / 2, (i + 1.5) * math.pi / 2
        n = (math.cos(i * math.pi / 2 + math.pi / 2), 0, math.sin(i * math.pi / 2 + math.pi / 2))
        base = len(vertices)
        for a, y in ((a0, 0), (a1, 0), (a1, 2), (a0, 2)):
            vertices.append((0.3 * math.cos(a), y, 0.3 * math.sin(a)))
            normals.append(n)
        trunk += [base, base + 2, base + 1, base, base + 3, base + 2]
    for i in range(SEGMENTS):
        a0, a1 = 2 * math.pi * i / SEGMENTS, 2 * math.pi * (i + 1) / SEGMENTS
        am = (a0 + a1) / 2
        n = (math.cos(am) * 0.9, 0.45, math.sin(am) * 0.9)
        base = len(vertices)
        for p in ((2 * math.cos(a0), 1.5, 2 * math.sin(a0)), (2 * math.cos(a1), 1.5, 2 * math.sin(a1)), (0, 8, 0)):
            vertices.append(p)
            normals.append(n)
        crown += [base, base + 2, base + 1]
    indices = trunk + crown
    index_bytes = []
    for i in indices:
        index_bytes += [i & 255, i >> 8]

    def box(points):
        lo = [min(p[k] for p in points) for k in range(3)]
        hi = [max(p[k] for p in points) for k in range(3)]
        return {"m_Center": vector([(l + h) / 2 for l, h in zip(lo, hi)]),
                "m_Extent": vector([(h - l) / 2 for l, h in zip(lo, hi)])}

    def sub_mesh(first, count):
        used = [vertices[i] for i in indices[first:first + count]]
        first_vertex = min(indices[first:first + count])
        return {"firstByte": 2 * first, "indexCount": count, "isTriStrip": 0, "triangleCount": count // 3,
                "firstVertex": first_vertex,
                "vertexCount": max(indices[first:first + count]) - first_vertex + 1, "localAABB": box(used)}

    return {"id": 10, "class": "Mesh", "fields": {
        "m_Name": "Pine", "m_Vertices": [vector(v) for v in vertices], "m_Normals": [vector(n) for n in normals],
        "m_IndexBuffer": index_bytes,
        "m_SubMeshes": [sub_mesh(0, len(trunk)), sub_mesh(len(trunk), len(crown))],
        "m_LocalAABB": box(vertices)}}


# The pine's shader takes the renderer's bend, scale and squash; its picture
# shader only the bend, as the imposter camera draws the kind unscaled. Both
# are lit by the first tree light and an ambient term.
VERTEX = """
uniform mat4 _TerrainEngineBendTree;
uniform vec4 _Scale;
uniform vec4 _SquashPlaneNormal;
uniform float _SquashAmount;
uniform vec4 _Color;
uniform vec4 _TerrainTreeLightDirections0;
uniform vec4 _TerrainTreeLightColors0;
varying vec4 shade;
void main() {
    vec4 v = _TerrainEngineBendTree * vec4(gl_Vertex.xyz * SCALE, 1.0);
    SQUASH
    gl_Position = gl_ModelViewProjectionMatrix * v;
    vec3 normal = normalize((_TerrainEngineBendTree * vec4(gl_Normal, 0.0)).xyz);
    float lit = max(dot(normal, _TerrainTreeLightDirections0.xyz), 0.0);
    shade = vec4(_Color.rgb * (vec3(0.35) + lit * _TerrainTreeLightColors0.rgb), 1.0);
}
"""
SQUASH = """vec3 n = _SquashPlaneNormal.xyz;
    float across = dot(n, v.xyz - vec3(0.0, _SquashPlaneNormal.w, 0.0));
    v.xyz -= n * across * (1.0 - _SquashAmount);"""


def shader(local_id, name, tags, mesh_tree):
    vertex = VERTEX.replace("SCALE", "_Scale.xyz" if mesh_tree else "1.0").replace("SQUASH", SQUASH if mesh_tree else "")
    program = ("#ifdef VERTEX\n" + vertex + "#endif\n"
               "#ifdef FRAGMENT\nvarying vec4 shade;\nvoid main() {\n    gl_FragColor = shade;\n}\n#endif\n")
    text = ('Shader "%s" {\n    Properties { _Color ("Color", Color) = (1, 1, 1, 1) }\n'
            '    SubShader {\n        Tags { %s }\n        Pass {\n'
            '            Program "vp" { SubProgram "opengl " { "!!GLSL\n%s" } }\n'
            '        }\n    }\n}\n') % (name, tags, program)
    return {"id": local_id, "class": "Shader", "fields": {"m_Name": name, "m_Script": text}}


def material(local_id, name, color):
    return {"id": local_id, "class": "Material", "fields": {
        "m_Name": name, "m_Shader": {"id": 20},
        "m_SavedProperties": {"m_TexEnvs": [], "m_Floats": [],
                              "m_Colors": [{"first": {"name": "_Color"}, "second": dict(zip("rgba", color))}]}}}


def tree(x, z, width, height, tint):
    return {"position": {"x": x, "y": 0, "z": z}, "widthScale": width, "heightScale": height,
            "color": {"rgba": tint}, "lightmapColor": {"rgba": 4294967295}, "index": 0}


def forest():
    trees = []
    # 300 near ones in 20 rows of 15, from 12 to 88 units in front of the camera.
    for row in range(20):
        for column in range(15):
            x = 0.5 + (column - 7) * 0.02 + (row % 2) * 0.01
            z = (22 + row * 4) / SIZE[2]
            trees.append(tree(x, z, 1.0, 0.8 + 0.02 * (column % 5), 4294967295))
    # 600 far ones from 150 to 390 units, drawn as billboards, in three tints.
    for row in range(30):
        for column in range(20):
            x = 0.02 + column * 0.05 + (row % 2) * 0.025
            z = (160 + row * 8) / SIZE[2]
            tint = (0xFFFFFFFF, 0xFFB0FFB0, 0xFFFFC0C0)[(row + column) % 3]
            trees.append(tree(x, z, 1.5, 1.5, tint))
    return trees


def terrain_data():
    levels = 0
    patches = sum(4 ** (levels - l) for l in range(levels + 1))
    side = 17
    return {"id": 2, "class": "TerrainData", "fields": {
        "m_Name": "Forest",
        "m_DetailDatabase": {"m_TreeInstances": forest(),
                             "m_TreePrototypes": [{"prefab": {"id": 30}, "bendFactor": 1}]},
        "m_Heightmap": {"m_Heights": [0] * (side * side), "m_PrecomputedError": [0.0] * patches,
                        "m_MinMaxPatchHeights": [0.0] * (2 * patches), "m_DefaultPhysicMaterial": None,
                        "m_Width": side, "m_Height": side, "m_Levels": levels,
                        "m_Scale": {"x": SIZE[0] / (side - 1), "y": SIZE[1], "z": SIZE[2] / (side - 1)}}}}


def main():
    pitch = math.radians(8)
    scene = [
        game_object(200, "Camera", [(4, 201), (20, 202), (114, 203)]),
        transform(201, 200, (100, 9, 0), (math.sin(pitch / 2), 0, 0, math.cos(pitch / 2))),
        {"id": 202, "class": "Camera",
         "fields": {"m_GameObject": {"id": 200}, "m_Enabled": 1, "m_ClearFlags": 2,
                    "m_BackGroundColor": {"r": 0.55, "g": 0.7, "b": 0.9, "a": 1},
                    "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1},
                    "near clip plane": 0.3, "far clip plane": 500, "field of view": 60,
                    "m_CullingMask": {"m_Bits": 4294967295}}},
        {"id": 203, "class": "MonoBehaviour",
         "fields": {"m_GameObject": {"id": 200}, "m_Enabled": 1, "m_Script": {"id": 100},
                    "terrain": {"file": "sharedassets0.assets", "id": 2}}},
        # Drawn by the engine's terrain script once the camera's own tree
        # renderer is gone, with the same distances.
        game_object(230, "Terrain", [(4, 231), (114, 232)]), transform(231, 230, (0, 0, 0)),
        {"id": 232, "class": "MonoBehaviour",
         "fields": {"m_GameObject": {"id": 230}, "m_Enabled": 0, "m_Script": {"id": 101},
                    "terrainData": {"file": "sharedassets0.assets", "id": 2}, "castShadows": False,
                    "treeDistance": 400.0, "treeBillboardDistance": 60.0, "treeCrossFadeLength": 20.0,
                    "treeMaximumFullLODCount": 300}},
        game_object(210, "Sun", [(4, 211), (108, 212)]),
        transform(211, 210, (0, 0, 0), (0.3535534, 0.3535534, -0.1464466, 0.8535534)),
        {"id": 212, "class": "Light",
         "fields": {"m_GameObject": {"id": 210}, "m_Enabled": 1, "m_Type": 1, "m_Intensity": 0.8,
                    "m_Color": {"r": 1, "g": 0.95, "b": 0.85, "a": 1}}},
        game_object(220, "Wind", [(4, 221), (182, 222)]),
        transform(221, 220, (0, 0, 0), (0, 0.7071068, 0, 0.7071068)),
        {"id": 222, "class": "WindZone",
         "fields": {"m_GameObject": {"id": 220}, "m_Enabled": 1, "m_Mode": 0, "m_Radius": 20, "m_WindMain": 40,
                    "m_WindTurbulence": 0, "m_WindPulseMagnitude": 0, "m_WindPulseFrequency": 0.01}},
    ]
    assets = [
        {"id": 1, "class": "PreloadData", "fields": {"m_Assets": [{"id": 2}]}},
        terrain_data(),
        pine_mesh(),
        shader(20, "MivraTests/Pine", '"BillboardShader" = "MivraTests/Pine Picture"', True),
        shader(21, "MivraTests/Pine Picture", '"RenderType" = "Opaque"', False),
        material(31, "Bark", (0.45, 0.3, 0.15, 1)),
        material(32, "Needles", (0.2, 0.55, 0.25, 1)),
        # The prefab stays inactive: only its mesh and materials count.
        game_object(30, "Pine", [(4, 33), (33, 34), (23, 35)], active=0),
        transform(33, 30, (0, 0, 0)),
        {"id": 34, "class": "MeshFilter", "fields": {"m_GameObject": {"id": 30}, "m_Mesh": {"id": 10}}},
        {"id": 35, "class": "MeshRenderer",
         "fields": {"m_GameObject": {"id": 30}, "m_Enabled": True, "m_Materials": [{"id": 31}, {"id": 32}],
                    "m_SubsetIndices": [], "m_StaticBatchRoot": None}},
    ]
    description = {
        "builtinShaders": True,
        "scripts": {"dataFolder": "Data", "assemblies": ["MivraEngine.dll", "MivraEditor.dll", "TreeGame.dll"]},
        "files": [
            {"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False,
             "objects": managers() + scene},
            {"path": "Data/sharedassets0.assets", "streamPath": "sharedassets0.assets", "typeTrees": True,
             "objects": assets},
        ]}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "TreeGame.json")
    with open(path, "w") as out:
        json.dump(description, out, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    main()
