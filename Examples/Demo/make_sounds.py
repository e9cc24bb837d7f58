"""The demo's sounds, computed sample by sample: the music (encoded to Ogg
Vorbis through the system's libvorbisenc), the impact knock and the lamp's
hum (16-bit WAVE). make_description.py stores them in the description."""
import ctypes
import ctypes.util
import math
import struct

RATE = 22050
# The music's notes stay below this, so that the impact's ring stands apart.
IMPACT_HERTZ = 1760
MUSIC_SECONDS = 8


def wave_file(samples):
    """A mono 16-bit RIFF WAVE image of samples in -1..1, as a list of bytes."""
    data = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, s)) * 32767))) for s in samples)
    header = b"RIFF" + struct.pack("<I", len(data) + 36) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16) + b"data" + struct.pack("<I", len(data))
    return list(header + data)


def impact():
    """A wooden knock: a ring at IMPACT_HERTZ and a low thud, gone in a quarter second."""
    count = RATE // 4
    return wave_file([math.exp(-i / (RATE * 0.04)) * (0.55 * math.sin(2 * math.pi * IMPACT_HERTZ * i / RATE) +
                                                     0.35 * math.sin(2 * math.pi * 140 * i / RATE))
                      for i in range(count)])


def hum():
    """The lamp's hum: two low partials with a slow tremolo, one second that loops seamlessly."""
    return wave_file([0.4 * (1 + 0.3 * math.sin(2 * math.pi * 2 * i / RATE)) *
                      (0.6 * math.sin(2 * math.pi * 98 * i / RATE) + 0.3 * math.sin(2 * math.pi * 196 * i / RATE))
                      for i in range(RATE)])


def music_samples():
    """Eight seconds at 120 beats a minute: a bass note a beat and an arpeggio
    in eighths over A minor, F, C and G, each chord two seconds."""
    chords = [(220.0, [440.0, 523.25, 659.26]), (174.61, [349.23, 440.0, 523.25]),
              (130.81, [392.0, 523.25, 659.26]), (196.0, [392.0, 493.88, 587.33])]
    samples = [0.0] * (RATE * MUSIC_SECONDS)
    eighth = RATE // 4

    def note(start, length, hertz, level):
        for i in range(length):
            # Rounded ends, so that no note clicks.
            envelope = min(1.0, i / 200.0, (length - i) / 400.0) * math.exp(-i / (RATE * 0.5))
            samples[start + i] += level * envelope * math.sin(2 * math.pi * hertz * i / RATE)

    for index, (bass, arpeggio) in enumerate(chords):
        start = index * 2 * RATE
        for beat in range(4):
            note(start + beat * 2 * eighth, 2 * eighth, bass, 0.3)
        for step in range(8):
            note(start + step * eighth, eighth, arpeggio[[0, 1, 2, 1][step % 4]], 0.2)
    return samples


class _VorbisInfo(ctypes.Structure):
    _fields_ = [("version", ctypes.c_int), ("channels", ctypes.c_int), ("rate", ctypes.c_long),
                ("bitrate_upper", ctypes.c_long), ("bitrate_nominal", ctypes.c_long),
                ("bitrate_lower", ctypes.c_long), ("bitrate_window", ctypes.c_long), ("codec_setup", ctypes.c_void_p)]


class _Packet(ctypes.Structure):
    _fields_ = [("packet", ctypes.c_void_p), ("bytes", ctypes.c_long), ("b_o_s", ctypes.c_long),
                ("e_o_s", ctypes.c_long), ("granulepos", ctypes.c_int64), ("packetno", ctypes.c_int64)]


class _Page(ctypes.Structure):
    _fields_ = [("header", ctypes.POINTER(ctypes.c_ubyte)), ("header_len", ctypes.c_long),
                ("body", ctypes.POINTER(ctypes.c_ubyte)), ("body_len", ctypes.c_long)]


def ogg_vorbis(samples):
    """Mono samples encoded at quality 0.3, as a list of bytes; the same
    samples give the same bytes with the same library."""
    vorbis = ctypes.CDLL(ctypes.util.find_library("vorbis"))
    encoder = ctypes.CDLL(ctypes.util.find_library("vorbisenc"))
    ogg = ctypes.CDLL(ctypes.util.find_library("ogg"))
    vorbis.vorbis_analysis_buffer.restype = ctypes.POINTER(ctypes.POINTER(ctypes.c_float))
    info = _VorbisInfo()
    # The library's states are opaque here: buffers larger than any of them.
    comment, dsp, block, stream = (ctypes.create_string_buffer(4096) for _ in range(4))
    vorbis.vorbis_info_init(ctypes.byref(info))
    if encoder.vorbis_encode_init_vbr(ctypes.byref(info), 1, RATE, ctypes.c_float(0.3)) != 0:
        raise RuntimeError("the Vorbis encoder refused its settings")
    vorbis.vorbis_comment_init(comment)
    vorbis.vorbis_analysis_init(dsp, ctypes.byref(info))
    vorbis.vorbis_block_init(dsp, block)
    ogg.ogg_stream_init(stream, 1)
    out = bytearray()
    page = _Page()

    def write_pages(flush):
        while (ogg.ogg_stream_flush if flush else ogg.ogg_stream_pageout)(stream, ctypes.byref(page)):
            out.extend(bytes(page.header[:page.header_len]) + bytes(page.body[:page.body_len]))

    headers = [_Packet() for _ in range(3)]
    vorbis.vorbis_analysis_headerout(dsp, comment, *[ctypes.byref(p) for p in headers])
    for header in headers:
        ogg.ogg_stream_packetin(stream, ctypes.byref(header))
    write_pages(True)
    packet = _Packet()

    def drain():
        while vorbis.vorbis_analysis_blockout(dsp, block) == 1:
            vorbis.vorbis_analysis(block, None)
            vorbis.vorbis_bitrate_addblock(block)
            while vorbis.vorbis_bitrate_flushpacket(dsp, ctypes.byref(packet)):
                ogg.ogg_stream_packetin(stream, ctypes.byref(packet))
                write_pages(False)

    chunk = 1024
    for start in range(0, len(samples), chunk):
        piece = samples[start:start + chunk]
        channel = vorbis.vorbis_analysis_buffer(dsp, len(piece))[0]
        for i, value in enumerate(piece):
            channel[i] = value
        vorbis.vorbis_analysis_wrote(dsp, len(piece))
        drain()
    vorbis.vorbis_analysis_wrote(dsp, 0)
    drain()
    write_pages(True)
    ogg.ogg_stream_clear(stream)
    vorbis.vorbis_block_clear(block)
    vorbis.vorbis_dsp_clear(dsp)
    vorbis.vorbis_comment_clear(comment)
    vorbis.vorbis_info_clear(ctypes.byref(info))
    return list(out)


def music():
    return ogg_vorbis(music_samples())
