"""A private desktop for the programs that the end-to-end tests, the shutdown
runner and the bench start: an X server, a session bus, a sound server with a
null sink, a recorder of its monitor; the tones they play; and where the
window's controls are, read from the stored layout."""

import time

RATE = 44100


class Failure(AssertionError):
    pass


def wait_for(what, probe, timeout_s=10.0, interval_s=0.05):
    """Polls probe() until it returns something true; fails after timeout_s,
    saying what the probe last returned."""
    deadline = time.monotonic() + timeout_s
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout_s:.0f} s waiting for {what} "
                          f"(last seen: {value!r})")
        time.sleep(interval_s)
