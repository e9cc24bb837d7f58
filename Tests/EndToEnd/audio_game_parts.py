"""Pieces of the audio test games' descriptions: wave clips, game objects,
transforms and the managers every game has."""
import json, math, os, struct

RATE = 8000


def wave(frames, at, rate=RATE):
    """A mono 16-bit RIFF WAVE image of the values of `at`."""
    data = b"".join(struct.pack("<h", int(round(at(i) * 32767))) for i in range(frames))
    header = b"RIFF" + struct.pack("<I", len(data) + 36) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(data))
    return list(header + data)


def clip(id, name, data, three_d, kind=20, stream=False):
    """kind 20 is a WAVE image, 14 an Ogg Vorbis stream."""
    return {"id": id, "class": "AudioClip", "fields": {"m_Name": name, "m_Format": 2 if kind == 20 else 0,
                                                      "m_Type": kind, "m_3D": three_d, "m_AudioData": data,
                                                      "m_Stream": stream}}


def game_object(id, name, components):
    return {"id": id, "class": "GameObject",
            "fields": {"m_Name": name, "m_IsActive": 1,
                       "m_Component": [{"first": class_id, "second": {"id": cid}} for class_id, cid in components]}}


def transform(id, owner, x):
    return {"id": id, "class": "Transform",
            "fields": {"m_GameObject": {"id": owner}, "m_LocalRotation": {"x": 0, "y": 0, "z": 0, "w": 1},
                       "m_LocalPosition": {"x": x, "y": 0, "z": 0}, "m_LocalScale": {"x": 1, "y": 1, "z": 1},
                       "m_Children": [], "m_Father": None}}



def managers(assemblies):
    return [
        {"id": 1, "class": "PlayerSettings"},
        {"id": 2, "class": "InputManager"},
        {"id": 4, "class": "AudioManager"},
        {"id": 6, "class": "MonoManager", "fields": {"m_AssemblyNames": assemblies}},
        {"id": 7, "class": "RenderManager"},
        {"id": 8, "class": "TimeManager"},
        {"id": 12, "class": "BuildSettings", "fields": {"m_Version": "3.0.0f5"}},
        {"id": 14, "class": "QualitySettings"},
    ]


def script(id, name, assembly):
    return {"id": id, "class": "MonoScript", "fields": {"m_Name": name, "m_ClassName": name,
                                                        "m_Namespace": "MivraTests", "m_AssemblyName": assembly}}


def write_game(name, assemblies, objects):
    game = {"scripts": {"dataFolder": "Data", "assemblies": assemblies},
            "files": [{"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False, "objects": objects}]}
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name + ".json"), "w") as out:
        json.dump(game, out, separators=(",", ":"))
