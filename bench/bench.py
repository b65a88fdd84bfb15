#!/usr/bin/env python3
"""The benchmarks: builds the player in release mode, makes the audio files,
starts private servers and measures the player and its peers, side by side,
figure by figure. Prints one line per figure and writes bench/results.md."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# benchlib, and the private desktop that the end-to-end tests start too.
sys.path[:0] = [HERE, os.path.join(HERE, "..", "tests")]

from benchlib import figures, report  # noqa: E402
from benchlib.fixtures import Fixtures  # noqa: E402
from benchlib.programs import Tools  # noqa: E402
from benchlib.servers import Servers  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STARTED = time.monotonic()


def log(text):
    print(f"[{time.monotonic() - STARTED:6.1f} s] {text}", flush=True)


def build(build_dir):
    subprocess.run([os.path.join(TOP, "tools", "configure"), TOP, build_dir,
                    "-DCMAKE_BUILD_TYPE=Release", "-DMUSIC_BENCH=ON", "-DMUSIC_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir], check=True)


FIGURES = {
    "4": figures.startup,
    "5": figures.open_long,
    "12": figures.open_large,
    "9": figures.playlist,
    "11": figures.thumb_step,
    "1": figures.cpu_and_memory,  # also 2, 3 and 10
    "6": figures.gaps,
    "7": figures.seek,
    "8": figures.pause,
    "13": figures.position,
    "14": figures.slow_storage,
    "15": figures.dropouts,
}


def on_pipewire(args, root, rows, notes):
    """The player's gaps, seek, pause and seek dropouts once more, on private
    PipeWire servers."""
    servers = Servers(os.path.join(root, "pipewire"))
    bench = None
    try:
        servers.env["DBUS_SESSION_BUS_ADDRESS"] = servers.start_bus()
        servers.start_pipewire()
        bench = figures.Bench(servers, Tools(servers, args.build_dir), Fixtures(
            os.path.join(args.build_dir, "bench-data")), {"seek": 2}, log)
        bench.notes = notes
        return figures.on_pipewire(bench, rows)
    except Exception as error:
        notes.append(f"PipeWire figures failed: {error!r}")
        return []
    finally:
        if bench and bench.recorder:
            bench.recorder.stop()
        servers.close()


def cpus(text):
    """The set of cores a --cpus text names, or None."""
    chosen = set()
    for part in filter(None, text.replace(" ", "").split(",")):
        low, _, high = part.partition("-")
        chosen.update(range(int(low), int(high or low) + 1))
    return chosen or None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build-dir", default=os.path.join(TOP, "build-release"))
    parser.add_argument("--only", default="",
                        help="figures to run, e.g. 4,6 (1 runs 1 to 3 and 10)")
    parser.add_argument("--rounds", type=int, default=3,
                        help="rounds of the 30 s CPU and memory runs")
    parser.add_argument("--keep", action="store_true", help="keep the servers' folder and logs")
    parser.add_argument("--no-pipewire", action="store_true",
                        help="gaps, seek, pause and dropouts on PulseAudio only")
    parser.add_argument("--cpus", default="",
                        help="cores that each measured program is held to, e.g. 4-7 or 0,2,4,6")
    args = parser.parse_args()
    args.build_dir = os.path.abspath(args.build_dir)
    chosen = [f for f in FIGURES if not args.only or f in args.only.replace(" ", "").split(",")]

    fixtures = Fixtures(os.path.join(args.build_dir, "bench-data"))
    os.makedirs(fixtures.dir, exist_ok=True)
    failed = []

    def make_fixtures():
        try:
            fixtures.make(log)
        except Exception as error:
            failed.append(error)

    maker = threading.Thread(target=make_fixtures)
    maker.start()
    log(f"building the player in {args.build_dir} (release)")
    build(args.build_dir)
    maker.join()
    if failed:
        sys.exit(f"could not make the audio files: {failed[0]}")

    root = tempfile.mkdtemp(prefix="music-bench-")
    servers = Servers(root)
    rows = []
    bench = None
    try:
        servers.start_pulse()
        # A desktop has a session bus; without one every Qt program would
        # autolaunch its own.
        servers.env["DBUS_SESSION_BUS_ADDRESS"] = servers.start_bus()
        tools = Tools(servers, args.build_dir, cpus(args.cpus))
        reps = {"cpu": args.rounds, "startup": 11, "open": 5, "playlist": 5, "seek": 2,
                "thumb": 7}
        bench = figures.Bench(servers, tools, fixtures, reps, log)
        for key in chosen:
            log(f"figure {key if key != '1' else '1, 2, 3, 10'}")
            try:
                rows += FIGURES[key](bench)
            except Exception as error:
                bench.note(f"figure {key} failed: {error!r}")
                failed.append(key)
    finally:
        if bench and bench.recorder:
            bench.recorder.stop()
        servers.close()
        if set(chosen) & {"6", "7", "8", "15"} and not args.no_pipewire:
            rows += on_pipewire(args, root, rows, bench.notes if bench else [])
        if args.keep:
            log(f"logs kept in {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)

    rows.sort(key=lambda r: int(r.figure))
    minutes = (time.monotonic() - STARTED) / 60
    print()
    print("Figures (median [min..max] n=repetitions; ok / MISS against the target):")
    for row in rows:
        print(row.line())
    for note in bench.notes if bench else []:
        print(f"note: {note}")
    results = os.path.join(TOP, "bench", "results.md")
    if args.only:
        results = os.path.join(args.build_dir, "results-partial.md")
    notes = bench.notes if bench else []
    if args.cpus:
        notes.append(f"each measured program was held to cores {args.cpus}")
    report.write_markdown(results, rows, minutes, notes)
    log(f"wrote {os.path.relpath(results, TOP)}; the run took {minutes:.1f} min")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
