#!/usr/bin/env python3
"""SIGTERM while the player is busy: while it plays, while the Open dialog is
open over a playing track, and while an error box is open over one. Each time
the process ends with exit code 0, writes nothing on its standard error (so
no sanitizer reported anything either) and the sound stops at once. The built
Music runs on a private display and sound server, as tests/e2e runs it.

    tests/shutdown/under_load.py --program build/Music [--case playing]
"""

import argparse
import os
import signal
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "e2e"), os.path.join(HERE, "..")]

from scenarios import Player, expect, expect_silent, listen, make_fixtures  # noqa: E402
import sound  # noqa: E402
from run import run_cases  # noqa: E402

CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


# After the signal the sound must be gone within this: what the output held,
# and the loop's turn on a busy machine.
SILENT_AFTER_S = 0.6


def terminate(session, candidates):
    """SIGTERM, as a session manager sends it, while a tone of candidates
    plays: the process ends with exit code 0 and the sound stops."""
    mark = session.now()
    os.kill(session.procs["program"].pid, signal.SIGTERM)
    code = session.program_exit(5)
    expect(code == 0, f"exit code {code}")
    session.wait_recorded(SILENT_AFTER_S + 0.6)
    samples, windows = listen(session, mark - 0.4, candidates)
    expect(any(w.label is not None for w in windows if w.start_s < mark),
           "nothing was playing when the signal came")
    expect_silent(windows, mark + SILENT_AFTER_S, mark + SILENT_AFTER_S + 0.6, "after the signal")
    last = max((i for i, x in enumerate(samples) if abs(x) >= sound.SILENT_LEVEL), default=0)
    stopped_ms = max(0.0, last / sound.RATE - 0.4) * 1000
    return f"SIGTERM while playing: exit code 0, silent {stopped_ms:.0f} ms after the signal"


def start_playing(session, names):
    player = Player(session)
    make_fixtures(player.music, names)
    mark = player.load(names)
    session.wait_recorded(max(0.0, 0.8 - (session.now() - mark)))
    return player


def quiet_stderr(session):
    with open(os.path.join(session.dir, "program.err"), errors="replace") as f:
        text = f.read()
    expect(text == "", f"the program wrote on its standard error:\n{text[-3000:]}")
    return "nothing on standard error"


@case
def playing(s):
    """SIGTERM while a track plays."""
    player = start_playing(s, ["long440.wav"])
    return [terminate(s, [440]), quiet_stderr(s)]


@case
def open_dialog(s):
    """SIGTERM while the Open dialog is open and the track plays on."""
    player = start_playing(s, ["long440.wav"])
    dialog = player.open_dialog()
    s.wait_recorded(0.3)
    expect(dialog in s.client_windows(), "the Open dialog closed by itself")
    return ["the Open dialog was open", terminate(s, [440]),
            quiet_stderr(s)]


@case
def error_box(s):
    """SIGTERM while an error box is open and the track plays on.

    The box: a load that leaves the next index beyond the new list, made
    while entry 1 of 3 plays."""
    names = ["t880.wav", "long440.wav", "t660.mp3"]
    player = start_playing(s, names)
    player.click_entry(1)
    s.wait_recorded(0.6)
    player.load(["t660.mp3"])
    box, texts = player.error_box()
    expect(any("List index out of bounds (2)" in t for t in texts),
           f"the error box says {texts!r}")
    s.wait_recorded(0.3)
    return [f"error box open saying {' '.join(texts)!r}",
            terminate(s, [440]), quiet_stderr(s)]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", help="the built Music binary")
    parser.add_argument("--case", action="append", choices=sorted(CASES),
                        help="run only this case (repeatable)")
    parser.add_argument("--list", action="store_true", help="print the cases' names")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if not args.program or not os.access(args.program, os.X_OK):
        parser.error(f"no program to run: {args.program!r}")
    return 1 if run_cases(CASES, args.case or list(CASES), args.program) else 0


if __name__ == "__main__":
    sys.exit(main())
