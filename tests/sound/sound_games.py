#!/usr/bin/env python3
"""Headless games with -audio-out, compared with the samples the fixtures and the
engine's arithmetic give: exact where the arithmetic is exact.
Usage: sound_games.py VIRELLE [CASE...]"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soundfix import (clamp16, frame_time, read_wave, sample_at, scale, sine, tween_value, wait_end,
                      write_ogg, write_wave)

VIRELLE = os.path.abspath(sys.argv[1])
failures = []


def run_game(tmp, script, frames, files):
    game = os.path.join(tmp, "game")
    os.makedirs(game, exist_ok=True)
    with open(os.path.join(game, "system.ini"), "w") as f:
        f.write("[SYSTEM]\nCHARSET=UTF-8\n[WINDOW]\nWIDTH=64\nHEIGHT=48\n")
    with open(os.path.join(game, "main.iet"), "w") as f:
        f.write(script)
    for name, make in files.items():
        make(os.path.join(game, name))
    out = os.path.join(tmp, "out.wav")
    p = subprocess.run([VIRELLE, game, "-headless", "-frames", str(frames), "-log", "1", "-audio-out", out],
                       capture_output=True, text=True, cwd=tmp)
    if p.returncode != 0:
        raise AssertionError("exit %d: %s" % (p.returncode, p.stderr))
    return read_wave(out), p.stdout


class Voice:
    """One source as the mixer plays it: `data` flat stereo samples from frame `start`,
    its volume per frame from `volume(k)`, gone from frame `end` on."""

    def __init__(self, data, start, volume=lambda k: 1000, loop=False, end=None):
        self.data, self.start, self.volume, self.loop, self.end = data, start, volume, loop, end


def render(voices, frames):
    out = [0] * (2 * sample_at(frames))
    for v in voices:
        pos = 0
        n = len(v.data)
        for k in range(v.start, frames if v.end is None else min(v.end, frames)):
            vol = v.volume(k)
            for i in range(2 * sample_at(k), 2 * sample_at(k + 1)):
                if pos >= n:
                    if not v.loop or n == 0:
                        break
                    pos = 0
                out[i] += scale(v.data[pos], vol)
                pos += 1
    return [clamp16(x) for x in out]


def flat(frames):
    return [s for f in frames for s in f]


def compare(name, got, expected):
    if len(got) != len(expected):
        return fail(name, "%d samples, expected %d" % (len(got), len(expected)))
    for i, (g, e) in enumerate(zip(got, expected)):
        if g != e:
            return fail(name, "sample %d (frame %d, %s) is %d, expected %d" % (i // 2, i // 2, "LR"[i % 2], g, e))
    print("ok   %s" % name)


def fail(name, why):
    failures.append(name)
    print("FAIL %s: %s" % (name, why))


TONE = sine(441, 1.0, 10000)
TONE_HIGH = sine(882, 1.0, 8000)


def case_gain_and_end(tmp):
    """Gain 500 halves the amplitude; "loop"="0" music ends and then reports not playing."""
    script = ('[splay file="tone.wav" gain="500" loop="0"]\n[var name="t.i" system="get_sound_info"]\n'
              '[debugprint data="$t.i.playing"]\n[wait time="1200"]\n[var name="t.i" system="get_sound_info"]\n'
              '[debugprint data="$t.i.playing"]\n[stop]\n')
    got, log = run_game(tmp, script, 80, {"tone.wav": lambda p: write_wave(p, TONE)})
    compare("gain 500 halves the tone, then silence", got, render([Voice(flat(TONE), 0, lambda k: 500)], 80))
    if log.split() != ["main.iet(3):", "debugprint", "1", "main.iet(6):", "debugprint", "0"]:
        fail("music without loop reports not playing after its end", repr(log))
    else:
        print("ok   music without loop reports not playing after its end")


def case_fadein(tmp):
    """sfadein over 1000 ms follows ease 19 frame by frame (the tween starts in the next frame)."""
    got, _ = run_game(tmp, '[sfadein file="tone.wav" time="1000"]\n[stop]\n', 80,
                      {"tone.wav": lambda p: write_wave(p, TONE)})

    def volume(k):
        v = tween_value(19, 1, 1000, 1000, 0, k)
        return 1 if v is None else v
    compare("sfadein follows ease 19", got, render([Voice(flat(TONE), 0, volume, loop=True)], 80))


def case_crossfade(tmp):
    """sxfade sums the falling and the rising music (ease 20)."""
    j = wait_end(0, 300)
    script = '[splay file="a.wav"]\n[wait time="300"]\n[sxfade file="b.wav" time="500"]\n[stop]\n'
    got, _ = run_game(tmp, script, 70, {"a.wav": lambda p: write_wave(p, TONE),
                                        "b.wav": lambda p: write_wave(p, TONE_HIGH)})

    def falling(k):
        v = tween_value(20, 1000, 0, 500, j, k)
        return 1000 if v is None else v

    def rising(k):
        v = tween_value(20, 1, 1000, 500, j, k)
        return 1 if v is None else v
    end = next(k for k in range(j + 1, 200) if falling(k) == 0)
    compare("sxfade sums falling and rising music", got,
            render([Voice(flat(TONE), 0, falling, loop=True, end=end + 1), Voice(flat(TONE_HIGH), j, rising, loop=True)],
                   70))


def case_intro_loop(tmp):
    """bgm_a then bgm_b repeated, without a gap or a repeated sample."""
    intro = [(i, -i) for i in range(1, 1001)]
    body = [(2000 + i, -2000 - i) for i in range(1500)]
    got, _ = run_game(tmp, '[splay file="bgm_a.wav"]\n[stop]\n', 20,
                      {"bgm_a.wav": lambda p: write_wave(p, intro), "bgm_b.wav": lambda p: write_wave(p, body)})
    n = sample_at(20)
    expected = flat(intro) + flat(body) * (n // len(body) + 1)
    compare("intro and loop continue seamlessly", got, expected[:2 * n])


def case_effect_restart(tmp):
    """seplay twice with one id restarts the effect instead of layering it."""
    j = wait_end(0, 100)
    script = '[seplay id="x" file="click.wav"]\n[wait time="100"]\n[seplay id="x" file="click.wav"]\n[stop]\n'
    click = sine(1000, 0.5, 12000)
    got, _ = run_game(tmp, script, 50, {"click.wav": lambda p: write_wave(p, click)})
    compare("seplay with one id restarts", got, render([Voice(flat(click), 0, end=j), Voice(flat(click), j)], 50))


def case_volume_variables(tmp):
    """s.bgmvol and s.segain.X set in frame j apply from frame j+1 (full volume before: created at boot)."""
    j = wait_end(0, 200)
    script = ('[splay file="tone.wav"]\n[seplay id="se" file="high.wav" loop="1"]\n[wait time="200"]\n'
              '[var name="s.bgmvol" data="500"]\n[var name="s.segain.se" data="250"]\n[stop]\n')
    got, _ = run_game(tmp, script, 40, {"tone.wav": lambda p: write_wave(p, TONE),
                                        "high.wav": lambda p: write_wave(p, TONE_HIGH)})
    compare("s.bgmvol and s.segain apply at the next frame", got,
            render([Voice(flat(TONE), 0, lambda k: 1000 if k <= j else 500, loop=True),
                    Voice(flat(TONE_HIGH), 0, lambda k: 1000 if k <= j else 250, loop=True)], 40))


def case_low_rate_mono(tmp):
    """A 22050 Hz mono source plays at the right pitch and length (linear interpolation)."""
    src = [s[0] for s in sine(441, 0.5, 10000, rate=22050, channels=1)]
    got, _ = run_game(tmp, '[seplay id="v" file="low.wav"]\n[stop]\n', 45,
                      {"low.wav": lambda p: write_wave(p, [(s,) for s in src], rate=22050, channels=1)})
    mono = []
    for i, s in enumerate(src):
        nxt = src[i + 1] if i + 1 < len(src) else s
        mono += [s, s + ((nxt - s) * 32768 >> 16)]
    expected = flat([(s, s) for s in mono])
    expected += [0] * (2 * sample_at(45) - len(expected))
    compare("22050 Hz mono plays at 44100 Hz with the same length", got, expected)
    crossings = sum(1 for i in range(2, len(mono), 1) if (mono[i - 1] < 0) != (mono[i] < 0))
    if abs(crossings - 441) > 2:
        fail("22050 Hz mono keeps its pitch", "%d zero crossings in 0.5 s, expected about 441" % crossings)
    else:
        print("ok   22050 Hz mono keeps its pitch")


def case_eight_bit_padded(tmp):
    """An 8-bit (unsigned) WAVE with an odd-sized LIST chunk before its data."""
    raw = [(128 + int(100 * ((i % 50) - 25) / 25),) for i in range(4410)]
    got, _ = run_game(tmp, '[seplay id="c" file="c8.wav"]\n[stop]\n', 10, {
        "c8.wav": lambda p: write_wave(p, raw, channels=1, bits=8, chunks_before_data=[(b"LIST", b"INFOabc")])})
    expected = flat([((v[0] - 128) * 256,) * 2 for v in raw])
    expected += [0] * (2 * sample_at(10) - len(expected))
    compare("8-bit WAVE behind an odd-sized chunk", got, expected)


def case_fadeout(tmp):
    """sfadeout lowers the music on ease 19 and removes it at the end; sestop stops an effect at once."""
    j = wait_end(0, 200)
    script = ('[splay file="tone.wav"]\n[seplay id="se" file="high.wav" loop="1"]\n[wait time="200"]\n'
              '[sfadeout time="300"]\n[sestop id="se"]\n[wait time="500"]\n[var name="t.i" system="get_sound_info"]\n'
              '[debugprint data="$t.i.playing"]\n[debugprint data="$t.i.size"]\n[stop]\n')
    got, log = run_game(tmp, script, 60, {"tone.wav": lambda p: write_wave(p, TONE),
                                        "high.wav": lambda p: write_wave(p, TONE_HIGH)})

    def falling(k):
        v = tween_value(19, 1000, 0, 300, j, k)
        return 1000 if v is None else v
    end = next(k for k in range(j + 1, 200) if falling(k) == 0)
    compare("sfadeout follows ease 19; sestop stops at once", got,
            render([Voice(flat(TONE), 0, falling, loop=True, end=end + 1), Voice(flat(TONE_HIGH), 0, loop=True, end=j)],
                   60))
    if [line.split(" ", 2)[2] for line in log.splitlines()] != ["0", "0"]:
        fail("faded-out music and stopped effects are gone", repr(log))
    else:
        print("ok   faded-out music and stopped effects are gone")


def case_voice(tmp):
    """voice plays like seplay and, with /voice, is recorded into the message tags."""
    script = ('[voice id="v" file="tone.wav"]Hello[/voice]\n[var name="t.m" system="get_message_tags"]\n'
              '[debugprint data="$t.m.size"]\n[debugprint data="$t.m.0"]\n[debugprint data="$t.m.2"]\n[stop]\n')
    got, log = run_game(tmp, script, 20, {"tone.wav": lambda p: write_wave(p, TONE)})
    compare("voice plays like seplay", got, render([Voice(flat(TONE), 0)], 20))
    lines = [line.split(" ", 2)[2] for line in log.splitlines()]
    if lines != ["3", "voice,file,tone.wav,id,v", "/voice"]:
        fail("voice and /voice are recorded in the message tags", repr(log))
    else:
        print("ok   voice and /voice are recorded in the message tags")


def case_ogg(tmp):
    """An Ogg Vorbis music stream: the tone's length and loudness survive the codec."""
    wav = os.path.join(tmp, "src.wav")
    write_wave(wav, TONE)
    made = {}

    def make(p):
        made["ok"] = write_ogg(p, wav)
    try:
        got, _ = run_game(tmp, '[splay file="tone.ogg" loop="0"]\n[stop]\n', 70, {"tone.ogg": make})
    except AssertionError as e:
        return fail("Ogg music", str(e))
    if not made.get("ok"):
        print("skip Ogg music (no oggenc)")
        return
    left = got[0::2]
    loud = [i for i, s in enumerate(left) if abs(s) > 1000]
    peak = max(abs(s) for s in left)
    if not loud or abs(loud[-1] - 44100) > 64 or abs(peak - 10000) > 600:
        fail("Ogg music", "last loud frame %s, peak %d" % (loud[-1] if loud else None, peak))
    else:
        print("ok   Ogg music plays its length and loudness")


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}

for name in sys.argv[2:] or CASES:
    with tempfile.TemporaryDirectory() as tmp:
        try:
            CASES[name](tmp)
        except AssertionError as e:
            fail(name, str(e))
sys.exit(1 if failures else 0)
