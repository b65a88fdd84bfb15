"""What a person does with the player, and what they must see and hear.

Each scenario gets a fresh Session, drives the window with the mouse and the
keyboard, and returns the lines it observed; a broken expectation raises
Failure with what was seen instead.
"""

import os
import re
import time

import sound
from desktop import layout, tones
from session import Failure, wait_for

# The window's controls, in client coordinates (x, y, width, height).
PLAYER = layout.rect("MediaPlayer1")
BAR = layout.rect("ScrollBar1")
LIST = layout.rect("musiclists")
LOAD = layout.rect("Button1")
BUTTON_X = layout.PLAYER_BUTTON_X
OUTER_PLACE, OUTER_SIZE = layout.rect()[:2], layout.rect()[2:]
TITLE = "Music"  # the application's title, from the program's file name

TONE_S = 1.5
STEPS = [(400, 1.0), (500, 1.0), (600, 1.0), (700, 1.0)]
LADDER = [(400 + 100 * k, 1.0) for k in range(14)]
# Tracks must follow each other with no more silence than this.
MAX_GAP_S = 0.02
# How late, after a click, the sound may show what the click did.
REACTION_S = 0.3
# How far a heard position may be from the expected one.
POSITION_TOLERANCE_S = 0.3

FIXTURES = {
    "t440.wav": [(440, TONE_S)],
    "t660.mp3": [(660, TONE_S)],
    "t880.wav": [(880, TONE_S)],
    "steps.wav": STEPS,
    "steps.mp3": STEPS,
    "long440.wav": [(440, 8.0)],
    "n550.wav": [(550, TONE_S)],
    "n770.wav": [(770, TONE_S)],
    "ladder.wav": LADDER,
}

SCENARIOS = {}
# The scenarios whose verdict rests on what the sink played.
LISTENING = set()


def scenario(fn=None, *, listens=False):
    def register(f):
        SCENARIOS[f.__name__] = f
        if listens:
            LISTENING.add(f.__name__)
        return f

    return register(fn) if fn else register


def expect(condition, message):
    if not condition:
        raise Failure(message)


def labels(runs):
    return [r.label for r in runs]


def make_fixtures(folder, names):
    os.makedirs(folder, exist_ok=True)
    for name in names:
        path = os.path.join(folder, name)
        stem, ext = os.path.splitext(name)
        if ext == ".mp3":
            wav = os.path.join(folder, f".{stem}.wav")
            tones.write_segments(wav, FIXTURES[name])
            tones.lame(wav, path, "-b", "192")
            os.remove(wav)
        else:
            tones.write_segments(path, FIXTURES[name])
    return folder


def differs(a, b, tolerance=10):
    return max(abs(x - y) for x, y in zip(a, b)) > tolerance


class Player:
    """The player's window as a person meets it: where to click, what it shows."""

    def __init__(self, session):
        self.s = session
        self.w = session.start_program()
        self.music = os.path.join(session.dir, "music")

    # -- hands ---------------------------------------------------------------------

    def click_at(self, name):
        self.s.click(self.w, *layout.centre(name))

    def button(self, name):
        self.s.click(self.w, *layout.player_button(name))

    def open_dialog(self):
        before = self.s.client_windows()
        self.click_at("Button1")
        dialog = wait_for("the Open dialog", lambda: next(iter(self.s.client_windows() - before), None))
        wait_for("the Open dialog to take the keyboard",
                 lambda: self.s.xdotool("getactivewindow", check=False) == str(dialog))
        self.s.wait_settled(0.3)
        return dialog

    def load(self, names, folder=None):
        """Load, the folder typed and Enter, then the names typed (quoted when
        several) and Enter. Returns the recording's time of the last Enter."""
        folder = folder or self.music
        dialog = self.open_dialog()
        # The file-name box may still hold the last choice: typing replaces it.
        if len(names) == 1:
            self.s.key("ctrl+a")
            self.s.type(os.path.join(folder, names[0]))
        else:
            self.s.key("ctrl+a")
            self.s.type(folder)
            self.s.key("Return")
            self.s.wait_settled(0.4)
            self.s.key("ctrl+a")
            self.s.type(" ".join(f'"{n}"' for n in names))
        self.s.wait_settled(0.1)
        mark = self.s.now()
        self.s.key("Return")
        wait_for("the Open dialog to close", lambda: dialog not in self.s.client_windows())
        return mark

    def click_entry(self, index):
        """Clicks the list's entry index where the screen shows it."""
        items = self.list_items()
        expect(index < len(items), f"the list holds {len(items)} entries, not entry {index}")
        x, y, w, h = items[index].extents()
        ox, oy, _, _ = self.s.geometry(self.w)
        lx, ly, lw, lh = LIST
        expect(ox + lx <= x and y + h <= oy + ly + lh, f"entry {index} not inside the list")
        self.s.move_to(x + min(w, lw) // 3, y + h // 2)
        self.s.xdotool("click", 1)
        return self.s.now()

    def selected_row(self, rows=None):
        """The index of the entry drawn selected, told by where the band of the
        selection's color lies over the entries' rows (their screen extents,
        read now unless given)."""
        return self.row_of_band(self.selected_band(), rows)

    def row_of_band(self, band, rows=None):
        """The entry under a band of pixel rows in the window, or None."""
        if band is None:
            return None
        oy = self.s.geometry(self.w)[1]
        middle = oy + (band[0] + band[1]) / 2
        if rows is None:
            rows = [item.extents() for item in self.list_items()]
        for i, (_, y, _, h) in enumerate(rows):
            if y <= middle < y + h:
                return i
        return None

    def close_box(self):
        """Clicks the close box of the frame; returns the recording's time of
        the click."""
        x, y, w, _ = self.s.geometry(self.w)
        _, right, top, _ = self.s.frame_extents(self.w)
        # openbox's title bar ends with the close box, 12 px from the frame's edge.
        self.s.move_to(x + w + right - 12, y - top // 2)
        mark = self.s.now()
        self.s.xdotool("click", 1)
        return mark

    def alt_f4(self):
        self.s.activate(self.w)
        mark = self.s.now()
        self.s.key("alt+F4")
        return mark

    def error_box(self):
        """Waits for the error box; returns its window and the texts in it."""
        box = wait_for(f"an error box captioned {TITLE!r}", lambda: next(
            (w for w in self.s.client_windows() if w != self.w and self.s.window_name(w) == TITLE),
            None))
        texts = [n.name for n in self.s.accessible_window(TITLE) if n.role == "label" and n.name]
        return box, texts

    # -- eyes ------------------------------------------------------------------------

    def shot(self):
        """A screenshot, read in the window's client coordinates."""
        img = self.s.screenshot()
        ox, oy, _, _ = self.s.geometry(self.w)
        return lambda x, y: img.pixel(ox + x, oy + y)

    def lit_buttons(self):
        """The player's buttons drawn in color (available), not greyed."""
        px = self.shot()
        x0, y0, _, h = PLAYER
        lit = set()
        for name, bx in BUTTON_X.items():
            colored = sum(1 for x in range(x0 + bx + 3, x0 + bx + 26) for y in range(y0 + 3, y0 + h - 3)
                           if max(px(x, y)) - min(px(x, y)) > 60)
            if colored >= 6:
                lit.add(name)
        return lit

    def expect_lit(self, expected, when):
        """The buttons drawn available are expected (given a moment to repaint)."""
        deadline = time.monotonic() + 1.0
        while (lit := self.lit_buttons()) != expected and time.monotonic() < deadline:
            time.sleep(0.1)
        expect(lit == expected, f"{when}: the buttons drawn available are {sorted(lit)}, "
                                f"expected {sorted(expected)}")

    def list_items(self):
        """The list's entries as a screen reader finds them."""
        items, in_list = [], None
        for node in self.s.accessible_window("Form1"):
            if in_list is not None and node.depth <= in_list:
                break
            if in_list is None and node.role == "list":
                in_list = node.depth
            elif in_list is not None and node.role == "list item":
                items.append(node)
        return items

    def entries(self):
        return [item.name for item in self.list_items()]

    def thumb(self):
        """Where the bar's thumb is drawn: (arrow width, thumb left, thumb
        length) in bar coordinates, read on the bar's middle row: the groove
        has the row's commonest color, the arrows are the runs of other
        colors at both ends, the thumb is the run between them, or the longer
        end run less an arrow's width when the thumb sits at that end."""
        px = self.shot()
        x0, y0, w, h = BAR
        row = [px(x0 + x, y0 + h // 2) for x in range(w)]
        groove = max(set(row), key=row.count)
        runs, start = [], None
        for x, c in enumerate(row + [groove]):
            if differs(c, groove):
                start = x if start is None else start
            elif start is not None:
                if x - start >= 3:
                    runs.append((start, x - start))
                start = None
        expect(len(runs) >= 2 and runs[0][0] == 0 and sum(runs[-1]) == w,
               f"the position bar does not show two arrows and a groove: {runs}")
        arrow = min(runs[0][1], runs[-1][1])
        if len(runs) > 2:
            left, length = runs[1][0], sum(runs[-2]) - runs[1][0]
        elif runs[0][1] > runs[-1][1]:
            left, length = arrow, runs[0][1] - arrow
        else:
            left, length = runs[-1][0], runs[-1][1] - arrow
        expect(4 <= length <= w // 2 and arrow < w // 4, f"no thumb on the position bar: {runs}")
        return arrow, left, length

    def selected_band(self):
        """The first and last pixel rows of the first band of the list drawn in
        a selection's color (saturated or dark across most of the row), or
        None."""
        px = self.shot()
        x0, y0, w, h = LIST
        rows = []
        for y in range(y0 + 2, y0 + h - 2):
            line = [px(x, y) for x in range(x0 + 3, x0 + w - 3, 2)]
            common = max(set(line), key=line.count)
            if line.count(common) > len(line) * 0.5 and (max(common) - min(common) > 40
                                                         or max(common) < 200):
                rows.append(y)
        if not rows:
            return None
        # The first run of such rows: a scroll bar under the entries (a long
        # name) has dark edges across the list too.
        end = 0
        while end + 1 < len(rows) and rows[end + 1] == rows[end] + 1:
            end += 1
        return rows[0], rows[end]


# -- what is heard ---------------------------------------------------------------------


def listen(session, start_s, candidates):
    """The samples and labelled windows of the recording from start_s on."""
    samples = sound.read_raw(session.recording, start_s)
    return samples, sound.label_windows(samples, candidates, start_s)


def heard_tones(session, start_s, candidates):
    return sound.tones(listen(session, start_s, candidates)[1])


def expect_position(windows, segments, at_s, expected_s, what):
    got = sound.heard_position(windows, segments, at_s)
    expect(got is not None, f"{what}: no change of tone heard after {at_s:.2f} s; heard "
                            f"{sound.tones([w for w in windows if w.start_s >= at_s])}")
    expect(abs(got - expected_s) <= POSITION_TOLERANCE_S,
           f"{what}: heard from position {got:.2f} s, expected {expected_s:.2f} s")
    return got


def expect_silent(windows, start_s, end_s, what):
    loud = [w for w in windows if start_s <= w.start_s and w.start_s + sound.WINDOW_S <= end_s
            and w.label is not None]
    expect(not loud, f"{what}: sound at {loud[:3]} between {start_s:.2f} and {end_s:.2f} s")


def close_while_playing(player, how, candidates):
    """Closes the window while a track plays: the process ends with 0 and the
    sound stops at once."""
    s = player.s
    mark = how()
    code = s.program_exit(5)
    expect(code == 0, f"exit code {code}")
    s.wait_recorded(0.8)
    samples, windows = listen(s, mark - 0.4, candidates)
    expect(any(w.label is not None for w in windows if w.start_s < mark),
           "nothing was playing when the window was closed")
    expect_silent(windows, mark + REACTION_S, mark + 0.8, "after the close")
    last = max((i for i, x in enumerate(samples) if abs(x) >= sound.SILENT_LEVEL), default=0)
    stopped = max(0.0, last / sound.RATE - 0.4)
    return f"closed while playing: exit code 0, sound stopped {stopped * 1000:.0f} ms after"


def seek_by_the_trough(p, mark, segments):
    """Once the track loaded at mark sounds, a click at the far right end of
    the bar's groove (well clear of the thumb near the start): the track goes
    on from 1 s further. Returns the windows heard from mark, the time of the
    first sound, and what was seen."""
    s = p.s
    freqs = [f for f, _ in segments]
    start = wait_for("the track to sound", lambda: sound.first_sound(listen(s, mark, freqs)[1]), 3)
    s.wait_recorded(start + 0.3 - s.now())
    arrow, _, _ = p.thumb()
    x0, y0, w, h = BAR
    s.click(p.w, x0 + w - arrow - 6, y0 + h // 2)
    clicked = s.now()
    # A second tone and the next change of tone after the new place.
    s.wait_recorded(1.5)
    _, windows = listen(s, mark, freqs)
    got = expect_position(windows, segments, clicked + 0.1, clicked + 0.1 - start + 1.0,
                          "after a click in the trough")
    return windows, start, f"a trough click at {clicked - start:.2f} s went on from {got - 0.1:.2f} s"


# -- scenarios ----------------------------------------------------------------------------


@scenario
def window(s):
    """The window as it first shows: caption, outer size and place, the
    controls at their places, the Load button's caption in real glyphs."""
    seen = []
    p = Player(s)
    name = s.window_name(p.w)
    expect(name == "Form1", f"caption {name!r}")
    x, y, w, h = s.outer_geometry(p.w)
    expect((w, h) == OUTER_SIZE, f"outer size {w}x{h}, expected {OUTER_SIZE}")
    expect((x, y) == OUTER_PLACE, f"outer frame at {x},{y}, expected {OUTER_PLACE}")
    seen.append(f"caption 'Form1', frame {w}x{h} at {x},{y}")

    def icon_sizes():
        out = s.run(["xprop", "-id", str(p.w), "_NET_WM_ICON"], check=False)
        return sorted(set(re.findall(r"Icon \((\d+) x \d+\)", out)), key=int)

    icons = wait_for("the window's icon", icon_sizes, 3)
    expect(icons == ["32", "48", "64", "128"], f"the window's icon comes in the sizes {icons}")
    seen.append(f"the window's icon in {', '.join(icons)} pixels")

    px = p.shot()
    background = px(200, 75)
    for where in [(200, 75), (265, 20), (150, 302), (265, 300), (100, 325)]:
        expect(not differs(px(*where), background), f"background at {where} is {px(*where)}, "
                                                    f"elsewhere {background}")
    for what, rect in [("player buttons", PLAYER), ("position bar", BAR), ("list", LIST),
                       ("Load button", LOAD)]:
        check_control(px, rect, background, what)
    seen.append("player buttons, bar, list and Load button drawn at their rectangles")

    x0, y0, w0, h0 = LIST
    inner = [px(x, y) for x in range(x0 + 3, x0 + w0 - 3, 4) for y in range(y0 + 3, y0 + h0 - 3, 4)]
    white = sum(1 for c in inner if min(c) >= 240)
    expect(white >= 0.97 * len(inner), f"the empty list is white on {white}/{len(inner)} points")
    expect(p.entries() == [], f"the list holds {p.entries()} at start")
    seen.append("the list empty and white")
    p.expect_lit(set(), "at start")
    seen.append("all five player buttons greyed")

    seen.append(check_glyphs(px, background))
    seen.append(close_idle(p, p.close_box))
    return seen


def close_idle(player, how):
    how()
    code = player.s.program_exit(5)
    expect(code == 0, f"exit code {code}")
    return "closed: exit code 0"


def check_control(px, rect, background, name, margin=4, slack=2):
    """What the control draws (the pixels that differ from the window's
    background, looked for a few pixels beyond its rectangle) fills its
    rectangle: the drawing's bounds are the rectangle's, give or take slack."""
    x0, y0, w, h = rect
    ink = [(x, y) for x in range(x0 - margin, x0 + w + margin)
           for y in range(y0 - margin, y0 + h + margin) if differs(px(x, y), background)]
    expect(ink, f"{name}: nothing drawn at {rect}")
    xs, ys = [x for x, _ in ink], [y for _, y in ink]
    drawn = (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    expect(all(abs(a - b) <= slack for a, b in zip(drawn, rect)),
           f"{name}: drawn at {drawn}, expected {rect}")


def check_glyphs(px, background):
    """The caption of the Load button has two glyphs with strokes inside them,
    not two empty boxes (what a missing font shows)."""
    x0, y0, w, h = LOAD
    ink = {(x, y) for x in range(x0 + 3, x0 + w - 3) for y in range(y0 + 3, y0 + h - 3)
           if max(px(x, y)) < 110}
    expect(ink, "the Load button shows no caption")
    columns = sorted({x for x, _ in ink})
    glyphs, run = [], [columns[0]]
    for c in columns[1:]:
        if c - run[-1] > 1:
            glyphs.append(run)
            run = []
        run.append(c)
    glyphs.append(run)
    expect(len(glyphs) == 2, f"the Load button's caption has {len(glyphs)} separate marks, "
                             f"expected two glyphs")
    for n, cols in enumerate(glyphs):
        pts = [(x, y) for x, y in ink if cols[0] <= x <= cols[-1]]
        ys = [y for _, y in pts]
        top, bottom = min(ys), max(ys)
        inside = [(x, y) for x, y in pts if cols[0] + 1 < x < cols[-1] - 1 and top + 1 < y < bottom - 1]
        expect(len(inside) >= 0.4 * len(pts), f"glyph {n + 1} of the Load button is an outline "
                                               f"({len(inside)} of {len(pts)} ink pixels inside it)")
        expect(bottom - top >= 8, f"glyph {n + 1} of the Load button is {bottom - top + 1} px high")
    return "the Load button's caption drawn as two glyphs with inner strokes (not boxes)"


# What a screen reader reads in the window, in tree order (role, name).
SPOKEN = [("tool bar", "Playback controls"), ("push button", "Play"), ("push button", "Pause"),
          ("push button", "Stop"), ("push button", "Step forward"), ("push button", "Step back"),
          ("list", "Playlist"), ("push button", layout.properties("Button1")["Caption"]),
          ("scroll bar", "Position")]


def focused_player_button(p):
    """The player's button that a screen reader finds in focus, and whether
    it reads as available; None when none is."""
    buttons = [n for n in p.s.accessible_window("Form1") if n.role == "push button"][:5]
    focused = [(b.name, b.states()) for b in buttons if "focused" in b.states()]
    expect(len(focused) <= 1, f"more than one player button in focus: {focused}")
    if not focused:
        return None
    name, states = focused[0]
    return name, {"enabled", "sensitive"} <= states


@scenario
def screen_reader(s):
    """What a screen reader reads: each control named by what it does, the
    player button under the keyboard focus and whether it is available, and
    the bar's value as a time beside its number."""
    seen = []
    p = Player(s)
    nodes = p.s.accessible_window("Form1")
    spoken = [(n.role, n.name) for n in nodes[1:] if n.name]
    expect(spoken == SPOKEN, f"the screen reader reads {spoken}")
    seen.append("named: " + ", ".join(f"{name} ({role})" for role, name in spoken))

    s.activate(p.w)
    at_start = focused_player_button(p)
    expect(at_start == ("Play", False), f"at start the focus is on {at_start}")
    s.key("Tab")
    moved = focused_player_button(p)
    expect(moved is None, f"after Tab the focus is still on the player's {moved}")
    s.key("Tab", "Tab", "Tab", "Right", "Right")
    stop = wait_for("the focus on a player button", lambda: focused_player_button(p), 2)
    expect(stop == ("Stop", False), f"round the Tab order and two Rights on: {stop}")
    seen.append("the focus at start on Play (greyed), round the Tab order and two Rights "
                "on Stop (greyed)")

    make_fixtures(p.music, ["long440.wav"])
    p.load(["long440.wav"])
    bar = next(n for n in p.s.accessible_window("Form1") if n.role == "scroll bar")
    wait_for("the bar to move", lambda: float(bar.prop("Value", "CurrentValue")) >= 1500, 5)
    number = float(bar.prop("Value", "CurrentValue"))
    time_text = bar.prop("Accessible", "Description")
    whole_s = int(number // 1000)
    expect(time_text in (f"'0:0{whole_s} of 0:08'", f"'0:0{whole_s + 1} of 0:08'"),
           f"the bar at {number:.0f} reads {time_text}")
    expect(float(bar.prop("Value", "MaximumValue")) == 8000,
           f"the bar's maximum is {bar.prop('Value', 'MaximumValue')}")
    seen.append(f"the bar reads {time_text} at value {number:.0f} of 8000")
    after = focused_player_button(p)
    expect(after is None, f"back on Load after the dialog, yet the player's {after} in focus")
    seen.append(close_idle(p, p.close_box))
    return seen


@scenario(listens=True)
def tones_in_order(s):
    """Three tracks (WAV, MP3, WAV) play one after the other and wrap around,
    with no silence between them; the bar follows."""
    names = ["t440.wav", "t660.mp3", "t880.wav"]
    p = Player(s)
    make_fixtures(p.music, names)
    mark = p.load(names)
    expect(p.entries() == [os.path.join(p.music, n) for n in names], f"the list holds {p.entries()}")
    places = []
    for _ in range(5):
        places.append(p.thumb()[1])
        s.wait_settled(0.2)
    expect(len(set(places)) >= 3, f"the bar's thumb stayed at {places}")
    s.wait_recorded(2 * 3 * TONE_S + 0.6 - (s.now() - mark))
    samples, windows = listen(s, mark, [440, 660, 880])
    heard = sound.tones(windows)
    expect(labels(heard)[:6] == [440, 660, 880] * 2, f"heard {heard}")
    for r in heard[1:5]:
        expect(abs(r.length_s - TONE_S) <= 0.15, f"a track lasted {r.length_s:.2f} s: {heard}")
    # From inside the first track to inside the sixth: every change of track.
    start, end = heard[0].start_s + 2 * sound.WINDOW_S, heard[5].start_s + 0.5
    body = samples[int((start - mark) * sound.RATE): int((end - mark) * sound.RATE)]
    gaps = sound.silent_gaps(body, start, MAX_GAP_S)
    expect(not gaps, f"silence between tracks: {[(round(a, 3), round(b, 3)) for a, b in gaps]}")
    seen = [f"heard {heard[:6]}; no silence of {MAX_GAP_S * 1000:.0f} ms or more between them",
            f"the bar's thumb moved: seen at x = {places}"]
    seen.append(close_while_playing(p, p.alt_f4, [440, 660, 880]))
    return seen


@scenario(listens=True)
def seek(s):
    """A click in the bar's trough moves the track on by 1 s; a drag of the
    thumb plays from where it is let go (WAV, then MP3)."""
    freqs = [f for f, _ in STEPS]
    length_s = sum(seconds for _, seconds in STEPS)
    p = Player(s)
    make_fixtures(p.music, ["steps.wav", "steps.mp3"])
    mark = p.load(["steps.wav", "steps.mp3"])
    _, _, seen_click = seek_by_the_trough(p, mark, STEPS)
    seen = [seen_click]
    x0, y0, w, h = BAR

    selected = p.click_entry(1)
    start = wait_for("the MP3 to start", lambda: sound.first_sound(
        [win for win in listen(s, selected, freqs)[1] if win.label == STEPS[0][0]]), 3)
    s.wait_recorded(start + 0.5 - s.now())
    arrow, left, size = p.thumb()
    span = w - 2 * arrow - size
    target_s = 2.5
    target_left = arrow + round(span * target_s / length_s)
    grab = (x0 + left + size // 2 + 2, y0 + h // 2)
    p.s.press(p.w, *grab)
    for k in range(1, 6):
        p.s.move(p.w, grab[0] + (target_left - left) * k // 5, grab[1])
        time.sleep(0.05)
    p.s.release()
    released = s.now()
    let_go = p.thumb()[1]
    s.wait_recorded(1.2)
    _, windows = listen(s, selected, freqs)
    expected = (let_go - arrow) / span * length_s
    got = expect_position(windows, STEPS, released + 0.1, expected + 0.1, "after a thumb drag")
    seen.append(f"a thumb drag let go at {expected:.2f} s went on from {got - 0.1:.2f} s")
    seen.append(close_while_playing(p, p.close_box, freqs))
    return seen


@scenario(listens=True)
def bar_steps(s):
    """Each click on the bar's right arrow seeks from the bar's last place to
    100 ms on, and each click in its trough 1000 ms on: with the bar showing
    what is heard, eight arrow clicks move the heard track on by at most
    0.8 s, three trough clicks by at most 3 s (each by no less than its step
    less the 100 ms that the bar may be behind)."""
    freqs = [f for f, _ in LADDER]
    p = Player(s)
    make_fixtures(p.music, ["ladder.wav"])
    mark = p.load(["ladder.wav"])
    start = wait_for("the track to sound", lambda: sound.first_sound(listen(s, mark, freqs)[1]), 3)
    s.wait_recorded(start + 0.4 - s.now())
    arrow, _, _ = p.thumb()
    x0, y0, w, h = BAR

    def ahead_of_time():
        """How far the heard track is beyond the time it has played."""
        at = s.now()
        s.wait_recorded(1.3)
        got = sound.heard_position(listen(s, mark, freqs)[1], LADDER, at)
        expect(got is not None, f"no change of tone heard after {at:.2f} s")
        return got - (at - start)

    ahead = ahead_of_time()
    expect(abs(ahead) <= 0.1, f"before any click the track was heard {ahead:+.2f} s off")
    seen = []
    for name, clicks, at, step in (
            ("right arrow", 8, (x0 + w - arrow // 2, y0 + h // 2), 0.1),
            ("trough", 3, (x0 + w - arrow - 6, y0 + h // 2), 1.0)):
        for _ in range(clicks):
            p.s.click(p.w, *at)
            s.wait_recorded(0.25)  # the poll moves the bar between the clicks
        now_ahead = ahead_of_time()
        moved = now_ahead - ahead
        ahead = now_ahead
        low, high = clicks * (step - 0.1), clicks * step
        expect(low - 0.08 <= moved <= high + 0.08,
               f"{clicks} clicks on the {name} moved the heard track on by {moved:.2f} s, "
               f"expected {low:.1f} to {high:.1f} s")
        seen.append(f"{clicks} clicks on the {name} moved the heard track on by {moved:.2f} s")
    seen.append(close_while_playing(p, p.close_box, freqs))
    return seen


@scenario(listens=True)
def pause_resume(s):
    """A track started by Load shows Pause greyed, so a click on it does
    nothing; Play then makes Pause work: silence while paused, and the same
    place in the track on resuming (by Play, and by Pause again)."""
    p = Player(s)
    make_fixtures(p.music, ["steps.wav"])
    freqs = [f for f, _ in STEPS]
    mark = p.load(["steps.wav"])
    start = wait_for("the track to sound", lambda: sound.first_sound(listen(s, mark, freqs)[1]), 3)
    seen = []

    def at(position_s):
        s.wait_recorded(max(0.0, start + position_s - s.now()))
        return s.now()

    p.expect_lit({"play"}, "after Load started the track")
    at(0.3)
    p.button("pause")  # greyed after a start by the program
    t_play = at(0.7)
    p.button("play")
    p.expect_lit({"pause", "stop"}, "after Play")
    t_pause = at(1.2)
    p.button("pause")
    p.expect_lit({"play", "pause", "stop"}, "after Pause")
    t_resume = at(2.0)
    p.button("play")
    t_pause2 = t_resume + 0.5
    s.wait_recorded(t_pause2 - s.now())
    t_pause2 = s.now()
    p.button("pause")
    s.wait_recorded(0.6)
    t_resume2 = s.now()
    p.button("pause")
    s.wait_recorded(1.6)
    _, windows = listen(s, mark, freqs)

    loud = [w for w in windows if start + 0.1 <= w.start_s < t_pause and w.label is None]
    expect(not loud, f"silence at {loud[:3]} before the pause: the greyed Pause or Play stopped "
                     "the track")
    expect_position(windows, STEPS, t_play + 0.1, t_play + 0.1 - start,
                    "after Play on the playing track")
    seen.append("after Load only Play drawn available; a click on the greyed Pause did nothing; "
                "Play went on from where it was and made Pause and Stop available")
    expect_silent(windows, t_pause + REACTION_S, t_resume, "while paused")
    paused_at = t_pause - start
    got = expect_position(windows, STEPS, t_resume + 0.1, paused_at + 0.1, "after Play resumed")
    seen.append(f"Pause at {paused_at:.2f} s: silence; Play resumed at {got - 0.1:.2f} s")
    expect_silent(windows, t_pause2 + REACTION_S, t_resume2, "while paused the second time")
    paused_at2 = paused_at + (t_pause2 - t_resume)
    got = expect_position(windows, STEPS, t_resume2 + 0.1, paused_at2 + 0.1,
                          "after Pause resumed")
    seen.append(f"Pause at {paused_at2:.2f} s: silence; Pause again resumed at {got - 0.1:.2f} s")
    seen.append(close_while_playing(p, p.close_box, freqs))
    return seen


@scenario(listens=True)
def second_load(s):
    """Loading a new list while entry k of the old one plays starts entry
    k + 1 of the new one."""
    first = ["long440.wav", "t660.mp3", "t880.wav"]
    second = ["n550.wav", "n770.wav"]
    freqs = [440, 550, 660, 770, 880]
    p = Player(s)
    make_fixtures(p.music, first + second)
    mark1 = p.load(first)
    s.wait_recorded(1.0)
    # The rows' places, read from the first list: reading them anew while
    # entry 1 plays could take longer than it plays on a busy machine.
    rows = [item.extents() for item in p.list_items()]
    mark2 = p.load(second)
    shown = []

    def entry_1_shown():
        band = p.selected_band()
        shown.append((band, p.row_of_band(band, rows)))
        return shown[-1][1] == 1

    try:
        wait_for("entry 1 shown selected while it plays", entry_1_shown,
                 max(0.5, mark2 + TONE_S - s.now()), interval_s=0.02)
    except Failure as e:
        raise Failure(f"{e}; the bands and rows shown selected were {shown}") from None
    expect(p.entries() == [os.path.join(p.music, n) for n in second],
           f"after the second load the list holds {p.entries()}")
    s.wait_recorded(3 * TONE_S + 0.5 - (s.now() - mark2))
    heard = heard_tones(s, mark1, freqs)
    expect(labels(heard)[:4] == [440, 770, 550, 770], f"heard {heard}")
    expect(abs(heard[1].start_s - mark2) <= REACTION_S + 0.2,
           f"the new entry 1 started {heard[1].start_s - mark2:.2f} s after the load")
    expect(abs(heard[1].length_s - TONE_S) <= 0.15, f"entry 1 of the new list lasted "
                                                   f"{heard[1].length_s:.2f} s: not from its start")
    seen = [f"first list: heard {heard[0]}; after loading two: {heard[1:4]}, entry 1 selected "
            f"(rows shown: {[row for _, row in shown]})"]
    seen.append(close_while_playing(p, p.alt_f4, freqs))
    return seen


@scenario
def missing_file(s):
    """A name typed in the dialog that names no file: an error box captioned
    with the application's title says why; selecting another entry plays."""
    names = ["gone.wav", "t660.mp3", "t880.wav"]
    freqs = [660, 880]
    p = Player(s)
    make_fixtures(p.music, names[1:])
    mark = p.load(names)
    box, texts = p.error_box()
    x, y, w, h = s.geometry(box)
    expect(w > 50 and h > 30 and 0 <= x and x + w <= 1024 and 0 <= y and y + h <= 768,
           f"the error box is at {x},{y} size {w}x{h}")
    text = " ".join(texts)
    expect(any(k in text.lower() for k in ("gone.wav", "no such file", "not found", "not exist")),
           f"the error box says {texts!r}, which does not tell the file is missing")
    seen = [f"error box captioned {TITLE!r}, {w}x{h}, saying {text!r}"]
    expect(p.entries() == [os.path.join(p.music, n) for n in names], f"the list holds {p.entries()}")
    p.click_entry(2)  # the box is modal: the window takes no clicks
    s.wait_settled(0.6)
    expect(box in s.client_windows(), "the error box went away on a click in the window")
    s.activate(box)
    s.key("Return")
    wait_for("the error box to close", lambda: box not in s.client_windows())
    s.wait_settled(1.0)
    others = [w for w in s.client_windows() if w != p.w]
    expect(not others, f"another window opened after the box: "
                       f"{[s.window_name(w) for w in others]}")
    _, windows = listen(s, mark, freqs)
    expect_silent(windows, mark, s.now(), "after the failed open")
    seen.append("a click in the list while the box was open did nothing; no sound and no "
                "further box after dismissing it")
    clicked = p.click_entry(2)
    s.wait_recorded(1.0)
    heard = heard_tones(s, clicked, freqs)
    expect(labels(heard)[:1] == [880] and heard[0].start_s - clicked <= REACTION_S + 0.2,
           f"after selecting entry 2 heard {heard}")
    seen.append(f"selecting entry 2 played it: {heard[0]}")
    seen.append(close_while_playing(p, p.alt_f4, freqs))
    return seen


def close_scenario(s, how):
    p = Player(s)
    make_fixtures(p.music, ["long440.wav"])
    mark = p.load(["long440.wav"])
    s.wait_recorded(1.2 - (s.now() - mark))
    return [close_while_playing(p, getattr(p, how), [440])]


@scenario(listens=True)
def close_box_while_playing(s):
    """The frame's close box while a track plays: exit code 0, silence at once."""
    return close_scenario(s, "close_box")


@scenario(listens=True)
def alt_f4_while_playing(s):
    """Alt+F4 while a track plays: exit code 0, silence at once."""
    return close_scenario(s, "alt_f4")



def close_box_over_a_modal(p, modal, what):
    """Clicks the window's close box while `modal` is open over it: the
    process ends with exit code 0."""
    p.close_box()
    try:
        code = p.s.program_exit(5)
    except Failure:
        state = "still open" if modal in p.s.client_windows() else "gone"
        raise Failure(f"the program did not exit after the close box, with {what} {state}")
    expect(code == 0, f"exit code {code}")
    return f"closed with {what} open: exit code 0"


@scenario
def close_box_while_an_error_box_is_up(s):
    """The window's close box while an error box is open over it."""
    p = Player(s)
    p.load(["gone.wav"])
    box, texts = p.error_box()
    return [f"error box saying {' '.join(texts)!r}",
            close_box_over_a_modal(p, box, "the error box")]


@scenario
def close_box_while_the_open_dialog_is_up(s):
    """The window's close box while the Open dialog is open over it."""
    p = Player(s)
    dialog = p.open_dialog()
    # It opens over the window's close box: moved aside, as a person would.
    s.xdotool("windowmove", str(dialog), "400", "300")
    s.wait_settled(0.3)
    return [close_box_over_a_modal(p, dialog, "the Open dialog")]
