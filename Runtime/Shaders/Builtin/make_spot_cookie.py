#!/usr/bin/env python3
"""Writes Soft.psd.json, the default spot light cookie: a 64 x 64 alpha
texture, opaque at the centre and fading smoothly to nothing at the rim,
clamped at its edges."""

import json
import math
import pathlib

SIZE = 64


def alpha(x, y):
    dx = (x + 0.5) / SIZE * 2.0 - 1.0
    dy = (y + 0.5) / SIZE * 2.0 - 1.0
    r = min(math.hypot(dx, dy), 1.0)
    # Full out to half the radius, then a smooth fall to the rim.
    t = min(max((r - 0.5) / 0.45, 0.0), 1.0)
    return round(255 * (1.0 - t * t * (3.0 - 2.0 * t)))


def main():
    data = [alpha(x, y) for y in range(SIZE) for x in range(SIZE)]
    fields = {"m_Name": "Soft", "m_Width": SIZE, "m_Height": SIZE, "m_CompleteImageSize": SIZE * SIZE,
              "m_TextureFormat": 1, "m_MipMap": False, "m_IsReadable": False, "m_ImageCount": 1,
              "m_TextureDimension": 2, "m_TextureSettings": {"m_FilterMode": 1, "m_WrapMode": 1},
              "image data": data}
    path = pathlib.Path(__file__).with_name("Soft.psd.json")
    path.write_text(json.dumps(fields) + "\n")


if __name__ == "__main__":
    main()
