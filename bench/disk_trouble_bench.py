#!/usr/bin/env python3
"""disk_trouble_bench.py: tills selling against a real ZorvantaServer whose
disk fills up, whose write journal cannot be written, and whose commit logs
have a small ceiling and which is killed meanwhile.

  bench/disk_trouble_bench.py --bin build/rel [--seconds 20] [--tills 8]
                              [--ceiling-mb 32] [--ceiling-tills 16] [--ceiling-seconds 60]

--bin is a Release build folder (apps/ZorvantaServer, bench/zorvanta-gen,
bench/zorvanta-load, bench/engine_workload); --server names another server
program (an older build, for the figure before). Each case makes a small
shop (2 branches, 4 tills each, 500 products) in a folder named after a
free port under $TMPDIR and runs zorvanta-load on it:

- full disk: --tills tills sell for --seconds; after 3 s no file of the
  server may grow any more (prlimit --fsize at the database file's size: the
  kernel refuses the growth as on a full disk).
- broken journal: the same with "log" a file in place of the journal's
  folder, from the start.
  For both: the sales acknowledged, the requests answered with a refusal
  (by its text) and those that got no answer at all (the link closed).
- commit-log ceiling: commitLogMB=--ceiling-mb, --ceiling-tills tills sell
  for --ceiling-seconds; both commit logs are sampled every 0.1 s (the most
  each held); then the server is killed (SIGKILL) while they sell, started
  again and stopped, and the orders the file holds are counted against the
  sales acknowledged.
"""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from link_peer import free_port




class Shop:
    def __init__(self, args, ini_lines=b""):
        self.args = args
        self.work = tempfile.mkdtemp(prefix="disk-")
        self.port = free_port()
        self.folder = os.path.join(self.work, str(self.port))
        os.mkdir(self.folder)
        with open(os.path.join(self.folder, "server.ini"), "wb") as f:
            f.write(b"[Server]\r\ninitialAdminPassword=OPEN\r\nlistenHost=127.0.0.1\r\n" + ini_lines)
        subprocess.run([os.path.join(args.bin, "bench", "zorvanta-gen"), self.folder, "--branches", "2", "--tills",
                        "4", "--products", "500", "--customers", "10", "--orders", "0", "--password", "pw"],
                       check=True, stdout=subprocess.DEVNULL)
        self.srv = None
        self.output = []

    def database(self):
        return os.path.join(self.folder, "%d.jov" % self.port)

    def start(self):
        self.srv = subprocess.Popen([self.args.server, "--headless"], cwd=self.folder, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
        for line in self.srv.stdout:
            self.output.append(line.decode(errors="replace"))
            if b"listening on" in line:
                break
        threading.Thread(target=lambda: [self.output.append(l.decode(errors="replace")) for l in self.srv.stdout],
                         daemon=True).start()

    def stop(self, sig=signal.SIGTERM):
        if self.srv is not None and self.srv.poll() is None:
            self.srv.send_signal(sig)
            self.srv.wait()

    def load(self, tills, seconds):
        return subprocess.Popen([os.path.join(self.args.bin, "bench", "zorvanta-load"), "--server",
                                 "127.0.0.1:%d" % self.port, "--tills", str(tills), "--seconds", str(seconds),
                                 "--products", "500", "--branches", "2", "--password", "pw", "--logins", "4"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def remove(self):
        self.stop(signal.SIGKILL)
        shutil.rmtree(self.work, ignore_errors=True)


def load_figures(out):
    """(acknowledged sales, {error text: count}) from zorvanta-load's output."""
    sales = 0
    errors = {}
    in_errors = False
    for line in out.splitlines():
        if " sales (" in line:
            sales = int(line.split(",")[1].split()[0])
        if line.startswith("errors:"):
            in_errors = True
            continue
        if in_errors and line.startswith("  "):
            count, _, what = line.strip().partition(" ")
            if count.isdigit():
                errors[what.strip()] = errors.get(what.strip(), 0) + int(count)
    return sales, errors


def trouble(args, name, prepare, during):
    shop = Shop(args)
    prepare(shop)
    shop.start()
    load = shop.load(args.tills, args.seconds)
    time.sleep(3)
    during(shop)
    out = load.communicate()[0].decode("big5", errors="replace")
    sales, errors = load_figures(out)
    print("%s: %d sales acknowledged in %d s by %d tills" % (name, sales, args.seconds, args.tills))
    if not errors:
        print("  no errors")
    for text, n in sorted(errors.items(), key=lambda e: -e[1]):
        print("  %7d  %s" % (n, text))
    said = [l.strip() for l in shop.output if "磁碟" in l or "無法寫入" in l or "資料庫已滿" in l or "日誌" in l]
    for line in said[:4]:
        print("  server log: " + line)
    if len(said) > 4:
        print("  server log: ... %d lines of that kind in all" % len(said))
    shop.remove()


def fill_disk(shop):
    size = os.path.getsize(shop.database())
    subprocess.run(["prlimit", "--pid", str(shop.srv.pid), "--fsize=%d" % size], check=True)


def break_journal(shop):
    log = os.path.join(shop.folder, "log")
    shutil.rmtree(log, ignore_errors=True)
    with open(log, "wb") as f:
        f.write(b"not a folder")


def order_rows(args, database):
    out = subprocess.run([os.path.join(args.bin, "bench", "engine_workload"), "--breakdown", database],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout.decode(errors="replace")
    for line in out.splitlines():
        words = line.split()
        if len(words) >= 3 and words[0] == "table" and words[1] == "SO":
            return int(words[2]), out
    return None, out


def ceiling(args):
    shop = Shop(args, b"commitLogMB=%d\r\n" % args.ceiling_mb)
    shop.start()
    logs = [shop.database() + ".commitlog.%d" % i for i in (0, 1)]
    most = [0, 0]
    load = shop.load(args.ceiling_tills, args.ceiling_seconds + 15)
    end = time.time() + args.ceiling_seconds
    while time.time() < end:
        for i, path in enumerate(logs):
            try:
                most[i] = max(most[i], os.path.getsize(path))
            except OSError:
                pass
        time.sleep(0.1)
    shop.stop(signal.SIGKILL)
    out = load.communicate()[0].decode("big5", errors="replace")
    sales, errors = load_figures(out)
    print("commit-log ceiling %d MB (%d bytes), %d tills for %d s: the logs held at most %d and %d bytes" %
          (args.ceiling_mb, args.ceiling_mb << 20, args.ceiling_tills, args.ceiling_seconds, most[0], most[1]))
    print("  %d sales acknowledged, then SIGKILL under load" % sales)
    shop.start()
    shop.stop()
    rows, breakdown = order_rows(args, shop.database())
    if rows is None:
        print("  the orders could not be counted:\n" + breakdown)
    else:
        print("  after the restart the file holds %d orders: %d acknowledged sales missing, %d stored whose "
              "answer the kill cut off" % (rows, max(0, sales - rows), max(0, rows - sales)))
    shop.remove()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--server")
    ap.add_argument("--seconds", type=int, default=20)
    ap.add_argument("--tills", type=int, default=8)
    ap.add_argument("--ceiling-mb", type=int, default=32)
    ap.add_argument("--ceiling-tills", type=int, default=16)
    ap.add_argument("--ceiling-seconds", type=int, default=60)
    ap.add_argument("--only", choices=["disk", "journal", "ceiling"])
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    args.server = os.path.abspath(args.server or os.path.join(args.bin, "apps", "ZorvantaServer"))
    if args.only in (None, "disk"):
        trouble(args, "full disk", lambda shop: None, fill_disk)
    if args.only in (None, "journal"):
        trouble(args, "broken journal", break_journal, lambda shop: None)
    if args.only in (None, "ceiling"):
        ceiling(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
