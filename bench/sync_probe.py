#!/usr/bin/env python3
"""What the disk alone does: 4 KB written over one place and synced.

    bench/sync_probe.py FILE OUT [--every MS]

Until SIGINT/SIGTERM, writes 4 KB at the start of FILE (made, and removed
at the end) and fdatasyncs it every --every ms (default 50), and writes one
line per sync to OUT:

    <monotonic ns at its start> <ms it took>

on the clock of zorvanta-load's --trace. Run beside a bench on the same
disk, till_stops.py --probe OUT says under each stop of the tills how long
a lone sync took meanwhile: a stop as long as that is the disk's, not the
server's.
"""
import argparse
import os
import signal
import time

stop = False


def on_signal(*_):
    global stop
    stop = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("out")
    ap.add_argument("--every", type=float, default=50.0)
    a = ap.parse_args()
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    fd = os.open(a.file, os.O_RDWR | os.O_CREAT, 0o600)
    block = b"x" * 4096
    try:
        with open(a.out, "w") as out:
            while not stop:
                t = time.monotonic_ns()
                os.pwrite(fd, block, 0)
                os.fdatasync(fd)
                out.write(f"{t}\t{(time.monotonic_ns() - t) / 1e6:.3f}\n")
                time.sleep(a.every / 1000)
    finally:
        os.close(fd)
        os.unlink(a.file)


if __name__ == "__main__":
    main()
