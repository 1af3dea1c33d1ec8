#!/usr/bin/env python3
"""password_guess_bench.py: 16 tills selling (zorvanta-load) while logged-in
sessions guess an employee's password through LISTRECORD "AccGL" as fast as
they can, against the tills alone in the same run.

  bench/password_guess_bench.py --bin build/release [--seconds 20] [--guessers 8] [--rounds 3]

--bin is a Release build folder (apps/ZorvantaServer, bench/zorvanta-gen,
bench/zorvanta-load). A small shop (2 branches, 14 till logins each, 500
products, no past orders) is made under $TMPDIR. Runs of --seconds each,
interleaved --rounds times: the tills alone; the tills with one guessing
session; the tills with --guessers sessions (at most 8), each from a
loopback address of its own (a guess spread over many tills). Every guess
names T0214 with a wrong password.

A run of one session sending a list without a password (LISTRECORD
"Branch") as fast shows what any request flood costs the tills on the
machine.

Prints per run the checkout's (INSERT SO) median and 99th percentile, the
sales, the errors, and the guesses answered and their rate.
"""
import argparse
import os
import re
import shutil
import statistics
import socket
import struct
import subprocess
import sys
import threading
import time

from link_peer import login_request, read_reply, start_small_shop

LISTRECORD = 9


def list_request(name, payload):
    body = name.encode() + b"\0" + payload
    return struct.pack("<ii", LISTRECORD, len(body)) + body


class Guesser(threading.Thread):
    """A till session that sends "AccGL" with a wrong password in a loop (or,
    with `plain`, a list of no password at all: the cost of any request sent
    as fast)."""

    def __init__(self, port, login, source, plain=False):
        self.plain = plain
        super().__init__(daemon=True)
        self.sock = socket.socket()
        self.sock.bind((source, 0))
        self.sock.connect(("127.0.0.1", port))
        self.sock.sendall(login_request(login, "pw"))
        reply = read_reply(self.sock)
        if reply is None or len(reply) <= 4:
            raise SystemExit("guesser %s: LOGIN refused" % login)
        self.guesses = 0
        self.stop = False

    def run(self):
        n = 0
        while not self.stop:
            n += 1
            if self.plain:
                self.sock.sendall(list_request("Branch", b""))
            else:
                self.sock.sendall(list_request("AccGL", b"T0214\0" + ("guess%d" % n).encode() + b"\0"))
            if read_reply(self.sock) is None:
                return
            self.guesses += 1


def run_tills(bin_dir, port, seconds):
    out = subprocess.run([os.path.join(bin_dir, "bench", "zorvanta-load"), "--server", "127.0.0.1:%d" % port,
                          "--tills", "16", "--seconds", str(seconds), "--branches", "2", "--products", "500",
                          "--password", "pw"], capture_output=True, text=True, encoding="big5", errors="replace")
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


def measure(bin_dir, port, seconds, guessers):
    started = time.monotonic()
    for g in guessers:
        g.start()
    tills = run_tills(bin_dir, port, seconds)
    for g in guessers:
        g.stop = True
    for g in guessers:
        g.join(10)
        g.sock.close()
    elapsed = time.monotonic() - started
    tills["guesses"] = sum(g.guesses for g in guessers)
    tills["rate"] = tills["guesses"] / elapsed if guessers else 0.0
    return tills


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--seconds", type=int, default=20)
    ap.add_argument("--guessers", type=int, default=8)
    ap.add_argument("--rounds", type=int, default=3)
    a = ap.parse_args()
    srv, port, _web, folder = start_small_shop(a.bin, 14, prefix="guess-")
    try:
        # The machine may be shared: the runs are interleaved, each kind
        # --rounds times, and the median of each kind's 99th percentiles is
        # compared.
        rows = []
        for _ in range(a.rounds):
            rows.append(("tills alone", measure(a.bin, port, a.seconds, [])))
            rows.append(("one guessing session",
                         measure(a.bin, port, a.seconds, [Guesser(port, "T0109", "127.0.0.2")])))
            spread = [Guesser(port, "T%02d%02d" % (1 + i % 2, 10 + i // 2), "127.0.1.%d" % (i + 1))
                      for i in range(min(a.guessers, 8))]
            rows.append(("%d guessing sessions, own addresses" % len(spread), measure(a.bin, port, a.seconds, spread)))
            rows.append(("one session listing branches as fast",
                         measure(a.bin, port, a.seconds, [Guesser(port, "T0114", "127.0.0.3", plain=True)])))
        print("%-36s %10s %10s %8s %7s %9s %9s" % ("run", "median ms", "99% ms", "sales", "errors", "guesses",
                                                    "guess/s"))
        for name, r in rows:
            print("%-36s %10.2f %10.2f %8d %7d %9d %9.1f" % (name, r["median"], r["p99"], r["sales"], r["errors"],
                                                           r["guesses"], r["rate"]))
        kinds = []
        for name, _ in rows:
            if name not in kinds:
                kinds.append(name)
        p99 = {k: statistics.median([r["p99"] for n, r in rows if n == k]) for k in kinds}
        for k in kinds:
            print("%-36s median of the 99%% ms: %8.2f (%+.2f against the tills alone)" % (k, p99[k],
                                                                                        p99[k] - p99[kinds[0]]))
    finally:
        srv.terminate()
        srv.wait()
        shutil.rmtree(os.path.dirname(folder), ignore_errors=True)


if __name__ == "__main__":
    main()
