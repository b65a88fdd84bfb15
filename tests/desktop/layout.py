"""Where the window and its controls are, and what they show: the stored
layout the program is built from, read here rather than restated."""

import functools
import json
import os

LAYOUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src",
                      "Unit1.layout.json")


@functools.cache
def _read():
    with open(LAYOUT, encoding="utf-8") as f:
        return json.load(f)


def properties(name=None):
    """The stored properties of the component of that name, or of the form."""
    if name is None:
        return _read()["properties"]
    return next(c["properties"] for c in _read()["components"] if c["name"] == name)


def rect(name=None):
    """x, y, width and height of a control in the form's client area, or of
    the form on the screen."""
    return tuple(properties(name)[k] for k in ("Left", "Top", "Width", "Height"))


def centre(name):
    """The middle of a control, where a person clicks it."""
    x, y, w, h = rect(name)
    return x + w // 2, y + h // 2


# The media player's buttons: their left edges inside the control, each 29
# wide, as the control draws them.
PLAYER_BUTTON_X = {"play": 0, "pause": 28, "stop": 56, "step": 84, "back": 112}


def player_button(name):
    """The middle of one of the media player's buttons."""
    x, y, _, h = rect("MediaPlayer1")
    return x + PLAYER_BUTTON_X[name] + 14, y + h // 2
