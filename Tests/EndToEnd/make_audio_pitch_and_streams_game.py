#!/usr/bin/env python3
"""Writes AudioPitchAndStreamsGame.json: a listener at the origin that plays, at
pitch 2, a looping 44.1 kHz clip of 4 kHz and 15 kHz tones, and 48 speakers
of one Ogg Vorbis clip streamed, two seconds of a 468.75 Hz tone at 22.05 kHz
(the demo's encoder), each at 1/96 of its level. The tone runs whole cycles
in a mix block of 512 frames at 48 kHz, so that the streams sound in phase
whichever blocks they start in."""
import math
import os
import sys

from audio_game_parts import clip, game_object, managers, script, transform, wave, write_game

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Examples", "Demo"))
from make_sounds import RATE as STREAM_RATE, ogg_vorbis  # noqa: E402

PITCHED_RATE = 44100
STREAMS = 48
STREAM_HERTZ = 468.75
# A tenth of a second: whole cycles of both tones, so that it loops seamlessly.
pitched = wave(PITCHED_RATE // 10, lambda i: 0.25 * math.sin(2 * math.pi * 4000 * i / PITCHED_RATE) +
               0.25 * math.sin(2 * math.pi * 15000 * i / PITCHED_RATE), PITCHED_RATE)
streamed = ogg_vorbis([0.5 * math.sin(2 * math.pi * STREAM_HERTZ * i / STREAM_RATE) for i in range(STREAM_RATE * 2)])
assemblies = ["MivraEngine.dll", "MivraEditor.dll", "AudioPitchAndStreamsGame.dll"]


def source(id, owner, clip_id, volume):
    return {"id": id, "class": "AudioSource",
            "fields": {"m_GameObject": {"id": owner}, "m_Enabled": 1, "m_audioClip": {"id": clip_id},
                       "m_PlayOnAwake": False, "m_Volume": volume}}


objects = managers(assemblies) + [
    script(100, "AudioPitchAndStreamsChecks", "AudioPitchAndStreamsGame.dll"),
    game_object(200, "Ears", [(4, 201), (81, 202), (82, 203), (114, 204)]),
    transform(201, 200, 0),
    {"id": 202, "class": "AudioListener", "fields": {"m_GameObject": {"id": 200}, "m_Enabled": 1}},
    source(203, 200, 600, 1.0),
    {"id": 204, "class": "MonoBehaviour", "fields": {"m_GameObject": {"id": 200}, "m_Enabled": 1,
                                                     "m_Script": {"id": 100}, "pitched": {"id": 203}}},
    clip(600, "pitched", pitched, False),
    clip(601, "streamed", streamed, False, kind=14, stream=True),
]
for n in range(STREAMS):
    id = 1000 + 10 * n
    objects += [game_object(id, "Stream", [(4, id + 1), (82, id + 2)]), transform(id + 1, id, 0),
                source(id + 2, id, 601, 1.0 / 96)]
write_game("AudioPitchAndStreamsGame", assemblies, objects)
