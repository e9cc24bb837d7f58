#!/usr/bin/env python3
"""Writes AudioCaptureGame.json: a listener at the origin; two 2D speakers
panned fully left and right that play a 440 Hz tone; a third, in the
middle, that plays a short 1 kHz burst through a reverb filter under the
bathroom preset (4); and a two-second tone for a one-shot."""
import math

from audio_game_parts import RATE, clip, game_object, managers, script, transform, wave, write_game

tone = wave(RATE * 2 // 5, lambda i: 0.5 * math.sin(2 * math.pi * 440 * i / RATE))
# The burst, then silence while the room's tail sounds.
long_tone = wave(RATE * 2, lambda i: 0.5 * math.sin(2 * math.pi * 440 * i / RATE))
burst = wave(RATE * 3 // 2, lambda i: 0.5 * math.sin(2 * math.pi * 1000 * i / RATE) if i < RATE // 50 else 0.0)
assemblies = ["MivraEngine.dll", "MivraEditor.dll", "AudioCaptureGame.dll"]


def speaker(id, name, clip_id, pan, extra=()):
    components = [(4, id + 1), (82, id + 2)] + list(extra)
    return [game_object(id, name, components), transform(id + 1, id, 0),
            {"id": id + 2, "class": "AudioSource",
             "fields": {"m_GameObject": {"id": id}, "m_Enabled": 1, "m_audioClip": {"id": clip_id},
                        "m_PlayOnAwake": False, "m_Volume": 1.0, "Pan2D": pan}}]


objects = managers(assemblies) + [
    script(100, "AudioCaptureChecks", "AudioCaptureGame.dll"),
    game_object(200, "Ears", [(4, 201), (81, 202), (114, 203)]),
    transform(201, 200, 0),
    {"id": 202, "class": "AudioListener", "fields": {"m_GameObject": {"id": 200}, "m_Enabled": 1}},
    {"id": 203, "class": "MonoBehaviour", "fields": {"m_GameObject": {"id": 200}, "m_Enabled": 1, "m_Script": {"id": 100},
                                                     "left": {"id": 302}, "right": {"id": 402}, "room": {"id": 502},
                                                     "reverb": {"id": 503}, "longTone": {"id": 602}}},
    *speaker(300, "Left", 600, -1.0),
    *speaker(400, "Right", 600, 1.0),
    *speaker(500, "Room", 601, 0.0, [(164, 503)]),
    {"id": 503, "class": "AudioReverbFilter", "fields": {"m_GameObject": {"id": 500}, "m_Enabled": 1,
                                                         "m_ReverbPreset": 4}},
    clip(600, "tone", tone, False),
    clip(601, "burst", burst, False),
    clip(602, "long tone", long_tone, False),
]
write_game("AudioCaptureGame", assemblies, objects)
