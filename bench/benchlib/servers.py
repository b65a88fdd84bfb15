"""Private servers for one bench run, all in one temporary folder: a
PulseAudio server with a null sink (no autospawn, works as root and as a
user), or PipeWire with its PulseAudio service and WirePlumber, X displays (Xvfb), a session bus, and a recorder of the sink's monitor
that keeps the time at which each piece of the recording arrived."""

import array
import os
import re
import shutil
import subprocess
import threading
import time

from .procs import Child

RATE = 44100
SINK = "bench"


class Failure(RuntimeError):
    pass


def wait_for(what, probe, timeout_s=10.0, interval_s=0.02):
    deadline = time.monotonic() + timeout_s
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout_s:.0f} s waiting for {what}")
        time.sleep(interval_s)


class Servers:
    """The folder, the environment that every measured program gets, and the
    servers in it."""

    def __init__(self, root):
        self.root = root
        self.home = os.path.join(root, "home")
        self.runtime = os.path.join(root, "run")
        os.makedirs(self.home, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "DBUS_", "PULSE_", "XDG_", "WAYLAND_", "AUDIO"))
               and k not in ("DISPLAY", "XAUTHORITY", "DESKTOP_SESSION", "SESSION_MANAGER")}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   LANG=os.environ.get("LANG") or "C.UTF-8")
        self.env = env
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
        folder = os.path.join(self.runtime, "pulse")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        socket = os.path.join(folder, "native")
        script = os.path.join(folder, "default.pa")
        with open(script, "w") as f:
            f.write(f"load-module module-null-sink sink_name={SINK} rate={RATE} channels=2\n"
                    f"load-module module-native-protocol-unix auth-anonymous=1 socket={socket}\n"
                    f"set-default-sink {SINK}\n")
        client = os.path.join(folder, "client.conf")
        with open(client, "w") as f:
            f.write("autospawn = no\n")
        self.env.update(PULSE_SERVER=f"unix:{socket}", PULSE_CLIENTCONFIG=client,
                        PULSE_RUNTIME_PATH=folder, PULSE_STATE_PATH=folder)
        # -n: nothing but our script; as root it warns and serves all the same.
        self.pulse = self.spawn("pulseaudio", [
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
            "--use-pid-file=no", "--log-target=stderr", "-F", script])
        wait_for("the sound server", lambda: self.pactl("info"))

    def start_pipewire(self):
        """PipeWire with its defaults (a 48 kHz graph) and a null sink of the
        same name, WirePlumber, and pipewire-pulse serving the PulseAudio
        protocol in the runtime folder. Wants the session bus in env first."""
        conf_dir = os.path.join(self.env["XDG_CONFIG_HOME"], "pipewire", "pipewire.conf.d")
        os.makedirs(conf_dir, exist_ok=True)
        with open(os.path.join(conf_dir, "bench-sink.conf"), "w") as f:
            f.write("context.objects = [\n"
                    "  { factory = adapter\n"
                    f"    args = {{ factory.name = support.null-audio-sink node.name = {SINK}\n"
                    f"             node.description = {SINK} media.class = Audio/Sink\n"
                    "             audio.position = [ FL FR ] } }\n"
                    "]\n")
        client = os.path.join(self.root, "client.conf")
        with open(client, "w") as f:
            f.write("autospawn = no\n")
        self.env.update(XDG_STATE_HOME=os.path.join(self.home, ".local", "state"),
                        PULSE_SERVER=f"unix:{os.path.join(self.runtime, 'pulse', 'native')}",
                        PULSE_CLIENTCONFIG=client)
        self.pulse = self.spawn("pipewire", ["pipewire"])
        wait_for("PipeWire", lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")))
        self.spawn("wireplumber", ["wireplumber"])
        self.spawn("pipewire-pulse", ["pipewire-pulse"])
        wait_for("the null sink as the default one",
                 lambda: self.pactl("get-default-sink").strip() == SINK)

    def pactl(self, *args):
        done = subprocess.run(["pactl", *args], env=self.env, capture_output=True, text=True,
                              timeout=20)
        return done.stdout if done.returncode == 0 else ""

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
        read_fd, write_fd = os.pipe()
        server = self.spawn("Xvfb", ["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp",
                                     "-dpi", "96", "-screen", "0", "1024x768x24"],
                            pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        return Display(f":{number}", server)

    def start_bus(self):
        read_fd, write_fd = os.pipe()
        self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            f"--print-address={write_fd}"], pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            address = f.readline().strip()
        if not address:
            raise Failure("dbus-daemon did not start")
        return address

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
        self.proc = self.servers.spawn("parec", [
            "parec", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=2",
            f"--device={SINK}.monitor", f"--latency-msec={self.LATENCY_MS}"],
            stdout=subprocess.PIPE)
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
