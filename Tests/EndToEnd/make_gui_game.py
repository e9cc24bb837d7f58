#!/usr/bin/env python3
"""Writes GUIGame.json: a camera whose GUI layer draws two GUI textures (a
nine-slice panel and a 100 x 50 picture) and two GUI texts (pixel-correct and
scaled) in a grid font of 8 x 8 pixel cells drawn here, sorted by local z;
and GUIScriptGame.json, the same scene driven by a script."""
import json, os

GLYPHS = {
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
}
COLUMNS, ROWS, CELL = 16, 8, 8


def font_texture():
    """RGBA32, white; the glyphs opaque, the rest clear. Rows are stored
    bottom first, and grid rows count from the top."""
    width, height = COLUMNS * CELL, ROWS * CELL
    alpha = [[0] * width for _ in range(height)]
    for char, rows in GLYPHS.items():
        code = ord(char)
        left, top = (code % COLUMNS) * CELL, (code // COLUMNS) * CELL
        for y, row in enumerate(rows):
            for x, pixel in enumerate(row):
                if pixel == "#":
                    alpha[top + y][left + 1 + x] = 255
    data = []
    for y in reversed(range(height)):
        for x in range(width):
            data += [255, 255, 255, alpha[y][x]]
    return width, height, data


def texture(object_id, name, width, height, data, fmt=4):
    return {"id": object_id, "class": "Texture2D", "fields": {
        "m_Name": name, "m_Width": width, "m_Height": height, "m_CompleteImageSize": len(data),
        "m_TextureFormat": fmt, "m_MipMap": False, "m_IsReadable": True, "m_ImageCount": 1,
        "m_TextureDimension": 2, "m_TextureSettings": {"m_FilterMode": 0, "m_WrapMode": 1},
        "image data": data}}


def panel_texture():
    """16 x 16: a white 4-pixel frame round an orange middle."""
    data = []
    for y in range(16):
        for x in range(16):
            frame = x < 4 or x >= 12 or y < 4 or y >= 12
            data += [255, 255, 255, 255] if frame else [255, 128, 0, 255]
    return texture(41, "Panel", 16, 16, data)


def picture_texture():
    """100 x 50, not a power of two: left half red, right half blue, a green
    bottom row."""
    data = []
    for y in range(50):
        for x in range(100):
            data += [0, 255, 0, 255] if y == 0 else ([255, 0, 0, 255] if x < 50 else [0, 0, 255, 255])
    return texture(42, "Picture", 100, 50, data)


def transform(object_id, game_object, position, scale=(1, 1, 1)):
    return {"id": object_id, "class": "Transform", "fields": {
        "m_GameObject": {"id": game_object}, "m_LocalRotation": {"x": 0, "y": 0, "z": 0, "w": 1},
        "m_LocalPosition": dict(zip("xyz", position)), "m_LocalScale": dict(zip("xyz", scale)),
        "m_Children": [], "m_Father": None}}


def game_object(object_id, name, components):
    return {"id": object_id, "class": "GameObject", "fields": {
        "m_Name": name, "m_IsActive": 1,
        "m_Component": [{"first": class_id, "second": {"id": cid}} for class_id, cid in components]}}


def gui_texture(base, name, position, scale, inset, texture_id, borders, z):
    return [game_object(base, name, [(4, base + 1), (131, base + 2)]),
            transform(base + 1, base, (position[0], position[1], z), scale),
            {"id": base + 2, "class": "GUITexture", "fields": {
                "m_GameObject": {"id": base}, "m_Enabled": 1, "m_Texture": {"file": "sharedassets0.assets", "id": texture_id},
                "m_Color": {"r": 0.5, "g": 0.5, "b": 0.5, "a": 0.5}, "m_PixelInset": dict(zip(["x", "y", "width", "height"], inset)),
                "m_LeftBorder": borders, "m_RightBorder": borders, "m_TopBorder": borders, "m_BottomBorder": borders}}]


def gui_text(base, name, position, text, pixel_correct, anchor, z, scale=(1, 1, 1)):
    return [game_object(base, name, [(4, base + 1), (132, base + 2)]),
            transform(base + 1, base, (position[0], position[1], z), scale),
            {"id": base + 2, "class": "GUIText", "fields": {
                "m_GameObject": {"id": base}, "m_Enabled": 1, "m_Text": text, "m_Anchor": anchor,
                "m_PixelCorrect": pixel_correct, "m_LineSpacing": 1, "m_TabSize": 4,
                "m_Font": {"file": "sharedassets0.assets", "id": 30}}}]


def description(script, assembly):
    width, height, font_data = font_texture()
    text_shader = ("Shader \"Tests/GUIText\" {\n"
                   "    Properties { _MainTex (\"Font\", 2D) = \"white\" {} _Color (\"Color\", Color) = (1, 1, 1, 1) }\n"
                   "    SubShader {\n"
                   "        Lighting Off Cull Off ZWrite Off ZTest Always Fog { Mode Off }\n"
                   "        Blend SrcAlpha OneMinusSrcAlpha\n"
                   "        Pass { SetTexture [_MainTex] { constantColor [_Color] combine constant, texture * constant } }\n"
                   "    }\n"
                   "}")
    scene = [
        {"id": 1, "class": "PlayerSettings", "fields": {"displayResolutionDialog": 0}},
        {"id": 2, "class": "InputManager"},
        {"id": 5, "class": "ScriptMapper"},
        {"id": 6, "class": "MonoManager", "fields": {"m_AssemblyNames": ["MivraEngine.dll", "MivraEditor.dll", assembly]}},
        {"id": 7, "class": "RenderManager"},
        {"id": 8, "class": "TimeManager"},
        {"id": 12, "class": "BuildSettings", "fields": {"m_Version": "3.0.0f5"}},
        {"id": 14, "class": "QualitySettings"},
        {"id": 100, "class": "MonoScript", "fields": {"m_Name": script, "m_ClassName": script,
                                                     "m_Namespace": "MivraTests", "m_AssemblyName": assembly}},
        game_object(200, "Camera", [(4, 201), (20, 202), (92, 203), (114, 204)]),
        transform(201, 200, (0, 0, -10)),
        {"id": 202, "class": "Camera", "fields": {
            "m_GameObject": {"id": 200}, "m_Enabled": 1, "m_ClearFlags": 2,
            "m_BackGroundColor": {"r": 0.1, "g": 0.2, "b": 0.3, "a": 1},
            "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1},
            "near clip plane": 0.3, "far clip plane": 100, "field of view": 60, "m_CullingMask": {"m_Bits": 4294967295}}},
        {"id": 203, "class": "GUILayer", "fields": {"m_GameObject": {"id": 200}, "m_Enabled": 1}},
        {"id": 204, "class": "MonoBehaviour", "fields": {"m_GameObject": {"id": 200}, "m_Enabled": 1, "m_Script": {"id": 100}}},
    ]
    # Drawn lowest z first: the panel, the picture over its corner, then the texts.
    scene += gui_texture(300, "Panel", (0.5, 0.5), (0.5, 0.5, 1), (0, 0, 0, 0), 41, 4, 0)
    scene += gui_texture(310, "Picture", (0.25, 0.75), (0, 0, 1), (-50, -25, 100, 50), 42, 0, 1)
    scene += gui_text(320, "Title", (0.1, 0.95), "GUI TEXT", True, 0, 2)
    scene += gui_text(330, "Scaled", (0.5, 0.5), "EXIT", False, 4, 3, (2, 2, 1))
    assets = [
        {"id": 1, "class": "PreloadData", "fields": {"m_Assets": [{"id": 30}, {"id": 31}, {"id": 32}, {"id": 40}, {"id": 41}, {"id": 42}]}},
        {"id": 30, "class": "Font", "fields": {
            "m_Name": "Grid", "m_GridFont": True, "m_FontCountX": COLUMNS, "m_FontCountY": ROWS, "m_Kerning": 1,
            "m_LineSpacing": 1, "m_Texture": {"id": 40}, "m_DefaultMaterial": {"id": 32}}},
        {"id": 31, "class": "Shader", "fields": {"m_Name": "Tests/GUIText", "m_Script": text_shader}},
        {"id": 32, "class": "Material", "fields": {"m_Name": "Text", "m_Shader": {"id": 31}, "m_SavedProperties": {
            "m_TexEnvs": [{"first": {"name": "_MainTex"}, "second": {"m_Texture": {"id": 40}, "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}}],
            "m_Colors": [{"first": {"name": "_Color"}, "second": {"r": 1, "g": 1, "b": 0, "a": 1}}]}}},
        texture(40, "GridFont", width, height, font_data),
        panel_texture(),
        picture_texture(),
    ]
    return {
        "builtinShaders": True,
        "scripts": {"dataFolder": "Data", "assemblies": ["MivraEngine.dll", "MivraEditor.dll", assembly]},
        "files": [
            {"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False, "objects": scene},
            {"path": "Data/sharedassets0.assets", "streamPath": "sharedassets0.assets", "objects": assets},
        ]}


def main():
    # The same scene twice: drawn and captured, and driven by a script.
    games = {"GUIGame.json": ("RenderAndScreenshot", "PlayerGame.dll"),
             "GUIScriptGame.json": ("GUIScript", "GUIScriptGame.dll")}
    for name, (script, assembly) in games.items():
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "w") as out:
            json.dump(description(script, assembly), out, separators=(",", ":"))
            out.write("\n")


main()
