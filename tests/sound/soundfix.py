"""Sound fixtures for the tests and the demo: WAVE files written from sample lists,
Ogg Vorbis through oggenc, and the engine's arithmetic (virtual clock, volume, easing)
to compute what a headless run must write."""
import math
import shutil
import struct
import subprocess


def write_wave(path, frames, rate=44100, channels=2, bits=16, chunks_before_data=()):
    """frames: list of tuples (one value per channel); 8-bit values are unsigned."""
    if bits == 16:
        data = b"".join(struct.pack("<%dh" % channels, *f) for f in frames)
    else:
        data = bytes(v for f in frames for v in f)
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
    for cid, payload in chunks_before_data:
        body += cid + struct.pack("<I", len(payload)) + payload + (b"\0" if len(payload) % 2 else b"")
    body += b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def sine(freq, seconds, amplitude, rate=44100, channels=2):
    n = int(round(seconds * rate))
    return [(int(round(amplitude * math.sin(2 * math.pi * freq * i / rate))),) * channels for i in range(n)]


def write_ogg(path, wave_path):
    """True when oggenc made the file."""
    if not shutil.which("oggenc"):
        return False
    return subprocess.run(["oggenc", "-Q", "-q", "4", "-o", path, wave_path]).returncode == 0


def read_wave(path):
    """The 16-bit stereo samples of a WAVE file the engine wrote, as a flat list."""
    with open(path, "rb") as f:
        d = f.read()
    assert d[:4] == b"RIFF" and d[8:16] == b"WAVEfmt ", "not a WAVE file"
    size = struct.unpack("<I", d[40:44])[0]
    assert size == len(d) - 44, "data size %d, file holds %d" % (size, len(d) - 44)
    return list(struct.unpack("<%dh" % (size // 2), d[44:44 + size]))


def frame_time(k):
    return 1000 + k * 17066 // 1024


def sample_at(k):
    return (frame_time(k) - 1000) * 441 // 10


def wait_end(k, ms):
    """The frame in which a wait of `ms` started in frame k ends."""
    j = k
    while frame_time(j) <= frame_time(k) + ms:
        j += 1
    return j


HALF_PI = struct.unpack("<f", struct.pack("<f", math.pi / 2))[0]


def ease(kind, t, b, c, d):
    u = t / d
    if kind == 19:
        return b + c - c * math.cos(u * HALF_PI)
    if kind == 20:
        return b + c * math.sin(u * HALF_PI)
    raise ValueError(kind)


def tween_value(kind, frm, to, ms, start_frame, k):
    """The value a volume tween registered in frame `start_frame` gives in frame k."""
    if k <= start_frame:
        return None  # not started: the volume set with the tag holds
    t0 = frame_time(start_frame + 1)
    now = frame_time(k)
    if now <= t0:
        return int(frm)
    if now < t0 + ms:
        return int(ease(kind, now - t0, frm, to - frm, ms))
    return int(to)


def scale(sample, volume):
    """The mixer's per-channel volume: truncated toward zero."""
    p = sample * volume
    return p // 1000 if p >= 0 else -((-p) // 1000)


def clamp16(v):
    return max(-32768, min(32767, v))
