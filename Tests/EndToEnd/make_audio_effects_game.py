#!/usr/bin/env python3
"""Writes AudioEffectsGame.json: a listener at the origin; a 3D speaker 10
units to its right that plays a 440 Hz tone; a 2D speaker panned left that
plays a 1 kHz burst through an echo filter (300 ms, decay 0.5)."""
import json, math, os, struct

RATE = 8000


def wave(frames, at):
    """A mono 16-bit RIFF WAVE image of the values of `at`."""
    data = b"".join(struct.pack("<h", int(round(at(i) * 32767))) for i in range(frames))
    header = b"RIFF" + struct.pack("<I", len(data) + 36) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16) + b"data" + struct.pack("<I", len(data))
    return list(header + data)


def clip(id, name, data, three_d):
    return {"id": id, "class": "AudioClip", "fields": {"m_Name": name, "m_Format": 2, "m_Type": 20, "m_3D": three_d,
                                                      "m_AudioData": data, "m_Stream": False}}


def game_object(id, name, components):
    return {"id": id, "class": "GameObject",
            "fields": {"m_Name": name, "m_IsActive": 1,
                       "m_Component": [{"first": class_id, "second": {"id": cid}} for class_id, cid in components]}}


def transform(id, owner, x):
    return {"id": id, "class": "Transform",
            "fields": {"m_GameObject": {"id": owner}, "m_LocalRotation": {"x": 0, "y": 0, "z": 0, "w": 1},
                       "m_LocalPosition": {"x": x, "y": 0, "z": 0}, "m_LocalScale": {"x": 1, "y": 1, "z": 1},
                       "m_Children": [], "m_Father": None}}


tone = wave(RATE * 2 // 5, lambda i: 0.5 * math.sin(2 * math.pi * 440 * i / RATE))
# The burst, then silence while the echoes sound: the clip ends after them.
burst = wave(RATE * 4 // 5, lambda i: 0.5 * math.sin(2 * math.pi * 1000 * i / RATE) if i < RATE // 10 else 0.0)
assemblies = ["MivraEngine.dll", "MivraEditor.dll", "AudioEffectsGame.dll"]
objects = [
    {"id": 1, "class": "PlayerSettings"},
    {"id": 2, "class": "InputManager"},
    {"id": 4, "class": "AudioManager"},
    {"id": 6, "class": "MonoManager", "fields": {"m_AssemblyNames": assemblies}},
    {"id": 7, "class": "RenderManager"},
    {"id": 8, "class": "TimeManager"},
    {"id": 12, "class": "BuildSettings", "fields": {"m_Version": "3.0.0f5"}},
    {"id": 14, "class": "QualitySettings"},
    {"id": 100, "class": "MonoScript", "fields": {"m_Name": "AudioEffectsChecks", "m_ClassName": "AudioEffectsChecks",
                                                  "m_Namespace": "MivraTests", "m_AssemblyName": "AudioEffectsGame.dll"}},
    game_object(200, "Ears", [(4, 201), (81, 202)]),
    transform(201, 200, 0),
    {"id": 202, "class": "AudioListener", "fields": {"m_GameObject": {"id": 200}, "m_Enabled": 1}},
    game_object(300, "Right", [(4, 301), (82, 302)]),
    transform(301, 300, 10),
    # Roll-off mode 3 attenuates nothing, so that only the panning shapes the level.
    {"id": 302, "class": "AudioSource", "fields": {"m_GameObject": {"id": 300}, "m_Enabled": 1, "m_audioClip": {"id": 400},
                                                   "m_PlayOnAwake": True, "m_Volume": 1.0, "rolloffMode": 3}},
    game_object(500, "Left", [(4, 501), (82, 502), (168, 503), (114, 504)]),
    transform(501, 500, 0),
    {"id": 502, "class": "AudioSource", "fields": {"m_GameObject": {"id": 500}, "m_Enabled": 1, "m_audioClip": {"id": 401},
                                                   "m_PlayOnAwake": True, "m_Volume": 1.0, "Pan2D": -1.0}},
    {"id": 503, "class": "AudioEchoFilter", "fields": {"m_GameObject": {"id": 500}, "m_Enabled": 1, "m_Delay": 300,
                                                       "m_DecayRatio": 0.5, "m_WetMix": 1.0, "m_DryMix": 1.0}},
    {"id": 504, "class": "MonoBehaviour", "fields": {"m_GameObject": {"id": 500}, "m_Enabled": 1, "m_Script": {"id": 100}}},
    clip(400, "tone", tone, True),
    clip(401, "burst", burst, False),
]
game = {"scripts": {"dataFolder": "Data", "assemblies": assemblies},
        "files": [{"path": "Data/mainData", "streamPath": "mainData", "typeTrees": False, "objects": objects}]}
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "AudioEffectsGame.json"), "w") as out:
    json.dump(game, out, separators=(",", ":"))
