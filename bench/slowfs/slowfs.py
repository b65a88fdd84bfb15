#!/usr/bin/python3
"""A file system whose reads come late: it shows the files of a folder, and
each read answers after the time the marker file holds: "0.5" or "2"
seconds, "dead" for not at all (until the marker says otherwise), nothing
for at once. Names and sizes come at once, as on a network share whose data
is slow. Reads bypass the page cache, so every read is asked for.

    slowfs.py SOURCE MOUNTPOINT MARKER
"""
import errno
import os
import stat
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class SlowFs(Operations):
    def __init__(self, source, marker):
        self.source = source
        self.marker = marker

    def _delay(self):
        try:
            with open(self.marker) as f:
                return f.read().strip()
        except OSError:
            return ""

    def _path(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except FileNotFoundError:
            raise FuseOSError(errno.ENOENT)
        return {key: getattr(st, key) for key in
                ("st_mode", "st_size", "st_nlink", "st_ctime", "st_mtime", "st_atime")}

    def readdir(self, path, fh):
        return [".", ".."] + sorted(os.listdir(self._path(path)))

    def open(self, path, flags):
        return os.open(self._path(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        delay = self._delay()
        while delay == "dead":
            time.sleep(0.05)
            delay = self._delay()
        if delay:
            time.sleep(float(delay))
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0


if __name__ == "__main__":
    source, mountpoint, marker = sys.argv[1:4]
    FUSE(SlowFs(os.path.abspath(source), os.path.abspath(marker)), mountpoint, foreground=True,
         ro=True, nothreads=False, direct_io=True)
