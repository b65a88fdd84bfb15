"""The window on desktops of other resolutions: the font grows with the
resolution, the controls with the font, the frame keeps its size, and scroll
bars bring into view what no longer fits.

The desktop states its resolution as the Xft.dpi resource (see
Session._set_resolution); what the window shows is read as a person and a
screen reader find it: the frame from the window manager, the controls'
places from the accessibility tree, the text's size from the screen.
"""

import os

from desktop import layout
from scenarios import BAR, LIST, LOAD, OUTER_PLACE, OUTER_SIZE, PLAYER, SCENARIOS, Player, expect
from session import Failure

# The window's font in the stored layout, and the height that its text
# measured where the layout was designed.
FONT_NAME = layout.properties()["Font.Name"]
FONT_HEIGHT = layout.properties()["Font.Height"]
DESIGN_PPI = 96
DESIGNED_TEXT_HEIGHT = layout.properties()["TextHeight"]
CAPTION = layout.properties("Button1")["Caption"]

# Each control as a screen reader finds it (role, name), with its designed place.
CONTROLS = [
    ("MediaPlayer1", ("tool bar", "Playback controls"), PLAYER),
    ("ScrollBar1", ("scroll bar", "Position"), BAR),
    ("musiclists", ("list", "Playlist"), LIST),
    ("Button1", ("push button", CAPTION), LOAD),
]

# How far the caption's ink may differ from the font's own, in pixels
# (antialiased edges on the button's shaded face).
INK_SLACK = 1


def scaled(value, numerator, denominator):
    """value * numerator / denominator to the nearest whole number, halves
    away from zero."""
    magnitude = (abs(value * numerator) + denominator // 2) // denominator
    return -magnitude if value * numerator < 0 else magnitude


def scaled_rect(rect, measured, designed):
    """A control's place in a font that measures measured where the design
    measured designed: its edges are scaled."""
    x, y, w, h = rect
    left, top = scaled(x, measured, designed), scaled(y, measured, designed)
    return (left, top, scaled(x + w, measured, designed) - left,
            scaled(y + h, measured, designed) - top)


def font_metrics(session, pixel_sizes):
    """{pixel size: (height of "0", (ink width, ink height) of the caption)}
    for the layout's font, as this machine's fonts measure on the session's
    display (the helper program built beside the tests)."""
    helper = os.environ.get("MUSIC_FONT_METRICS") or os.path.join(
        os.path.dirname(session.program), "tests", "e2e_fontmetrics")
    if not os.access(helper, os.X_OK):
        raise Failure(f"no font metrics helper at {helper} (set MUSIC_FONT_METRICS)")
    out = session.run([helper, FONT_NAME, CAPTION, *map(str, pixel_sizes)])
    metrics = {}
    for line in out.splitlines():
        size, zero, ink_w, ink_h = map(int, line.split())
        metrics[size] = (zero, (ink_w, ink_h))
    return metrics


def controls_in_client(session):
    """Each control's rectangle in the coordinates of the client area that
    holds them (which moves as the window scrolls) and on the screen, and the
    window's own scroll bars on the screen, each as (x, y, width, height)."""
    nodes = session.accessible_window("Form1")
    places, on_screen, bars = {}, {}, []
    for i, node in enumerate(nodes):
        for name, key, _ in CONTROLS:
            if (node.role, node.name) == key:
                parent = next(n for n in reversed(nodes[:i]) if n.depth == node.depth - 1)
                px, py, _, _ = parent.extents()
                x, y, w, h = node.extents()
                places[name] = (x - px, y - py, w, h)
                on_screen[name] = (x, y, w, h)
        if node.role == "scroll bar" and node.name == "":
            bars.append(node.extents())
    missing = [name for name, _, _ in CONTROLS if name not in places]
    expect(not missing, f"the screen reader finds no {missing} in the window")
    return places, on_screen, bars


def caption_ink(session, button):
    """The size of the dark ink inside the Load button, on the screen."""
    img = session.screenshot()
    x0, y0, w, h = button
    ink = [(x, y) for x in range(x0 + 3, x0 + w - 3) for y in range(y0 + 3, y0 + h - 3)
           if max(img.pixel(x, y)) < 110]
    expect(ink, "the Load button shows no caption")
    xs, ys = [x for x, _ in ink], [y for _, y in ink]
    return max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def scroll_to_bottom(session, bar):
    """Clicks the trough of the window's vertical scroll bar just above its
    down arrow, a page at a time."""
    x, y, w, h = bar
    for _ in range(6):
        session.move_to(x + w // 2, y + h - w - 3)
        session.xdotool("click", 1)
        session.wait_settled(0.1)


def scaled_window(s, ppi):
    seen = []
    p = Player(s)
    x, y, w, h = s.outer_geometry(p.w)
    expect((w, h) == OUTER_SIZE,
           f"at {ppi} ppi the outer frame is {w}x{h}, expected {OUTER_SIZE}")
    expect((x, y) == OUTER_PLACE,
           f"at {ppi} ppi the outer frame is at {x},{y}, expected {OUTER_PLACE}")
    seen.append(f"frame {w}x{h} at {x},{y}")

    font_px = abs(scaled(FONT_HEIGHT, ppi, DESIGN_PPI))
    metrics = font_metrics(s, sorted({font_px, abs(FONT_HEIGHT)}))
    measured = metrics[font_px][0] if ppi != DESIGN_PPI else DESIGNED_TEXT_HEIGHT
    places, on_screen, bars = controls_in_client(s)
    for name, _, designed in CONTROLS:
        want = scaled_rect(designed, measured, DESIGNED_TEXT_HEIGHT)
        expect(places[name] == want, f"at {ppi} ppi {name} is at {places[name]}, expected {want} "
                                     f"(font of {font_px} px whose '0' measures {measured})")
    seen.append(f"font {font_px} px, its '0' {measured} px high: the controls at "
                + ", ".join(f"{name} {places[name]}" for name, _, _ in CONTROLS))

    # The window's scroll bars: each shows when the controls reach past the
    # client area, less the room that the other bar takes.
    _, _, client_w, client_h = s.geometry(p.w)
    right = max(r[0] + r[2] for r in (places[n] for n, _, _ in CONTROLS))
    bottom = max(r[1] + r[3] for r in (places[n] for n, _, _ in CONTROLS))
    horizontal = [b for b in bars if b[2] > b[3]]
    vertical = [b for b in bars if b[3] > b[2]]
    room_w = client_w - (vertical[0][2] if vertical else 0)
    room_h = client_h - (horizontal[0][3] if horizontal else 0)
    expect(bool(horizontal) == (right > room_w),
           f"at {ppi} ppi the controls reach x {right} in {room_w} px, and the window shows "
           f"{'a' if horizontal else 'no'} horizontal scroll bar")
    expect(bool(vertical) == (bottom > room_h),
           f"at {ppi} ppi the controls reach y {bottom} in {room_h} px, and the window shows "
           f"{'a' if vertical else 'no'} vertical scroll bar")
    seen.append(f"controls reach {right}x{bottom} in a client area of {client_w}x{client_h}: "
                + (f"{len(bars)} scroll bars" if bars else "no scroll bars"))

    if vertical:
        scroll_to_bottom(s, vertical[0])
        _, on_screen, _ = controls_in_client(s)
    button = on_screen["Button1"]
    cx, cy, _, _ = s.geometry(p.w)
    expect(button[1] >= cy and button[1] + button[3] <= cy + room_h,
           f"the Load button at {button} is not in view in the client area at {cx},{cy}")
    ink = caption_ink(s, button)
    want = metrics[font_px][1]
    expect(all(abs(a - b) <= INK_SLACK for a, b in zip(ink, want)),
           f"the Load button's caption covers {ink[0]}x{ink[1]} px; the font at {font_px} px "
           f"covers {want[0]}x{want[1]} (at {abs(FONT_HEIGHT)} px "
           f"{metrics[abs(FONT_HEIGHT)][1][0]}x{metrics[abs(FONT_HEIGHT)][1][1]})")
    seen.append(f"{'scrolled down: ' if vertical else ''}the Load button's caption "
                f"{ink[0]}x{ink[1]} px, as the font at {font_px} px draws it")
    return seen


# name, the desktop's Xft.dpi, variables in the program's environment, the
# resolution that the window must follow.
RESOLUTIONS = [
    ("resolution_96", 96, {}, 96),
    ("resolution_120", 120, {}, 120),
    ("resolution_144", 144, {}, 144),
    # Qt's scale factors would magnify the window on top of the rule.
    ("resolution_120_qt_scale_factors", 120,
     {"QT_ENABLE_HIGHDPI_SCALING": "1", "QT_SCALE_FACTOR": "2", "QT_SCREEN_SCALE_FACTORS": "1.5"},
     120),
    # Qt's own statement of the resolution stands for the desktop's.
    ("resolution_qt_font_dpi_144", 96, {"QT_FONT_DPI": "144"}, 144),
]


def resolution_case(xft_dpi, program_env, ppi):
    def case(s):
        return scaled_window(s, ppi)

    told = " ".join(f"{k}={v}" for k, v in program_env.items())
    case.__doc__ = (f"On a desktop of Xft.dpi {xft_dpi}{' with ' + told if told else ''}: the "
                    f"window at {ppi} ppi, its frame {OUTER_SIZE[0]}x{OUTER_SIZE[1]} at "
                    f"{OUTER_PLACE[0]},{OUTER_PLACE[1]}, the font and every "
                    f"control scaled by the rule, scroll bars where the controls do not fit.")
    case.session_options = {"ppi": xft_dpi, "program_env": program_env}
    return case


for _name, _xft_dpi, _env, _ppi in RESOLUTIONS:
    SCENARIOS[_name] = resolution_case(_xft_dpi, _env, _ppi)
