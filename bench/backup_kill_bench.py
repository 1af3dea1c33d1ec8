#!/usr/bin/env python3
"""backup_kill_bench.py: a real ZorvantaServer killed (SIGKILL) at points of
its start-up backup, and what the next start makes of it.

  bench/backup_kill_bench.py --bin build/release [--orders 200000] [--points 10]

--bin is a Release build folder (apps/ZorvantaServer, bench/zorvanta-gen).
A chain of --orders orders is made in a folder under $TMPDIR and served
once, which stores today's date in its backup record. Every later start
runs under libfaketime a day further on, so its daily backup is due: a first
one is let finish (the archive's size and time), then for each of --points
points the server is killed -- as soon as the archive's temporary file is
there, at even steps of its size, and right after it took the slot's name
-- and started again on the same day. After each kill it prints what is on
the disk (the temporary file, the slot's archive, the older archives
untouched), and after the next start whether the day's backup was made
into the slot after the last recorded one (a run killed after the record
was written would leave that start nothing to do) and nothing temporary is
left.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from link_peer import free_port

SLOT = re.compile(r"^(\d+)\.jbf$")
TEMP = re.compile(r"^\..+\d+T?\.jbf\.[A-Za-z0-9]{6}$")


def archives(folder):
    """The daily archives by slot: the database's name (the folder's, here a
    number too), the slot, ".jbf"."""
    name = os.path.basename(folder.rstrip("/"))
    got = {}
    for entry in os.listdir(folder):
        m = SLOT.match(entry[len(name):]) if entry.startswith(name) else None
        if m:
            st = os.stat(os.path.join(folder, entry))
            got[int(m.group(1))] = (st.st_mtime_ns, st.st_size, st.st_ino)
    return got


def temps(folder):
    return [n for n in os.listdir(folder) if TEMP.match(n)]


FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def start(server, folder, day):
    # libfaketime loaded into the server itself (not the faketime wrapper,
    # which would take the signals meant for the server).
    env = dict(os.environ)
    if day:
        env.update(LD_PRELOAD=FAKETIME, FAKETIME="+%dd" % day, DONT_FAKE_MONOTONIC="1")
    srv = subprocess.Popen([server, "--headless"], cwd=folder, env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    for line in srv.stdout:
        if b"listening on" in line:
            break
    threading.Thread(target=lambda: [None for _ in srv.stdout], daemon=True).start()
    return srv


def stop(srv):
    srv.send_signal(signal.SIGTERM)
    try:
        srv.wait(120)
    except subprocess.TimeoutExpired:
        srv.kill()
        srv.wait()


def wait_for_backup(folder, after_ns, limit=600):
    """(slot, seconds) once an archive newer than after_ns is there with
    nothing temporary beside it; (None, None) when none comes within limit s."""
    began = time.time()
    while time.time() - began < limit:
        if not temps(folder):
            for slot, a in archives(folder).items():
                if a[0] > after_ns:
                    return slot, time.time() - began
        time.sleep(0.01)
    return None, None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--orders", type=int, default=200000)
    ap.add_argument("--points", type=int, default=10)
    args = ap.parse_args()
    if not os.path.exists(FAKETIME):
        print("needs libfaketime (Debian package faketime)")
        return 2
    bin_dir = os.path.abspath(args.bin)
    server = os.path.join(bin_dir, "apps", "ZorvantaServer")
    port, web = free_port(), free_port()
    root = tempfile.mkdtemp(prefix="backup-kill-")
    folder = os.path.join(root, str(port))
    os.mkdir(folder)
    with open(os.path.join(folder, "server.ini"), "wb") as f:
        f.write(b"[Server]\r\ninitialAdminPassword=OPEN\r\nlistenHost=127.0.0.1\r\nwebListenHost=127.0.0.1\r\n")
    subprocess.run([os.path.join(bin_dir, "bench", "zorvanta-gen"), folder, "--orders", str(args.orders), "--web-port",
                    str(web)], check=True, stdout=subprocess.DEVNULL)
    try:
        db = [n for n in os.listdir(folder) if n.endswith(".jov")][0]
        print("backup_kill_bench: %s, %.0f MB, %d points" %
              (db, os.path.getsize(os.path.join(folder, db)) / 1048576, args.points))
        stop(start(server, folder, 0))  # today's date goes into the record: no backup today
        day = 1
        began_ns = time.time_ns()
        srv = start(server, folder, day)
        slot, took = wait_for_backup(folder, began_ns)
        stop(srv)
        if slot is None:
            print("the first day's backup was not made")
            return 1
        size = archives(folder)[slot][1]
        print("day %d: the backup made whole into slot %d, %.1f MB, in %.2f s after listening" %
              (day, slot, size / 1048576, took))
        slots, failures = 7, 0
        slot = (slot + 1) % slots
        for k in range(args.points):
            day += 1
            before = archives(folder)
            began_ns = time.time_ns()
            srv = start(server, folder, day)
            # Where to kill: the temporary file there; at a share of its
            # final size; the slot's archive renamed into place.
            share = k / (args.points - 1)
            last = k == args.points - 1
            killed_at = None
            deadline = time.time() + 600
            while time.time() < deadline and killed_at is None:
                t = temps(folder)
                if last:
                    a = archives(folder).get(slot)
                    if a and a[0] > began_ns:
                        killed_at = "the slot's archive in place (%.1f MB)" % (a[1] / 1048576)
                elif t:
                    try:
                        now = os.path.getsize(os.path.join(folder, t[0]))
                    except OSError:
                        continue
                    if now >= share * size:
                        killed_at = "temporary archive at %.1f MB (%.0f %%)" % (now / 1048576, 100 * now / size)
                if killed_at is None:
                    time.sleep(0.0005)
            srv.kill()
            srv.wait()
            left = temps(folder)
            after = archives(folder)
            older_kept = all(after.get(s) == v for s, v in before.items() if s != slot)
            print("day %d, point %d: killed at %s; left: %d temporary file(s), slot %d %s, older archives %s" %
                  (day, k + 1, killed_at or "(no point reached)", len(left), slot,
                   "written" if slot in after and after[slot] != before.get(slot) else "as before",
                   "untouched" if older_kept else "CHANGED"))
            restart_ns = time.time_ns()
            srv = start(server, folder, day)
            made, took = wait_for_backup(folder, restart_ns)
            stop(srv)
            ok = made == slot and not temps(folder) and older_kept
            failures += not ok
            print("   next start: %s" % ("the day's backup made into slot %d in %.2f s, nothing temporary left" %
                                          (made, took) if made is not None else "NO BACKUP MADE"))
            if made != slot:
                print("   EXPECTED slot %d" % slot)
            slot = (slot + 1) % slots
        print("%d passed, %d failed" % (args.points - failures, failures))
        return 1 if failures else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
