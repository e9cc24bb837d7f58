#!/usr/bin/env python3
"""Writes AudioEffectsGame.json: a listener at the origin; a 3D speaker 10
units to its right that plays a 440 Hz tone; a 2D speaker panned left that
plays a 1 kHz burst through an echo filter (300 ms, decay 0.5)."""
import math

from audio_game_parts import RATE, clip, game_object, managers, script, transform, wave, write_game

tone = wave(RATE * 2 // 5, lambda i: 0.5 * math.sin(2 * math.pi * 440 * i / RATE))
# The burst, then silence while the echoes sound: the clip ends after them.
burst = wave(RATE * 4 // 5, lambda i: 0.5 * math.sin(2 * math.pi * 1000 * i / RATE) if i < RATE // 10 else 0.0)
assemblies = ["MivraEngine.dll", "MivraEditor.dll", "AudioEffectsGame.dll"]
objects = managers(assemblies) + [
    script(100, "AudioEffectsChecks", "AudioEffectsGame.dll"),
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
write_game("AudioEffectsGame", assemblies, objects)
