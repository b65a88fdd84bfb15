"""Private servers for one bench run, all in one temporary folder: the
sound server (PulseAudio or PipeWire) with a null sink, X displays, a session
bus, all started as the end-to-end tests start them (tests/desktop); and a
recorder of the sink's monitor that keeps the time at which each piece of the
recording arrived."""

import array
import functools
import os
import re
import shutil
import subprocess
import threading
import time

import desktop
from desktop import RATE, Failure  # noqa: F401
from desktop import servers as private

from .procs import Child

SINK = "bench"
# What the bench waits for it often times, so it looks more often.
wait_for = functools.partial(desktop.wait_for, interval_s=0.02)


class Servers:
    """The folder, the environment that every measured program gets, and the
    servers in it."""

    def __init__(self, root):
        self.root = root
        self.home = os.path.join(root, "home")
        self.runtime = os.path.join(root, "run")
        self.env = private.private_env(self.home, self.runtime)
        self.procs = []
        self.pulse = None

    def log_path(self, name):
        return os.path.join(self.root, name)

    def spawn(self, name, argv, **popen):
        child = Child(argv, self.env, self.log_path(name + ".err"), cwd=self.root, **popen)
        self.procs.append(child)
        return child

    def close(self):
        for child in reversed(self.procs):
            child.stop()
        self.procs.clear()

    # -- sound ----------------------------------------------------------------

    def start_pulse(self):
        self.pulse = private.start_pulse(self.spawn, self.env,
                                         os.path.join(self.runtime, "pulse"), SINK)

    def start_pipewire(self):
        """Wants the session bus in env first."""
        self.pulse = private.start_pipewire(self.spawn, self.env, SINK)

    def pactl(self, *args):
        return private.pactl(self.env, *args)

    def sink_inputs(self):
        """The playback streams: [{'pid': int, 'corked': bool}]."""
        streams = []
        for block in self.pactl("list", "sink-inputs").split("Sink Input #")[1:]:
            pid = re.search(r'application\.process\.id = "(\d+)"', block)
            corked = re.search(r"Corked: (\w+)", block)
            streams.append({"pid": int(pid.group(1)) if pid else None,
                            "corked": bool(corked and corked.group(1) == "yes")})
        return streams

    def stream_of(self, pid):
        for s in self.sink_inputs():
            if s["pid"] == pid:
                return s
        return None

    def wait_playing(self, pid, timeout_s=20.0):
        """Waits until pid has an uncorked stream; returns the time it was seen."""
        wait_for(f"a playing stream of process {pid}",
                 lambda: (s := self.stream_of(pid)) is not None and not s["corked"],
                 timeout_s=timeout_s, interval_s=0.01)
        return time.monotonic()

    # -- displays and the bus ---------------------------------------------------

    def start_display(self):
        """A new Xvfb; returns it, to stop() once its program is done."""
        server, name = private.start_x(self.spawn)
        return Display(name, server)

    def start_bus(self):
        return private.start_bus(self.spawn)

    def env_for(self, display=None, bus=None, home=None, **extra):
        env = dict(self.env)
        if display:
            env["DISPLAY"] = display.name
        if bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus
        if home:
            os.makedirs(home, exist_ok=True)
            env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"))
        env.update(extra)
        return env

    def fresh_home(self, name):
        home = os.path.join(self.root, "homes", name)
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        return home


class Display:
    def __init__(self, name, server):
        self.name, self.server = name, server

    def stop(self):
        self.server.stop()


class Recorder:
    """Records the null sink's monitor with parec at a small latency and keeps,
    for every piece read, the time it arrived and the number of frames read so
    far. Frames then map to the monotonic clock: a frame is rendered no later
    than it arrives, and the earliest arrival relative to its frame count is
    the tightest bound (within the 2 ms the pieces are apart)."""

    LATENCY_MS = 2

    def __init__(self, servers):
        self.servers = servers
        self.data = bytearray()
        self.stamps = []  # (arrival time, frames so far)
        self.lock = threading.Lock()
        self.proc = None
        self.thread = None

    def start(self):
        self.proc = private.start_recorder(self.servers.spawn, SINK, self.LATENCY_MS,
                                           subprocess.PIPE)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        # The sink takes up the small latency after the block it is rendering.
        wait_for("the recording to flow", lambda: self._flowing(), timeout_s=10)

    def _read(self):
        fd = self.proc.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 16384)
            now = time.monotonic()
            if not chunk:
                return
            with self.lock:
                self.data += chunk
                self.stamps.append((now, len(self.data) // 4))

    def _flowing(self):
        with self.lock:
            recent = self.stamps[-20:]
        return len(recent) == 20 and recent[-1][0] - recent[0][0] < 0.2

    def stop(self):
        self.proc.stop()

    def frames(self):
        with self.lock:
            return len(self.data) // 4

    def frame_at(self, t):
        """The recording's frame that was rendered at monotonic time t."""
        with self.lock:
            stamps = [s for s in self.stamps if abs(s[0] - t) < 3.0] or self.stamps
        offset = min(arrival - frames / RATE for arrival, frames in stamps)
        return round((t - offset) * RATE)

    def wait_frames(self, frame, timeout_s=60.0):
        wait_for("the recording", lambda: self.frames() >= frame, timeout_s=timeout_s,
                 interval_s=0.01)

    def samples(self, start, end):
        """The left channel of frames start..end as signed 16-bit values."""
        with self.lock:
            raw = bytes(self.data[start * 4 : end * 4])
        both = array.array("h")
        both.frombytes(raw)
        return both[0::2]
