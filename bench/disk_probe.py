#!/usr/bin/env python3
"""What the disk writes while a bench runs: its write counters every 20 ms.

    bench/disk_probe.py OUT [--device NAME] [--every MS]

Until SIGINT/SIGTERM, reads /sys/block/NAME/stat (default: the disk that
holds the current folder) every --every ms (default 20) and writes one line
per reading to OUT:

    <monotonic ns> <KB written since the last> <writes in flight> <ms the disk spent writing>

on the clock of zorvanta-load's --trace. With it, till_stops.py --disk says
under each stop of the tills how much the disk wrote just before and
during the stop: a slow sync while the disk writes little is the disk's own
stall; one while it writes hundreds of MB is a write-back's (the server's
checkpoint, a backup, the system's own).
"""
import argparse
import os
import signal
import time

stop = False


def on_signal(*_):
    global stop
    stop = True


def device_of(path):
    """The whole disk under `path` (vda for vda1, nvme0n1 for nvme0n1p2)."""
    dev = os.stat(path).st_dev
    sys_dev = os.path.realpath(f"/sys/dev/block/{os.major(dev)}:{os.minor(dev)}")
    if os.path.exists(os.path.join(sys_dev, "partition")):
        sys_dev = os.path.dirname(sys_dev)
    return os.path.basename(sys_dev)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--device")
    ap.add_argument("--every", type=float, default=20.0)
    a = ap.parse_args()
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    stat = f"/sys/block/{a.device or device_of('.')}/stat"
    last = None
    with open(a.out, "w") as out:
        while not stop:
            t = time.monotonic_ns()
            with open(stat) as f:
                fields = f.read().split()
            # Sectors written, writes in flight, ms spent writing.
            sectors, in_flight, writing = int(fields[6]), int(fields[8]), int(fields[7])
            if last is not None:
                out.write(f"{t}\t{(sectors - last[0]) // 2}\t{in_flight}\t{writing - last[1]}\n")
            last = (sectors, writing)
            time.sleep(a.every / 1000)


if __name__ == "__main__":
    main()
