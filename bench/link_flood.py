#!/usr/bin/env python3
"""link_flood.py: a flood of failing client-link requests against a real
ZorvantaServer, and what they leave in its log folder.

  bench/link_flood.py --bin build/rel [--megabytes 700] [--log-file-mb 4] [--log-folder-mb 16] [--clients 8]

--bin is a Release build folder (apps/ZorvantaServer, bench/zorvanta-gen);
--server names another server program (an older build, for the figure
before). A small shop (2 branches, 4 tills each) is made in a folder named
after a free port under $TMPDIR, with logFileMB and logFolderMB in its
server.ini.

Each client logs in as a till and sends, as fast as the server answers,
INSERT, UPDATE and REMOVE requests of table names the tills write, of names
no entry has and of names the till may not write, each with a payload of
random bytes (1 to 64 KB: a mangled record); SELECT and LISTRECORD
requests besides. A session the server ends is logged in again. A request
of a name no entry has gets no reply at all: the first such one is waited
for a second, after that the client sends on without waiting. It stops
once the write requests sent reach --megabytes (700: what a misbehaving
peer sent in an hour, when every such request went to the journal).

Prints the requests sent and how they ended (answered, or the session
ended), the log folder's size (the most it held while sampled every half
second, and at the end) against logFolderMB, and its files.
"""
import argparse
import os
import random
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

from link_peer import free_port, login_request, read_reply as reply

INSERT, UPDATE, REMOVE, SELECT, LISTRECORD = 6, 7, 8, 5, 9
NAMES = ["SO", "TO", "EmpMsg", "Customer", "Product", "Employee", "Branch", "ServerSetup", "NoSuchName",
         "S0", "", "Purchase", "Stock", "Desk", "x" * 300]




def folder_bytes(path):
    total = 0
    files = 0
    try:
        for name in os.listdir(path):
            try:
                total += os.path.getsize(os.path.join(path, name))
                files += 1
            except OSError:
                pass
    except OSError:
        pass
    return total, files






class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.sent = 0
        self.write_bytes = 0
        self.answered = 0
        self.ended = 0
        self.logins = 0
        self.unanswered = 0

    def add(self, **kw):
        with self.lock:
            for k, v in kw.items():
                setattr(self, k, getattr(self, k) + v)


def login(port, user, password):
    s = socket.socket()
    s.settimeout(30)
    s.connect(("127.0.0.1", port))
    s.sendall(login_request(user, password))
    r = reply(s)
    if r is None or struct.unpack("<i", r[:4])[0] <= 0:
        s.close()
        return None
    return s


# (command, name) pairs the server does not answer: names no entry has.
silent = set()


def client(port, user, seed, budget, stats):
    rnd = random.Random(seed)
    s = None
    while True:
        with stats.lock:
            if stats.write_bytes >= budget:
                break
        if s is None:
            s = login(port, user, "pw")
            if s is None:
                time.sleep(0.2)
                continue
            s.settimeout(1)
            stats.add(logins=1)
        command = rnd.choice([INSERT, INSERT, UPDATE, REMOVE, SELECT, LISTRECORD])
        name = rnd.choice(NAMES).encode()
        body = os.urandom(rnd.randint(1024, 65536 - len(name) - 1 - 8))
        if command in (UPDATE, REMOVE):
            body = struct.pack("<i", rnd.randint(-5, 5000)) + body
        payload = name + b"\0" + body
        payload = payload[:65536]
        quiet = (command, name) in silent
        try:
            s.sendall(struct.pack("<ii", command, len(payload)) + payload)
            r = b"" if quiet else reply(s)
        except socket.timeout:
            silent.add((command, name))
            r = None
        except OSError:
            r = None
        stats.add(sent=1, write_bytes=len(payload) if command in (INSERT, UPDATE, REMOVE) else 0)
        if quiet:
            stats.add(unanswered=1)
        elif r is None:
            stats.add(ended=1)
            s.close()
            s = None
        else:
            stats.add(answered=1)
    if s is not None:
        s.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--server")
    ap.add_argument("--megabytes", type=float, default=700)
    ap.add_argument("--log-file-mb", type=int, default=4)
    ap.add_argument("--log-folder-mb", type=int, default=16)
    ap.add_argument("--clients", type=int, default=8)
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    server = os.path.abspath(args.server or os.path.join(args.bin, "apps", "ZorvantaServer"))
    gen = os.path.join(args.bin, "bench", "zorvanta-gen")

    work = tempfile.mkdtemp(prefix="flood-")
    port = free_port()
    folder = os.path.join(work, str(port))
    os.mkdir(folder)
    with open(os.path.join(folder, "server.ini"), "wb") as f:
        f.write(b"[Server]\r\ninitialAdminPassword=OPEN\r\nlistenHost=127.0.0.1\r\nconnectionsPerAddress=0\r\n"
                b"logFileMB=%d\r\nlogFolderMB=%d\r\n" % (args.log_file_mb, args.log_folder_mb))
    subprocess.run([gen, folder, "--branches", "2", "--tills", "4", "--products", "100", "--customers", "10",
                    "--orders", "0", "--password", "pw"], check=True, stdout=subprocess.DEVNULL)
    srv = subprocess.Popen([server, "--headless"], cwd=folder, stdout=subprocess.PIPE,
                           stderr=open(os.path.join(work, "errors.txt"), "wb"))
    for line in srv.stdout:
        if b"listening on" in line:
            break
    threading.Thread(target=lambda: [None for _ in srv.stdout], daemon=True).start()
    log = os.path.join(folder, "log")
    stats = Stats()
    budget = int(args.megabytes * 1024 * 1024)
    start = time.time()
    threads = [threading.Thread(target=client, args=(port, "T0101", 1000 + i, budget, stats), daemon=True)
               for i in range(args.clients)]
    for t in threads:
        t.start()
    most = 0
    shown = start
    while any(t.is_alive() for t in threads):
        time.sleep(0.5)
        size, _ = folder_bytes(log)
        most = max(most, size)
        if time.time() - shown >= 30:
            shown = time.time()
            print("  %4.0f s: %d requests, %.0f MB of writes, log folder %.1f MB" %
                  (shown - start, stats.sent, stats.write_bytes / 1048576, size / 1048576), flush=True)
        if srv.poll() is not None:
            print("the server is gone")
            return 1
    seconds = time.time() - start
    size, files = folder_bytes(log)
    most = max(most, size)
    srv.terminate()
    srv.wait()
    print("%d requests in %.0f s (%.0f MB of writes): %d answered, %d of names no entry has (no reply), "
          "%d ended their session; %d logins" % (stats.sent, seconds, stats.write_bytes / 1048576, stats.answered,
                                                 stats.unanswered, stats.ended, stats.logins))
    print("log folder: at most %.1f MB, at the end %.1f MB in %d files; logFolderMB=%d, logFileMB=%d" %
          (most / 1048576, size / 1048576, files, args.log_folder_mb, args.log_file_mb))
    for name in sorted(os.listdir(log)) if os.path.isdir(log) else []:
        print("  %-28s %8.1f MB" % (name, os.path.getsize(os.path.join(log, name)) / 1048576))
    subprocess.run(["rm", "-rf", work])
    return 0 if most <= args.log_folder_mb * 1048576 else 1


if __name__ == "__main__":
    sys.exit(main())
