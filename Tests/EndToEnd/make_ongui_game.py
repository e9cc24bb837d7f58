#!/usr/bin/env python3
"""Writes OnGUIGame.json and GUIWindowGame.json: 320 x 240 games whose one
script draws an OnGUI in an imported font of 5 x 7 glyphs drawn here at twice
their size and pushes mouse and key input through the input plug-in. The
first draws a box, a button, a label, a text field and a group and a scroll
view that clip their content; the second lays controls out and opens a
window."""
import json, os

GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
}
COLUMNS, ROWS, CELL, SCALE = 16, 8, 8, 2


def font_texture():
    """RGBA32, white, the glyphs opaque; rows stored bottom first, grid rows
    counted from the top."""
    width, height = COLUMNS * CELL, ROWS * CELL
    alpha = [[0] * width for _ in range(height)]
    for char, rows in GLYPHS.items():
        code = ord(char)
        left, top = (code % COLUMNS) * CELL, (code // COLUMNS) * CELL
        for y, row in enumerate(rows):
            for x, pixel in enumerate(row):
                if pixel == "#":
                    alpha[top + y][left + x] = 255
    data = []
    for y in reversed(range(height)):
        for x in range(width):
            data += [255, 255, 255, alpha[y][x]]
    return width, height, data


def character(code, glyph):
    """A glyph's cell, 7 x 8 texels shown 14 x 16 pixels below the pen."""
    column, row = code % COLUMNS, code // COLUMNS
    rect = lambda x, y, w, h: {"x": x, "y": y, "width": w, "height": h}
    uv = rect(column / COLUMNS, 1 - (row + 1) / ROWS, 7 / (COLUMNS * CELL), 1 / ROWS) if glyph else rect(0, 0, 0, 0)
    vert = rect(0, 0, 7 * SCALE, -CELL * SCALE) if glyph else rect(0, 0, 0, 0)
    return {"index": code, "uv": uv, "vert": vert, "width": 6 * SCALE}


def write_game(game, class_name):
    width, height, font_data = font_texture()
    scene = [
        {"id": 1, "class": "PlayerSettings", "fields": {"displayResolutionDialog": 0, "defaultScreenWidth": 320,
                                                        "defaultScreenHeight": 240}},
        {"id": 2, "class": "InputManager"},
        {"id": 5, "class": "ScriptMapper"},
        {"id": 6, "class": "MonoManager", "fields": {"m_AssemblyNames": ["MivraEngine.dll", "MivraEditor.dll", game + ".dll"]}},
        {"id": 7, "class": "RenderManager"},
        {"id": 8, "class": "TimeManager"},
        {"id": 12, "class": "BuildSettings", "fields": {"m_Version": "3.0.0f5"}},
        {"id": 14, "class": "QualitySettings"},
        {"id": 100, "class": "MonoScript", "fields": {"m_Name": class_name, "m_ClassName": class_name,
                                                     "m_Namespace": "MivraTests", "m_AssemblyName": game + ".dll"}},
        {"id": 200, "class": "GameObject", "fields": {"m_Name": "Camera", "m_IsActive": 1, "m_Component": [
            {"first": 4, "second": {"id": 201}}, {"first": 20, "second": {"id": 202}}, {"first": 114, "second": {"id": 203}}]}},
        {"id": 201, "class": "Transform", "fields": {"m_GameObject": {"id": 200}, "m_LocalRotation": {"x": 0, "y": 0, "z": 0, "w": 1},
                                                   "m_LocalPosition": {"x": 0, "y": 0, "z": -10}, "m_LocalScale": {"x": 1, "y": 1, "z": 1},
                                                   "m_Children": [], "m_Father": None}},
        {"id": 202, "class": "Camera", "fields": {
            "m_GameObject": {"id": 200}, "m_Enabled": 1, "m_ClearFlags": 2,
            "m_BackGroundColor": {"r": 0.1, "g": 0.3, "b": 0.2, "a": 1},
            "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1},
            "near clip plane": 0.3, "far clip plane": 100, "field of view": 60, "m_CullingMask": {"m_Bits": 4294967295}}},
        {"id": 203, "class": "MonoBehaviour", "fields": {"m_GameObject": {"id": 200}, "m_Enabled": 1, "m_Script": {"id": 100},
                                                        "font": {"file": "sharedassets0.assets", "id": 30}}},
    ]
    characters = [character(32, False)] + [character(ord(c), True) for c in sorted(GLYPHS)]
    assets = [
        {"id": 1, "class": "PreloadData", "fields": {"m_Assets": [{"id": 30}, {"id": 40}]}},
        {"id": 30, "class": "Font", "fields": {
            "m_Name": "Blocks", "m_GridFont": False, "m_Kerning": 1, "m_LineSpacing": 20, "m_ConvertCase": 0,
            "m_Texture": {"id": 40}, "m_CharacterRects": characters}},
        {"id": 40, "class": "Texture2D", "fields": {
            "m_Name": "BlocksFont", "m_Width": width, "m_Height": height, "m_CompleteImageSize": len(font_data),
            "m_TextureFormat": 4, "m_MipMap": False, "m_IsReadable": True, "m_ImageCount": 1,
            "m_TextureDimension": 2, "m_TextureSettings": {"m_FilterMode": 0, "m_WrapMode": 1},
            "image data": font_data}},
    ]
    description = {
        "builtinShaders": True,
        "scripts": {"dataFolder": "Data", "assemblies": ["MivraEngine.dll", "MivraEditor.dll", game + ".dll"]},
        "files": [
            {"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False, "objects": scene},
            {"path": "Data/sharedassets0.assets", "streamPath": "sharedassets0.assets", "objects": assets},
        ],
    }
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), game + ".json")
    with open(path, "w") as out:
        json.dump(description, out, separators=(",", ":"))
        out.write("\n")


write_game("OnGUIGame", "OnGUIChecks")
write_game("GUIWindowGame", "GUIWindowChecks")
