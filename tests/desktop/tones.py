"""Sine tones written as 16-bit stereo WAV at RATE, and MP3 made from them
with lame."""

import array
import math
import os
import subprocess
import wave

from . import RATE

AMPLITUDE = 0.5


def write_wav(path, chunks):
    """Writes the stereo frames of chunks (bytes) as a WAV, whole or not at all."""
    path = str(path)
    tmp = path + ".part"
    with wave.open(tmp, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        for chunk in chunks:
            w.writeframesraw(chunk)
    os.replace(tmp, path)


def stereo(samples):
    """Mono 16-bit samples as the bytes of stereo frames."""
    out = array.array("h", bytes(4 * len(samples)))
    out[0::2] = samples
    out[1::2] = samples
    return out.tobytes()


def tone_samples(freq, seconds, phase=0.0):
    scale = AMPLITUDE * 32767
    step = 2 * math.pi * freq / RATE
    return array.array("h", (int(scale * math.sin(phase + step * i))
                             for i in range(round(seconds * RATE))))


def write_segments(path, segments):
    """A WAV of consecutive (frequency_hz, seconds) segments, phase continuous,
    so that a change of frequency marks a known position."""
    chunks, phase = [], 0.0
    for freq, seconds in segments:
        chunks.append(stereo(tone_samples(freq, seconds, phase)))
        phase = (phase + 2 * math.pi * freq / RATE * round(seconds * RATE)) % (2 * math.pi)
    write_wav(path, chunks)


def write_tone(path, freq, seconds):
    """A sine from phase 0; a whole number of hertz repeats every second, so a
    long tone is one second written again and again."""
    if seconds > 2 and float(freq).is_integer():
        second = stereo(tone_samples(freq, 1.0))
        whole, rest = divmod(round(seconds * RATE), RATE)
        write_wav(path, [second] * whole + ([second[: rest * 4]] if rest else []))
    else:
        write_wav(path, [stereo(tone_samples(freq, seconds))])


def lame(wav, mp3, *options):
    """An MP3 of wav, whole or not at all."""
    mp3 = str(mp3)
    tmp = mp3 + ".part.mp3"
    subprocess.run(["lame", "--quiet", *options, str(wav), tmp], check=True)
    os.replace(tmp, mp3)
