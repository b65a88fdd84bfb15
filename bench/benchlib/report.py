"""One line per figure on the terminal, and bench/results.md."""

import datetime
import os
import platform

from .stats import fmt, ratio, spread


class Row:
    """One figure: our value against the peer that its target names.

    target(ours, peer) -> (met, text) says whether the target holds; extras
    are further peers shown beside it, as (label, Series)."""

    def __init__(self, figure, what, unit, ours, peer_label, peer, target, extras=(), note=""):
        self.figure, self.what, self.unit = figure, what, unit
        self.ours, self.peer_label, self.peer = ours, peer_label, peer
        self.target, self.extras, self.note = target, list(extras), note

    def verdict(self):
        if not self.ours:
            return None, "not measured"
        return self.target(self.ours, self.peer)

    def line(self):
        met, text = self.verdict()
        mark = {True: "ok  ", False: "MISS", None: "--  "}[met]
        r = ratio(self.ours, self.peer)
        out = (f"{mark} {self.figure:<4} {self.what:<34} Music {spread(self.ours)} {self.unit}"
               f" | {self.peer_label} {spread(self.peer)} | ratio {fmt(r, 2)} | {text}")
        for label, series in self.extras:
            out += f"\n{'':10}{label}: {spread(series)} {self.unit}"
            if series and self.ours:
                out += f" (Music/that {fmt(ratio(self.ours, series), 2)})"
        if self.note:
            out += f"\n{'':10}note: {self.note}"
        return out


def at_most_times(factor):
    def check(ours, peer):
        if not peer:
            return None, f"target <= {factor} x peer (peer not measured)"
        return ours.median <= factor * peer.median, f"target <= {factor} x peer"
    return check


def below():
    def check(ours, peer):
        if not peer:
            return None, "target < peer (peer not measured)"
        return ours.median < peer.median, "target < peer"
    return check


def at_most(limit, unit, of="median"):
    """of: "median", or "worst" (the highest value)."""
    def check(ours, _peer):
        value = ours.median if of == "median" else ours.high
        return value <= limit, f"target {of} <= {limit} {unit}"
    return check


def plus_at_most(extra, unit):
    def check(ours, peer):
        if not peer:
            return None, f"target <= peer + {extra} {unit} (peer not measured)"
        return ours.median <= peer.median + extra, f"target <= peer + {extra} {unit}"
    return check


def within(limit, unit, of="median"):
    """Signed values within +-limit; of: "median", or "worst" (the largest
    in size)."""
    def check(ours, _peer):
        value = abs(ours.median) if of == "median" else max(abs(ours.low), abs(ours.high))
        return value <= limit, f"target {of} within +-{limit} {unit}"
    return check


def informative(text="for information"):
    return lambda ours, peer: (None, text)


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    debian = ""
    try:
        with open("/etc/debian_version") as f:
            debian = " (Debian " + f.read().strip() + ")"
    except OSError:
        pass
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    return {"CPU": model, "cores": str(os.cpu_count()), "kernel": platform.release() + debian,
            "date": now}


def write_markdown(path, rows, minutes, notes):
    info = machine()
    lines = ["# Benchmark results", "",
             "The last run of `bench/run` (figures: median [min..max] over the repetitions;"
             " the method is in README.md, section Benchmarks).", "",
             "| machine | |", "|---|---|"]
    lines += [f"| {k} | {v} |" for k, v in info.items()]
    lines += [f"| run took | {minutes:.1f} min |", "",
              "| figure | what | Music | peer | peer's value | ratio | target | met |",
              "|---|---|---|---|---|---|---|---|"]
    for row in rows:
        met, text = row.verdict()
        mark = {True: "yes", False: "**no**", None: "–"}[met]
        r = ratio(row.ours, row.peer)
        lines.append(f"| {row.figure} | {row.what} ({row.unit}) | {spread(row.ours)} |"
                     f" {row.peer_label} | {spread(row.peer)} | {fmt(r, 2)} |"
                     f" {text.removeprefix('target ')} | {mark} |")
    others = [(row, label, s) for row in rows for label, s in row.extras]
    if others:
        lines += ["", "Other peers:", "", "| figure | what | peer | value |", "|---|---|---|---|"]
        lines += [f"| {row.figure} | {row.what} ({row.unit}) | {label} | {spread(s)} |"
                  for row, label, s in others]
    row_notes = [f"- {row.figure} {row.what}: {row.note}" for row in rows if row.note]
    if row_notes or notes:
        lines += ["", "Notes:", ""] + row_notes + [f"- {n}" for n in notes]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
