#!/usr/bin/env python3
"""Makes the demo's sounds into games/demo/sound/ (not kept in the repository):
music as an intro (bgm_a.ogg, played once) and a loop (bgm_b.ogg), a click effect
and a short synthesized voice line. The Ogg files need oggenc (vorbis-tools);
without it the demo simply plays no music."""
import math
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "sound"))
from soundfix import write_ogg, write_wave  # noqa: E402

RATE = 44100


def note(freq):
    return 440.0 * 2 ** ((freq - 69) / 12.0)


def chords(progression, beat, arpeggio):
    """Soft arpeggiated chords: each chord (MIDI notes) lasts `beat` seconds."""
    out = []
    for chord in progression:
        n = int(beat * RATE)
        step = n // len(arpeggio)
        for i in range(n):
            t = i / RATE
            v = 0.0
            for k, idx in enumerate(arpeggio):
                start = k * step
                if i >= start:
                    age = (i - start) / RATE
                    v += math.sin(2 * math.pi * note(chord[idx]) * t) * math.exp(-2.5 * age) * 0.22
            pad = sum(math.sin(2 * math.pi * note(m - 12) * t) for m in chord) * 0.05
            s = int(9000 * (v + pad))
            out.append((s, int(s * 0.9)))
    return out


def click():
    n = int(0.04 * RATE)
    return [(int(14000 * math.sin(2 * math.pi * 2000 * i / RATE) * math.exp(-i / 180)),) * 2 for i in range(n)]


def voice():
    """A vowel-like line at 22050 Hz mono: a gliding pitch with two formants."""
    rate = 22050
    n = int(1.2 * rate)
    out, phase = [], 0.0
    for i in range(n):
        t = i / rate
        pitch = 220 + 60 * math.sin(2 * math.pi * 1.3 * t)
        phase += 2 * math.pi * pitch / rate
        env = min(1.0, t * 20) * min(1.0, (1.2 - t) * 8)
        s = sum(math.sin(phase * h) * (1.0 / h) * (1.6 if abs(h * pitch - 700) < 150 or abs(h * pitch - 1200) < 200 else 0.4)
                for h in range(1, 9))
        out.append((int(5000 * env * s),))
    return out, rate


def main():
    folder = os.path.join(here, "sound")
    os.makedirs(folder, exist_ok=True)
    write_wave(os.path.join(folder, "click.wav"), click())
    frames, rate = voice()
    write_wave(os.path.join(folder, "voice.wav"), frames, rate=rate, channels=1)
    intro = chords([[60, 64, 67, 72], [57, 60, 64, 69]], 2.0, [0, 1, 2, 3])
    loop = chords([[53, 57, 60, 65], [55, 59, 62, 67], [60, 64, 67, 72], [57, 60, 64, 69]], 2.0, [0, 2, 1, 3])
    for name, frames in (("bgm_a", intro), ("bgm_b", loop)):
        wav = os.path.join(folder, name + ".wav")
        write_wave(wav, frames)
        made = write_ogg(os.path.join(folder, name + ".ogg"), wav)
        os.remove(wav)
        if not made:
            print("make_sound: oggenc is missing; the demo plays without music", file=sys.stderr)
            return


main()
