#!/usr/bin/env python3
"""Writes TerrainNeighborsGame.json: two 65 x 65 terrains (64 x 12 x 64 units
each) side by side along x over one set of hills, drawn through the engine's
Terrain script: the west one finely (pixel error 1), the east one as
coarsely as it goes (pixel error 500), so their border only closes when the
two are linked as neighbours. A camera over the west terrain looks down
across the border; the game's script takes the pictures."""
import math

from make_terrain_render_game import game_object, rotation, terrain_shot_level, texture, transform, \
    write_terrain_shot_game

SIDE = 65
ALPHA = 16
EARTH = ((150, 120, 80), (120, 95, 60))


def height(x, z):
    """Hills over both terrains, x counted from the west terrain's origin."""
    return 0.5 + 0.3 * math.sin(x * 0.45) * math.cos(z * 0.3)


def layer_texture(object_id):
    a, b = EARTH
    data = []
    for y in range(8):
        for x in range(8):
            data += list(a if (x // 4 + y // 4) % 2 == 0 else b)
    return texture(object_id, "Earth", 8, 8, 3, data)


def terrain_data(object_id, name, x_offset):
    levels = 2
    patches = sum(4 ** (levels - l) for l in range(levels + 1))
    heights = [min(32766, int(height(x + x_offset, z) * 32766 + 0.5)) for x in range(SIDE) for z in range(SIDE)]
    splats = [{"texture": {"id": 20}, "tileSize": {"x": 8, "y": 8}, "tileOffset": {"x": 0, "y": 0}}]
    # Errors and bounds are made again by the script's first SetHeights.
    return {"id": object_id, "class": "TerrainData", "fields": {
        "m_Name": name,
        "m_SplatDatabase": {"m_Splats": splats, "m_AlphaTextures": [{"id": 30}],
                            "m_AlphamapResolution": ALPHA, "m_BaseMapResolution": 64},
        "m_Heightmap": {"m_Heights": heights, "m_PrecomputedError": [0.0] * patches,
                        "m_MinMaxPatchHeights": [0.0] * (2 * patches), "m_DefaultPhysicMaterial": None,
                        "m_Width": SIDE, "m_Height": SIDE, "m_Levels": levels,
                        "m_Scale": {"x": 1, "y": 12, "z": 1}}}}


def main():
    assets = [{"id": 1, "class": "PreloadData", "fields": {"m_Assets": [{"id": 2}, {"id": 3}]}},
              terrain_data(2, "West", 0), terrain_data(3, "East", SIDE - 1), layer_texture(20),
              texture(30, "SplatAlpha 0", ALPHA, ALPHA, 5, [0, 255, 0, 0] * (ALPHA * ALPHA))]
    level = terrain_shot_level({"heightmapPixelError": 1.0}, (48, 16, 20), rotation(50, 90))
    level += [
        game_object(230, "East", [(4, 231), (114, 232)]), transform(231, 230, (SIDE - 1, 0, 0)),
        {"id": 232, "class": "MonoBehaviour",
         "fields": {"m_GameObject": {"id": 230}, "m_Enabled": 1, "m_Script": {"id": 101},
                    "terrainData": {"file": "sharedassets0.assets", "id": 3}, "heightmapPixelError": 500.0,
                    "basemapDistance": 200.0, "castShadows": False}},
    ]
    write_terrain_shot_game("TerrainNeighborsGame", "Assets/Border.scene", "TerrainNeighborsShot", level, assets)


if __name__ == "__main__":
    main()
