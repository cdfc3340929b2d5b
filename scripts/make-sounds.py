#!/usr/bin/env python3
"""Builds the game's sounds into content/Sound/ (22050 Hz, mono, 16-bit).

Everything is synthesised here so the sounds can be remade or tuned without
any audio tool: python3 scripts/make-sounds.py
"""
import math
import os
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'content', 'Sound')
TAU = 2 * math.pi


class Noise:
    """Small fixed-seed generator: the same noise on every run keeps rebuilt files identical."""

    def __init__(self, seed):
        self.s = seed

    def next(self):
        self.s = (self.s * 1103515245 + 12345) & 0x7FFFFFFF
        return self.s / 0x3FFFFFFF - 1.0


def midi(n):
    return 440.0 * 2 ** ((n - 69) / 12)


def normalise(buf, peak):
    top = max(abs(v) for v in buf) or 1.0
    return [v * peak / top for v in buf]


def fade(buf, fade_in, fade_out):
    n_in, n_out = int(fade_in * RATE), int(fade_out * RATE)
    for i in range(min(n_in, len(buf))):
        buf[i] *= math.sin(0.5 * math.pi * i / n_in) ** 2
    for i in range(min(n_out, len(buf))):
        buf[-1 - i] *= math.sin(0.5 * math.pi * i / n_out) ** 2
    return buf


def write(name, buf):
    os.makedirs(OUT, exist_ok=True)
    frames = b''.join(struct.pack('<h', max(-32767, min(32767, int(round(v * 32767))))) for v in buf)
    with wave.open(os.path.join(OUT, name), 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


# ---------------------------------------------------------------- music

BPM = 96
BEAT = 60.0 / BPM
BARS = 16
LOOP = int(round(BARS * 4 * BEAT * RATE))  # 40 s exactly at 96 bpm: long enough not to nag in the menus


def add_wrapped(buf, start, samples):
    # Tails that run past the end come back in at the start, so the loop has no seam.
    n = len(buf)
    for i, v in enumerate(samples):
        buf[(start + i) % n] += v


def pad_note(freq, length, level):
    attack, release = 0.6, 1.4
    total = int((length + release) * RATE)
    out = []
    for i in range(total):
        t = i / RATE
        if t < attack:
            env = math.sin(0.5 * math.pi * t / attack) ** 2
        elif t < length:
            env = 1.0
        else:
            env = math.cos(0.5 * math.pi * min(1.0, (t - length) / release)) ** 2
        # two slightly detuned voices and a soft octave give the pad its width
        v = (math.sin(TAU * freq * t) + 0.6 * math.sin(TAU * freq * 1.003 * t + 1.3)
             + 0.18 * math.sin(TAU * freq * 2 * t + 0.4))
        out.append(level * env * v)
    return out


def bell_note(freq, level):
    total = int(1.6 * RATE)
    out = []
    for i in range(total):
        t = i / RATE
        env = min(1.0, t / 0.008) * math.exp(-t * 3.2)
        v = math.sin(TAU * freq * t) + 0.25 * math.exp(-t * 6) * math.sin(TAU * freq * 2 * t) \
            + 0.08 * math.exp(-t * 9) * math.sin(TAU * freq * 3 * t)
        out.append(level * env * v)
    return out


def bass_note(freq, length, level):
    total = int((length + 0.5) * RATE)
    out = []
    for i in range(total):
        t = i / RATE
        env = min(1.0, t / 0.05) * (math.exp(-t * 0.9) if t < length else
                                    math.exp(-length * 0.9) * math.cos(0.5 * math.pi * min(1.0, (t - length) / 0.5)) ** 2)
        out.append(level * env * (math.sin(TAU * freq * t) + 0.15 * math.sin(TAU * freq * 2 * t)))
    return out


def pluck_note(freq, level):
    total = int(0.9 * RATE)
    out = []
    for i in range(total):
        t = i / RATE
        env = min(1.0, t / 0.004) * math.exp(-t * 5.5)
        out.append(level * env * (math.sin(TAU * freq * t) + 0.3 * math.exp(-t * 12) * math.sin(TAU * freq * 3 * t)))
    return out


def kick(level):
    total = int(0.25 * RATE)
    out = []
    phase = 0.0
    for i in range(total):
        t = i / RATE
        phase += TAU * (48 + 70 * math.exp(-t * 30)) / RATE
        out.append(level * math.exp(-t * 14) * math.sin(phase))
    return out


# Four sections of four bars, A A' B A'': the same calm progression, a variation, a lift to the
# relative minor side, and the first tune again with an ending that leads back into the start.
PROGRESSION = [(48, [60, 64, 67, 71]), (45, [57, 60, 64, 67]), (41, [57, 60, 65, 69]), (43, [59, 62, 64, 67])]
BRIDGE = [(38, [57, 60, 62, 65]), (40, [59, 62, 64, 67]), (41, [57, 60, 64, 69]), (43, [59, 62, 65, 67])]
CHORDS = PROGRESSION * 2 + BRIDGE + PROGRESSION

# (bar, beat, midi note) of the bell line.
TUNE = [(0, 0, 76), (0, 1.5, 79), (0, 2.5, 76), (0, 3, 74),
        (1, 0, 72), (1, 1.5, 76), (1, 3, 74),
        (2, 0, 72), (2, 1, 69), (2, 2, 72), (2, 3, 77),
        (3, 0, 76), (3, 1.5, 74), (3, 2.5, 71), (3, 3, 74),
        (4, 0, 76), (4, 1.5, 79), (4, 2.5, 81), (4, 3, 79),
        (5, 0, 76), (5, 1.5, 72), (5, 3, 74),
        (6, 0, 72), (6, 1, 69), (6, 2, 72), (6, 3, 74),
        (7, 0, 71), (7, 1.5, 74), (7, 2.5, 79),
        (8, 0, 81), (8, 1.5, 77), (8, 2.5, 74), (8, 3, 77),
        (9, 0, 79), (9, 1.5, 76), (9, 3, 71),
        (10, 0, 77), (10, 1, 76), (10, 2, 72), (10, 3, 69),
        (11, 0, 74), (11, 1, 71), (11, 2, 74), (11, 3, 79),
        (12, 0, 76), (12, 1.5, 79), (12, 2.5, 76), (12, 3, 74),
        (13, 0, 72), (13, 1.5, 76), (13, 3, 74),
        (14, 0, 72), (14, 1, 69), (14, 2, 72), (14, 3, 77),
        (15, 0, 76), (15, 1.5, 74), (15, 2.5, 71), (15, 3, 74)]


def main_sound():
    buf = [0.0] * LOOP
    bar = 4 * BEAT
    for b, (root, notes) in enumerate(CHORDS):
        start = int(b * bar * RATE)
        for n in notes:
            add_wrapped(buf, start, pad_note(midi(n), bar - 0.2, 0.05))
        add_wrapped(buf, start, bass_note(midi(root), bar * 0.9, 0.16))
        # From the second section on, the chord's notes are picked in eighths under the tune.
        if b >= 4:
            for k in range(8):
                n = notes[[0, 2, 1, 3, 2, 1, 3, 2][k]] + 12
                add_wrapped(buf, int((b * bar + k * BEAT / 2) * RATE), pluck_note(midi(n), 0.035))
        # A soft kick on the first beat through the bridge and the last section.
        if b >= 8:
            add_wrapped(buf, start, kick(0.22))
            add_wrapped(buf, int((b * bar + 2 * BEAT) * RATE), kick(0.12))
    for b, beat, n in TUNE:
        add_wrapped(buf, int((b * bar + beat * BEAT) * RATE), bell_note(midi(n), 0.13))
    # a soft tick on the off-beats keeps it moving without drums
    tick = Noise(7)
    for k in range(BARS * 4):
        start = int((k + 0.5) * BEAT * RATE)
        hit = []
        lp = 0.0
        for i in range(int(0.05 * RATE)):
            lp += 0.35 * (tick.next() - lp)
            hit.append(0.02 * math.exp(-i / RATE * 90) * lp)
        add_wrapped(buf, start, hit)
    return normalise(buf, 0.72)


# ---------------------------------------------------------------- effects

def click():
    n = int(0.06 * RATE)
    nz = Noise(11)
    out = []
    for i in range(n):
        t = i / RATE
        env = math.exp(-t * 110)
        out.append(env * (0.7 * math.sin(TAU * 1650 * t) + 0.25 * math.sin(TAU * 2900 * t) + 0.12 * nz.next()))
    return fade(normalise(out, 0.6), 0.001, 0.01)


def hit():
    n = int(0.1 * RATE)
    nz = Noise(23)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        freq = 1050 + 500 * math.exp(-t * 80)  # quick downward chirp reads as a "tock"
        phase += TAU * freq / RATE
        body = math.sin(phase) * math.exp(-t * 45)
        ring = 0.3 * math.sin(TAU * 2630 * t) * math.exp(-t * 70)
        snap = 0.35 * nz.next() * math.exp(-t * 400)
        out.append(body + ring + snap)
    return fade(normalise(out, 0.75), 0.0008, 0.015)


def pop():
    n = int(0.26 * RATE)
    nz = Noise(37)
    out = []
    phase = 0.0
    lp = 0.0
    for i in range(n):
        t = i / RATE
        freq = 380 + 900 * (1 - math.exp(-t * 30))  # rising bubble
        phase += TAU * freq / RATE
        bubble = math.sin(phase) * math.exp(-t * 22)
        lp += 0.25 * (nz.next() - lp)
        burst = 0.8 * lp * math.exp(-t * 35)
        sparkle = 0.22 * math.sin(TAU * 2350 * t) * math.exp(-t * 18) * min(1.0, t / 0.02)
        out.append(bubble + burst + sparkle)
    return fade(normalise(out, 0.8), 0.001, 0.04)


def launch():
    n = int(0.18 * RATE)
    nz = Noise(53)
    out = []
    lp1 = lp2 = slow = 0.0
    for i in range(n):
        t = i / RATE
        x = t / 0.18
        cut = 0.05 + 0.22 * math.sin(math.pi * x)  # the band opens and closes: air rushing past
        lp1 += cut * (nz.next() - lp1)
        lp2 += cut * (lp1 - lp2)
        slow += 0.01 * (lp2 - slow)  # takes out the rumble under the band
        env = math.sin(math.pi * x) ** 2 * (1 - 0.4 * x)
        out.append(env * (lp2 - slow))
    return fade(normalise(out, 0.55), 0.005, 0.02)


def main():
    write('main_sound.wav', main_sound())
    write('click_sound.wav', click())
    write('hit.wav', hit())
    write('pop.wav', pop())
    write('launch.wav', launch())


if __name__ == '__main__':
    main()
