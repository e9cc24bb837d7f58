#!/usr/bin/env python3
"""Writes TerrainRenderGame.json: a 257 x 257 terrain (256 x 40 x 256 units)
of rolling hills painted with five splat layers (two weight textures), drawn
through the engine's Terrain script for a camera looking over it with a
directional light; a script renders the camera in batch mode and saves
"terrain.png"."""
import json, math, os

SIDE = 257
ALPHA = 64
LAYER_COLOURS = [((70, 140, 40), (50, 110, 30)),     # grass
                 ((150, 120, 80), (120, 95, 60)),    # earth
                 ((130, 130, 135), (100, 100, 105)), # rock
                 ((225, 210, 160), (200, 185, 135)), # sand
                 ((240, 240, 250), (210, 215, 230))] # snow


def height(x, z):
    u, v = x / (SIDE - 1), z / (SIDE - 1)
    return 0.3 + 0.2 * math.sin(u * 9.0) * math.cos(v * 7.0) + 0.4 * u * v


def texture(object_id, name, width, height_, fmt, data, mip=False):
    return {"id": object_id, "class": "Texture2D", "fields": {
        "m_Name": name, "m_Width": width, "m_Height": height_, "m_CompleteImageSize": len(data),
        "m_TextureFormat": fmt, "m_MipMap": mip, "m_IsReadable": True, "m_ImageCount": 1,
        "m_TextureDimension": 2, "m_TextureSettings": {"m_FilterMode": 1, "m_WrapMode": 0 if not mip else 1},
        "image data": data}}


def layer_texture(object_id, index):
    """8 x 8 RGB24, a checker of the layer's two shades."""
    a, b = LAYER_COLOURS[index]
    data = []
    for y in range(8):
        for x in range(8):
            data += list(a if (x // 4 + y // 4) % 2 == 0 else b)
    return texture(object_id, "Layer%d" % index, 8, 8, 3, data)


def weights(x, y):
    """Five weights summing to 1 at weight texel (x, y): grass low, earth and
    sand in bands, rock on the far side and snow in the far corner."""
    u, v = (x + 0.5) / ALPHA, (y + 0.5) / ALPHA
    w = [max(0.0, 1.0 - 2.5 * u * v),
         max(0.0, 0.5 - abs(u - 0.5)) * (1.0 - v),
         max(0.0, v - 0.5) * 1.5,
         max(0.0, 0.3 - abs(v - 0.25)) * 2.0 * (1 - u),
         max(0.0, u * v - 0.55) * 4.0]
    total = sum(w) or 1.0
    return [c / total for c in w]


def alpha_textures():
    """ARGB32: bytes alpha, red, green, blue; layers 0-3 in the first
    (red, green, blue, alpha), layer 4 in the second's red."""
    first, second = [], []
    for y in range(ALPHA):
        for x in range(ALPHA):
            b = [min(255, int(c * 255 + 0.5)) for c in weights(x, y)]
            first += [b[3], b[0], b[1], b[2]]
            second += [0, b[4], 0, 0]
    return [texture(30, "SplatAlpha 0", ALPHA, ALPHA, 5, first), texture(31, "SplatAlpha 1", ALPHA, ALPHA, 5, second)]


def managers(game, scene):
    assemblies = ["MivraEngine.dll", "MivraEditor.dll", game + ".dll"]
    return [
        {"id": 1, "class": "PlayerSettings", "fields": {"displayResolutionDialog": 0}},
        {"id": 2, "class": "InputManager"},
        {"id": 6, "class": "MonoManager", "fields": {"m_AssemblyNames": assemblies}},
        {"id": 7, "class": "RenderManager"},
        {"id": 8, "class": "TimeManager"},
        {"id": 12, "class": "BuildSettings", "fields": {"m_Version": "3.0.0f5", "levels": [scene]}},
        {"id": 14, "class": "QualitySettings"},
    ]


def script(local_id, name, namespace, assembly):
    return {"id": local_id, "class": "MonoScript",
            "fields": {"m_Name": name, "m_ClassName": name, "m_Namespace": namespace, "m_AssemblyName": assembly}}


def game_object(local_id, name, components):
    return {"id": local_id, "class": "GameObject",
            "fields": {"m_Name": name, "m_IsActive": 1, "m_Layer": 0,
                       "m_Component": [{"first": c, "second": {"id": i}} for c, i in components]}}


def transform(local_id, owner, position, rotation=(0, 0, 0, 1)):
    return {"id": local_id, "class": "Transform",
            "fields": {"m_GameObject": {"id": owner}, "m_LocalRotation": dict(zip("xyzw", rotation)),
                       "m_LocalPosition": dict(zip("xyz", position)), "m_LocalScale": {"x": 1, "y": 1, "z": 1},
                       "m_Children": [], "m_Father": None}}


def rotation(pitch, yaw):
    """Yaw about y, then pitch about x, in degrees."""
    p, y = math.radians(pitch) / 2, math.radians(yaw) / 2
    return (math.sin(p) * math.cos(y), math.cos(p) * math.sin(y), -math.sin(p) * math.sin(y), math.cos(p) * math.cos(y))


def terrain_data():
    levels = 4
    patches = sum(4 ** (levels - l) for l in range(levels + 1))
    heights = [min(32766, int(height(x, z) * 32766 + 0.5)) for x in range(SIDE) for z in range(SIDE)]
    splats = [{"texture": {"id": 20 + i}, "tileSize": {"x": 24, "y": 24}, "tileOffset": {"x": 0, "y": 0}}
              for i in range(5)]
    # Errors and bounds are made again by the script's first SetHeights.
    return {"id": 2, "class": "TerrainData", "fields": {
        "m_Name": "Hills",
        "m_SplatDatabase": {"m_Splats": splats, "m_AlphaTextures": [{"id": 30}, {"id": 31}],
                            "m_AlphamapResolution": ALPHA, "m_BaseMapResolution": 256},
        "m_Heightmap": {"m_Heights": heights, "m_PrecomputedError": [0.0] * patches,
                        "m_MinMaxPatchHeights": [0.0] * (2 * patches), "m_DefaultPhysicMaterial": None,
                        "m_Width": SIDE, "m_Height": SIDE, "m_Levels": levels,
                        "m_Scale": {"x": 1, "y": 40, "z": 1}}}}


def terrain_shot_level(terrain_fields, camera_position, camera_rotation):
    """The terrain drawn by the engine's Terrain script (101), a camera whose
    script (100) takes the picture, and a sun."""
    return [
        game_object(201, "Terrain", [(4, 202), (114, 203)]), transform(202, 201, (0, 0, 0)),
        {"id": 203, "class": "MonoBehaviour",
         "fields": {"m_GameObject": {"id": 201}, "m_Enabled": 1, "m_Script": {"id": 101},
                    "terrainData": {"file": "sharedassets0.assets", "id": 2}, "heightmapPixelError": 4.0,
                    "basemapDistance": 200.0, **terrain_fields, "castShadows": False}},
        game_object(210, "Camera", [(4, 211), (20, 212), (114, 213)]),
        transform(211, 210, camera_position, camera_rotation),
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


def write_terrain_shot_game(game, scene, shot_script, level, assets):
    """Writes <game>.json beside this file: the managers and the level in
    "mainData", the assets in "sharedassets0.assets"."""
    description = {
        "builtinShaders": True,
        "scripts": {"dataFolder": "Data",
                    "assemblies": ["MivraEngine.dll", "MivraEditor.dll", game + ".dll"]},
        "files": [
            {"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False,
             "objects": managers(game, scene) + [script(100, shot_script, "MivraTests", game + ".dll"),
                                                 script(101, "Terrain", "MivraEngine", "MivraEngine.dll")] + level},
            {"path": "Data/sharedassets0.assets", "streamPath": "sharedassets0.assets", "typeTrees": True,
             "objects": assets},
        ]}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), game + ".json")
    with open(path, "w") as out:
        json.dump(description, out, separators=(",", ":"))
        out.write("\n")


def main():
    assets = [{"id": 1, "class": "PreloadData", "fields": {"m_Assets": [{"id": 2}]}}, terrain_data()]
    assets += [layer_texture(20 + i, i) for i in range(5)] + alpha_textures()
    # The first level's objects live in "mainData" itself.
    level = terrain_shot_level({}, (128, 170, -70), rotation(42, 0))
    write_terrain_shot_game("TerrainRenderGame", "Assets/Hills.scene", "TerrainShot", level, assets)


if __name__ == "__main__":
    main()
