"""What a listener hears in a recording of the sink.

A recording is raw s16le stereo at RATE; it is cut into short windows, each
labelled with the candidate frequency that carries most of its energy
(Goertzel), or as silence.
"""

import array
import math

from desktop import RATE

WINDOW_S = 0.05
# Below this (of full scale) a sample counts as silent.
SILENT_LEVEL = 0.01
# Decimating before the filters keeps the analysis fast; the tones stay far
# below the reduced Nyquist frequency.
DECIMATE = 4


def read_raw(path, start_s=0.0):
    """Mono samples in -1..1 of a raw s16le stereo recording, from start_s on."""
    data = array.array("h")
    with open(path, "rb") as f:
        f.seek(int(start_s * RATE) * 4)
        raw = f.read()
    data.frombytes(raw[: len(raw) // 4 * 4])
    return [(data[i] + data[i + 1]) / 65536.0 for i in range(0, len(data), 2)]


def _goertzel_power(block, coeff):
    s1 = s2 = 0.0
    for x in block:
        s1, s2 = x + coeff * s1 - s2, s1
    return s1 * s1 + s2 * s2 - coeff * s1 * s2


class Window:
    __slots__ = ("start_s", "label", "level")

    def __init__(self, start_s, label, level):
        self.start_s, self.label, self.level = start_s, label, level

    def __repr__(self):
        return f"{self.start_s:.2f}:{self.label}"


def label_windows(samples, candidates, offset_s=0.0):
    """Labels each WINDOW_S window: a candidate frequency when it holds most of
    the window's energy, None for silence, "?" for anything else (a change of
    tone inside the window, noise)."""
    rate = RATE / DECIMATE
    low = [
        sum(samples[i : i + DECIMATE]) / DECIMATE
        for i in range(0, len(samples) - DECIMATE + 1, DECIMATE)
    ]
    n = int(WINDOW_S * rate)
    coeffs = {f: 2 * math.cos(2 * math.pi * f / rate) for f in candidates}
    windows = []
    for w in range(len(low) // n):
        block = low[w * n : (w + 1) * n]
        energy = sum(x * x for x in block)
        peak = max(abs(x) for x in block)
        start = offset_s + w * WINDOW_S
        if peak < SILENT_LEVEL:
            windows.append(Window(start, None, peak))
            continue
        powers = {f: _goertzel_power(block, c) for f, c in coeffs.items()}
        best = max(powers, key=powers.get)
        # A pure tone of amplitude a over n samples gives power ~ (a n / 2)^2
        # and energy a^2 n / 2, so power / energy ~ n / 2.
        share = powers[best] / (energy * n / 2)
        windows.append(Window(start, best if share > 0.6 else "?", peak))
    return windows


class Run:
    """A stretch of the recording with one label."""

    __slots__ = ("start_s", "end_s", "label")

    def __init__(self, start_s, end_s, label):
        self.start_s, self.end_s, self.label = start_s, end_s, label

    @property
    def length_s(self):
        return self.end_s - self.start_s

    def __repr__(self):
        name = "silence" if self.label is None else self.label
        return f"{name}@{self.start_s:.2f}-{self.end_s:.2f}"


def runs(windows):
    """Merges windows into runs of one label; a single "?" window between two
    runs (a change of tone inside a window) is left out."""
    out = []
    for w in windows:
        if out and out[-1].label == w.label:
            out[-1].end_s = w.start_s + WINDOW_S
        else:
            out.append(Run(w.start_s, w.start_s + WINDOW_S, w.label))
    return [r for r in out if not (r.label == "?" and r.length_s <= WINDOW_S + 1e-9)]


def tones(windows, min_s=0.12):
    """The sequence of tones heard, as runs of at least min_s, neighbouring
    runs of the same tone joined."""
    out = []
    for r in runs(windows):
        if r.label in (None, "?") or r.length_s < min_s:
            continue
        if out and out[-1].label == r.label and r.start_s - out[-1].end_s < 0.11:
            out[-1].end_s = r.end_s
        else:
            out.append(r)
    return out


def silent_gaps(samples, offset_s, min_gap_s):
    """Stretches of consecutive silent samples at least min_gap_s long, as
    (start_s, length_s)."""
    limit = SILENT_LEVEL
    need = int(min_gap_s * RATE)
    gaps, start = [], None
    for i, x in enumerate(samples):
        if -limit < x < limit:
            if start is None:
                start = i
        else:
            if start is not None and i - start >= need:
                gaps.append((offset_s + start / RATE, (i - start) / RATE))
            start = None
    if start is not None and len(samples) - start >= need:
        gaps.append((offset_s + start / RATE, (len(samples) - start) / RATE))
    return gaps


def first_sound(windows, after_s=0.0):
    for w in windows:
        if w.start_s >= after_s and w.label is not None:
            return w.start_s
    return None


def heard_position(windows, segments, at_s):
    """The position in a segmented fixture (list of (frequency, seconds)) that
    is heard at recording time at_s, told by the next change of tone after it:
    the change from segment k-1 to k is heard at position sum(seconds[:k]),
    and the position moves only while there is sound (not while paused).
    Returns None when no change follows."""
    bounds = {}
    pos = 0.0
    for k, (freq, seconds) in enumerate(segments):
        if k:
            bounds[(segments[k - 1][0], freq)] = pos
        pos += seconds
    after = [w for w in windows if w.start_s >= at_s]
    heard = tones(after)
    for a, b in zip(heard, heard[1:]):
        if (a.label, b.label) in bounds:
            change_s = (a.end_s + b.start_s) / 2
            sounding = sum(WINDOW_S for w in after if w.start_s < change_s and w.label is not None)
            return bounds[(a.label, b.label)] - sounding
    return None


def dropouts(samples, offset_s, freq, min_gap_s=0.006):
    """Where a steady tone of freq, played all the while, is missing for at
    least min_gap_s: (start_s, length_s). Told in blocks of 2 ms by the tone's
    power against its usual power (the median over the samples)."""
    n = int(0.002 * RATE)
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1)) for i in range(n)]
    coeff = 2 * math.cos(2 * math.pi * freq / RATE)
    powers = [_goertzel_power([x * h for x, h in zip(samples[i:i + n], window)], coeff)
              for i in range(0, len(samples) - n + 1, n)]
    if not powers:
        return []
    usual = sorted(powers)[len(powers) // 2]
    gaps, start = [], None
    for k, power in enumerate(powers + [usual]):
        if power < usual / 20:
            if start is None:
                start = k
        elif start is not None:
            if (k - start) * n >= min_gap_s * RATE:
                gaps.append((round(offset_s + start * n / RATE, 3), round((k - start) * n / RATE, 3)))
            start = None
    return gaps
