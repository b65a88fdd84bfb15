"""The audio files of the bench, made here: tones written as 16-bit stereo
44.1 kHz WAV, MP3 made from them with lame. Made once into a folder and kept
while their recipe stays the same."""

import array
import json
import math
import os
import struct
import random
import subprocess
from concurrent.futures import ThreadPoolExecutor

from desktop import RATE
from desktop.tones import AMPLITUDE, lame, stereo, write_tone, write_wav

RECIPE = "6"  # change when a fixture changes
LARGE_RECIPE = "2"  # the same, for the large files of figure 12

GAP_TRACKS = 21  # 20 transitions
GAP_TRACK_S = 1.0
# Neighbours differ, so that a listener (and the analysis) tells them apart.
GAP_FREQS = [400 + 60 * ((7 * k) % GAP_TRACKS) for k in range(GAP_TRACKS)]

CHIRP_S = 14.0
CHIRP_F0 = 300.0
CHIRP_HZ_PER_S = 100.0  # a seek of 1 s moves the pitch by 100 Hz


def chirp_freq(position_s):
    return CHIRP_F0 + CHIRP_HZ_PER_S * position_s


def write_chirp(path):
    scale = AMPLITUDE * 32767
    samples = array.array("h")
    for i in range(round(CHIRP_S * RATE)):
        t = i / RATE
        phase = 2 * math.pi * (CHIRP_F0 * t + CHIRP_HZ_PER_S * t * t / 2)
        samples.append(int(scale * math.sin(phase)))
    write_wav(path, [stereo(samples)])


NOISE_S = 40.0


def write_noise(path):
    """Noise from a fixed seed: any 20 ms of it tells where in the file it is
    from, to the sample."""
    rng = random.Random(11)
    scale = int(AMPLITUDE * 32767)
    samples = array.array("h", (rng.randint(-scale, scale) for _ in range(round(NOISE_S * RATE))))
    write_wav(path, [stereo(samples)])


def strip_id3(path):
    """Removes an ID3v2 tag at the start and an ID3v1 tag at the end, if any."""
    with open(path, "rb") as f:
        data = f.read()
    start, end = 0, len(data)
    if data[:3] == b"ID3" and len(data) >= 10:
        size = 0
        for b in data[6:10]:
            size = (size << 7) | (b & 0x7F)
        start = 10 + size + (10 if data[5] & 0x10 else 0)
    if end - start >= 128 and data[end - 128 : end - 125] == b"TAG":
        end -= 128
    if (start, end) != (0, len(data)):
        with open(path, "wb") as f:
            f.write(data[start:end])


class Fixtures:
    def __init__(self, folder):
        self.dir = folder
        p = lambda *names: os.path.join(folder, *names)  # noqa: E731
        self.tone30_wav, self.tone30_mp3 = p("tone30.wav"), p("tone30.mp3")
        self.long_wav = p("long60min.wav")
        self.long_mp3 = p("long60min-320k-lame-header.mp3")
        self.long_mp3_bare = p("long60min-320k-no-header.mp3")
        self.idle_first, self.idle_second, self.idle_third = (
            p("idle-a.wav"), p("idle-b.wav"), p("idle-c.wav"))
        self.chirp_wav, self.chirp_mp3 = p("chirp.wav"), p("chirp.mp3")
        self.noise_wav, self.noise_mp3 = p("noise.wav"), p("noise.mp3")
        self.gap_dir = p("gap")
        self.gap_wav = [p("gap", f"t{k:02d}.wav") for k in range(GAP_TRACKS)]
        self.gap_mp3 = [p("gap", f"t{k:02d}.mp3") for k in range(GAP_TRACKS)]
        self.large_dir = p("large")
        q = lambda name: os.path.join(self.large_dir, name)  # noqa: E731
        # (what it is, its path): files whose open once took long.
        self.large = [
            ("MP3 2 GiB, 320k, no header", q("2gib-320k-no-header.mp3")),
            ("FLAC 9 h of unknown length, named .wav", q("9h-flac-unknown-length.wav")),
            ("WAV 6 h (3.8 GB)", q("6h.wav")),
            ("MP3 with a 50 MB ID3v2 tag", q("50mb-id3v2-tag.mp3")),
            # Whose first part tells little of the rest: a length guessed from
            # it is far off.
            ("MP3 200 MB, 32 then 320k, no header", q("200mb-32k-then-320k.mp3")),
            ("MP3 200 MB, 320 then 32k, no header", q("200mb-320k-then-32k.mp3")),
            ("MP3 200 MB, VBR, no header", q("200mb-vbr-no-header.mp3")),
            ("FLAC 805 s, silence then noise, named .wav", q("805s-silence-noise-flac.wav")),
            ("FLAC 805 s, noise then silence, named .wav", q("805s-noise-silence-flac.wav")),
        ]
        # Each large file's true length in ms, written when they are made.
        self.large_lengths = q("lengths.json")

    def long_files(self):
        return [self.long_mp3, self.long_mp3_bare, self.long_wav]

    def make(self, log=print):
        """Makes what is missing (in parallel where lame does the work)."""
        stamp = os.path.join(self.dir, "recipe")
        os.makedirs(self.gap_dir, exist_ok=True)
        if _read(stamp) == RECIPE and all(map(os.path.exists, self._all())):
            return
        log("making the audio files")
        write_tone(self.tone30_wav, 440, 30)
        write_tone(self.long_wav, 440, 3600)
        write_tone(self.idle_first, 440, 5)
        write_tone(self.idle_second, 660, 1)
        write_tone(self.idle_third, 880, 1)
        write_chirp(self.chirp_wav)
        write_noise(self.noise_wav)
        for wav, freq in zip(self.gap_wav, GAP_FREQS):
            write_tone(wav, freq, GAP_TRACK_S)
        jobs = [(self.tone30_wav, self.tone30_mp3, ["-b", "128"]),
                (self.long_wav, self.long_mp3, ["-b", "320"]),
                (self.long_wav, self.long_mp3_bare, ["-b", "320", "-t"]),
                (self.chirp_wav, self.chirp_mp3, ["-b", "128"]),
                (self.noise_wav, self.noise_mp3, ["-b", "128"])]
        jobs += [(w, m, ["-b", "128"]) for w, m in zip(self.gap_wav, self.gap_mp3)]
        with ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
            list(pool.map(lambda job: lame(job[0], job[1], *job[2]), jobs))
        strip_id3(self.long_mp3_bare)
        with open(stamp, "w") as f:
            f.write(RECIPE)

    def make_large(self, log=print):
        """The large files of figure 12, made once when first asked for."""
        stamp = os.path.join(self.large_dir, "recipe")
        os.makedirs(self.large_dir, exist_ok=True)
        if _read(stamp) == LARGE_RECIPE and all(os.path.exists(f) for _, f in self.large):
            return [f for _, f in self.large]
        log("  making the large files (some 4 GB of disk, most of it sparse)")
        mp3, flac, wav, tagged, low_high, high_low, vbr, silence_noise, noise_silence = (
            f for _, f in self.large)
        lengths = {}
        # A minute of MP3 frames end to end: what a recording left running makes.
        piece_wav = os.path.join(self.large_dir, "piece.wav")
        write_tone(piece_wav, 440, 60)
        noise_wav = os.path.join(self.large_dir, "noise.wav")
        write_noise(noise_wav)
        pieces = {}
        # All at 44.1 kHz, which lame would leave for a lower rate at 32 kbit/s.
        for name, source, options in (("320k", piece_wav, ("-b", "320")),
                                      ("32k", piece_wav, ("-b", "32", "--resample", "44.1")),
                                      ("vbr", noise_wav, ("-V", "0", "--resample", "44.1"))):
            piece = os.path.join(self.large_dir, name + ".piece")
            lame(source, piece, *options, "-t")
            strip_id3(piece)
            with open(piece, "rb") as f:
                pieces[name] = f.read()
            os.remove(piece)
        os.remove(piece_wav)
        os.remove(noise_wav)

        def glue(path, parts):
            samples = 0
            with open(path + ".part", "wb") as out:
                for name, copies in parts:
                    for _ in range(copies):
                        out.write(pieces[name])
                    samples += copies * _mp3_samples(pieces[name])
            os.replace(path + ".part", path)
            lengths[path] = samples * 1000 // RATE

        glue(mp3, [("320k", (2 << 30) // len(pieces["320k"]))])
        glue(low_high, [("32k", 1), ("320k", (200 << 20) // len(pieces["320k"]))])
        glue(high_low, [("320k", 1), ("32k", (200 << 20) // len(pieces["32k"]))])
        glue(vbr, [("vbr", (200 << 20) // len(pieces["vbr"]))])
        # 8 kHz mono keeps the making short; its header says nothing of its length.
        subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "16", "-C", "0", "-t",
                        "flac", flac + ".part", "synth", "32400", "sine", "440", "gain", "-6"],
                       check=True)
        _forget_flac_length(flac + ".part")
        os.replace(flac + ".part", flac)
        lengths[flac] = 32400 * 1000
        for path, first, second in ((silence_noise, "0", "1"), (noise_silence, "1", "0")):
            _flac_of_unknown_length(path, [("400", first), ("405", second)])
            lengths[path] = 805 * 1000
        # Silence costs no disk: the samples are a hole in the file.
        data_bytes = 6 * 3600 * RATE * 4
        with open(wav + ".part", "wb") as f:
            f.write(b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVEfmt "
                    + struct.pack("<IHHIIHH", 16, 1, 2, RATE, RATE * 4, 4, 16)
                    + b"data" + struct.pack("<I", data_bytes))
            f.truncate(44 + data_bytes)
        os.replace(wav + ".part", wav)
        lengths[wav] = 6 * 3600 * 1000
        # A comment of 50 MB, which a reader of tags would keep.
        body = b"\x03eng\x00" + b"a" * (50 << 20)
        frame = b"COMM" + _syncsafe(len(body)) + b"\x00\x00" + body
        with open(self.tone30_mp3, "rb") as f:
            audio = f.read()
        with open(tagged + ".part", "wb") as out:
            out.write(b"ID3\x04\x00\x00" + _syncsafe(len(frame)) + frame + audio)
        os.replace(tagged + ".part", tagged)
        with open(self.large_lengths, "w") as f:
            json.dump(lengths, f)
        with open(stamp, "w") as f:
            f.write(LARGE_RECIPE)
        return [f for _, f in self.large]

    def _all(self):
        return [self.tone30_wav, self.tone30_mp3, *self.long_files(), self.idle_first,
                self.idle_second, self.idle_third, self.chirp_wav, self.chirp_mp3,
                self.noise_wav, self.noise_mp3, *self.gap_wav, *self.gap_mp3]


def _mp3_samples(data):
    """The samples of an MPEG-1 layer III stream at 44.1 kHz without an Info
    frame: 1152 for each frame."""
    kbps = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
    at = frames = 0
    while at + 4 <= len(data) and data[at] == 0xFF and data[at + 1] & 0xFE == 0xFA:
        index = data[at + 2] >> 4
        if not 0 < index < len(kbps):
            raise ValueError(f"not a 44.1 kHz MPEG-1 layer III frame at {at}")
        at += 144000 * kbps[index] // RATE + ((data[at + 2] >> 1) & 1)
        frames += 1
    return frames * 1152


def _flac_of_unknown_length(path, parts):
    """44.1 kHz stereo FLAC of (seconds, "1" for noise or "0" for silence)
    parts, of unknown length."""
    pieces = []
    for k, (seconds, noise) in enumerate(parts):
        piece = f"{path}.{k}.flac"
        effect = ["synth", seconds, "whitenoise", "gain", "-6"] if noise == "1" else [
            "trim", "0", seconds]
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", piece, *effect],
                       check=True)
        pieces.append(piece)
    subprocess.run(["sox", *pieces, "-t", "flac", path + ".part"], check=True)
    for piece in pieces:
        os.remove(piece)
    _forget_flac_length(path + ".part")
    os.replace(path + ".part", path)


def _forget_flac_length(path):
    """Clears a FLAC's sample count (the low 36 bits of the 8 bytes at 18, in
    STREAMINFO), as a stream written on the fly leaves it."""
    with open(path, "r+b") as f:
        f.seek(21)
        low = f.read(1)[0] & 0xF0
        f.seek(21)
        f.write(bytes([low, 0, 0, 0, 0]))


def _syncsafe(n):
    return bytes((n >> shift) & 0x7F for shift in (21, 14, 7, 0))


def _read(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return None
