#!/usr/bin/env python3
"""What the disk alone does: 4 KB written over one place and synced.

    bench/sync_probe.py FILE OUT [--every MS] [--disk OUT2 [--device NAME]]

Until SIGINT/SIGTERM, writes 4 KB at the start of FILE (made, and removed
at the end) and fdatasyncs it every --every ms (default 50), and writes one
line per sync to OUT:

    <monotonic ns at its start> <ms it took>

on the clock of zorvanta-load's --trace. Run beside a bench on the same
disk, till_stops.py --probe OUT says under each stop of the tills how long
a lone sync took meanwhile: a stop as long as that is the disk's, not the
server's.

--disk: also reads the disk's write counters (/sys/block/NAME/stat; by
default the disk that holds FILE) every 20 ms and writes one line per
reading to OUT2:

    <monotonic ns> <KB written since the last> <writes in flight> <ms the disk spent writing>

till_stops.py --disk OUT2 then says how much the disk wrote just before
and during each stop: a slow sync while the disk wrote little is the
disk's own stall; one while it wrote hundreds of MB is a write-back's (the
server's checkpoint, a backup, the system's own).
"""
import argparse
import os
import signal
import threading
import time

stop = threading.Event()


def on_signal(*_):
    stop.set()


def device_of(path):
    """The whole disk under `path` (vda for vda1, nvme0n1 for nvme0n1p2)."""
    dev = os.stat(path).st_dev
    sys_dev = os.path.realpath(f"/sys/dev/block/{os.major(dev)}:{os.minor(dev)}")
    if os.path.exists(os.path.join(sys_dev, "partition")):
        sys_dev = os.path.dirname(sys_dev)
    return os.path.basename(sys_dev)


def count_writes(stat, path):
    last = None
    with open(path, "w") as out:
        while not stop.is_set():
            t = time.monotonic_ns()
            with open(stat) as f:
                fields = f.read().split()
            # Sectors written, writes in flight, ms spent writing.
            sectors, in_flight, writing = int(fields[6]), int(fields[8]), int(fields[7])
            if last is not None:
                out.write(f"{t}\t{(sectors - last[0]) // 2}\t{in_flight}\t{writing - last[1]}\n")
            last = (sectors, writing)
            stop.wait(0.02)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("out")
    ap.add_argument("--every", type=float, default=50.0)
    ap.add_argument("--disk")
    ap.add_argument("--device")
    a = ap.parse_args()
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    fd = os.open(a.file, os.O_RDWR | os.O_CREAT, 0o600)
    counter = None
    if a.disk:
        stat = f"/sys/block/{a.device or device_of(a.file)}/stat"
        counter = threading.Thread(target=count_writes, args=(stat, a.disk))
        counter.start()
    block = b"x" * 4096
    try:
        with open(a.out, "w") as out:
            while not stop.is_set():
                t = time.monotonic_ns()
                os.pwrite(fd, block, 0)
                os.fdatasync(fd)
                out.write(f"{t}\t{(time.monotonic_ns() - t) / 1e6:.3f}\n")
                stop.wait(a.every / 1000)
    finally:
        stop.set()
        if counter is not None:
            counter.join()
        os.close(fd)
        os.unlink(a.file)


if __name__ == "__main__":
    main()
