"""The ten figures: each measures the player and its peers in this run, on
the same files, and returns report rows."""

import json
import os
import shutil
import statistics
import subprocess
import threading
import time

from . import analysis
from .fixtures import CHIRP_HZ_PER_S, GAP_FREQS, GAP_TRACK_S, GAP_TRACKS, RATE
from .procs import Child, Switches
from .programs import AudaciousRemote, Floor, Mpg123Remote, MusicWindow, start_peer
from .report import (Row, at_most, at_most_times, below, informative, plus_at_most, within)
from .servers import Failure, Recorder, wait_for
from .stats import Series

WINDOW_S = 30.0


class Bench:
    def __init__(self, servers, tools, fixtures, reps, log):
        self.servers, self.tools, self.fx = servers, tools, fixtures
        self.reps, self.log = reps, log
        self.notes = []
        self.recorder = None

    def note(self, text):
        self.log("  note: " + text)
        self.notes.append(text)

    def record(self):
        if self.recorder is None:
            self.recorder = Recorder(self.servers)
            self.recorder.start()
        return self.recorder


def _sleep_until(t):
    delay = t - time.monotonic()
    if delay > 0:
        time.sleep(delay)


# -- 1, 2, 3: CPU and memory, many programs side by side ----------------------


def _window(child, t0, seconds):
    """CPU seconds from t0 over seconds (or until the program ends), its
    peak resident size and the median resident size over the second half."""
    c0 = child.cpu_s()
    switches = Switches(child)
    end = t0 + seconds
    while child.running() and time.monotonic() < end:
        child.sample_rss()
        switches.sample()
        time.sleep(max(0.0, min(0.5, end - time.monotonic())))
    c1 = child.cpu_s()
    switches.sample()
    samples = child.rss_samples
    steady = statistics.median(samples[len(samples) // 2:]) if samples else None
    return {"cpu": c1 - c0, "peak": child.peak_rss_mb(), "steady": steady,
            "wakeups": switches.per_second(), "switches": switches.per_second(True)}


def _music_playing(b, path):
    m = MusicWindow(b.tools, "music-play")
    try:
        return _window(m.child, m.play([path]), WINDOW_S)
    finally:
        m.stop()


def _music_idle(b):
    """A track plays to its end and nothing follows: a second load of one file
    while the first of two plays leaves the next index past the new list.
    Measured from when its stream is corked (or gone) after the end."""
    m = MusicWindow(b.tools, "music-idle")
    try:
        t0 = m.play([b.fx.idle_first, b.fx.idle_second])
        m.load([b.fx.idle_third])
        _sleep_until(t0 + 5.0)
        note = ""
        try:
            wait_for("the stream to be corked", lambda: (s := b.servers.stream_of(m.pid)) is None
                     or s["corked"], timeout_s=10, interval_s=0.1)
        except Failure:
            note = "its stream stayed uncorked for 10 s after the track ended"
        result = _window(m.child, time.monotonic(), WINDOW_S)
        result["note"] = note
        return result
    finally:
        m.stop()


def _floor(b, mode):
    floor = Floor(b.tools, mode)
    try:
        time.sleep(1.0)
        return _window(floor.child, time.monotonic(), WINDOW_S)
    finally:
        floor.stop()


def _one_process_floor(b, path):
    floor = Floor(b.tools, "play", path)
    try:
        return _window(floor.child, b.servers.wait_playing(floor.child.pid), WINDOW_S)
    finally:
        floor.stop()


def _decoding_floor(b, path):
    child = start_peer(b.tools, "decodefloor", [path])
    try:
        return _window(child, time.monotonic(), WINDOW_S)
    finally:
        child.stop()


def _peer_playing(b, peer, path):
    child = start_peer(b.tools, peer, [path] if path else [])
    try:
        return _window(child, b.servers.wait_playing(child.pid), WINDOW_S)
    finally:
        child.stop()


def _audacious_idle(b):
    child = start_peer(b.tools, "audacious", [b.fx.idle_second])
    try:
        _sleep_until(b.servers.wait_playing(child.pid) + 2.5)
        return _window(child, time.monotonic(), WINDOW_S)
    finally:
        child.stop()


def cpu_and_memory(b):
    fx = b.fx
    runs = {
        "music mp3": lambda: _music_playing(b, fx.tone30_mp3),
        "music wav": lambda: _music_playing(b, fx.tone30_wav),
        "music idle": lambda: _music_idle(b),
        # An hour-long track moves the thumb once in 16 s: the cost without the bar's repaints.
        "music long mp3": lambda: _music_playing(b, fx.long_mp3),
        "music long wav": lambda: _music_playing(b, fx.long_wav),
        "floor still": lambda: _floor(b, "still"),
        "floor move": lambda: _floor(b, "move"),
        "decoding mp3": lambda: _decoding_floor(b, fx.tone30_mp3),
        "decoding wav": lambda: _decoding_floor(b, fx.tone30_wav),
        "stream": lambda: _peer_playing(b, "streamfloor", None),
        "one process": lambda: _one_process_floor(b, fx.tone30_mp3),
        "mpg123 mp3": lambda: _peer_playing(b, "mpg123", fx.tone30_mp3),
        "paplay wav": lambda: _peer_playing(b, "paplay", fx.tone30_wav),
        "play mp3": lambda: _peer_playing(b, "play", fx.tone30_mp3),
        "play wav": lambda: _peer_playing(b, "play", fx.tone30_wav),
        "audacious mp3": lambda: _peer_playing(b, "audacious", fx.tone30_mp3),
        "audacious wav": lambda: _peer_playing(b, "audacious", fx.tone30_wav),
        "audacious idle": lambda: _audacious_idle(b),
    }
    kinds = ("cpu", "peak", "steady", "wakeups", "switches")
    got = {name: {key: Series() for key in kinds} for name in runs}
    reps = b.reps["cpu"]
    for rep in range(reps):
        b.log(f"  CPU and memory, round {rep + 1} of {reps}: {len(runs)} programs side by side,"
              f" {WINDOW_S:.0f} s each")
        threads = []
        for k, (name, run) in enumerate(runs.items()):
            def work(name=name, run=run):
                try:
                    result = run()
                except Exception as error:  # one failed program must not stop the others
                    b.note(f"{name}: {error}")
                    return
                for key in kinds:
                    got[name][key].add(result.get(key))
                if result.get("note"):
                    b.note(f"{name}: {result['note']}")
            threads.append(threading.Thread(target=work, daemon=True))
            threads[-1].start()
            time.sleep(0.3)  # staggered starts
        for t in threads:
            t.join()

    cpu = {name: g["cpu"] for name, g in got.items()}
    peak = {name: g["peak"] for name, g in got.items()}
    steady = {name: g["steady"] for name, g in got.items()}
    wakeups = {name: g["wakeups"] for name, g in got.items()}
    switches = {name: g["switches"] for name, g in got.items()}
    how = ("voluntary context switches (a thread going to sleep, to be woken) of all the"
           " program's threads over the 30 s of the CPU figures, from /proc/<pid>/task/*/status"
           " every half second (what a thread did before it ended is counted up to its last"
           " sample); \"all\" adds the involuntary ones, which depend on the load of the machine")
    parts = ("the sum of parts: the still window, decoding at the pace of playing (the"
             " file's samples as floats, in the stream's 100 ms pieces) and a libpulse stream of"
             " the player's buffer (250 ms ahead, asked for in 100 ms) fed silence, each a small"
             " program of its own on the same libraries (bench/partsfloor)")
    sum_mp3 = cpu["floor still"] + cpu["decoding mp3"] + cpu["stream"]
    sum_wav = cpu["floor still"] + cpu["decoding wav"] + cpu["stream"]
    rows = [
        Row("1", "CPU playing 30 s MP3 128k", "CPU-s", cpu["music mp3"], "sum of parts", sum_mp3,
            at_most_times(1.2),
            [("Qt floor still", cpu["floor still"]), ("decoding MP3 alone", cpu["decoding mp3"]),
             ("libpulse stream alone", cpu["stream"]),
             ("the parts in one process", cpu["one process"]), ("mpg123", cpu["mpg123 mp3"]),
             ("Qt floor still + mpg123", cpu["floor still"] + cpu["mpg123 mp3"]),
             ("Audacious", cpu["audacious mp3"]),
             ("Music on a 60-min MP3 (bar almost still)", cpu["music long mp3"])], parts),
        Row("1", "CPU playing 30 s MP3 128k", "CPU-s", cpu["music mp3"], "play",
            cpu["play mp3"], below()),
        Row("1", "CPU playing 30 s WAV", "CPU-s", cpu["music wav"], "sum of parts", sum_wav,
            at_most_times(1.2),
            [("decoding WAV alone", cpu["decoding wav"]), ("paplay", cpu["paplay wav"]),
             ("Qt floor still + paplay", cpu["floor still"] + cpu["paplay wav"]),
             ("Audacious", cpu["audacious wav"]),
             ("Music on a 60-min WAV (bar almost still)", cpu["music long wav"])]),
        Row("1", "CPU playing 30 s WAV", "CPU-s", cpu["music wav"], "play", cpu["play wav"],
            below()),
        Row("2", "CPU idle 30 s after a track ended", "CPU-s", cpu["music idle"],
            "Qt floor still", cpu["floor still"], at_most_times(1.0),
            [("Qt floor moving", cpu["floor move"]), ("Audacious idle", cpu["audacious idle"])]),
        Row("3", "peak RSS playing MP3", "MB", peak["music mp3"], "one-process floor",
            peak["one process"], plus_at_most(10, "MB"),
            [("Qt floor still", peak["floor still"]), ("playing WAV", peak["music wav"]),
             ("mpg123", peak["mpg123 mp3"]), ("play", peak["play mp3"])],
            "one-process floor: the still window that decodes the file into a libpulse stream of"
            " the player's buffer, on the same libraries, in one process (bench/qtfloor built as"
            " playfloor)"),
        Row("3", "steady RSS playing MP3", "MB", steady["music mp3"], "one-process floor",
            steady["one process"], plus_at_most(10, "MB"),
            [("Qt floor still", steady["floor still"]), ("playing WAV", steady["music wav"])]),
        Row("3", "peak RSS playing MP3", "MB", peak["music mp3"], "Audacious",
            peak["audacious mp3"], below()),
        Row("10", "wake-ups playing 30 s MP3", "/s", wakeups["music mp3"], "mpg123",
            wakeups["mpg123 mp3"], at_most(25, "/s"),
            [("Qt floor moving", wakeups["floor move"]), ("Audacious", wakeups["audacious mp3"]),
             ("play", wakeups["play mp3"]), ("Music, all switches", switches["music mp3"]),
             ("mpg123, all switches", switches["mpg123 mp3"])], how),
        Row("10", "wake-ups playing 30 s WAV", "/s", wakeups["music wav"], "paplay",
            wakeups["paplay wav"], at_most(25, "/s"),
            [("Qt floor moving", wakeups["floor move"]), ("Audacious", wakeups["audacious wav"]),
             ("Music, all switches", switches["music wav"]),
             ("paplay, all switches", switches["paplay wav"])]),
        Row("10", "wake-ups idle after a track ended", "/s", wakeups["music idle"],
            "Qt floor still", wakeups["floor still"], at_most(12, "/s"),
            [("Audacious idle", wakeups["audacious idle"]),
             ("Music, all switches", switches["music idle"]),
             ("Qt floor still, all switches", switches["floor still"])]),
    ]
    return rows


# -- 4: start-up --------------------------------------------------------------


def _startup_once(b, env, argv, name):
    watch = subprocess.Popen([b.tools.xmapwatch, name, "20"], env=env, stdout=subprocess.PIPE,
                             text=True)
    try:
        if watch.stdout.readline().strip() != "ready":
            return None, None
        t0 = time.monotonic()
        child = Child(argv, env, b.tools.log("startup-" + name), cwd=b.servers.root,
                      cpus=b.tools.cpus)
        seen = {}
        for line in watch.stdout:
            key, value = line.split()
            seen[key] = (float(value) - t0) * 1000
        child.stop()
        return seen.get("map"), seen.get("paint")
    finally:
        watch.kill()
        watch.wait()


def startup(b):
    display = b.servers.start_display()
    env = b.servers.env_for(display, QT_QPA_PLATFORM="xcb")
    programs = {"music": ([b.tools.music], "Form1"), "floor": ([b.tools.qtfloor, "still"],
                                                              "qtfloor")}
    maps = {k: Series() for k in programs}
    paints = {k: Series() for k in programs}
    reps = b.reps["startup"]
    b.log(f"  start-up: {reps} runs each, after one to warm the caches")
    try:
        for rep in range(reps + 1):
            for key, (argv, name) in programs.items():
                mapped, painted = _startup_once(b, env, argv, name)
                if rep:
                    maps[key].add(mapped)
                    paints[key].add(painted)
    finally:
        display.stop()
    return [
        Row("4", "start-up: exec to window mapped", "ms", maps["music"], "Qt floor",
            maps["floor"], at_most_times(1.2)),
        Row("4", "start-up: exec to first paint", "ms", paints["music"], "Qt floor",
            paints["floor"], at_most_times(1.2),
            note="first paint: the first time the window holds more than its background (the"
            " first frame a user sees); the window is mapped before it"),
    ]


# -- 5: opening a long file -----------------------------------------------------


def open_long(b):
    reps = b.reps["open"]
    files = b.fx.long_files()
    b.log(f"  opening the long files: {reps} times each, warm page cache")
    done = subprocess.run([b.tools.open_bench, str(reps), *files], capture_output=True,
                          text=True, timeout=600, env=b.servers.env_for())
    if done.returncode != 0:
        b.note("open_bench: " + done.stderr.strip()[-500:])
    got = {(f, k): Series() for f in files for k in ("read", "open", "cpu", "scan")}
    lengths = {}
    for line in done.stdout.splitlines():
        path, kind, value, result = line.split("\t")
        got[(path, kind)].add(float(value))
        if kind == "open":
            lengths[path] = int(result)
    names = {files[0]: "MP3 320k, LAME header", files[1]: "MP3 320k, no header",
             files[2]: "WAV"}
    rows = []
    for f in files:
        note = ""
        # Without a header the decoder's delay and padding are part of what plays.
        if f in lengths and not 0 <= lengths[f] - 3600000 <= (100 if f == files[1] else 0):
            note = f"length reported {lengths[f]} ms, 3600000 expected"
        extras = [("mpg123_scan, its own reader", got[(f, "scan")])] if got[(f, "scan")] else []
        rows.append(Row("5", f"open 60 min {names[f]}", "ms", got[(f, "open")],
                        "reading the file once", got[(f, "read")], at_most_times(3), extras,
                        note))
    return rows


# -- 9: a large playlist -----------------------------------------------------------


def playlist(b):
    reps = b.reps["playlist"]
    counts = [1000, 10000, 100000]
    b.log(f"  large playlists: {reps} times each of {counts}")
    done = subprocess.run([b.tools.playlist_bench, str(reps), b.fx.tone30_wav,
                           *map(str, counts)], capture_output=True, text=True, timeout=600,
                          env=b.servers.env_for())
    if done.returncode != 0:
        b.note("playlist_bench: " + done.stderr.strip()[-500:])
    total = {c: Series() for c in counts}
    paint = {c: Series() for c in counts}
    for line in done.stdout.splitlines():
        count, assign_ms, play_ms, paint_ms = line.split("\t")
        total[int(count)].add(float(assign_ms) + float(play_ms))
        paint[int(count)].add(float(paint_ms))
    linear = Series([10 * total[10000].median]) if total[10000] else Series()
    how = ("in process, offscreen, the device's null output: the files as the dialog hands"
           " them over, filling the list and PlayMusic; the dialog itself is not timed")
    return [
        Row("9", "playlist of 10,000: OK to playing", "ms", total[10000], "(target)",
            Series(), at_most(50, "ms"), [("then the first paint", paint[10000]),
                                          ("1,000 files", total[1000])], note=how),
        Row("9", "playlist of 100,000: OK to playing", "ms", total[100000],
            "10 x the 10,000 figure", linear, at_most_times(1.1),
            [("then the first paint", paint[100000])]),
    ]


# -- 11: one step of the moving bar ---------------------------------------------------


def thumb_step(b):
    reps = b.reps["thumb"]
    b.log(f"  the moving bar: {reps} runs of a 30 s track's poll, on an X display")
    display = b.servers.start_display()
    try:
        done = subprocess.run([b.tools.thumb_bench, str(reps)], capture_output=True, text=True,
                              timeout=300, env=b.servers.env_for(display, QT_QPA_PLATFORM="xcb"))
    finally:
        display.stop()
    if done.returncode != 0:
        b.note("thumb_bench: " + done.stderr.strip()[-500:])
    per_step, moves = Series(), Series()
    for line in done.stdout.splitlines():
        _ticks, moved, _moving_ms, _still_ms, ms = line.split("\t")
        per_step.add(float(ms))
        moves.add(float(moved))
    return [
        Row("11", "CPU per thumb step", "ms", per_step, "(target)", Series(), at_most(0.1, "ms"),
            note="in process, the real window on an X display: the bar set as the poll sets it"
            f" while a 30 s track plays ({moves.median if moves else 0:.0f} of its 300 settings"
            " move the thumb, by the style's geometry), each shown on the display before the"
            " next; the process's CPU over the run, less that of the same run with the bar set"
            " to the value it holds, divided by the thumb's moves"),
    ]


# -- 6, 7, 8: what the output sounds like --------------------------------------------


def _gap_run(b, who, files):
    rec = b.record()
    start = rec.frames()
    enough = (GAP_TRACKS * GAP_TRACK_S) + 1.0
    if who == "music":
        m = MusicWindow(b.tools, "music-gap")
        try:
            t0 = m.play(files)
            rec.wait_frames(rec.frame_at(t0 + enough))
        finally:
            m.stop()
    else:
        child = start_peer(b.tools, who, files)
        try:
            t0 = b.servers.wait_playing(child.pid)
            child.wait(enough + 1.0)
            rec.wait_frames(rec.frame_at(min(time.monotonic(), t0 + enough)))
        finally:
            child.stop()
    gaps, lengths, problems = analysis.gaps_between_tones(
        rec.samples(start, rec.frames()), round(GAP_TRACK_S * RATE), GAP_TRACKS - 1, GAP_FREQS)
    return Series(gaps), lengths, problems


def gaps(b, peers=True):
    fx = b.fx
    results = {}
    for who, kind, files in [("music", "mp3", fx.gap_mp3), ("music", "wav", fx.gap_wav),
                             ("mpg123", "mp3", fx.gap_mp3), ("play", "mp3", fx.gap_mp3),
                             ("play", "wav", fx.gap_wav), ("audacious", "mp3", fx.gap_mp3),
                             ("audacious", "wav", fx.gap_wav)][:None if peers else 2]:
        b.log(f"  gaps: {who} through {GAP_TRACKS} {kind.upper()} tracks of {GAP_TRACK_S:.0f} s")
        try:
            series, lengths, problems = _gap_run(b, who, files)
        except Exception as error:
            b.note(f"gaps, {who} {kind}: {error}")
            continue
        for p in problems:
            b.note(f"gaps, {who} {kind}: {p}")
        if lengths:
            short = statistics.median(lengths[1:] or lengths) - GAP_TRACK_S * 1000
            if abs(short) > 1:
                b.note(f"gaps, {who} {kind}: each track was heard {short:+.1f} ms off its length"
                       " (sound lost or added without silence)")
        results[(who, kind)] = series
    get = lambda who, kind: results.get((who, kind), Series())  # noqa: E731
    rows = []
    for kind, peer in (("mp3", "mpg123"), ("wav", "audacious")):
        ours = get("music", kind)
        others = [(p, get(p, kind)) for p in ("mpg123", "play", "audacious")
                  if p != peer and (p, kind) in results]
        rows.append(Row("6", f"gap between {kind.upper()} tracks, median", "ms", ours, peer,
                        get(peer, kind), at_most(5, "ms"), others))
        worst = lambda s: Series([s.high]) if s else Series()  # noqa: E731
        rows.append(Row("6", f"gap between {kind.upper()} tracks, worst", "ms", worst(ours), peer,
                        worst(get(peer, kind)), at_most(20, "ms", of="worst"),
                        [(p, worst(s)) for p, s in others]))
    return rows


def _clicks(b, who, path, schedule, act):
    """Plays path with who and does act at each time of schedule (seconds
    after the sound starts); returns the recording and the frames of the acts."""
    rec = b.record()
    start = rec.frames()
    if who == "music":
        driver = MusicWindow(b.tools, "music-" + act)
    elif who == "mpg123":
        driver = Mpg123Remote(b.tools, path)
    else:
        driver = AudaciousRemote(b.tools, path)
    times = []
    try:
        t0 = driver.play([path]) if who == "music" else b.servers.wait_playing(driver.pid)
        if who == "music" and act == "pause":
            # Pause is offered once the user has pressed Play.
            _sleep_until(t0 + 0.3)
            driver.click(MusicWindow.PLAY)
            driver.point(MusicWindow.PAUSE)
        if who == "music" and act == "seek":
            driver.point(MusicWindow.BAR_RIGHT_TROUGH)
        for at in schedule:
            _sleep_until(t0 + at)
            if who == "music":
                # A seek follows the end-of-scroll notification, which the
                # release makes; a button acts on the click, from its press.
                pressed, released = driver.click()
                times.append(released if act == "seek" else pressed)
            elif act == "seek":
                times.append(driver.seek_forward())
            else:
                times.append(driver.toggle_pause())
        time.sleep(0.8)
        rec.wait_frames(rec.frame_at(time.monotonic() - 0.1))
    finally:
        driver.stop()
    frames = [rec.frame_at(t) - start for t in times]
    return rec.samples(start, rec.frames()), frames


def seek(b, peers=True):
    fx = b.fx
    # Positions about 1.5, 4.5, 7.5, 10.5 s into the chirp. A poll that falls
    # between a click's press and its release sends the closing seek to where
    # the sound is, as it should, and no jump follows; clicks a whole number
    # of polls apart would all meet one, so each is 30 ms further on.
    schedule = [1.5, 3.53, 5.56, 7.59]
    got = {(who, kind): Series() for who in ("mpg123", "audacious") for kind in ("mp3", "wav")}
    for who, kind, path in [("music", "mp3", fx.chirp_mp3), ("music", "wav", fx.chirp_wav),
                            ("mpg123", "mp3", fx.chirp_mp3), ("audacious", "mp3", fx.chirp_mp3),
                            ("audacious", "wav", fx.chirp_wav)][:None if peers else 2]:
        series = got.setdefault((who, kind), Series())
        for rep in range(b.reps["seek"]):
            b.log(f"  seek: {who} {kind.upper()}, round {rep + 1}")
            try:
                samples, frames = _clicks(b, who, path, schedule, "seek")
            except Exception as error:
                b.note(f"seek, {who} {kind}: {error}")
                continue
            for f in frames:
                heard = analysis.pitch_jump(samples, f, CHIRP_HZ_PER_S * 1.0, CHIRP_HZ_PER_S)
                if heard is None:
                    b.note(f"seek, {who} {kind}: no jump of about 1 s heard within 0.5 s of a"
                           " seek (for Music: a poll between the press and the release)")
                else:
                    series.add(analysis.ms(heard - f))
    how = ("from the release of a click in the bar's trough (it makes the end-of-scroll"
           " notification) to the first period of the chirp's new pitch in the recording, on the"
           " recording's clock (within about 3 ms); peers: from their command")
    return [
        Row("7", "seek: click to sound at new place MP3", "ms", got[("music", "mp3")],
            "mpg123 -R (J +1s)", got[("mpg123", "mp3")], at_most(30, "ms"),
            [("Audacious (audtool, its start included)", got[("audacious", "mp3")])], how),
        Row("7", "seek: click to sound at new place WAV", "ms", got[("music", "wav")],
            "Audacious (audtool)", got[("audacious", "wav")], at_most(30, "ms")),
    ]


def pause(b, peers=True):
    fx = b.fx
    schedule = [t for k in range(6) for t in (1.0 + 1.0 * k, 1.5 + 1.0 * k)]  # pause, resume
    got = {who: (Series(), Series()) for who in ("mpg123", "audacious")}
    for who in ("music", "mpg123", "audacious")[:None if peers else 1]:
        b.log(f"  pause: {who}")
        pauses, resumes = got.setdefault(who, (Series(), Series()))
        try:
            samples, frames = _clicks(b, who, fx.tone30_mp3, schedule, "pause")
        except Exception as error:
            b.note(f"pause, {who}: {error}")
            continue
        for f_pause, f_resume in zip(frames[0::2], frames[1::2]):
            silent = analysis.first_silence(samples, f_pause - 441, 220)
            if silent is None or silent > f_resume:
                b.note(f"pause, {who}: the sound did not stop before the resume")
                continue
            pauses.add(analysis.ms(silent - f_pause))
            loud = analysis.first_loud(samples, silent)
            if loud is not None:
                resumes.add(analysis.ms(loud - f_resume))
    return [
        Row("8", "pause: click to silence", "ms", got["music"][0], "mpg123 -R (P)",
            got["mpg123"][0], at_most(20, "ms"),
            [("Audacious (audtool, its start included)", got["audacious"][0]),
             ("Music: resume, click to sound", got["music"][1]),
             ("mpg123: resume", got["mpg123"][1])],
            "from the press of Pause to the first 5 ms of silence in the recording, on the"
            " recording's clock (within about 3 ms); peers: from their command"),
    ]


# -- 15: dropouts at a seek ---------------------------------------------------------

DROPOUT_SEEKS = 200
DROPOUT_EVERY_MS = 150
DROPOUT_MS = 1.0


def _seek_dropouts(b, path):
    """Seeks DROPOUT_SEEKS times through a steady tone with Music's device,
    one every DROPOUT_EVERY_MS; returns the length (ms) of the longest silence
    that the recording holds between each seek and the next."""
    rec = b.record()
    start = rec.frames()
    done = subprocess.run([b.tools.position_bench, path, "1", str(DROPOUT_SEEKS),
                           str(DROPOUT_EVERY_MS)], capture_output=True, text=True,
                          timeout=DROPOUT_SEEKS * DROPOUT_EVERY_MS / 1000 + 60,
                          env=b.servers.env_for())
    if done.returncode != 0:
        raise Failure("position_bench: " + done.stderr.strip()[-500:])
    sought = [int(line.split("\t")[1]) / 1e9 for line in done.stdout.splitlines()
              if line.startswith("sought\t")]
    rec.wait_frames(rec.frame_at(time.monotonic() - 0.1))
    samples = rec.samples(start, rec.frames())
    frames = [rec.frame_at(t) - start for t in sought]
    ends = frames[1:] + [frames[-1] + round(DROPOUT_EVERY_MS * RATE / 1000)] if frames else []
    return [analysis.ms(analysis.longest_silent_run(samples, f, end))
            for f, end in zip(frames, ends)]


def dropouts(b, peers=False):
    """Seeks with a dropout (a silence of DROPOUT_MS or more); the player has
    no peer here: the target is none."""
    got, longest = {}, {}
    for kind, path in (("mp3", b.fx.tone30_mp3), ("wav", b.fx.tone30_wav)):
        b.log(f"  dropouts: {DROPOUT_SEEKS} seeks through a {kind.upper()} tone")
        try:
            silences = _seek_dropouts(b, path)
        except Exception as error:
            b.note(f"dropouts, {kind}: {error}")
            continue
        if len(silences) != DROPOUT_SEEKS:
            b.note(f"dropouts, {kind}: {len(silences)} of {DROPOUT_SEEKS} seeks made")
        got[kind] = Series([sum(1 for ms in silences if ms >= DROPOUT_MS)])
        longest[kind] = Series([max(silences, default=0.0)])
    how = (f"Music's device in a process of its own (bench/position_bench), {DROPOUT_SEEKS}"
           f" seeks {DROPOUT_EVERY_MS} ms apart to places spread over a 30 s tone of 440 Hz,"
           " each followed by play; a dropout: silence (every sample below 1 % of full scale)"
           f" of {DROPOUT_MS:g} ms or more in the recording between a seek and the next")
    return [Row("15", f"seeks with a dropout, of {DROPOUT_SEEKS}, {kind.upper()}", "seeks",
                got.get(kind, Series()), "(target)", Series(), at_most(0, "seeks", of="worst"),
                [("Music: longest silence at a seek (ms)", longest.get(kind, Series()))],
                how if kind == "mp3" else "")
            for kind in ("mp3", "wav")]


# -- 6, 7, 8, 15 again: the player alone on PipeWire, beside its PulseAudio figures --


def on_pipewire(b, pulse_rows):
    """Gaps, seek, pause and seek dropouts of the player through PipeWire's
    PulseAudio service (b's servers), each row against the player's own
    figure on PulseAudio from pulse_rows, to the same target."""
    on_pulse = {(r.figure, r.what): r for r in pulse_rows}
    rows = []
    for key, figure in (("6", gaps), ("7", seek), ("8", pause), ("15", dropouts)):
        if not any(f == key for f, _ in on_pulse):
            continue
        b.log(f"figure {key} on PipeWire")
        try:
            measured = figure(b, peers=False)
        except Exception as error:
            b.note(f"figure {key} on PipeWire failed: {error!r}")
            continue
        for r in measured:
            pulse = on_pulse.get((r.figure, r.what))
            rows.append(Row(r.figure, f"{r.what}, PipeWire", r.unit, r.ours, "Music on PulseAudio",
                            pulse.ours if pulse else Series(), r.target,
                            [(label, series) for label, series in r.extras
                             if label.startswith("Music")]))
    return rows


# -- 12: the worst open of the large files ------------------------------------------


def open_large(b):
    reps = b.reps["open"]
    files = b.fx.make_large(b.log)
    got = {}
    for cache in ("warm", "cold"):
        b.log(f"  opening the large files: {reps} times each, {cache} page cache")
        args = [b.tools.open_bench] + (["--cold"] if cache == "cold" else []) + [str(reps)]
        done = subprocess.run(args + files, capture_output=True, text=True, timeout=900,
                              env=b.servers.env_for())
        if done.returncode != 0:
            b.note(f"open_bench ({cache}): " + done.stderr.strip()[-500:])
        for line in done.stdout.splitlines():
            path, kind, value, result = line.split("\t")
            got.setdefault((path, kind, cache), Series()).add(float(value))
            if kind == "open":
                got.setdefault((path, "open-length", cache), Series()).add(float(result))
    rows = []
    worst = Series()
    for what, path in b.fx.large:
        warm, cold = got.get((path, "open", "warm")), got.get((path, "open", "cold"))
        cpu = got.get((path, "cpu", "warm"))
        for series in (warm, cold):
            if series:
                worst.add(series.high)
        extras = [(label, s) for label, s in (("cold page cache", cold), ("CPU of the open", cpu))
                  if s]
        rows.append(Row("12", f"open {what}", "ms", warm or Series(), "(target)", Series(),
                        at_most(1000, "ms", of="worst"), extras))
    rows.append(Row("12", "worst open of the large files", "ms", Series([worst.high] if worst
                                                                          else []),
                    "(target)", Series(), at_most(1000, "ms", of="worst"),
                    note="the slowest single open over all of them, warm or cold; cold: the"
                    " file's own pages dropped from the page cache before each open"))
    return rows + _length_errors(b, got)


def _length_errors(b, got):
    """How far the length that an open gives (the bar's Max) is from the
    file's true length, in per cent, warm and cold."""
    with open(b.fx.large_lengths) as f:
        truth = json.load(f)
    rows, worst = [], Series()
    for what, path in b.fx.large:
        errors = {}
        for cache in ("warm", "cold"):
            opened = got.get((path, "open-length", cache))
            if opened and truth.get(path):
                errors[cache] = Series([abs(v - truth[path]) * 100 / truth[path]
                                        for v in opened.values])
                worst.add(errors[cache].high)
        if "warm" in errors:
            extras = [("cold page cache", errors["cold"])] if "cold" in errors else []
            rows.append(Row("12", f"length error {what}", "%", errors["warm"], "(target)",
                            Series(), at_most(1, "%", of="worst"), extras))
    rows.append(Row("12", "worst length error, large files", "%",
                    Series([worst.high] if worst else []), "(target)", Series(),
                    at_most(1, "%", of="worst"),
                    note="|length at the open - true length| / true length; exact (0) where"
                    " the count ends while the open waits"))
    return rows


# -- 13: the position against what is heard ----------------------------------------

POSITION_PLAY_S = 30
POSITION_SEEKS = 10


def _position_errors(b, reads, rec, start, ref):
    """position - heard (ms) of each (what, monotonic s, position ms) read;
    what is heard there is found in the recording by matching it with ref."""
    samples = rec.samples(start, rec.frames())
    got = {"play": Series(), "seek": Series()}
    missed = 0
    for what, t, position_ms in reads:
        frame = rec.frame_at(t) - start
        heard = analysis.heard_frame(samples, frame, ref, round(position_ms * RATE / 1000))
        if heard is None:
            missed += 1
            continue
        got[what].add(position_ms - analysis.ms(heard))
    return got, missed


def _music_position_reads(b, path):
    done = subprocess.run([b.tools.position_bench, path, str(POSITION_PLAY_S),
                           str(POSITION_SEEKS)], capture_output=True, text=True,
                          timeout=POSITION_PLAY_S + 60, env=b.servers.env_for())
    if done.returncode != 0:
        raise Failure("position_bench: " + done.stderr.strip()[-500:])
    reads = []
    for line in done.stdout.splitlines():
        what, ns, value = line.split("\t")
        if what in ("play", "seek"):
            reads.append((what, int(ns) / 1e9, float(value)))
    return reads


def _mpg123_position_reads(b, path):
    """mpg123 -R's frame reports (@F frame left seconds left), each taken
    when it arrives; the same plan of play and seeks."""
    child = Child(["mpg123", "-R", "-o", "pulse"], b.servers.env_for(),
                  b.tools.log("mpg123-position"), stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    reads, what = [], ["play"]

    def collect():
        for raw in child.proc.stdout:
            now = time.monotonic()
            parts = raw.decode(errors="replace").split()
            if len(parts) == 5 and parts[0] == "@F":
                reads.append((what[0], now, float(parts[3]) * 1000))

    def send(command):
        child.proc.stdin.write((command + "\n").encode())
        child.proc.stdin.flush()

    reader = threading.Thread(target=collect, daemon=True)
    reader.start()
    try:
        send(f"L {path}")
        b.servers.wait_playing(child.pid)
        time.sleep(POSITION_PLAY_S)
        what[0] = "seek"
        length_ms = 40000
        for k in range(POSITION_SEEKS):
            target = (length_ms // 2 if k % 2 else 0) + (k * 977) % (length_ms // 2 - 1000)
            send(f"J {target / 1000:.3f}s")
            time.sleep(0.6)
        send("Q")
    finally:
        child.stop()
    # The reports right after a jump are of where it jumped from.
    return reads


def position(b):
    fx = b.fx
    ref = analysis.reference(fx.noise_wav)
    got = {}
    for who, kind, path in [("music", "mp3", fx.noise_mp3), ("music", "wav", fx.noise_wav),
                            ("mpg123", "mp3", fx.noise_mp3)]:
        b.log(f"  position: {who} {kind.upper()}, {POSITION_PLAY_S} s and {POSITION_SEEKS} seeks")
        rec = b.record()
        start = rec.frames()
        try:
            reads = (_music_position_reads if who == "music" else _mpg123_position_reads)(b, path)
            rec.wait_frames(rec.frame_at(time.monotonic() - 0.1))
        except Exception as error:
            b.note(f"position, {who} {kind}: {error}")
            continue
        errors, missed = _position_errors(b, reads, rec, start, ref)
        if missed:
            b.note(f"position, {who} {kind}: {missed} of {len(reads)} reads matched nothing heard"
                   " (silence or a change of place within 10 ms of them: for Music the last read"
                   " before each seek and before the stop)")
        got[(who, kind)] = errors
    get = lambda who, kind, what: got.get((who, kind), {}).get(what, Series())  # noqa: E731
    worst = lambda s: Series([max(s.values, key=abs)]) if s else Series()  # noqa: E731
    how = ("each read of the position (at uneven moments 40-80 ms apart) against the place in"
           " the file of the 20 ms of noise that the recording holds at that moment, on the"
           " recording's clock (within about 3 ms); Music's device read in a process of its own;"
           " mpg123: its frame reports, timed as they arrive")
    rows = []
    for kind in ("mp3", "wav"):
        peer = "mpg123 -R (@F)" if kind == "mp3" else "(target)"
        for what, label in (("play", f"{POSITION_PLAY_S} s playing"),
                            ("seek", f"after {POSITION_SEEKS} seeks")):
            ours, theirs = get("music", kind, what), get("mpg123", kind, what)
            rows.append(Row("13", f"position - heard, {label} {kind.upper()}", "ms", ours, peer,
                            theirs, within(10, "ms"), note=how if not rows else ""))
            rows.append(Row("13", f"position - heard, {label} {kind.upper()}, worst", "ms",
                            worst(ours), peer, worst(theirs), within(30, "ms", of="worst")))
    return rows


# -- 14: the window while the file reads late ----------------------------------------

SLOWFS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "slowfs",
                      "slowfs.py")


def _dialog_folder(root, count):
    folder = os.path.join(root, f"files-{count}")
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        open(os.path.join(folder, f"track {i:06d}.mp3"), "w").close()
    return folder


def slow_storage(b):
    root = b.servers.log_path("slowfs")
    source, mount = os.path.join(root, "source"), os.path.join(root, "mount")
    marker = os.path.join(root, "marker")
    os.makedirs(source, exist_ok=True)
    os.makedirs(mount, exist_ok=True)
    shutil.copy(b.fx.tone30_wav, os.path.join(source, "tone.wav"))
    open(marker, "w").close()
    b.log("  slow storage: a FUSE file system whose reads take 0.5 s, 2 s or never")
    fs = b.servers.spawn("slowfs", ["/usr/bin/python3", SLOWFS, source, mount, marker])
    display = b.servers.start_display()
    env = b.servers.env_for(display, QT_QPA_PLATFORM="xcb")
    rows = []
    try:
        wait_for("the slow file system", lambda: os.path.ismount(mount), 10)
        done = subprocess.run([b.tools.slowstorage_bench, os.path.join(mount, "tone.wav"), marker],
                              capture_output=True, text=True, timeout=600, env=env)
        if done.returncode != 0:
            b.note("slowstorage_bench: " + done.stderr.strip()[-500:])
        unanswered = {}
        for line in done.stdout.splitlines():
            op, delay, longest, _op_ms = line.split("\t")
            unanswered.setdefault(op, {})[delay] = Series([float(longest)])
        # The close box while an open waits on a read that never returns.
        gone, exited = Series(), Series()
        child = subprocess.Popen([b.tools.slowstorage_bench, "--close-box",
                                  os.path.join(mount, "tone.wav"), marker],
                                 stdout=subprocess.PIPE, text=True, env=env)
        first = child.stdout.readline().split("\t")
        if len(first) == 2 and first[1].strip() != "never":
            gone.add(float(first[1]))
        time.sleep(0.5)
        let_go = time.monotonic()
        open(marker, "w").close()
        child.wait(timeout=60)
        exited.add((time.monotonic() - let_go) * 1000)
        if child.returncode != 0:
            b.note(f"the close box: the program exited with {child.returncode}")
        # Select all and OK in the Open dialog, a few times: one run on a
        # shared machine says little.
        dialog = {}
        for count in (20000, 100000):
            folder = _dialog_folder(root, count)
            dialog[count] = Series()
            for _ in range(3):
                done = subprocess.run([b.tools.slowstorage_bench, "--dialog", folder],
                                      capture_output=True, text=True, timeout=600, env=env)
                for line in done.stdout.splitlines():
                    _, files, ms, chosen = line.split("\t")
                    dialog[count].add(float(ms))
                    if int(chosen) != count:
                        b.note(f"the dialog chose {chosen} of {files} files")
    finally:
        display.stop()
        subprocess.run(["fusermount", "-u", mount], capture_output=True)
        fs.stop()
    how = ("in process, the real window on an X display and the device's null output; another"
           " X client pings the window every 5 ms as a window manager does; the longest time"
           " from a ping sent while the operation ran to its answer")
    for op in ("open", "seek", "close"):
        for delay, label in (("0.5", "0.5 s"), ("2", "2 s"), ("dead", "never")):
            series = unanswered.get(op, {}).get(delay, Series())
            article = "an" if op == "open" else "a"
            rows.append(Row("14", f"unanswered during {article} {op}, reads {label}", "ms", series,
                            "(target)", Series(), at_most(100, "ms"),
                            note=how if (op, delay) == ("open", "0.5") else ""))
    rows.append(Row("14", "close box to window gone", "ms", gone, "(target)", Series(),
                    at_most(100, "ms"), [("then the exit, once the read lets go", exited)],
                    note="an open waiting on a read that never returns"))
    for count in (20000, 100000):
        rows.append(Row("14", f"Open dialog: select all of {count:,} and OK", "ms",
                        dialog.get(count, Series()), "(target)", Series(), at_most(300, "ms"),
                        note="Ctrl+A in the list, then OK, to the files chosen"
                        if count == 20000 else ""))
    return rows
