#!/usr/bin/env python3
"""How long a commit's sync waits while a checkpoint writes a mapped file back.

    bench/writeback_probe.py DIR [--mb N] [--rounds N]

In DIR, a file of N MB (default 256) is mapped and one byte of every page
is changed, as a log's life of sales changes a database file's pages; then
it is written back to the disk in each of these ways, while another thread
writes 4 KB to a log file and fdatasyncs it in a loop, as the commits do:

  whole          one msync of the whole file (the checkpoint as it was)
  msync 32 MB    an msync of each 32 MB (or 8 MB) in turn, each one a
  msync 8 MB     device flush
  slices 4 MB    sync_file_range of each 4 MB (or 1 MB), written before the
  slices 1 MB    next is sent, then one msync of the whole file
  1 MB, then free  the same, each 1 MB slice followed by as long a pause
                   as it took (the checkpoint's way)

For each way: how long the write-back took, and the commits' syncs during
it (count, median, 99th percentile, longest), with a baseline of the syncs
alone first. --rounds runs every way that many times, in turn.
"""
import argparse
import ctypes
import mmap
import os
import statistics
import threading
import time

libc = ctypes.CDLL(None, use_errno=True)
libc.sync_file_range.argtypes = [ctypes.c_int, ctypes.c_longlong, ctypes.c_longlong, ctypes.c_uint]
libc.msync.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
WAIT_BEFORE, WRITE, WAIT_AFTER = 1, 2, 4
MS_SYNC = 4
PAGE = 4096
WAYS = ("whole", "msync 32 MB", "msync 8 MB", "slices 4 MB", "slices 1 MB", "1 MB, then free")


def syncs(log_fd, stop, out):
    block = b"x" * PAGE
    at = 0
    while not stop.is_set():
        t = time.monotonic()
        os.pwrite(log_fd, block, at)
        os.fdatasync(log_fd)
        out.append((time.monotonic() - t) * 1000)
        at = (at + PAGE) % (64 << 20)


def dirty(m, size):
    for off in range(0, size, PAGE):
        m[off] = (m[off] + 1) % 256


# Through ctypes, which lets the syncs' thread run meanwhile.
def msync(base, off, n):
    libc.msync(base + off, n, MS_SYNC)


def write_back(way, base, fd, size):
    if way == "whole":
        msync(base, 0, size)
        return
    if way.startswith("msync"):
        step = 32 << 20
        for off in range(0, size, step):
            msync(base, off, min(step, size - off))
        return
    if way.startswith("msync 8"):
        step = 8 << 20
        for off in range(0, size, step):
            msync(base, off, min(step, size - off))
        return
    step = (4 << 20) if way == "slices 4 MB" else (1 << 20)  # the others: 1 MB
    for off in range(0, size, step):
        t = time.monotonic()
        libc.sync_file_range(fd, off, min(step, size - off), WAIT_BEFORE | WRITE | WAIT_AFTER)
        took = time.monotonic() - t
        if way.endswith("free") and took > 0.0001:
            time.sleep(took)
    msync(base, 0, size)


def measure(log_fd, seconds=None, action=None):
    stop = threading.Event()
    lat = []
    t = threading.Thread(target=syncs, args=(log_fd, stop, lat))
    t.start()
    start = time.monotonic()
    if action is not None:
        action()
    else:
        time.sleep(seconds)
    took = (time.monotonic() - start) * 1000
    stop.set()
    t.join()
    return took, lat


def row(name, took, lat):
    lat.sort()
    p99 = lat[min(len(lat) - 1, int(len(lat) * 0.99))] if lat else 0
    print(f"{name:16} {took:9.0f} {len(lat):7d} {statistics.median(lat) if lat else 0:8.2f} {p99:8.2f} "
          f"{lat[-1] if lat else 0:8.2f}", flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--mb", type=int, default=256)
    ap.add_argument("--rounds", type=int, default=1)
    a = ap.parse_args()
    size = a.mb << 20
    path = os.path.join(a.dir, "probe.data")
    log = os.path.join(a.dir, "probe.log")
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o600)
    os.ftruncate(fd, size)
    log_fd = os.open(log, os.O_RDWR | os.O_CREAT, 0o600)
    os.ftruncate(log_fd, 64 << 20)
    m = mmap.mmap(fd, size)
    view = ctypes.c_char.from_buffer(m)
    base = ctypes.addressof(view)
    dirty(m, size)
    m.flush()
    os.fsync(log_fd)
    print(f"{a.mb} MB changed each time; commits' syncs: 4 KB + fdatasync in a loop")
    print(f"{'way':16} {'took ms':>9} {'syncs':>7} {'median':>8} {'99%':>8} {'longest':>8}")
    try:
        for _ in range(a.rounds):
            took, lat = measure(log_fd, seconds=2)
            row("syncs alone", took, lat)
            for way in WAYS:
                dirty(m, size)
                took, lat = measure(log_fd, action=lambda: write_back(way, base, fd, size))
                row(way, took, lat)
    finally:
        del view
        m.close()
        os.close(fd)
        os.close(log_fd)
        os.unlink(path)
        os.unlink(log)


if __name__ == "__main__":
    main()
