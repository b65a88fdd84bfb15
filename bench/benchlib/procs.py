"""A measured program: its CPU time to the nanosecond while it runs (the
kernel's per-process CPU clock, which counts every thread, live or gone) and
from wait4 once it has ended; its resident memory from /proc."""

import os
import signal
import subprocess
import threading
import time


def _cpu_clock(pid):
    # What clock_getcpuclockid(pid) returns: the process-wide scheduler clock.
    return ((~pid) << 3) | 2


def status(pid):
    """VmRSS and VmHWM of /proc/<pid>/status, in MB; {} once it has gone."""
    out = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    out[key] = int(value.split()[0]) / 1024
    except OSError:
        pass
    return out


def context_switches(pid):
    """Context switches of each live thread of pid, as {thread id: (voluntary,
    involuntary)}; None once it has gone. A voluntary one is the thread going to
    sleep, so the count of them is the count of its wake-ups."""
    counts = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return None
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                status = dict(line.split(":", 1) for line in f if ":" in line)
            counts[task] = (int(status["voluntary_ctxt_switches"]),
                            int(status["nonvoluntary_ctxt_switches"]))
        except (OSError, ValueError, KeyError):
            pass
    return counts


class Switches:
    """Context switches of all the threads of a program from now on. A thread
    that ends takes its count with it: sampled often, what it did before its
    last sample is kept."""

    def __init__(self, child):
        self.child = child
        self.first = child.context_switches() or {}
        self.last = dict(self.first)
        self.started = time.monotonic()
        self.ended = self.started

    def sample(self):
        counts = self.child.context_switches()
        if counts is not None:
            self.last.update(counts)
            self.ended = time.monotonic()

    def per_second(self, involuntary_too=False):
        seconds = self.ended - self.started
        if seconds <= 0:
            return None
        total = 0
        for task, (voluntary, involuntary) in self.last.items():
            first = self.first.get(task, (0, 0))
            total += voluntary - first[0]
            if involuntary_too:
                total += involuntary - first[1]
        return total / seconds


class Child:
    """A program started in its own session. It is reaped here with wait4, so
    its final CPU time and peak memory are known after it ends."""

    def __init__(self, argv, env, log_path, cwd=None, stdin=subprocess.DEVNULL,
                 stdout=subprocess.DEVNULL, cpus=None, **popen):
        if cpus:
            # A measured program on the same few cores as each of its peers.
            popen["preexec_fn"] = lambda: os.sched_setaffinity(0, cpus)
        with open(log_path, "ab") as err:
            self.started = time.monotonic()
            self.proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=stdin, stdout=stdout,
                                         stderr=err, start_new_session=True, **popen)
        self.pid = self.proc.pid
        self.rusage = None
        self.exit_code = None
        self.ended = None
        self.rss_samples = []
        self._lock = threading.Lock()

    def running(self):
        self._reap(block=False)
        return self.rusage is None

    def _reap(self, block):
        with self._lock:
            if self.rusage is not None:
                return
            try:
                pid, code, usage = os.wait4(self.pid, 0 if block else os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return
            self.ended = time.monotonic()
            self.rusage = usage
            self.exit_code = os.waitstatus_to_exitcode(code)
            self.proc.returncode = self.exit_code

    def poll(self):
        """The exit code once it ended, else None (as Popen.poll)."""
        return None if self.running() else self.exit_code

    def cpu_s(self):
        """CPU seconds (user + system) used so far, or in all once it ended."""
        if self.running():
            try:
                return time.clock_gettime(_cpu_clock(self.pid))
            except OSError:
                self._reap(block=True)
        return self.rusage.ru_utime + self.rusage.ru_stime

    def context_switches(self):
        return context_switches(self.pid) if self.running() else None

    def peak_rss_mb(self):
        if self.rusage is not None:
            return self.rusage.ru_maxrss / 1024
        return status(self.pid).get("VmHWM")

    def sample_rss(self):
        rss = status(self.pid).get("VmRSS")
        if rss is not None:
            self.rss_samples.append(rss)

    def wait(self, timeout_s):
        deadline = time.monotonic() + timeout_s
        while self.running():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True

    def stop(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            if not self.running():
                return
            try:
                os.killpg(self.pid, sig)
            except ProcessLookupError:
                pass
            if self.wait(3.0):
                return
        self._reap(block=True)
