#!/usr/bin/env python3
"""password_guess_bench.py: 16 tills selling (zorvanta-load) with and without
a session that guesses an employee's password in a loop, through LISTRECORD
"AccGL" or through LOGIN, on a machine that may be shared with other work.

  bench/password_guess_bench.py --bin build/release [--seconds 15] [--rounds 4]
      [--server-cpus 0-5] [--till-cpus 6-9] [--guess-cpus 10-11] [--folder /dev/shm]
      [--server OLDER/ZorvantaServer]
  bench/password_guess_bench.py --bin build/release --callgrind 100

--bin is a release build folder (apps/ZorvantaServer, bench/zorvanta-gen,
bench/zorvanta-load). The server, the tills and the guessing sessions each
run on processors of their own (taskset), so that they do not take each
other's, whatever the rest of the machine does.

A small shop (2 branches, 14 till logins each, 500 products, no past orders)
is made once (under --folder, default $TMPDIR); every run serves a fresh
copy of it on a new server, as the tills' own sales slow the runs that
follow on one file. With --folder on a memory file system (/dev/shm) the
disk's waits, which a busy neighbour makes long, are left out of the
figures; the load and the processor and disk pressure before and after
are printed with them. The guessers:
  - "AccGL": one session sending the accounting list with a wrong password
    for T0214 as fast as the answers come (from its own loopback address);
  - "LOGIN": one connection sending LOGIN as T0214 with a wrong password as
    fast (from another address);
  - both at once.
Each round runs, for each of them, a pair: the tills alone and the tills
with the guesser, the one after the other, the order turning from round to
round (ABAB...). Printed are each run (checkout median and 99th percentile,
sales, errors, guesses and their rate) and per guesser the median over the
rounds of its 99th percentile minus that of its pair's tills alone; the
steps between the runs of the tills alone show the machine's own noise.

--callgrind N serves the shop under callgrind instead (no tills) and counts
what N guesses of each kind cost inside the server: the calls that take the
database's writer lock, the reader lock, and the password hashes. Each phase
runs on a server of its own and is compared with one that only started,
logged the same sessions in and stopped; N branch lists (a read without a
password) and three right LOGINs show what a plain read and a writer cost.
"""
import argparse
import collections
import os
import re
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

from link_peer import login_request, read_reply, serve_folder, start_small_shop

LISTRECORD = 9


def list_request(name, payload):
    body = name.encode() + b"\0" + payload
    return struct.pack("<ii", LISTRECORD, len(body)) + body


def cpu_list(text):
    cpus = set()
    for part in text.split(","):
        a, _, b = part.partition("-")
        cpus.update(range(int(a), int(b or a) + 1))
    return cpus


class Guesser(threading.Thread):
    """A session guessing T0214's password in a loop: "accgl" sends the
    accounting list with a wrong password after logging in (as T0109), "login"
    sends LOGIN as T0214 with a wrong password (connecting again should the
    server end the link)."""

    def __init__(self, port, kind, source, cpus=None, login="T0109"):
        super().__init__(daemon=True)
        self.port, self.kind, self.source, self.cpus = port, kind, source, cpus
        self.guesses = 0
        self.stop = False
        self.sock = self.connect()
        if kind == "accgl":
            self.sock.sendall(login_request(login, "pw"))
            reply = read_reply(self.sock)
            if reply is None or len(reply) <= 4:
                raise SystemExit("guesser: LOGIN of %s refused" % login)

    def connect(self):
        s = socket.socket()
        s.bind((self.source, 0))
        s.connect(("127.0.0.1", self.port))
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return s

    def guess(self, n):
        """True once answered; for LOGIN a link the server ended (a session
        that has not logged in within its first seconds is closed) is opened
        again and the guess sent anew."""
        while True:
            try:
                if self.kind == "accgl":
                    self.sock.sendall(list_request("AccGL", b"T0214\0" + ("guess%d" % n).encode() + b"\0"))
                else:
                    self.sock.sendall(login_request("T0214", "guess%d" % n))
                if read_reply(self.sock) is not None:
                    return True
            except ConnectionError:
                pass
            if self.kind == "accgl" or self.stop:
                return False
            self.sock.close()
            self.sock = self.connect()

    def run(self):
        if self.cpus:
            os.sched_setaffinity(0, self.cpus)  # this thread only
        n = 0
        while not self.stop:
            n += 1
            if not self.guess(n):
                return
            self.guesses += 1


def run_tills(bin_dir, port, seconds, cpus):
    command = [os.path.join(bin_dir, "bench", "zorvanta-load"), "--server", "127.0.0.1:%d" % port, "--tills", "16",
               "--seconds", str(seconds), "--branches", "2", "--products", "500", "--password", "pw"]
    if cpus:
        command = ["taskset", "-c", cpus] + command
    out = subprocess.run(command, capture_output=True, text=True, encoding="big5", errors="replace")
    text = out.stdout
    row = re.search(r"^INSERT SO\s+(\d+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)", text, re.M)
    sales = re.search(r"([\d.]+) s, (\d+) sales", text)
    errors = re.search(r"^errors: (\d+)", text, re.M)
    if not row:
        sys.stderr.write(text + out.stderr)
        raise SystemExit("zorvanta-load gave no checkout row")
    if errors and int(errors.group(1)) > 0:
        sys.stderr.write(text[text.index("errors:"):])
    return {"median": float(row.group(3)), "p99": float(row.group(4)), "sales": int(sales.group(2)),
            "errors": int(errors.group(1)) if errors else -1}


KINDS = [
    ("AccGL guesser", [("accgl", "127.0.0.2")]),
    ("LOGIN guesser", [("login", "127.0.0.3")]),
    ("both guessers", [("accgl", "127.0.0.2"), ("login", "127.0.0.3")]),
    ("tills alone", []),
]
ALONE = "tills alone"


def measure(a, template, guess_cpus, who):
    """One run on a fresh copy of the shop: the tills for --seconds, with
    the guessers `who` sending meanwhile."""
    folder = os.path.join(tempfile.mkdtemp(prefix="guess-run-"), os.path.basename(template))
    shutil.copytree(template, folder)
    srv = serve_folder(a.bin, folder, a.server, wrap="taskset -c " + a.server_cpus if a.server_cpus else None)
    try:
        port = int(os.path.basename(template))
        guessers = [Guesser(port, kind, source, guess_cpus) for kind, source in who]
        started = time.monotonic()
        for g in guessers:
            g.start()
        tills = run_tills(a.bin, port, a.seconds, a.till_cpus)
        for g in guessers:
            g.stop = True
        for g in guessers:
            g.join(10)
            g.sock.close()
        elapsed = time.monotonic() - started
    finally:
        srv.terminate()
        srv.wait()
        shutil.rmtree(os.path.dirname(folder), ignore_errors=True)
    tills["guesses"] = sum(g.guesses for g in guessers)
    tills["rate"] = tills["guesses"] / elapsed if guessers else 0.0
    return tills


def bench(a):
    guess_cpus = cpu_list(a.guess_cpus) if a.guess_cpus else None
    # The shop once, started and stopped; every run serves a fresh copy, so
    # that no run sells into a file the runs before it have grown.
    srv, _port, _web, template = start_small_shop(a.bin, 14, a.server, prefix="guess-")
    srv.terminate()
    srv.wait()
    rows = []  # (round, kind, figures)
    try:
        for r in range(a.rounds):
            for name, who in KINDS[:-1]:
                # The pair in turns: tills alone first, then second.
                pair = [(ALONE, []), (name, who)]
                for kind, guessers in (pair if r % 2 == 0 else pair[::-1]):
                    f = measure(a, template, guess_cpus, guessers)
                    rows.append((r, kind if kind != ALONE else ALONE + " / " + name, f))
                    print("round %d %-30s 99%% %8.2f ms  median %6.2f ms  %6d sales  %d errors  %7d guesses (%.0f/s)"
                          % (r + 1, rows[-1][1], f["p99"], f["median"], f["sales"], f["errors"], f["guesses"],
                             f["rate"]), flush=True)
    finally:
        shutil.rmtree(os.path.dirname(template), ignore_errors=True)
    print()
    print("%-16s %12s %12s %12s   %s" % ("kind", "median 99%", "min 99%", "max 99%",
                                       "median of (99% - 99% of its pair's tills alone), then each"))
    for name, _ in KINDS[:-1]:
        own = [(r, f["p99"]) for r, n, f in rows if n == name]
        alone = {r: f["p99"] for r, n, f in rows if n == ALONE + " / " + name}
        differences = [p - alone[r] for r, p in own]
        p99 = [p for _, p in own]
        print("%-16s %9.2f ms %9.2f ms %9.2f ms   %+8.2f ms   (%s)" % (
            name, statistics.median(p99), min(p99), max(p99), statistics.median(differences),
            " ".join("%+.1f" % d for d in differences)))
    # The machine's own noise: two runs of the tills alone next to each other.
    alone = [f["p99"] for _, n, f in rows if n.startswith(ALONE)]
    steps = [b - a_ for a_, b in zip(alone, alone[1:])]
    print("%-16s %9.2f ms %9.2f ms %9.2f ms   median |step| between its runs in order: %.2f ms" % (
        ALONE, statistics.median(alone), min(alone), max(alone), statistics.median([abs(d) for d in steps])))


# ---- callgrind: what a guess costs inside the server -----------------------------------------------

COUNTED = {
    "writer lock": "dbDatabase::lockExclusive(",
    "reader lock": "dbDatabase::lockShared(",
    "password hash": "verifyPassword(",
}


def callgrind_calls(path):
    """Calls to each COUNTED function in one callgrind dump (names may be
    compressed to "(id)" after their first appearance)."""
    names = {}
    calls = collections.Counter()
    callee = None
    with open(path, errors="replace") as f:
        for line in f:
            m = re.match(r"c?fn=\((\d+)\)(?: (.*))?", line)
            if m:
                if m.group(2):
                    names[m.group(1)] = m.group(2)
                callee = names.get(m.group(1), "") if line.startswith("cfn=") else None
                continue
            if callee is not None and line.startswith("calls="):
                for label, name in COUNTED.items():
                    if name in callee:
                        calls[label] += int(line.split()[0][6:])
                callee = None
    return calls


def callgrind(a):
    """One server under callgrind per phase, each with the same sessions
    logged in; a phase's counts less those of the server that only started,
    logged the sessions in and stopped."""
    phases = [
        ("start and stop", lambda g: None),
        ("%d AccGL guesses" % a.callgrind, lambda g: [g["accgl"].guess(n) for n in range(a.callgrind)]),
        ("%d LOGIN guesses" % a.callgrind, lambda g: [g["login"].guess(n) for n in range(a.callgrind)]),
        ("%d branch lists" % a.callgrind,
         lambda g: [(g["plain"].sock.sendall(list_request("Branch", b"")), read_reply(g["plain"].sock))
                    for _ in range(a.callgrind)]),
        ("3 right LOGINs", lambda g: [g["right"]() for _ in range(3)]),
    ]
    # Given the allocator's setting it would start itself again with, the
    # server runs on under callgrind instead of starting anew outside it.
    os.environ["GLIBC_TUNABLES"] = "glibc.malloc.tcache_count=0"
    counts = []
    for name, run in phases:
        out = tempfile.mkdtemp(prefix="guess-callgrind-")
        wrap = "valgrind --tool=callgrind --callgrind-out-file=%s/cg.out" % out
        srv, port, _web, folder = start_small_shop(a.bin, 14, a.server, prefix="guess-", wrap=wrap)
        try:
            def right():
                s = socket.create_connection(("127.0.0.1", port))
                s.sendall(login_request("T0110", "pw"))
                ok = len(read_reply(s) or b"") > 4
                s.close()
                return ok

            sessions = {"accgl": Guesser(port, "accgl", "127.0.0.2"), "login": Guesser(port, "login", "127.0.0.3"),
                        "plain": Guesser(port, "accgl", "127.0.0.4", login="T0113"), "right": right}
            run(sessions)
            for g in ("accgl", "login", "plain"):
                sessions[g].sock.close()
            time.sleep(1)  # the sessions' ends
        finally:
            srv.terminate()
            srv.wait()
            counts.append(callgrind_calls(os.path.join(out, "cg.out")))
            shutil.rmtree(os.path.dirname(folder), ignore_errors=True)
            shutil.rmtree(out, ignore_errors=True)
    print("calls inside the server, less those of the server that only started and stopped")
    print("%-20s %s" % ("phase", "  ".join("%14s" % k for k in COUNTED)))
    for (name, _), calls in list(zip(phases, counts))[1:]:
        print("%-20s %s" % (name, "  ".join("%14d" % (calls[k] - counts[0][k]) for k in COUNTED)))


def machine(when):
    """The machine's load and the share of time its tasks waited for the
    processors and the disk (pressure stall information), as figures are
    only worth the load they were taken under."""
    line = "load %s: %s" % (when, open("/proc/loadavg").read().strip())
    for what in ("cpu", "io"):
        try:
            some = open("/proc/pressure/" + what).readline().split()
            line += "; %s waits %s" % (what, " ".join(some[1:3]))
        except OSError:
            pass
    print(line, flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--seconds", type=int, default=15)
    ap.add_argument("--rounds", type=int, default=4)
    ap.add_argument("--server-cpus", default="0-5")
    ap.add_argument("--till-cpus", default="6-9")
    ap.add_argument("--guess-cpus", default="10-11")
    ap.add_argument("--server", help="another server program (an older build, for the figure before)")
    ap.add_argument("--folder", help="where the shop and its copies go (default $TMPDIR); a memory file system "
                    "such as /dev/shm leaves the disk's waits out")
    ap.add_argument("--callgrind", type=int, default=0)
    a = ap.parse_args()
    if a.folder:
        tempfile.tempdir = a.folder
    machine("before")
    if a.callgrind:
        callgrind(a)
    else:
        bench(a)
    machine("after")


if __name__ == "__main__":
    main()
