"""The servers of a private desktop, each started through spawn(name, argv,
**popen), which starts a process in the caller's environment and keeps it to
stop later. Everything lives in folders that the caller owns; nothing touches
the user's own display, bus, sound server or settings."""

import array
import math
import os
import subprocess

from . import RATE, Failure, tones, wait_for

SCREEN_W, SCREEN_H = 1024, 768
# WirePlumber's settings for a private desktop (see its README).
WIREPLUMBER_SETTINGS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wireplumber")


def private_env(home, runtime, **extra):
    """The caller's environment without anything that would reach the user's
    own desktop, with home and runtime folders of its own (made here)."""
    os.makedirs(home, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("QT_", "DBUS_", "PULSE_", "XDG_", "WAYLAND_", "AUDIO"))
           and k not in ("DISPLAY", "XAUTHORITY", "DESKTOP_SESSION", "SESSION_MANAGER")}
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime,
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               LANG=os.environ.get("LANG") or "C.UTF-8", **extra)
    return env


def _read_line_from(spawn, name, argv_of_fd, what):
    """Starts a server that writes one line (its display number, its address)
    on a pipe given to it; returns the process and the line."""
    read_fd, write_fd = os.pipe()
    proc = spawn(name, argv_of_fd(write_fd), pass_fds=(write_fd,))
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        line = f.readline().strip()
    if not line:
        raise Failure(f"{what} did not start")
    return proc, line


def start_x(spawn, ppi=96, width=SCREEN_W, height=SCREEN_H):
    """A new Xvfb of width x height; returns the process and its display name."""
    proc, number = _read_line_from(spawn, "Xvfb", lambda fd: [
        "Xvfb", "-displayfd", str(fd), "-nolisten", "tcp", "-dpi", str(ppi),
        "-screen", "0", f"{width}x{height}x24"], "Xvfb")
    return proc, f":{number}"


def start_bus(spawn):
    """A session bus of our own, so that nothing autolaunches one that
    outlives us; returns its address."""
    _, address = _read_line_from(spawn, "dbus", lambda fd: [
        "dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={fd}"],
        "dbus-daemon")
    return address


def pactl(env, *args):
    """pactl's output, or "" when it failed (no server yet)."""
    done = subprocess.run(["pactl", *args], env=env, capture_output=True, text=True, timeout=20)
    return done.stdout if done.returncode == 0 else ""


def _client_conf(path, env):
    with open(path, "w") as f:
        f.write("autospawn = no\n")
    env["PULSE_CLIENTCONFIG"] = path


def start_pulse(spawn, env, folder, sink, shm=True):
    """PulseAudio serving env's programs from folder, with nothing but a null
    sink at RATE as the default one. Updates env; returns the process."""
    os.makedirs(folder, mode=0o700, exist_ok=True)
    socket = os.path.join(folder, "native")
    script = os.path.join(folder, "default.pa")
    with open(script, "w") as f:
        f.write(f"load-module module-null-sink sink_name={sink} rate={RATE} channels=2\n"
                f"load-module module-native-protocol-unix auth-anonymous=1 socket={socket}\n"
                f"set-default-sink {sink}\n")
    _client_conf(os.path.join(folder, "client.conf"), env)
    env.update(PULSE_SERVER=f"unix:{socket}", PULSE_RUNTIME_PATH=folder, PULSE_STATE_PATH=folder)
    # -n: nothing but our script; as root it warns and serves all the same.
    proc = spawn("pulseaudio", [
        "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
        "--use-pid-file=no", *([] if shm else ["--disable-shm=yes"]), "--log-target=stderr",
        "-F", script])
    wait_for("the sound server", lambda: pactl(env, "info"))
    return proc


def start_pipewire(spawn, env, sink):
    """PipeWire in env's runtime folder with its defaults (a 48 kHz graph) and
    a null sink of that name, WirePlumber linking the streams, and
    pipewire-pulse serving the PulseAudio protocol there. Wants the session bus
    in env first. Updates env; returns the PipeWire process."""
    conf_dir = os.path.join(env["XDG_CONFIG_HOME"], "pipewire", "pipewire.conf.d")
    os.makedirs(conf_dir, exist_ok=True)
    with open(os.path.join(conf_dir, "private-sink.conf"), "w") as f:
        f.write("context.objects = [\n"
                "  { factory = adapter\n"
                f"    args = {{ factory.name = support.null-audio-sink node.name = {sink}\n"
                f"             node.description = {sink} media.class = Audio/Sink\n"
                "             audio.position = [ FL FR ] } }\n"
                "]\n")
    os.symlink(WIREPLUMBER_SETTINGS, os.path.join(env["XDG_CONFIG_HOME"], "wireplumber"))
    runtime = env["XDG_RUNTIME_DIR"]
    _client_conf(os.path.join(env["HOME"], "client.conf"), env)
    env.update(XDG_STATE_HOME=os.path.join(env["HOME"], ".local", "state"),
               PULSE_SERVER=f"unix:{os.path.join(runtime, 'pulse', 'native')}")
    procs = {"pipewire": spawn("pipewire", ["pipewire"])}
    _wait_serving(procs, "PipeWire", lambda: os.path.exists(os.path.join(runtime, "pipewire-0")))
    for name in ("wireplumber", "pipewire-pulse"):
        procs[name] = spawn(name, [name])
    _wait_serving(procs, "the null sink as the default one",
                  lambda: pactl(env, "get-default-sink").strip() == sink)
    return procs["pipewire"]


def _wait_serving(procs, what, probe):
    """wait_for(what, probe), failing at once, by name, when one of the
    servers has ended meanwhile (its log is NAME.err beside the others)."""
    def serving():
        for name, proc in procs.items():
            code = proc.poll()
            if code is not None:
                raise Failure(f"{name} ended with exit code {code} before {what} was there"
                              f" (its log: {name}.err)")
        return probe()
    wait_for(what, serving)


def start_sound(spawn, env, server, folder, sink, shm=True):
    """The sound server named "pulseaudio" or "pipewire"."""
    if server == "pipewire":
        return start_pipewire(spawn, env, sink)
    if server == "pulseaudio":
        return start_pulse(spawn, env, folder, sink, shm=shm)
    raise ValueError(f"no sound server {server!r}")


SOUND_SERVERS = ("pulseaudio", "pipewire")


# A quiet tone that another client plays into the sink all the while beside
# the player, below what the tests count as sound: where the recording loses
# it too, the server itself dropped what it mixed (a graph cycle missed),
# whoever played.
WITNESS_HZ = 15000
WITNESS_LEVEL = 0.004


def start_witness(spawn, sink, folder):
    """pacat playing the witness tone into the sink until it is stopped."""
    second = os.path.join(folder, "witness.raw")
    scale = WITNESS_LEVEL * 32767
    with open(second, "wb") as f:
        f.write(tones.stereo(array.array("h", (
            int(scale * math.sin(2 * math.pi * WITNESS_HZ * i / RATE)) for i in range(RATE)))))
    pacat = (f"pacat --raw --format=s16le --rate={RATE} --channels=2 --device={sink} "
             "--latency-msec=200")
    return spawn("witness", ["sh", "-c", f'while cat "$0"; do :; done | {pacat}', second])


def start_recorder(spawn, sink, latency_ms, stdout):
    """parec recording the sink's monitor as raw s16le stereo at RATE."""
    return spawn("parec", ["parec", "--raw", "--format=s16le", f"--rate={RATE}", "--channels=2",
                           f"--device={sink}.monitor", f"--latency-msec={latency_ms}"],
                 stdout=stdout)


# A Wayland desktop: weston on an X server of its own (its X11 back end),
# whose window fills all but a strip at the bottom of the screen. Pointer and
# keys sent to that X server (xdotool) reach weston's clients through it; its
# screenshots show what weston shows. Its output is SCREEN_W x SCREEN_H in
# the clients' units at any scale, so many more of the X server's pixels.
# Weston places new windows where it likes and draws no frames: Qt draws its
# own.
WESTON_STRIP = 32
WESTON_BACKGROUND = (0x33, 0x66, 0x99)


def weston_screen(scale):
    """The X server's size for weston's output at that scale, in its pixels."""
    return SCREEN_W * scale, SCREEN_H * scale + WESTON_STRIP


def outside_weston(scale):
    """A place in the strip, where the pointer goes between moves: weston
    follows the X pointer by its movements and takes its place afresh each
    time it enters."""
    width, height = weston_screen(scale)
    return width // 2, height - WESTON_STRIP // 2


def start_weston_x(spawn, scale=1):
    """The X server that weston runs in. Returns the process and its display
    name."""
    width, height = weston_screen(scale)
    return start_x(spawn, width=width, height=height)


def start_weston(spawn, env, folder, scale=1, xwayland=False):
    """weston on env's X display, one output of SCREEN_W x SCREEN_H at that
    scale, its shell without a panel on a plain background, no on-screen
    keyboard, and with XWayland beside it when asked. Sets WAYLAND_DISPLAY in
    env; returns the process and XWayland's display name (None without it)."""
    os.makedirs(folder, exist_ok=True)
    config = os.path.join(folder, "weston.ini")
    with open(config, "w") as f:
        # No fades or zooms: what a screenshot shows is what weston ends at.
        f.write("[core]\nidle-time=0\n"
                "[shell]\npanel-position=none\nbackground-color=0xff%02x%02x%02x\n"
                "animation=none\nclose-animation=none\nstartup-animation=none\n"
                "focus-animation=none\n"
                "[input-method]\npath=\n" % WESTON_BACKGROUND)
    log = os.path.join(folder, "weston.log")
    socket = "wayland-e2e"
    proc = spawn("weston", [
        "weston", "--backend=x11-backend.so", "--use-pixman", f"--socket={socket}",
        f"--config={config}", f"--log={log}", f"--scale={scale}",
        f"--width={SCREEN_W}", f"--height={SCREEN_H}",
        *(["--xwayland"] if xwayland else [])], env=env)
    wait_for("weston", lambda: os.path.exists(os.path.join(env["XDG_RUNTIME_DIR"], socket)))
    env["WAYLAND_DISPLAY"] = socket
    if not xwayland:
        return proc, None

    def xwayland_display():
        with open(log, errors="replace") as f:
            found = [line.split("display")[-1].strip() for line in f
                     if "xserver listening on display" in line]
        return found[-1] if found else None

    return proc, wait_for("XWayland's display", xwayland_display)
