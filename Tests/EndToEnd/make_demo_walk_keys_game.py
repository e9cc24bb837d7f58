#!/usr/bin/env python3
"""Writes DemoWalkKeysGame.json: the demo's ball and walker on a flat terrain
(64 x 64 units, a terrain collider) with the script that switches between
them, and a test script that presses the switch key and the arrows through
the input plug-in."""
import json, os

SIDE = 17
ASSEMBLY = "DemoWalkKeysGame.dll"


def managers():
    return [
        {"id": 1, "class": "PlayerSettings", "fields": {"displayResolutionDialog": 0}},
        {"id": 2, "class": "InputManager"},
        {"id": 6, "class": "MonoManager", "fields": {"m_AssemblyNames": ["MivraEngine.dll", "MivraEditor.dll", ASSEMBLY]}},
        {"id": 7, "class": "RenderManager"},
        {"id": 8, "class": "TimeManager"},
        {"id": 11, "class": "PhysicsManager"},
        {"id": 12, "class": "BuildSettings", "fields": {"m_Version": "3.0.0f5"}},
        {"id": 14, "class": "QualitySettings"},
    ]


def script(local_id, name, namespace="MivraDemo", assembly=ASSEMBLY):
    return {"id": local_id, "class": "MonoScript",
            "fields": {"m_Name": name, "m_ClassName": name, "m_Namespace": namespace, "m_AssemblyName": assembly}}


def game_object(local_id, name, position, components):
    """components: (class ID, class, fields) after the transform, numbered from local_id + 2."""
    objects = [{"id": local_id + 1, "class": "Transform", "fields": {
        "m_GameObject": {"id": local_id}, "m_LocalRotation": {"x": 0, "y": 0, "z": 0, "w": 1},
        "m_LocalPosition": dict(zip("xyz", position)), "m_LocalScale": {"x": 1, "y": 1, "z": 1},
        "m_Children": [], "m_Father": None}}]
    for index, (_, cls, fields) in enumerate(components):
        objects.append({"id": local_id + 2 + index, "class": cls, "fields": dict(fields, m_GameObject={"id": local_id})})
    listed = [(4, local_id + 1)] + [(c[0], local_id + 2 + i) for i, c in enumerate(components)]
    objects.append({"id": local_id, "class": "GameObject", "fields": {
        "m_Name": name, "m_IsActive": 1, "m_Component": [{"first": c, "second": {"id": i}} for c, i in listed]}})
    return objects


def behaviour(script_id, **fields):
    return (114, "MonoBehaviour", dict(fields, m_Enabled=1, m_Script={"id": script_id}))


def main():
    terrain_data = {"file": "sharedassets0.assets", "id": 2}
    level = [script(20, "Director"), script(21, "BallRoller"), script(22, "Walker"), script(23, "Follower"),
             script(24, "RollOrWalk"), script(25, "Terrain", "MivraEngine", "MivraEngine.dll"),
             script(26, "WalkKeys", "MivraTests")]
    level += game_object(100, "Director", (0, 0, 0), [
        behaviour(20, frames=60, levelOneFrames=1000, levelTwoFrames=1000)])
    level += game_object(110, "Terrain", (0, 0, 0), [
        (154, "TerrainCollider", {"m_TerrainData": terrain_data, "m_CreateTreeColliders": False}),
        behaviour(25, terrainData=terrain_data, castShadows=False)])
    level += game_object(120, "Ball", (20, 0.5, 20), [
        (54, "Rigidbody", {"m_Mass": 1, "m_Drag": 0.1, "m_AngularDrag": 0.3, "m_UseGravity": True}),
        (135, "SphereCollider", {"m_Radius": 0.5, "m_Center": {"x": 0, "y": 0, "z": 0}}),
        behaviour(21, force=15, kickFrame=-1)])
    level += game_object(130, "Walker", (30, 1.2, 30), [
        (143, "CharacterController", {"m_Height": 1.8, "m_Radius": 0.4, "m_SlopeLimit": 45, "m_StepOffset": 0.4,
                                      "m_SkinWidth": 0.08, "m_MinMoveDistance": 0,
                                      "m_Center": {"x": 0, "y": 0, "z": 0}}),
        behaviour(22, speed=4)])
    level += game_object(140, "Camera", (0, 4, -9), [behaviour(23)])
    level += game_object(150, "Player", (0, 0, 0), [
        behaviour(24, ball={"id": 120}, walker={"id": 130}, follower={"id": 140}, switchKey="c", switchFrame=-1),
        behaviour(26, ball={"id": 120}, walker={"id": 130})])
    flat = {"id": 2, "class": "TerrainData", "fields": {
        "m_Name": "Flat",
        "m_Heightmap": {"m_Heights": [0] * (SIDE * SIDE), "m_PrecomputedError": [0.0],
                        "m_MinMaxPatchHeights": [0.0, 0.0], "m_DefaultPhysicMaterial": None,
                        "m_Width": SIDE, "m_Height": SIDE, "m_Levels": 0, "m_Scale": {"x": 4, "y": 10, "z": 4}}}}
    description = {
        "scripts": {"dataFolder": "Data", "assemblies": ["MivraEngine.dll", "MivraEditor.dll", ASSEMBLY]},
        "files": [
            {"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False, "objects": managers() + level},
            {"path": "Data/sharedassets0.assets", "streamPath": "sharedassets0.assets", "typeTrees": True,
             "objects": [{"id": 1, "class": "PreloadData", "fields": {"m_Assets": [{"id": 2}]}}, flat]},
        ]}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "DemoWalkKeysGame.json")
    with open(path, "w") as out:
        json.dump(description, out, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    main()
