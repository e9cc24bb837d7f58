#!/usr/bin/env python3
"""Writes DetailGame.json: a 65 x 65 terrain (64 x 6 x 64 units) of low hills
with one splat layer, drawn through the engine's Terrain script for a
camera low over it with a directional light. The game's script gives the
terrain grass billboards and small waving cubes as detail layers, renders
the camera in batch mode and saves "details.png"."""
import math

from make_terrain_render_game import rotation, terrain_shot_level, texture, write_terrain_shot_game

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
    level = terrain_shot_level({"detailObjectDistance": 60.0}, (32, 9, -4), rotation(20, 0))
    write_terrain_shot_game("DetailGame", "Assets/Meadow.scene", "DetailShot", level, assets)


if __name__ == "__main__":
    main()
