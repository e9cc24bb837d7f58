#!/usr/bin/env python3
"""Writes SkinnedClothGame.json: a character whose cape, skinned to its
spine bone, is a skinned cloth held within its coefficients."""
import json
import os

COLUMNS, ROWS = 6, 5
SIMULATED = COLUMNS * ROWS

# The cape hangs behind the character, facing away from it (-z).
vertices = [{"x": -0.5 + column * 0.2, "y": 1.6 - row * 0.25, "z": -0.3}
            for row in range(ROWS) for column in range(COLUMNS)]
# The hem again, for the renderer only: the cloth copies its nearest vertex.
vertices += [dict(v) for v in vertices[SIMULATED - COLUMNS:]]
normals = [{"x": 0, "y": 0, "z": -1} for _ in vertices]
triangles = []
for row in range(ROWS - 1):
    for column in range(COLUMNS - 1):
        a = row * COLUMNS + column
        triangles += [a, a + 1, a + COLUMNS, a + 1, a + COLUMNS + 1, a + COLUMNS]
index_bytes = []
for index in triangles:
    index_bytes += [index & 0xFF, index >> 8]
skin = [{"weight[0]": 1.0, "weight[1]": 0.0, "weight[2]": 0, "weight[3]": 0,
         "boneIndex[0]": 0, "boneIndex[1]": 0, "boneIndex[2]": 0, "boneIndex[3]": 0} for _ in vertices]
# The spine stands 1 above the character's origin.
bind = {f"e{r}{c}": (1.0 if r == c else 0.0) for r in range(4) for c in range(4)}
bind["e13"] = -1.0
# The collar is pinned; the rest may swing within 0.15 and stays out of
# the body behind it.
coefficients = [{"maxDistance": 0.0 if v < COLUMNS else 0.15, "maxDistanceBias": 0.0,
                 "collisionSphereRadius": 0.3, "collisionSphereDistance": 0.0} for v in range(SIMULATED)]
bounds = {"m_Center": {"x": 0, "y": 1.1, "z": -0.3}, "m_Extent": {"x": 0.5, "y": 0.5, "z": 0}}


def transform(object_id, game_object, position, children=(), father=None):
    return {"id": object_id, "class": "Transform", "fields": {
        "m_GameObject": {"id": game_object}, "m_LocalRotation": {"x": 0, "y": 0, "z": 0, "w": 1},
        "m_LocalPosition": position, "m_LocalScale": {"x": 1, "y": 1, "z": 1},
        "m_Children": [{"id": c} for c in children], "m_Father": {"id": father} if father else None}}


game = {
    "scripts": {"dataFolder": "Data", "assemblies": ["MivraEngine.dll", "MivraEditor.dll", "SkinnedClothGame.dll"]},
    "files": [
        {"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False, "objects": [
            {"id": 1, "class": "PlayerSettings", "fields": {"displayResolutionDialog": 0, "defaultScreenWidth": 160,
                                                           "defaultScreenHeight": 120}},
            {"id": 2, "class": "InputManager"},
            {"id": 6, "class": "MonoManager", "fields": {"m_AssemblyNames": ["MivraEngine.dll", "MivraEditor.dll",
                                                                             "SkinnedClothGame.dll"]}},
            {"id": 7, "class": "RenderManager"},
            {"id": 8, "class": "TimeManager"},
            {"id": 11, "class": "PhysicsManager", "fields": {"m_Gravity": {"x": 0, "y": -9.81, "z": 0}}},
            {"id": 12, "class": "BuildSettings", "fields": {"m_Version": "3.0.0f5"}},
            {"id": 14, "class": "QualitySettings"},
            {"id": 100, "class": "MonoScript", "fields": {"m_Name": "CapeChecks", "m_ClassName": "CapeChecks",
                                                          "m_Namespace": "MivraTests",
                                                          "m_AssemblyName": "SkinnedClothGame.dll"}},
            {"id": 200, "class": "GameObject", "fields": {"m_Name": "Camera", "m_IsActive": 1, "m_Component": [
                {"first": 4, "second": {"id": 201}}, {"first": 20, "second": {"id": 202}}]}},
            transform(201, 200, {"x": 0, "y": 1, "z": -6}),
            {"id": 202, "class": "Camera", "fields": {
                "m_GameObject": {"id": 200}, "m_Enabled": 1, "m_ClearFlags": 2,
                "m_BackGroundColor": {"r": 0.25, "g": 0.25, "b": 0.25, "a": 1},
                "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1}, "near clip plane": 0.3,
                "far clip plane": 100, "field of view": 60, "orthographic": False, "orthographic size": 5,
                "m_Depth": 0, "m_CullingMask": {"m_Bits": 4294967295}, "m_RenderingPath": 1,
                "m_TargetTexture": None}},
            {"id": 400, "class": "GameObject", "fields": {"m_Name": "Character", "m_IsActive": 1, "m_Component": [
                {"first": 4, "second": {"id": 401}}, {"first": 137, "second": {"id": 402}},
                {"first": 163, "second": {"id": 403}}, {"first": 114, "second": {"id": 404}}]}},
            transform(401, 400, {"x": 0, "y": 0, "z": 0}, children=[411]),
            {"id": 402, "class": "SkinnedMeshRenderer", "fields": {
                "m_GameObject": {"id": 400}, "m_Enabled": True, "m_Materials": [{"file": "sharedassets0.assets", "id": 20}],
                "m_SubsetIndices": [], "m_StaticBatchRoot": None, "m_Quality": 0, "m_UpdateWhenOffscreen": True,
                "m_SkinNormals": True, "m_Mesh": {"file": "sharedassets0.assets", "id": 31}, "m_Bones": [{"id": 411}]}},
            {"id": 403, "class": "SkinnedCloth", "fields": {
                "m_GameObject": {"id": 400}, "m_Enabled": 1, "m_WorldVelocityScale": 0.5,
                "m_WorldAccelerationScale": 1.0, "m_Coefficients": coefficients}},
            {"id": 404, "class": "MonoBehaviour", "fields": {"m_GameObject": {"id": 400}, "m_Enabled": 1,
                                                             "m_Script": {"id": 100}}},
            {"id": 410, "class": "GameObject", "fields": {"m_Name": "Spine", "m_IsActive": 1, "m_Component": [
                {"first": 4, "second": {"id": 411}}]}},
            transform(411, 410, {"x": 0, "y": 1, "z": 0}, father=401),
        ]},
        {"path": "Data/sharedassets0.assets", "streamPath": "sharedassets0.assets", "objects": [
            {"id": 1, "class": "PreloadData", "fields": {"m_Assets": [{"id": 10}, {"id": 20}, {"id": 31}]}},
            {"id": 10, "class": "Shader", "fields": {"m_Name": "Tests/Opaque", "m_Script":
                "Shader \"Tests/Opaque\" {\n    Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\n"
                "    SubShader { Pass { Cull Off SetTexture [_Dummy] { constantColor [_Color] combine constant } } }\n}"}},
            {"id": 20, "class": "Material", "fields": {"m_Name": "Red", "m_Shader": {"id": 10}, "m_SavedProperties": {
                "m_Colors": [{"first": {"name": "_Color"}, "second": {"r": 1, "g": 0, "b": 0, "a": 1}}]}}},
            {"id": 31, "class": "Mesh", "fields": {
                "m_Name": "Cape", "m_Vertices": vertices, "m_Normals": normals, "m_Skin": skin, "m_BindPose": [bind],
                "m_IndexBuffer": index_bytes,
                "m_SubMeshes": [{"firstByte": 0, "indexCount": len(triangles), "isTriStrip": 0,
                                 "triangleCount": len(triangles) // 3, "firstVertex": 0, "vertexCount": len(vertices),
                                 "localAABB": bounds}],
                "m_LocalAABB": bounds, "m_CollisionTriangles": triangles, "m_CollisionVertexCount": SIMULATED}},
        ]},
    ],
}

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "SkinnedClothGame.json"), "w") as out:
    json.dump(game, out, indent=1)
    out.write("\n")
