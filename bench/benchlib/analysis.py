"""What the recording of the sink says: silence between tones, where sound
stops, and the pitch of a chirp (which tells the position in it)."""

import statistics

RATE = 44100
# Below 1 % of full scale a sample counts as silent. The tones are half of full
# scale and at least 300 Hz, so inside a tone no two neighbouring samples are
# both that quiet: two or more in a row are silence.
SILENT = 328
MIN_SILENT_RUN = 2


def ms(frames):
    return frames * 1000.0 / RATE


def first_loud(samples, start=0):
    for i in range(max(0, start), len(samples)):
        if abs(samples[i]) >= SILENT:
            return i
    return None


def silent_run_at(samples, start, stop):
    """The first run of silent samples (at least MIN_SILENT_RUN long) that
    begins in start..stop, as (begin, length); its length runs on past stop."""
    n = len(samples)
    i = max(0, start)
    while i < min(stop, n):
        if abs(samples[i]) < SILENT:
            j = i
            while j < n and abs(samples[j]) < SILENT:
                j += 1
            if j - i >= MIN_SILENT_RUN:
                return i, j - i
            i = j
        i += 1
    return None


def first_silence(samples, start, min_frames):
    """Where the first run of at least min_frames silent samples at or after
    start begins."""
    run_start, n = None, len(samples)
    for i in range(max(0, start), n):
        if abs(samples[i]) < SILENT:
            if run_start is None:
                run_start = i
            if i - run_start + 1 >= min_frames:
                return run_start
        else:
            run_start = None
    return None


def longest_silent_run(samples, start, stop):
    """The length in frames of the longest run of silent samples in start..stop."""
    longest = run = 0
    for i in range(max(0, start), min(stop, len(samples))):
        run = run + 1 if abs(samples[i]) < SILENT else 0
        longest = max(longest, run)
    return longest


def frequency(samples, start, stop):
    """Mean frequency of start..stop from its upward zero crossings."""
    crossings = [i for i in range(max(1, start), min(stop, len(samples)))
                 if samples[i - 1] < 0 <= samples[i]]
    if len(crossings) < 3:
        return None
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def nearest(freqs, f):
    return min(range(len(freqs)), key=lambda i: abs(freqs[i] - (f or 0)))


def gaps_between_tones(samples, tone_frames, transitions, freqs):
    """Silence at each of `transitions` changes between consecutive tones
    (tracks of tone_frames each, pitches freqs in order). Returns (gaps in ms,
    lengths of the tones heard in ms, problems). Each change is looked for
    near where the tone should end: a run of silent samples there is the gap
    (from the last sample of one tone to the first of the next); without one,
    the change is where the pitch turns to the next tone's."""
    start = first_loud(samples)
    if start is None:
        return [], [], ["nothing was heard"]
    first = nearest(freqs, frequency(samples, start + 100, start + tone_frames // 2))
    slack = tone_frames // 4
    gaps, lengths, problems = [], [], []
    for k in range(transitions):
        here, there = freqs[(first + k) % len(freqs)], freqs[(first + k + 1) % len(freqs)]
        middle = frequency(samples, start + slack, start + 3 * slack)
        if middle is None or abs(middle - here) > 0.05 * here:
            problems.append(
                f"tone {k + 1}: heard {middle and round(middle)} Hz, expected {here} Hz")
            break
        end = start + tone_frames
        run = silent_run_at(samples, end - slack, end + slack)
        if run is not None:
            last, nxt = run[0], run[0] + run[1]
        else:
            turn = next((round(t) for t, f in pitch_periods(samples, end - slack, end + slack)
                         if abs(f - there) < abs(f - here)), None)
            if turn is None:
                problems.append(f"no change of tone after tone {k + 1}")
                break
            last = nxt = turn
        gaps.append(ms(nxt - last))
        lengths.append(ms(last - start))
        start = nxt
    return gaps, lengths, problems


def pitch_periods(samples, start, stop):
    """(frame, frequency) of each full period between upward zero crossings,
    the crossing placed between samples by linear interpolation."""
    out, last = [], None
    for i in range(max(1, start), min(stop, len(samples))):
        a, b = samples[i - 1], samples[i]
        if a < 0 <= b:
            t = i - 1 + (-a) / (b - a)
            if last is not None:
                out.append((last, RATE / (t - last)))
            last = t
    return out


def pitch_jump(samples, click, jump_hz, rise_hz_per_s=0.0, early_frames=882,
               within_frames=22050):
    """The first frame near click (from 20 ms before it on, for the clock's
    error) from which the pitch stands at least half of jump_hz above what
    played in the 80 ms before that (four periods in a row), that pitch
    carried on by the chirp's own rise: a smaller jump, or none, is not taken
    for a late one."""
    start = click - early_frames
    before = [f for _, f in pitch_periods(samples, start - 3528, start)]
    if len(before) < 5:
        return None
    base, base_at = statistics.median(before), start - 1764

    def expected(frame):
        return base + rise_hz_per_s * (frame - base_at) / RATE

    periods = pitch_periods(samples, start, click + within_frames)
    for k in range(len(periods) - 3):
        if all(periods[k + j][1] >= expected(periods[k + j][0]) + jump_hz / 2 for j in range(4)):
            return round(periods[k][0])
    return None


def reference(path):
    """The left channel of a 16-bit WAV file, as floats."""
    import wave

    import numpy
    with wave.open(path, "rb") as w:
        raw = w.readframes(w.getnframes())
    return numpy.frombuffer(raw, dtype="<i2")[0::2].astype(numpy.float64)


def heard_frame(recorded, frame, ref, guess, search_frames=22050, half_window=441):
    """Where in ref (a frame of it) the recording is at its frame `frame`,
    looked for within search_frames of guess: the best match of the 20 ms
    around it. None when nothing there matches well (silence, or a change of
    place within the window)."""
    import numpy
    lo, hi = frame - half_window, frame + half_window
    if lo < 0 or hi > len(recorded):
        return None
    window = numpy.asarray(recorded[lo:hi], dtype=numpy.float64)
    energy = float(numpy.dot(window, window))
    if energy < len(window) * SILENT * SILENT:
        return None
    first = max(0, guess - search_frames - half_window)
    last = min(len(ref), guess + search_frames + half_window)
    if last - first < 2 * half_window:
        return None
    part = ref[first:last]
    scores = numpy.correlate(part, window, mode="valid")
    best = int(numpy.argmax(scores))
    there = part[best:best + 2 * half_window]
    match = scores[best] / ((energy * float(numpy.dot(there, there))) ** 0.5 or 1.0)
    if match < 0.7:
        return None
    return first + best + half_window
