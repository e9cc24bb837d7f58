#!/usr/bin/env python3
"""Writes TerrainLightmapGame.json: a first level with two lightmaps whose
script adds a second level holding one lightmap, a lightmapped terrain and
a terrain without lightmap, then logs both terrains' lightmap indices."""
import json, os


def script(local_id, name, namespace, assembly):
    return {"id": local_id, "class": "MonoScript",
            "fields": {"m_Name": name, "m_ClassName": name, "m_Namespace": namespace, "m_AssemblyName": assembly}}


def behaviour(first_id, name, script_ref, fields):
    return [
        {"id": first_id, "class": "GameObject",
         "fields": {"m_Name": name, "m_IsActive": 1,
                    "m_Component": [{"first": 4, "second": {"id": first_id + 1}},
                                    {"first": 114, "second": {"id": first_id + 2}}]}},
        {"id": first_id + 1, "class": "Transform",
         "fields": {"m_GameObject": {"id": first_id}, "m_Children": [], "m_Father": None}},
        {"id": first_id + 2, "class": "MonoBehaviour",
         "fields": dict({"m_GameObject": {"id": first_id}, "m_Enabled": 1, "m_Script": script_ref}, **fields)},
    ]


def lightmaps(local_id, count):
    return {"id": local_id, "class": "LightmapSettings",
            "fields": {"m_Lightmaps": [{"m_Lightmap": None, "m_IndirectLightmap": None}] * count}}


def main():
    assemblies = ["MivraEngine.dll", "MivraEditor.dll", "TerrainLightmapGame.dll"]
    managers = [
        {"id": 1, "class": "PlayerSettings"},
        {"id": 2, "class": "InputManager"},
        {"id": 6, "class": "MonoManager", "fields": {"m_AssemblyNames": assemblies}},
        {"id": 7, "class": "RenderManager"},
        {"id": 8, "class": "TimeManager"},
        {"id": 12, "class": "BuildSettings",
         "fields": {"m_Version": "3.0.0f5", "levels": ["Assets/Start.scene", "Assets/Terrains.scene"]}},
        {"id": 14, "class": "QualitySettings"},
        lightmaps(15, 2),
    ]
    scripts = [script(100, "LightmapShiftDriver", "MivraTests", "TerrainLightmapGame.dll"),
               script(101, "Terrain", "MivraEngine", "MivraEngine.dll")]
    terrain = {"file": "mainData", "id": 101}
    added = [lightmaps(1, 1)] + behaviour(10, "Lit", terrain, {"lightmapIndex": 1}) + \
        behaviour(20, "Unlit", terrain, {"lightmapIndex": -1})
    description = {
        "scripts": {"dataFolder": "Data", "assemblies": assemblies},
        "files": [
            {"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False,
             "objects": managers + scripts + behaviour(200, "Driver", {"id": 100}, {})},
            {"path": "Data/level0", "streamPath": "level0", "typeTrees": False, "objects": added},
        ]}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "TerrainLightmapGame.json")
    with open(path, "w") as out:
        json.dump(description, out, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    main()
