"""How each measured program is started and driven: the player through its
window (xdotool on a display of its own), the Qt floor, and the peers from
their command lines (mpg123, sox's play, paplay, Audacious headless) or their
remote controls (mpg123 -R, audtool)."""

import os
import subprocess
import time

from desktop import layout

from .procs import Child
from .servers import Failure, wait_for


class Tools:
    def __init__(self, servers, build_dir, cpus=None):
        self.servers = servers
        # The cores each measured program is held to (None: any).
        self.cpus = cpus
        self.music = os.path.join(build_dir, "Music")
        helpers = os.path.join(build_dir, "bench")
        self.qtfloor = os.path.join(helpers, "qtfloor")
        self.playfloor = os.path.join(helpers, "playfloor")
        self.decodefloor = os.path.join(helpers, "decodefloor")
        self.streamfloor = os.path.join(helpers, "streamfloor")
        self.xmapwatch = os.path.join(helpers, "xmapwatch")
        self.open_bench = os.path.join(helpers, "open_bench")
        self.playlist_bench = os.path.join(helpers, "playlist_bench")
        self.thumb_bench = os.path.join(helpers, "thumb_bench")
        self.position_bench = os.path.join(helpers, "position_bench")
        self.slowstorage_bench = os.path.join(helpers, "slowstorage_bench")
        self._runs = 0

    def log(self, name):
        self._runs += 1
        return self.servers.log_path(f"{self._runs:03d}-{name}.err")


def x(env, *args, timeout_s=20, check=True):
    done = subprocess.run(["xdotool", *map(str, args)], env=env, capture_output=True, text=True,
                          timeout=timeout_s)
    if check and done.returncode != 0:
        raise Failure(f"xdotool {args[0]} failed: {done.stderr.strip()}")
    return done.stdout.strip()


def visible_windows(env, name_regex="."):
    out = x(env, "search", "--onlyvisible", "--name", name_regex, check=False)
    return [int(w) for w in out.split()]


def origin(env, window):
    """Absolute position of a window's client area."""
    out = subprocess.run(["xwininfo", "-id", str(window)], env=env, capture_output=True,
                         text=True, timeout=20).stdout
    info = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])


class MusicWindow:
    """The player on a display of its own, driven like a user does it."""

    # Client coordinates from the stored layout (96 dpi, no scaling here).
    LOAD = layout.centre("Button1")
    PLAY = layout.player_button("play")
    PAUSE = layout.player_button("pause")
    BAR_RIGHT_TROUGH = (sum(layout.rect("ScrollBar1")[0::2]) - 28, layout.centre("ScrollBar1")[1])

    def __init__(self, tools, name="music"):
        self.tools = tools
        self.display = tools.servers.start_display()
        self.env = tools.servers.env_for(self.display, QT_QPA_PLATFORM="xcb")
        self.child = Child([tools.music], self.env, tools.log(name), cwd=tools.servers.root,
                           cpus=tools.cpus)
        try:
            self.window = wait_for("the player's window", lambda: (
                visible_windows(self.env, "^Form1$") or [None])[0], timeout_s=20)
            self.x0, self.y0 = origin(self.env, self.window)
        except BaseException:
            self.stop()
            raise
        self._pointer = None

    @property
    def pid(self):
        return self.child.pid

    def point(self, at):
        # xdotool's --sync waits for a motion, which never comes when the
        # pointer is there already.
        if at != self._pointer:
            x(self.env, "mousemove", "--sync", self.x0 + at[0], self.y0 + at[1])
            self._pointer = at

    def click(self, at=None):
        """Clicks (at client coordinates, or where the mouse is); returns the
        times by which the press and the release had been sent. (xdotool's own
        click command sleeps 100 ms after the release.)"""
        if at is not None:
            self.point(at)
        x(self.env, "mousedown", 1)
        pressed = time.monotonic()
        x(self.env, "mouseup", 1)
        return pressed, time.monotonic()

    def load(self, paths):
        """Presses Load and chooses paths (all in one folder) in the dialog."""
        folder = os.path.dirname(paths[0])
        before = set(visible_windows(self.env))
        self.click(self.LOAD)
        dialog = wait_for("the Open dialog", lambda: next(
            (w for w in visible_windows(self.env) if w not in before), None), timeout_s=10)
        x(self.env, "windowfocus", "--sync", dialog, check=False)
        x(self.env, "key", "ctrl+a")
        x(self.env, "type", "--delay", 3, folder + "/")
        x(self.env, "key", "Return")
        time.sleep(0.2)
        names = " ".join(f'"{os.path.basename(p)}"' for p in paths)
        x(self.env, "key", "ctrl+a")
        x(self.env, "type", "--delay", 3, names if len(paths) > 1 else os.path.basename(paths[0]))
        x(self.env, "key", "Return")
        wait_for("the Open dialog to close", lambda: dialog not in visible_windows(self.env),
                 timeout_s=10)

    def play(self, paths):
        """Loads paths and waits for the sound to start; returns when it was
        seen. A second try follows a first that started nothing (the shot of
        the screen then is kept with the logs)."""
        for attempt in (1, 2):
            self.load(paths)
            try:
                return self.tools.servers.wait_playing(self.pid, timeout_s=10)
            except Failure:
                if attempt == 2:
                    raise
                subprocess.run(["import", "-window", "root",
                                self.tools.log("music-no-sound").replace(".err", ".png")],
                               env=self.env, timeout=30, check=False)
                x(self.env, "key", "Escape", check=False)
                time.sleep(0.5)

    def stop(self):
        self.child.stop()
        self.display.stop()


class Floor:
    """The Qt floor on a display of its own (with a file: the one-process
    floor, which plays it too)."""

    def __init__(self, tools, mode, path=None):
        self.display = tools.servers.start_display()
        env = tools.servers.env_for(self.display, QT_QPA_PLATFORM="xcb")
        argv = [tools.playfloor, "play", path] if path else [tools.qtfloor, mode]
        self.child = Child(argv, env, tools.log("qtfloor-" + mode), cpus=tools.cpus)
        try:
            wait_for("the Qt floor's window", lambda: visible_windows(env, "^qtfloor$"),
                     timeout_s=20)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        self.child.stop()
        self.display.stop()


def start_peer(tools, peer, files, bus=None):
    """Starts a command-line player on files; returns the Child."""
    servers = tools.servers
    if peer == "mpg123":
        argv, env = ["mpg123", "-q", "-o", "pulse", *files], servers.env_for()
    elif peer == "play":
        argv, env = ["play", "-q", *files], servers.env_for(AUDIODRIVER="pulseaudio")
    elif peer == "paplay":
        argv, env = ["paplay", *files], servers.env_for()
    elif peer == "audacious":
        # No display: headless, with a settings folder and a bus of its own
        # each time (on a shared bus a second one hands its files to the first).
        argv = ["audacious", "-H", *files]
        env = servers.env_for(bus=bus or servers.start_bus(),
                              home=servers.fresh_home(f"audacious-{tools._runs}"))
    elif peer == "decodefloor":
        argv, env = [tools.decodefloor, *files], servers.env_for()
    elif peer == "streamfloor":
        argv, env = [tools.streamfloor, "44100", "2"], servers.env_for()
    else:
        raise ValueError(peer)
    return Child(argv, env, tools.log(peer), cpus=tools.cpus)


class Mpg123Remote:
    """mpg123 -R: commands on its standard input."""

    def __init__(self, tools, path):
        self.child = Child(["mpg123", "-R", "-o", "pulse"], tools.servers.env_for(),
                           tools.log("mpg123-remote"), stdin=subprocess.PIPE)
        self.send("SILENCE")
        self.send(f"L {path}")

    @property
    def pid(self):
        return self.child.pid

    def send(self, command):
        self.child.proc.stdin.write((command + "\n").encode())
        self.child.proc.stdin.flush()
        return time.monotonic()

    def seek_forward(self):
        return self.send("J +1s")

    def toggle_pause(self):
        return self.send("P")

    def stop(self):
        self.child.stop()


class AudaciousRemote:
    """Audacious headless on a session bus of ours, driven with audtool. The
    time of a command is taken before audtool starts, so its start-up counts."""

    def __init__(self, tools, path):
        self.bus = tools.servers.start_bus()
        self.child = start_peer(tools, "audacious", [path], bus=self.bus)
        self.env = tools.servers.env_for(bus=self.bus)

    @property
    def pid(self):
        return self.child.pid

    def _audtool(self, *args):
        t = time.monotonic()
        subprocess.run(["audtool", *args], env=self.env, capture_output=True, timeout=20)
        return t

    def seek_forward(self):
        return self._audtool("playback-seek-relative", "1")

    def toggle_pause(self):
        return self._audtool("playback-pause")

    def stop(self):
        self.child.stop()
