"""Repeated measurements: the median and the spread."""

import statistics


class Series:
    """Values of one measurement repeated; None when it could not be taken."""

    def __init__(self, values=(), note=""):
        self.values = [v for v in values if v is not None]
        self.note = note

    def add(self, value):
        if value is not None:
            self.values.append(value)

    def __bool__(self):
        return bool(self.values)

    @property
    def median(self):
        return statistics.median(self.values) if self.values else None

    @property
    def low(self):
        return min(self.values) if self.values else None

    @property
    def high(self):
        return max(self.values) if self.values else None

    def __add__(self, other):
        """The sum of two independent medians (for a floor made of two parts)."""
        if not self or not other:
            return Series()
        return Series([self.median + other.median])


def fmt(value, digits=3):
    if value is None:
        return "n/a"
    if abs(value) >= 100:
        return f"{value:.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    return f"{value:.{digits}f}"


def spread(series, digits=3):
    """median [min..max] (n)"""
    if not series:
        return "n/a"
    if len(series.values) == 1:
        return fmt(series.median, digits)
    return (f"{fmt(series.median, digits)} [{fmt(series.low, digits)}..{fmt(series.high, digits)}]"
            f" n={len(series.values)}")


def ratio(a, b):
    """a's median over b's; none where either is not above zero (a latency of
    zero within the clock's error has no meaningful ratio)."""
    if not a or not b or a.median <= 0 or b.median <= 0:
        return None
    return a.median / b.median
