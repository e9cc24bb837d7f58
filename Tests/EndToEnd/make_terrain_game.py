#!/usr/bin/env python3
"""Writes TerrainGame.json: a loader level that loads the terrain level on
the loading thread; there a 129 x 129 terrain (128 x 40 x 128 units) slopes
down towards -x, has a terrain collider and one tree whose prefab has a
capsule, and a ball rolls down it."""
import json, os

SIDE = 129


def height(x, z):
    """Normalized: 0.2 at x = 0 up to 0.5 at x = 128, whatever z."""
    return 0.2 + 0.3 * x / (SIDE - 1)


def sample(x, z):
    return min(32766, int(height(x, z) * 32766 + 0.5))


def managers():
    assemblies = ["MivraEngine.dll", "MivraEditor.dll", "TerrainGame.dll"]
    return [
        {"id": 1, "class": "PlayerSettings"},
        {"id": 2, "class": "InputManager"},
        {"id": 6, "class": "MonoManager", "fields": {"m_AssemblyNames": assemblies}},
        {"id": 7, "class": "RenderManager"},
        {"id": 8, "class": "TimeManager"},
        {"id": 11, "class": "PhysicsManager", "fields": {"m_Gravity": {"x": 0, "y": -9.81, "z": 0}}},
        {"id": 12, "class": "BuildSettings",
         "fields": {"m_Version": "3.0.0f5", "levels": ["Assets/Loader.scene", "Assets/Hills.scene"]}},
        {"id": 14, "class": "QualitySettings"},
    ]


def script(local_id, name):
    return {"id": local_id, "class": "MonoScript",
            "fields": {"m_Name": name, "m_ClassName": name, "m_Namespace": "MivraTests",
                       "m_AssemblyName": "TerrainGame.dll"}}


def game_object(local_id, name, components, layer=0, active=1):
    return {"id": local_id, "class": "GameObject",
            "fields": {"m_Name": name, "m_IsActive": active, "m_Layer": layer,
                       "m_Component": [{"first": c, "second": {"id": i}} for c, i in components]}}


def transform(local_id, owner, position):
    return {"id": local_id, "class": "Transform",
            "fields": {"m_GameObject": {"id": owner}, "m_LocalRotation": {"x": 0, "y": 0, "z": 0, "w": 1},
                       "m_LocalPosition": dict(zip("xyz", position)), "m_LocalScale": {"x": 1, "y": 1, "z": 1},
                       "m_Children": [], "m_Father": None}}


def terrain_data():
    levels = 3
    patches = sum(4 ** (levels - l) for l in range(levels + 1))
    heights = [sample(x, z) for x in range(SIDE) for z in range(SIDE)]
    # Errors and ranges are recomputed by nothing at load: store them as
    # pending and zero, which the repair keeps (their counts are right).
    return {"id": 2, "class": "TerrainData", "fields": {
        "m_Name": "Hills",
        "m_DetailDatabase": {
            "m_TreeInstances": [{"position": {"x": 0.75, "y": height(96, 64), "z": 0.5}, "widthScale": 1,
                                 "heightScale": 1, "color": {"rgba": 4294967295},
                                 "lightmapColor": {"rgba": 4294967295}, "index": 0}],
            "m_TreePrototypes": [{"prefab": {"id": 10}, "bendFactor": 1}]},
        "m_Heightmap": {"m_Heights": heights, "m_PrecomputedError": [0.0] * patches,
                        "m_MinMaxPatchHeights": [0.0] * (2 * patches), "m_DefaultPhysicMaterial": None,
                        "m_Width": SIDE, "m_Height": SIDE, "m_Levels": levels,
                        "m_Scale": {"x": 1, "y": 40, "z": 1}}}}


def main():
    loader = [game_object(200, "Loader", [(4, 201), (114, 202)]), transform(201, 200, (0, 0, 0)),
              {"id": 202, "class": "MonoBehaviour",
               "fields": {"m_GameObject": {"id": 200}, "m_Enabled": 1, "m_Script": {"id": 100}}}]
    assets = [
        {"id": 1, "class": "PreloadData", "fields": {"m_Assets": [{"id": 2}]}},
        terrain_data(),
        # The tree prefab stays inactive: only its capsule's sizes count.
        game_object(10, "Pine", [(4, 11), (136, 12)], layer=0, active=0),
        transform(11, 10, (0, 0, 0)),
        {"id": 12, "class": "CapsuleCollider",
         "fields": {"m_GameObject": {"id": 10}, "m_Radius": 0.5, "m_Height": 2, "m_Direction": 1,
                    "m_Center": {"x": 0, "y": 1, "z": 0}}},
    ]
    hills = [
        game_object(1, "Terrain", [(4, 2), (154, 3)]), transform(2, 1, (0, 0, 0)),
        {"id": 3, "class": "TerrainCollider",
         "fields": {"m_GameObject": {"id": 1}, "m_TerrainData": {"file": "sharedassets1.assets", "id": 2},
                    "m_CreateTreeColliders": True}},
        game_object(10, "Ball", [(4, 11), (135, 12), (54, 13), (114, 14)], layer=8),
        transform(11, 10, (64, 14.6, 64)),
        {"id": 12, "class": "SphereCollider",
         "fields": {"m_GameObject": {"id": 10}, "m_Radius": 0.5, "m_Center": {"x": 0, "y": 0, "z": 0}}},
        {"id": 13, "class": "Rigidbody",
         "fields": {"m_GameObject": {"id": 10}, "m_Mass": 1, "m_Drag": 0, "m_AngularDrag": 0.05,
                    "m_UseGravity": True}},
        {"id": 14, "class": "MonoBehaviour",
         "fields": {"m_GameObject": {"id": 10}, "m_Enabled": 1, "m_Script": {"file": "mainData", "id": 101}}},
    ]
    description = {
        "scripts": {"dataFolder": "Data", "assemblies": ["MivraEngine.dll", "MivraEditor.dll", "TerrainGame.dll"]},
        "files": [
            {"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False,
             "objects": managers() + [script(100, "TerrainLoader"), script(101, "RollingBall")] + loader},
            {"path": "Data/sharedassets1.assets", "streamPath": "sharedassets1.assets", "typeTrees": True,
             "objects": assets},
            {"path": "Data/level0", "streamPath": "level0", "typeTrees": False, "objects": hills},
        ]}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "TerrainGame.json")
    with open(path, "w") as out:
        json.dump(description, out, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    main()
