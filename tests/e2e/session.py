"""A private desktop for one run of the player: an X server (Xvfb), a window
manager (openbox), a session bus, a sound server with a null sink whose
monitor is recorded, and the program itself, driven with xdotool.

The sound server is PulseAudio, or PipeWire with its PulseAudio service and
WirePlumber (what Debian's default desktop runs); the player and the recorder
reach either through the PulseAudio protocol.

Everything lives in one temporary folder and is stopped at the end; nothing
touches the user's own display, sound server or settings.
"""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import sound
from desktop import RATE, Failure, servers, wait_for  # noqa: F401
from desktop.servers import SCREEN_H, SCREEN_W, SOUND_SERVERS

SINK = "e2e"
PR_SET_CHILD_SUBREAPER = 36
# The AT-SPI states the scenarios look at, by their bit in the state set.
ATSPI_STATES = {8: "enabled", 11: "focusable", 12: "focused", 24: "sensitive", 25: "showing"}
CHILD_REF = re.compile(r"\('([^']+)', (?:objectpath )?'([^']+)'\)")


def _raise_interrupt(signum, frame):
    raise KeyboardInterrupt(f"signal {signum}")


def _end_with_parent():
    """In a child before it runs: a runner killed outright (SIGKILL) leaves
    no server of its session behind."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Image:
    """A screenshot of the whole screen as 8-bit RGB."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i : i + 3])


# Every process the session may start, in the order they are stopped: a
# display server after its clients (weston, a client of its Xvfb, spins on
# the broken connection when that goes first).
PROCESSES = ("program", "parec", "pulseaudio", "pipewire-pulse", "wireplumber", "pipewire",
             "openbox", "weston", "dbus", "Xvfb")
PR_SET_PDEATHSIG = 1


class Session:
    def __init__(self, program, keep=False, log=print, server="pulseaudio", ppi=96,
                 program_env=None):
        if server not in SOUND_SERVERS:
            raise ValueError(f"no sound server {server!r}")
        self.program = os.path.abspath(program)
        self.server = server
        self.ppi = ppi
        self.program_env = program_env or {}
        self.keep = keep
        self.log = log
        self.dir = tempfile.mkdtemp(prefix="music-e2e-")
        self.procs = {}
        self.env = None
        self.window = None
        self.recording = os.path.join(self.dir, "monitor.raw")
        self._record_start = None
        self._witness_from = None
        self._ended_at = None
        self._restore_sigterm = None

    # -- lifetime -------------------------------------------------------------

    def __enter__(self):
        # Services that the session bus starts outlive their parent for a
        # moment; as their reaper we collect them instead of leaving zombies.
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1)
        # A stop signal (CTest's timeout, a kill) goes through close() too.
        previous = signal.signal(signal.SIGTERM, _raise_interrupt)
        self._restore_sigterm = lambda: signal.signal(signal.SIGTERM, previous)
        try:
            self._start_x()
            self._start_bus()
            self._start_wm()
            self._set_resolution()
            self._start_sound()
            self._start_recorder()
        except BaseException:
            self._keep_evidence()
            self.close()
            raise
        return self

    def __exit__(self, kind, value, tb):
        if os.path.exists(self.recording):
            self._ended_at = self.now()
        if kind is not None:
            self._keep_evidence()
        self.close()
        return False

    def close(self):
        for name in [n for n in self.procs if n not in PROCESSES] + list(PROCESSES):
            proc = self.procs.pop(name, None)
            if proc is not None:
                self._stop(proc)
        self._reap()
        if not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)
        if self._restore_sigterm:
            self._restore_sigterm()
            self._restore_sigterm = None

    def _reap(self):
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                time.sleep(0.05)

    def _stop(self, proc):
        if proc.poll() is None:
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(3)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()

    def _keep_evidence(self):
        """On a failure: a screenshot and the program's output, kept with the
        temporary folder, which is then left in place."""
        self.keep = True
        try:
            self.screenshot_png(os.path.join(self.dir, "failure.png"))
        except Exception:  # the display may be gone
            pass
        for name in ("program.err", "pulseaudio.err", "pipewire.err", "wireplumber.err",
                     "pipewire-pulse.err"):
            path = os.path.join(self.dir, name)
            if os.path.exists(path) and os.path.getsize(path):
                with open(path, errors="replace") as f:
                    self.log(f"--- {name} ---\n{f.read()[-4000:]}")
        self.log(f"evidence kept in {self.dir}")

    def _spawn(self, name, argv, **kw):
        out = open(os.path.join(self.dir, f"{name}.out"), "wb")
        err = open(os.path.join(self.dir, f"{name}.err"), "wb")
        kw.setdefault("stdout", out)
        kw.setdefault("env", self.env)
        proc = subprocess.Popen(
            argv, cwd=self.dir, stderr=err, stdin=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=_end_with_parent, **kw)
        self.procs[name] = proc
        return proc

    def _start_x(self):
        self.env = servers.private_env(
            os.path.join(self.dir, "home"), os.path.join(self.dir, "run"), QT_QPA_PLATFORM="xcb",
            # what a screen reader would ask for: lets us read texts
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        _, self.env["DISPLAY"] = servers.start_x(self._spawn, self.ppi)

    def _start_bus(self):
        self.env["DBUS_SESSION_BUS_ADDRESS"] = servers.start_bus(self._spawn)

    def _start_wm(self):
        self._spawn("openbox", ["openbox", "--sm-disable"])
        wait_for("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False))

    def _set_resolution(self):
        """The desktop's resolution as desktops publish it to X programs: the
        Xft.dpi resource (Qt takes its logical resolution from it, not from
        the server's -dpi). Set once the window manager holds the server, which
        would otherwise reset and forget it when its last client leaves."""
        if self.ppi != 96:
            subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {self.ppi}\n", text=True,
                           env=self.env, check=True, timeout=30)

    def _start_sound(self):
        servers.start_sound(self._spawn, self.env, self.server, os.path.join(self.dir, "pulse"),
                            SINK, shm=False)

    def _start_recorder(self):
        servers.start_recorder(self._spawn, SINK, 20, open(self.recording, "wb"))
        wait_for("the recorder", lambda: os.path.getsize(self.recording) > 0)
        servers.start_witness(self._spawn, SINK, self.dir)
        # Heard by then, whatever the server's latency.
        self._witness_from = self.now() + 0.5

    def server_dropouts(self):
        """Where the recording lost the witness tone while the scenario ran:
        the sound server's own dropouts, as (start_s, length_s)."""
        if self._witness_from is None or not os.path.exists(self.recording):
            return []
        until = self._ended_at if self._ended_at is not None else self.now()
        if until <= self._witness_from:
            return []
        samples = sound.read_raw(self.recording, self._witness_from)
        samples = samples[: int((until - self._witness_from) * RATE)]
        # Only those in the player's sound: a stream made or ended changes
        # the server's graph, which may drop a cycle of everything else.
        def sounding(at_s):
            i = int((at_s - self._witness_from) * RATE)
            return any(abs(x) >= sound.SILENT_LEVEL for x in samples[max(i, 0):i + RATE // 30])
        return [(at, length) for at, length in
                sound.dropouts(samples, self._witness_from, servers.WITNESS_HZ)
                if sounding(at - 1 / 30) and sounding(at + length)]

    # -- the recording ----------------------------------------------------------

    def now(self):
        """Where the recording is now, in seconds."""
        return os.path.getsize(self.recording) / 4 / RATE

    def wait_recorded(self, seconds):
        """Waits until the recording is seconds longer than now."""
        until = self.now() + seconds
        wait_for("the recording", lambda: self.now() >= until, timeout_s=seconds + 5, interval_s=0.02)

    # -- commands -----------------------------------------------------------------

    def run(self, argv, check=True):
        done = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        if check and done.returncode != 0:
            raise Failure(f"{argv[0]} failed ({done.returncode}): {done.stderr.strip()}")
        return done.stdout if done.returncode == 0 else ""

    def xdotool(self, *args, check=True):
        return self.run(["xdotool", *map(str, args)], check=check).strip()

    # -- the program --------------------------------------------------------------

    def start_program(self):
        self._spawn("program", [self.program], env={**self.env, **self.program_env})
        self.window = int(wait_for("the window Form1", lambda: self.find_window("^Form1$")))
        wait_for("Form1 to be mapped", lambda: "IsViewable" in self.run(
            ["xwininfo", "-id", str(self.window)], check=False))
        self.wait_settled()
        return self.window

    def program_exit(self, timeout_s=5.0):
        proc = self.procs["program"]
        try:
            return proc.wait(timeout_s)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not exit within {timeout_s:.0f} s")

    def find_window(self, name_regex, only_visible=True):
        args = ["search"] + (["--onlyvisible"] if only_visible else []) + ["--name", name_regex]
        found = self.xdotool(*args, check=False).split()
        return found[0] if found else None

    def client_windows(self):
        """The top-level windows that the window manager manages now."""
        out = self.run(["xprop", "-root", "_NET_CLIENT_LIST"], check=False)
        return {int(v, 16) for v in re.findall(r"0x[0-9a-f]+", out)}

    def window_name(self, window):
        return self.xdotool("getwindowname", window)

    def wait_settled(self, seconds=0.3):
        time.sleep(seconds)

    def geometry(self, window):
        """Absolute x, y, width, height of a window's client area."""
        info = {}
        for line in self.run(["xwininfo", "-id", str(window)]).splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                int(info["Width"]), int(info["Height"]))

    def frame_extents(self, window):
        """The window manager's frame around a window: left, right, top, bottom."""
        out = self.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"])
        if "=" not in out:
            raise Failure(f"no frame extents on window {window}: {out.strip()}")
        return tuple(int(v) for v in out.split("=")[1].split(","))

    def outer_geometry(self, window):
        x, y, w, h = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return x - left, y - top, w + left + right, h + top + bottom

    # -- hands ----------------------------------------------------------------------

    def move(self, window, x, y):
        ox, oy, _, _ = self.geometry(window)
        self.move_to(ox + x, oy + y)

    def move_to(self, x, y):
        """Moves the pointer to screen coordinates and waits until it is there
        (xdotool's --sync would wait for ever for a move to where it is)."""
        here = dict(kv.split(":") for kv in self.xdotool("getmouselocation").split()[:2])
        if (int(here["x"]), int(here["y"])) != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def click(self, window, x, y, button=1):
        """A click at client coordinates of window, as the mouse makes it."""
        self.move(window, x, y)
        self.xdotool("click", button)

    def press(self, window, x, y):
        self.move(window, x, y)
        self.xdotool("mousedown", 1)

    def release(self):
        self.xdotool("mouseup", 1)

    def key(self, *keys):
        """Keys pressed on the keyboard, reaching the focused window."""
        self.xdotool("key", "--delay", 40, *keys)

    def type(self, text):
        self.xdotool("type", "--delay", 15, text)

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", window, check=False)

    # -- eyes -------------------------------------------------------------------------

    def screenshot(self):
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env,
                             capture_output=True, timeout=30, check=True).stdout
        if len(raw) != SCREEN_W * SCREEN_H * 3:
            raise Failure(f"screenshot of {len(raw)} bytes")
        return Image(SCREEN_W, SCREEN_H, raw)

    def screenshot_png(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, timeout=30, check=True)

    # -- a screen reader's view (AT-SPI) ------------------------------------------------

    def _a11y_call(self, dest, path, method, *args):
        return self.run(["gdbus", "call", "--address", self._a11y_bus, "--dest", dest,
                         "--object-path", path, "--method", method, *args], check=False)

    def accessible_window(self, caption):
        """What a screen reader finds in the program's top-level window of that
        caption: the window and everything in it, in tree order."""
        if not getattr(self, "_a11y_bus", None):
            out = self.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                            "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"])
            self._a11y_bus = re.search(r"'([^']+)'", out).group(1)
        found = []

        def walk(dest, path, depth):
            name = self._a11y_call(dest, path, "org.freedesktop.DBus.Properties.Get",
                                   "org.a11y.atspi.Accessible", "Name")
            name = re.search(r"<['\"](.*)['\"]>", name, re.S)
            name = name.group(1) if name else ""
            if depth == 1 and name != caption:
                return
            role = re.search(r"'(.*)'", self._a11y_call(
                dest, path, "org.a11y.atspi.Accessible.GetRoleName"))
            if depth:
                found.append(Accessible(self, dest, path, depth, role.group(1) if role else "", name))
            children = self._a11y_call(dest, path, "org.a11y.atspi.Accessible.GetChildren")
            for child in CHILD_REF.findall(children):
                walk(*child, depth + 1)

        apps = wait_for("the program on the accessibility bus", lambda: CHILD_REF.findall(
            self._a11y_call("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                            "org.a11y.atspi.Accessible.GetChildren")))
        for dest, path in apps:
            walk(dest, path, 0)
        return found


class Accessible:
    """One object of the program's accessibility tree."""

    def __init__(self, session, dest, path, depth, role, name):
        self.session, self.dest, self.path = session, dest, path
        self.depth, self.role, self.name = depth, role, name

    def __repr__(self):
        return f"{'  ' * self.depth}{self.role}: {self.name!r}"

    def states(self):
        """The AT-SPI states it reports, by name (those a screen reader reads
        out: focused, and enabled and sensitive unless greyed)."""
        out = self.session._a11y_call(self.dest, self.path, "org.a11y.atspi.Accessible.GetState")
        words = [int(v) for v in re.findall(r"\b\d+\b", out.split("[", 1)[-1])[:2]]
        bits = sum(w << (32 * i) for i, w in enumerate(words))
        return {name for bit, name in ATSPI_STATES.items() if bits >> bit & 1}

    def prop(self, interface, name):
        """A property of one of its AT-SPI interfaces, as the text gdbus prints."""
        out = self.session._a11y_call(self.dest, self.path, "org.freedesktop.DBus.Properties.Get",
                                      f"org.a11y.atspi.{interface}", name)
        found = re.search(r"<(.*)>", out, re.S)
        return found.group(1) if found else None

    def extents(self):
        """x, y, width, height on the screen."""
        out = self.session._a11y_call(self.dest, self.path, "org.a11y.atspi.Component.GetExtents",
                                      "0")
        return tuple(int(v) for v in re.findall(r"-?\d+", out)[:4])
