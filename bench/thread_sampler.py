#!/usr/bin/env python3
"""What a server's threads are doing, sampled every few milliseconds.

    bench/thread_sampler.py PID OUT [--every MS]

Until PID ends (or SIGINT/SIGTERM), writes one line for each thread that is
running or waiting on the disk at each sample:

    <monotonic ns> <tid> <state> <syscall> <kernel frames, innermost first>

fields separated by tabs; <syscall> is the system call's name or number,
"-" for a thread outside any call (in user code or a page fault). The
kernel frames are read from /proc (as root); without them the field is
empty. The clock is the monotonic one zorvanta-load's --trace uses, so
till_stops.py --samples OUT can say what the server did in each stop.
Sleeping threads (a lock, a socket) are left out: they wait for the ones
that are written.
"""
import argparse
import os
import signal
import time

# x86-64 numbers of the calls a server's stop is made of.
SYSCALLS = {
    0: "read", 1: "write", 3: "close", 9: "mmap", 10: "mprotect", 11: "munmap", 17: "pread64",
    18: "pwrite64", 26: "msync", 28: "madvise", 44: "sendto", 45: "recvfrom", 46: "sendmsg",
    47: "recvmsg", 74: "fsync", 75: "fdatasync", 76: "truncate", 77: "ftruncate", 202: "futex",
    232: "epoll_wait", 257: "openat", 277: "sync_file_range", 285: "fallocate", 7: "poll",
    230: "clock_nanosleep", 35: "nanosleep", 281: "epoll_pwait",
}

stop = False


def on_signal(*_):
    global stop
    stop = True


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pid", type=int)
    ap.add_argument("out")
    ap.add_argument("--every", type=float, default=5.0)
    a = ap.parse_args()
    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    task = f"/proc/{a.pid}/task"
    with open(a.out, "w") as out:
        while not stop and os.path.exists(task):
            now = time.monotonic_ns()
            try:
                tids = os.listdir(task)
            except OSError:
                break
            for tid in tids:
                stat = read(f"{task}/{tid}/stat")
                if stat is None:
                    continue
                state = stat[stat.rfind(")") + 2]
                if state not in "RD":
                    continue
                call = (read(f"{task}/{tid}/syscall") or "").split()
                name = "-"
                if call and call[0].lstrip("-").isdigit() and int(call[0]) >= 0:
                    name = SYSCALLS.get(int(call[0]), call[0])
                stack = read(f"{task}/{tid}/stack") or ""
                frames = [ln.split()[1].split("+")[0] for ln in stack.splitlines() if len(ln.split()) > 1]
                out.write(f"{now}\t{tid}\t{state}\t{name}\t{' '.join(frames[:12])}\n")
            time.sleep(a.every / 1000.0)


if __name__ == "__main__":
    main()
