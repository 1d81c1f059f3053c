#!/usr/bin/env python3
"""A FUSE file system that shows a folder as it is, but whose reads fail.

    failing_fs.py SOURCE MOUNTPOINT [--fail NAME:OFFSET]... [--end NAME:OFFSET]...

Every file of SOURCE is seen at MOUNTPOINT with its own size. A read of the
file NAME (a path relative to SOURCE) delivers no byte at or past OFFSET:
with --fail it delivers the bytes before OFFSET and then fails with EIO, as
a disk or a share that fails there; with --end it delivers them and then
nothing, as a file that ends there although its length says more. Writes go
through to SOURCE. Reads bypass the page cache (direct_io), so that each
read of a program reaches this process, and the mount goes when the process
ends however it ends (auto_unmount). Runs in the foreground until it is
unmounted or sent SIGTERM or SIGINT.
"""

import errno
import os
import sys

import fusepy


class FailingPassthrough(fusepy.Operations):
    def __init__(self, source, fail, end):
        self.source = source
        self.fail = fail
        self.end = end

    def _real(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._real(path))
        except OSError as error:
            raise fusepy.FuseOSError(error.errno)
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime",
                "st_mtime", "st_ctime")
        return {key: getattr(st, key) for key in keys}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._real(path))

    def statfs(self, path):
        st = os.statvfs(self._real(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree",
                "f_files", "f_flag", "f_frsize", "f_namemax")
        return {key: getattr(st, key) for key in keys}

    def access(self, path, amode):
        if not os.access(self._real(path), amode):
            raise fusepy.FuseOSError(errno.EACCES)

    def open(self, path, flags):
        try:
            return os.open(self._real(path), flags)
        except OSError as error:
            raise fusepy.FuseOSError(error.errno)

    def read(self, path, size, offset, fh):
        name = path.lstrip("/")
        for rules, failing in ((self.fail, True), (self.end, False)):
            if name in rules and offset + size > rules[name]:
                if offset >= rules[name]:
                    if failing:
                        raise fusepy.FuseOSError(errno.EIO)
                    return b""
                size = rules[name] - offset
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        os.truncate(self._real(path), length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0


def rules_of(args, option):
    rules = {}
    for i, arg in enumerate(args):
        if arg == option:
            name, offset = args[i + 1].rsplit(":", 1)
            rules[name] = int(offset)
    return rules


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.stderr.write(__doc__)
        return 2
    source, mountpoint = os.path.abspath(args[0]), args[1]
    operations = FailingPassthrough(source, rules_of(args, "--fail"), rules_of(args, "--end"))
    fusepy.FUSE(operations, mountpoint, foreground=True, nothreads=True, direct_io=True,
                auto_unmount=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
