#!/usr/bin/env python3
"""Runs the player as a person uses it, on a private display and sound server.

    tests/e2e/run.py --program build/Music                  # every scenario
    tests/e2e/run.py --program build/Music --scenario seek  # one of them
    tests/e2e/run.py --program build/Music --server pipewire --listening
                                     # the scenarios that listen, on PipeWire
    tests/e2e/run.py --program build/Music --session wayland
                                     # the scenarios on weston
"""

import argparse
import os
import sys
import time
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
# The private desktop and the layout's places, shared with the bench.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import scaling  # noqa: E402,F401  (adds its scenarios)
import wayland  # noqa: E402
from scenarios import LISTENING, SCENARIOS  # noqa: E402
from session import SOUND_SERVERS, Failure, Session  # noqa: E402


# A scenario is run again only when the sound server itself dropped the
# sound meanwhile, which the player cannot help and the scenario cannot judge.
ATTEMPTS = 3


def run_case(case, program, keep, server):
    """What the case saw, on a session of its own."""
    options = dict(getattr(case, "session_options", {}))
    kind = options.pop("session", Session)
    for attempt in range(1, ATTEMPTS + 1):
        session = None
        try:
            with kind(program, keep=keep, server=server, **options) as session:
                return case(session)
        except Failure as failure:
            dropped = session.server_dropouts() if session is not None else []
            if not dropped or attempt == ATTEMPTS:
                raise
            print(f"   the sound server itself dropped the sound at {dropped} (s, s): a witness "
                  f"tone that another client played beside the player went silent too; "
                  f"run again after: {failure}", flush=True)
    raise AssertionError("not reached")


def run_cases(cases, names, program, keep=False, server="pulseaudio"):
    """Runs each named case on a session of its own; prints what each saw and
    a closing count. Returns the number that failed."""
    passed = failed = 0
    for name in names:
        began = time.monotonic()
        print(f"== {name}: {cases[name].__doc__.splitlines()[0]}", flush=True)
        try:
            seen = run_case(cases[name], program, keep, server)
        except Failure as failure:
            failed += 1
            print(f"FAIL {name} ({time.monotonic() - began:.1f} s): {failure}", flush=True)
            continue
        except Exception:
            failed += 1
            traceback.print_exc()
            print(f"FAIL {name}: the runner broke", flush=True)
            continue
        passed += 1
        for line in seen:
            print(f"   {line}")
        print(f"PASS {name} ({time.monotonic() - began:.1f} s)", flush=True)
    print(f"{passed} passed, {failed} failed")
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.environ.get("MUSIC_PROGRAM"),
                        help="the built Music binary (or $MUSIC_PROGRAM)")
    parser.add_argument("--session", choices=("x11", "wayland"), default="x11",
                        help="the scenarios on an X server with openbox (default), or on weston")
    parser.add_argument("--scenario", action="append",
                        choices=sorted(SCENARIOS) + sorted(wayland.CASES),
                        help="run only this scenario (repeatable)")
    parser.add_argument("--server", choices=SOUND_SERVERS, default="pulseaudio",
                        help="the private sound server (default pulseaudio)")
    parser.add_argument("--listening", action="store_true",
                        help="only the scenarios that listen to the sound")
    parser.add_argument("--list", action="store_true", help="print the scenarios' names")
    parser.add_argument("--keep", action="store_true",
                        help="keep each run's folder (recording, screenshots, logs)")
    args = parser.parse_args()
    cases, listening = ((wayland.CASES, wayland.LISTENING) if args.session == "wayland"
                        else (SCENARIOS, LISTENING))
    cases = {**SCENARIOS, **wayland.CASES} if args.scenario else cases
    chosen = args.scenario or [n for n in cases if not args.listening or n in listening]
    if args.list:
        print("\n".join(chosen))
        return 0
    if not args.program or not os.access(args.program, os.X_OK):
        parser.error(f"no program to run: {args.program!r}")

    return 1 if run_cases(cases, chosen, args.program, keep=args.keep,
                          server=args.server) else 0


if __name__ == "__main__":
    sys.exit(main())
