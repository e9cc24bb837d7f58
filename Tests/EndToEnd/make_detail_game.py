#!/usr/bin/env python3
"""Writes DetailGame.json: a 65 x 65 terrain (64 x 6 x 64 units) of low hills
with one splat layer, drawn through the engine's Terrain script for a
camera low over it with a directional light. The game's script gives the
terrain grass billboards and small waving cubes as detail layers, renders
the camera in batch mode and saves "details.png"."""
import json, math, os

from make_terrain_render_game import game_object, rotation, script, texture, transform

SIDE = 65
ALPHA = 16
# The earth layer's two shades.
EARTH = ((150, 120, 80), (120, 95, 60))


def height(x, z):
    u, v = x / (SIDE - 1), z / (SIDE - 1)
    return 0.4 + 0.25 * math.sin(u * 5.0) * math.cos(v * 4.0)


def layer_texture(object_id, index):
    """8 x 8 RGB24, a checker of the earth layer's two shades."""
    a, b = EARTH
    data = []
    for y in range(8):
        for x in range(8):
            data += list(a if (x // 4 + y // 4) % 2 == 0 else b)
    return texture(object_id, "Layer%d" % index, 8, 8, 3, data)


def alpha_texture():
    """ARGB32, all weight on layer 0 (red)."""
    return texture(30, "SplatAlpha 0", ALPHA, ALPHA, 5, [0, 255, 0, 0] * (ALPHA * ALPHA))


def managers():
    assemblies = ["MivraEngine.dll", "MivraEditor.dll", "DetailGame.dll"]
    return [
        {"id": 1, "class": "PlayerSettings", "fields": {"displayResolutionDialog": 0}},
        {"id": 2, "class": "InputManager"},
        {"id": 6, "class": "MonoManager", "fields": {"m_AssemblyNames": assemblies}},
        {"id": 7, "class": "RenderManager"},
        {"id": 8, "class": "TimeManager"},
        {"id": 12, "class": "BuildSettings", "fields": {"m_Version": "3.0.0f5", "levels": ["Assets/Meadow.scene"]}},
        {"id": 14, "class": "QualitySettings"},
    ]


def terrain_data():
    levels = 2
    patches = sum(4 ** (levels - l) for l in range(levels + 1))
    heights = [min(32766, int(height(x, z) * 32766 + 0.5)) for x in range(SIDE) for z in range(SIDE)]
    splats = [{"texture": {"id": 20}, "tileSize": {"x": 8, "y": 8}, "tileOffset": {"x": 0, "y": 0}}]
    # Errors and bounds are made again by the script's first SetHeights.
    return {"id": 2, "class": "TerrainData", "fields": {
        "m_Name": "Meadow",
        "m_SplatDatabase": {"m_Splats": splats, "m_AlphaTextures": [{"id": 30}],
                            "m_AlphamapResolution": ALPHA, "m_BaseMapResolution": 64},
        "m_Heightmap": {"m_Heights": heights, "m_PrecomputedError": [0.0] * patches,
                        "m_MinMaxPatchHeights": [0.0] * (2 * patches), "m_DefaultPhysicMaterial": None,
                        "m_Width": SIDE, "m_Height": SIDE, "m_Levels": levels,
                        "m_Scale": {"x": 1, "y": 6, "z": 1}}}}


def main():
    assets = [{"id": 1, "class": "PreloadData", "fields": {"m_Assets": [{"id": 2}]}}, terrain_data()]
    assets += [layer_texture(20, 1), alpha_texture()]
    # The first level's objects live in "mainData" itself.
    level = [
        game_object(201, "Terrain", [(4, 202), (114, 203)]), transform(202, 201, (0, 0, 0)),
        {"id": 203, "class": "MonoBehaviour",
         "fields": {"m_GameObject": {"id": 201}, "m_Enabled": 1, "m_Script": {"id": 101},
                    "terrainData": {"file": "sharedassets0.assets", "id": 2}, "heightmapPixelError": 4.0,
                    "basemapDistance": 200.0, "detailObjectDistance": 60.0, "castShadows": False}},
        game_object(210, "Camera", [(4, 211), (20, 212), (114, 213)]),
        transform(211, 210, (32, 9, -4), rotation(20, 0)),
        {"id": 212, "class": "Camera",
         "fields": {"m_GameObject": {"id": 210}, "m_Enabled": 1, "m_ClearFlags": 2,
                    "m_BackGroundColor": {"r": 0.5, "g": 0.7, "b": 0.9, "a": 1},
                    "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1},
                    "near clip plane": 0.5, "far clip plane": 1000, "field of view": 60,
                    "m_CullingMask": {"m_Bits": 4294967295}}},
        {"id": 213, "class": "MonoBehaviour",
         "fields": {"m_GameObject": {"id": 210}, "m_Enabled": 1, "m_Script": {"id": 100}}},
        game_object(220, "Sun", [(4, 221), (108, 222)]), transform(221, 220, (0, 0, 0), rotation(50, 30)),
        {"id": 222, "class": "Light",
         "fields": {"m_GameObject": {"id": 220}, "m_Enabled": 1, "m_Color": {"r": 1, "g": 0.95, "b": 0.85, "a": 1},
                    "m_Intensity": 0.6, "m_Type": 1, "m_Range": 10.0,
                    "m_Shadows": {"m_Type": 0, "m_Resolution": -1, "m_Strength": 1, "m_Projection": 1, "m_Bias": 0.05}}},
    ]
    description = {
        "builtinShaders": True,
        "scripts": {"dataFolder": "Data",
                    "assemblies": ["MivraEngine.dll", "MivraEditor.dll", "DetailGame.dll"]},
        "files": [
            {"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False,
             "objects": managers() + [script(100, "DetailShot", "MivraTests", "DetailGame.dll"),
                                      script(101, "Terrain", "MivraEngine", "MivraEngine.dll")] + level},
            {"path": "Data/sharedassets0.assets", "streamPath": "sharedassets0.assets", "typeTrees": True,
             "objects": assets},
        ]}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "DetailGame.json")
    with open(path, "w") as out:
        json.dump(description, out, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    main()
