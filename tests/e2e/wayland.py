"""The player as a native Wayland client, on weston.

Weston runs on an X server of its own (its X11 back end): xdotool's pointer
and keys sent to that server reach the player through weston, as a person's
reach it through a compositor, and the server's screenshots show what weston
shows. The player gets WAYLAND_DISPLAY (and XWayland's DISPLAY when XWayland
runs beside weston) and is left to choose its platform, as on a Wayland
desktop. Weston places the windows where it likes and Qt draws their frames,
so the window is found on the screen, not asked for its place.

At scale 2 the output has twice as many pixels to each of the window's: the
window, its frame and its text are drawn in the output's pixels at twice the
size of scale 1 (Qt's buffer scale), and the rule of the layout starts from
the desktop's 96 pixels per inch in the window's own units.
"""

import os
import subprocess
import time

import sound
from scaling import FONT_HEIGHT, INK_SLACK, caption_ink, font_metrics
from desktop import layout, servers
from desktop.servers import WESTON_STRIP
from scenarios import (BAR, LADDER, LIST, LOAD, OUTER_SIZE, PLAYER, REACTION_S, TITLE, Player,
                       check_control, expect, expect_silent, labels, listen,
                       make_fixtures, seek_by_the_trough)
from session import Failure, Image, Session, wait_for

# Qt's own frame on Wayland: a title bar above the client area, a thin edge
# elsewhere, the close box at the title bar's right end (in window units).
EDGE, TITLE_BAR = 3, 30
CLOSE_BOX_FROM_RIGHT, CLOSE_BOX_Y = 17, 15
# A window is a run of at least this many pixels that differ from the
# background, on a row and down a column (more than the pointer's).
MIN_RUN = 40

SCENARIOS = {}


class WaylandSession(Session):
    """A private desktop whose display is weston (with XWayland beside it when
    asked) at an output scale; the sound server and recorder as for X."""

    def __init__(self, program, scale=1, xwayland=False, **kw):
        super().__init__(program, **kw)
        self.scale, self.xwayland = scale, xwayland
        width, height = servers.weston_screen(scale)
        self.width, self.height = width, height - WESTON_STRIP
        self.outside = servers.outside_weston(scale)
        self.xwayland_display = None
        self.frame = None

    # -- lifetime -------------------------------------------------------------

    def _start_x(self):
        self.env = servers.private_env(
            os.path.join(self.dir, "home"), os.path.join(self.dir, "run"),
            XDG_SESSION_TYPE="wayland", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        _, self.env["DISPLAY"] = servers.start_weston_x(self._spawn, self.scale)

    def _start_wm(self):
        _, self.xwayland_display = servers.start_weston(
            self._spawn, self.env, os.path.join(self.dir, "weston"), self.scale, self.xwayland)
        # The keys go to weston wherever the pointer is, as a compositor's do.
        weston = wait_for("weston's window", lambda: self.xdotool(
            "search", "--class", "^Weston Compositor$", check=False).split())
        self.xdotool("windowfocus", "--sync", weston[0])
        # Until its shell has drawn the background, what a window is told
        # from is not there yet.
        wait_for("weston's background", self.background_drawn)

    def background_drawn(self):
        img = self.screenshot()
        # Nearly all of a grid over the output (weston's pointer may hide a
        # place or two); while the shell fades in, none of it.
        places = [(x * (self.width - 1) // 8, y * (self.height - 1) // 8)
                  for x in range(9) for y in range(9)]
        drawn = [img.pixel(x, y) == servers.WESTON_BACKGROUND for x, y in places]
        return sum(drawn) >= len(drawn) - 3

    def _set_resolution(self):
        pass

    def program_environment(self):
        """What a program started on this desktop finds: the compositor, and
        XWayland's display when it runs; never the X server under weston."""
        env = {k: v for k, v in self.env.items() if k != "DISPLAY"}
        if self.xwayland_display:
            env["DISPLAY"] = self.xwayland_display
        return {**env, **self.program_env}

    # -- the program --------------------------------------------------------------

    def start_program(self):
        self.park()
        empty = self.screenshot()
        self._spawn("program", [self.program], env=self.program_environment())
        self.frame = wait_for("the window on the screen",
                              lambda: self._steady(lambda: window_at(self.screenshot(), empty)))
        return self.frame

    def _steady(self, find):
        """What find() sees twice in a row, 100 ms apart (a window is mapped
        and then drawn)."""
        first = find()
        time.sleep(0.1)
        return first if first and find() == first else None

    def x_windows(self):
        """The windows on XWayland's display named Form1 (none when the
        program is a Wayland client)."""
        if not self.xwayland_display:
            return []
        done = self.run(["env", f"DISPLAY={self.xwayland_display}", "xdotool", "search",
                         "--name", "^Form1$"], check=False)
        return done.split()

    # -- geometry: the window's client area, in the output's pixels -------------------

    def client_origin(self, frame=None):
        x, y, _, _ = frame or self.frame
        return x + EDGE * self.scale, y + TITLE_BAR * self.scale

    def geometry(self, window):
        x, y = self.client_origin(window)
        _, _, w, h = window
        return x, y, w - 2 * EDGE * self.scale, h - (TITLE_BAR + EDGE) * self.scale

    def close_box_of(self, frame):
        x, y, w, _ = frame
        return x + w - CLOSE_BOX_FROM_RIGHT * self.scale, y + CLOSE_BOX_Y * self.scale

    # -- hands ----------------------------------------------------------------------

    def pointer_to(self, x, y):
        """The X pointer moved to (x, y) (xdotool's --sync would wait for ever
        for a move to where it is)."""
        here = dict(kv.split(":") for kv in self.xdotool("getmouselocation").split()[:2])
        if (int(here["x"]), int(here["y"])) != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def park(self):
        """The pointer in the strip below weston's window, weston's own
        pointer left in the output's far corner, out of the way of what is
        looked at."""
        self.pointer_to(*self.outside)
        self.pointer_to(self.width - 1, self.height - 1)
        self.pointer_to(*self.outside)

    def move_to(self, x, y):
        """Out of weston and in again at (x, y): weston follows the pointer's
        movements and takes its true place only as it enters. Weston finds
        the window under its pointer among those it last painted, so a click
        right after a window came or went can land on what was there before:
        the entering is seen first (weston's pointer drawn there), and only a
        movement after it places the pointer for the click."""
        self.park()
        before = self.patch(x, y)
        self.pointer_to(x + 1, y)
        wait_for("weston to draw its pointer where it entered", lambda: self.patch(x, y) != before)
        self.pointer_to(x, y)

    def move(self, window, x, y):
        ox, oy = self.client_origin(window)
        self.move_to(ox + x * self.scale, oy + y * self.scale)

    def activate(self, window):
        pass

    # -- eyes -------------------------------------------------------------------------

    def patch(self, x, y):
        """The pixels where weston draws its pointer at (x, y)."""
        size = 16 * self.scale
        return subprocess.run(["import", "-window", "root", "-crop", f"{size}x{size}+{x}+{y}",
                               "-depth", "8", "rgb:-"], env=self.env, capture_output=True,
                              timeout=30, check=True).stdout

    def screenshot(self):
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env,
                             capture_output=True, timeout=30, check=True).stdout
        if len(raw) != self.width * (self.height + WESTON_STRIP) * 3:
            raise Failure(f"screenshot of {len(raw)} bytes")
        return Image(self.width, self.height, raw[: self.width * self.height * 3])


def first_difference(a, b):
    """The index of the first byte where a and b differ (they do), by halving."""
    low, high = 0, len(a)
    while high - low > 1:
        middle = (low + high) // 2
        if a[low:middle] != b[low:middle]:
            high = middle
        else:
            low = middle
    return low


def window_at(img, before):
    """The rectangle (x, y, w, h) of what differs from the screenshot before:
    the rows whose first and last differing pixels lie at least MIN_RUN
    apart, their edges the commonest such pixels of those rows."""
    stride = img.width * 3
    rows = {}
    for y in range(img.height):
        row, old = img.rgb[y * stride:(y + 1) * stride], before.rgb[y * stride:(y + 1) * stride]
        if row == old:
            continue
        first = first_difference(row, old) // 3
        last = img.width - 1 - first_difference(row[::-1], old[::-1]) // 3
        if last - first >= MIN_RUN:
            rows[y] = (first, last)
    if len(rows) < MIN_RUN:
        return None
    lefts = [left for left, _ in rows.values()]
    rights = [right for _, right in rows.values()]
    left = max(set(lefts), key=lefts.count)
    right = max(set(rights), key=rights.count)
    return left, min(rows), right - left + 1, max(rows) - min(rows) + 1


class WaylandPlayer(Player):
    """The player's window on weston: the same controls, found through the
    frame that weston shows, in the output's pixels."""

    def shot(self):
        img = self.s.screenshot()
        ox, oy = self.s.client_origin(self.w)
        k = self.s.scale
        return lambda x, y: img.pixel(ox + x * k, oy + y * k)

    def __init__(self, session):
        super().__init__(session)
        # Weston activates a new window a moment after showing it.
        self.active_patch = wait_for("the window to be drawn active", lambda: self.s._steady(
            self.close_box_patch))

    def close_box_patch(self):
        """The pixels around the close box, weston's pointer out of the way."""
        self.s.park()
        img = self.s.screenshot()
        cx, cy = self.s.close_box_of(self.w)
        half = 9 * self.s.scale
        return {(x, y): img.pixel(x, y) for x in range(cx - half, cx + half)
                for y in range(cy - half, cy + half)}

    @staticmethod
    def ink(patch):
        """The pixels of a glyph: those darker than the commonest colour."""
        colours = list(patch.values())
        bar = max(set(colours), key=colours.count)
        return {xy for xy, c in patch.items() if sum(c) < sum(bar) - 60}

    def active(self):
        """The main window drawn active: its close box as at the start."""
        return self.close_box_patch() == self.active_patch

    def close_box_drawn_inactive(self):
        """The close box in sight, its glyph drawn greyed: another window of
        the program has the keyboard and none lies over the box."""
        patch = self.close_box_patch()
        glyph, ink = self.ink(self.active_patch), self.ink(patch)
        return patch != self.active_patch and ink <= glyph and len(ink) >= len(glyph) // 2

    def close_box(self):
        self.s.move_to(*self.s.close_box_of(self.w))
        mark = self.s.now()
        self.s.xdotool("click", 1)
        return mark

    def open_dialog(self):
        """Load clicked; the Open dialog has the keyboard once the main window
        is drawn inactive."""
        self.click_at("Button1")
        wait_for("the Open dialog to take the keyboard", lambda: not self.active())

    def load(self, names, folder=None, wait_closed=True):
        """Load, then the path of the file typed in the dialog's file-name box
        (which has the keyboard) and Enter. Returns the recording's time of
        the Enter."""
        self.open_dialog()
        self.s.key("ctrl+a")
        self.s.type(os.path.join(folder or self.music, names[0]))
        mark = self.s.now()
        self.s.key("Return")
        if wait_closed:
            wait_for("the Open dialog to close", self.active)
        return mark

    def error_box_texts(self):
        return wait_for(f"an error box captioned {TITLE!r}", lambda: [
            n.name for n in self.s.accessible_window(TITLE) if n.role == "label" and n.name])


def wayland_scenario(listens=False):
    def register(f):
        SCENARIOS[f.__name__] = f
        f.listens = listens
        return f

    return register


def expect_native(s):
    """The program is a Wayland client: with XWayland beside weston, no
    window of it is on XWayland's display."""
    found = s.x_windows()
    expect(not found, f"the window is an X window on XWayland ({found}), not a Wayland one")
    return "a Wayland client" + (" (no window on XWayland)" if s.xwayland else "")


@wayland_scenario()
def window(s):
    """The window on weston: its outer frame of the stored size in window
    units, the controls drawn at their places, the buttons greyed; the close
    box ends the program with exit code 0."""
    p = WaylandPlayer(s)
    k = s.scale
    seen = [expect_native(s)]
    _, _, w, h = p.w
    want = (OUTER_SIZE[0] * k, OUTER_SIZE[1] * k)
    expect((w, h) == want, f"the window's frame is {w}x{h} pixels, expected {want[0]}x{want[1]}")
    seen.append(f"frame {w}x{h} pixels at {p.w[0]},{p.w[1]} (weston's choice)")
    px = p.shot()
    background = px(200, 75)
    for what, rect in [("player buttons", PLAYER), ("position bar", BAR), ("list", LIST),
                       ("Load button", LOAD)]:
        check_control(px, rect, background, what)
    seen.append("player buttons, bar, list and Load button drawn at their rectangles")
    p.expect_lit(set(), "at start")
    seen.append("all five player buttons greyed")
    # Drawn at the output's resolution: the caption as the font at the
    # scaled size draws it, not the font at its own size enlarged.
    font_px = abs(FONT_HEIGHT) * k
    metrics = font_metrics(s, [font_px])
    x, y, w, h = LOAD
    ox, oy = s.client_origin(p.w)
    ink = caption_ink(s, (ox + x * k, oy + y * k, w * k, h * k))
    want = metrics[font_px][1]
    expect(all(abs(a - b) <= INK_SLACK for a, b in zip(ink, want)),
           f"the Load button's caption covers {ink[0]}x{ink[1]} pixels; the font at {font_px} px "
           f"covers {want[0]}x{want[1]}")
    seen.append(f"the Load button's caption {ink[0]}x{ink[1]} pixels, as the font at {font_px} px "
                "draws it")
    p.close_box()
    code = s.program_exit(5)
    expect(code == 0, f"exit code {code}")
    seen.append("the close box: exit code 0")
    return seen


@wayland_scenario(listens=True)
def load_and_seek(s):
    """A file chosen in the Open dialog plays at once; a click in the bar's
    trough moves it on by 1 s; the close box while it plays ends the program
    with exit code 0 and the sound at once."""
    freqs = [f for f, _ in LADDER]
    p = WaylandPlayer(s)
    seen = [expect_native(s)]
    make_fixtures(p.music, ["ladder.wav"])
    mark = p.load(["ladder.wav"])
    windows, start, seen_click = seek_by_the_trough(p, mark, LADDER)
    expect(start - mark <= REACTION_S + 0.2, f"the track started {start - mark:.2f} s after Enter")
    heard = sound.tones(windows)
    expect(labels(heard)[:1] == [LADDER[0][0]], f"heard {heard}")
    seen += [f"chosen in the dialog and heard from its start: {heard[0]}", seen_click]
    expect(p.entries() == [os.path.join(p.music, "ladder.wav")], f"the list holds {p.entries()}")
    closed = p.close_box()
    code = s.program_exit(5)
    expect(code == 0, f"exit code {code}")
    s.wait_recorded(0.8)
    _, windows = listen(s, closed - 0.4, freqs)
    expect_silent(windows, closed + REACTION_S, closed + 0.8, "after the close box")
    seen.append("the close box while playing: exit code 0, silence at once")
    return seen


# Weston puts a new window where it likes, sometimes over the main window's
# close box: then the box or dialog is dismissed and opened again.
PLACINGS = 8


def close_box_over_a_modal(p, open_modal, dismiss, what):
    for _ in range(PLACINGS):
        seen = open_modal()
        if p.close_box_drawn_inactive():
            break
        dismiss()
        wait_for(f"{what} to go", p.active)
    else:
        raise Failure(f"weston put {what} over the main window's close box {PLACINGS} times")
    p.close_box()
    try:
        code = p.s.program_exit(5)
    except Failure:
        raise Failure(f"the program did not exit after the close box, with {what} open")
    expect(code == 0, f"exit code {code}")
    return [seen, f"the close box with {what} open: exit code 0"]


@wayland_scenario()
def close_box_while_the_open_dialog_is_up(s):
    """The main window's close box while the Open dialog is open over it."""
    p = WaylandPlayer(s)

    def open_modal():
        p.open_dialog()
        return "the Open dialog open"

    return [expect_native(s)] + close_box_over_a_modal(p, open_modal, lambda: s.key("Escape"),
                                                       "the Open dialog")


@wayland_scenario()
def close_box_while_an_error_box_is_up(s):
    """The main window's close box while an error box is open over it."""
    p = WaylandPlayer(s)

    def open_modal():
        p.load(["gone.wav"], wait_closed=False)
        text = " ".join(p.error_box_texts())
        expect("gone.wav" in text, f"the error box says {text!r}")
        return f"an error box saying {text!r}"

    return [expect_native(s)] + close_box_over_a_modal(p, open_modal, lambda: s.key("Return"),
                                                       "the error box")


# Each scenario on weston at scale 1 and 2, with XWayland beside it and without.
DESKTOPS = [(f"wayland{'_xwayland' if xwayland else ''}_scale{scale}", scale, xwayland)
            for xwayland in (False, True) for scale in (1, 2)]


def case_on(scenario, scale, xwayland):
    def case(s):
        return scenario(s)

    case.__doc__ = (f"On weston at scale {scale}{' with XWayland' if xwayland else ''}: "
                    + scenario.__doc__)
    case.session_options = {"session": WaylandSession, "scale": scale, "xwayland": xwayland}
    return case


CASES = {f"{desktop}_{name}": case_on(f, scale, xwayland)
         for name, f in SCENARIOS.items() for desktop, scale, xwayland in DESKTOPS}
LISTENING = {f"{desktop}_{name}" for name, f in SCENARIOS.items() if f.listens
             for desktop, _, _ in DESKTOPS}
