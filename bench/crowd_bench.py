#!/usr/bin/env python3
"""crowd_bench.py: a till's LOGIN and a web page under a crowd of idle,
half-sent and slow connections, against a real ZorvantaServer while 8 tills
sell (zorvanta-load).

  bench/crowd_bench.py --bin build/rel [--seconds 20] [--idle 200] [--half 200] [--slow 200] [--logged-in 92]
                       [--slow-body 200] [--after-command 200]

--bin is a Release build folder (apps/ZorvantaServer, bench/zorvanta-gen,
bench/zorvanta-load); --server names another server program (an older build,
for the figure before). A small shop (2 branches, 4 tills each, 500
products, no past orders) is made in a folder named after a free port under
$TMPDIR, with the web port on the next one. The crowd connects from an
address of its own for each connection (127.0.<n>.<m>), so the per-address
cap is not what lets the tills through; a connection the server closes is
opened again at once. --logged-in tills log in (each from its own address
too) and then only poll with GETINFO every 30 s, as an idle till does; with
the 8 selling tills they take 100 sessions, as many as the server has
workers, and with the one whose LOGIN is timed 101 of its 102 connection
objects (a shop that names no more clients).

--slow-body web connections send a whole POST head announcing a body of
10,000 bytes and then the body a byte a second; --after-command link
connections send GETINFO and half a LOGIN frame in one write, and as many
again send GETINFO and then the half frame a byte a second after its reply.

Prints, with the crowd held: LOGIN of a new till connection (median, worst,
how many got no answer within 60 s), the web page's time, and what the
selling tills reported (sales, errors). Without the crowd first, as the
baseline.
"""
import argparse
import os
import select
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time

from link_peer import login_request, read_reply, start_small_shop




def address(net, i):
    return "127.0.%d.%d" % (net + i // 250, 1 + i % 250)


class Crowd:
    """count connections, each sending `opening` and then a byte of
    `trickle` a second; reopened when the server closes them."""

    def __init__(self, port, count, net, opening=b"", trickle=b""):
        self.port, self.count, self.net = port, count, net
        self.opening, self.trickle = opening, trickle
        self.socks = [None] * count
        self.sent = [0] * count
        self.closed = 0
        self.stop = False
        for i in range(count):
            self.open(i)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def open(self, i):
        if self.socks[i] is not None:
            self.socks[i].close()
        s = socket.socket()
        try:
            s.bind((address(self.net, i), 0))
            s.connect(("127.0.0.1", self.port))
            if self.opening:
                s.sendall(self.opening)
        except OSError:
            s.close()
            s = None
        self.socks[i] = s
        self.sent[i] = 0

    def run(self):
        next_trickle = time.time()
        while not self.stop:
            # poll, not select: with every crowd held the descriptors pass 1024.
            poller = select.poll()
            for s in self.socks:
                if s is not None:
                    poller.register(s, select.POLLIN)
            readable = {fd for fd, _ in poller.poll(100)}
            for i, s in enumerate(self.socks):
                if s is None:
                    self.open(i)
                elif s.fileno() in readable:
                    try:
                        data = s.recv(4096)
                    except OSError:
                        data = b""
                    if not data:
                        self.closed += 1
                        self.open(i)
            if self.trickle and time.time() >= next_trickle:
                next_trickle = time.time() + 1
                for i, s in enumerate(self.socks):
                    if s is None:
                        continue
                    try:
                        s.send(self.trickle[self.sent[i] % len(self.trickle):][:1])
                        self.sent[i] += 1
                    except OSError:
                        pass

    def close(self):
        self.stop = True
        self.thread.join()
        for s in self.socks:
            if s is not None:
                s.close()






class IdleTills:
    """count tills logged in and then idle, polling with GETINFO every 30 s;
    one the server closes logs in again."""

    def __init__(self, port, count, net, user, password):
        self.port, self.net, self.user, self.password = port, net, user, password
        self.socks = [None] * count
        self.logins = 0
        self.failed = 0
        self.slowest = 0.0
        self.stop = False
        for i in range(count):
            self.open(i)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def open(self, i):
        if self.socks[i] is not None:
            self.socks[i].close()
            self.socks[i] = None
        s = socket.socket()
        s.settimeout(60)
        start = time.time()
        try:
            s.bind((address(self.net, i), 0))
            s.connect(("127.0.0.1", self.port))
            s.sendall(login_request(self.user, self.password))
            reply = read_reply(s)
            self.slowest = max(self.slowest, time.time() - start)
            if reply is None or struct.unpack("<i", reply[:4])[0] <= 0:
                raise OSError("refused")
            self.logins += 1
            self.socks[i] = s
        except OSError:
            self.failed += 1
            s.close()

    def run(self):
        next_poll = time.time() + 30
        while not self.stop:
            time.sleep(0.2)
            if time.time() < next_poll:
                continue
            next_poll = time.time() + 30
            for i, s in enumerate(self.socks):
                if self.stop:
                    break
                try:
                    if s is None:
                        raise OSError("closed")
                    s.sendall(struct.pack("<i", 4))
                    if read_reply(s) is None:
                        raise OSError("closed")
                except OSError:
                    self.open(i)

    def close(self):
        self.stop = True
        self.thread.join()
        for s in self.socks:
            if s is not None:
                s.close()


def login_time(port, user, password):
    """Seconds until the LOGIN reply, or None when none came within 60 s."""
    start = time.time()
    s = socket.socket()
    s.settimeout(60)
    try:
        s.connect(("127.0.0.1", port))
        s.sendall(login_request(user, password))
        head = b""
        while len(head) < 8:
            chunk = s.recv(8 - len(head))
            if not chunk:
                return None
            head += chunk
        status = struct.unpack("<i", head[4:8])[0]
        if status <= 0:
            return None
        return time.time() - start
    except OSError:
        return None
    finally:
        s.close()


def page_time(port):
    start = time.time()
    s = socket.socket()
    s.settimeout(60)
    try:
        s.connect(("127.0.0.1", port))
        s.sendall(b"GET /?page=getVersion HTTP/1.0\r\n\r\n")
        data = s.recv(64)
        return time.time() - start if data.startswith(b"HTTP/") else None
    except OSError:
        return None
    finally:
        s.close()


def figures(name, times):
    got = [t for t in times if t is not None]
    lost = len(times) - len(got)
    if not got:
        print("%-34s no answer at all (%d tries)" % (name, len(times)))
        return
    print("%-34s median %7.1f ms  worst %8.1f ms  unanswered %d of %d" %
          (name, statistics.median(got) * 1000, max(got) * 1000, lost, len(times)))


def measure(args, client_port, web_port, label):
    logins, pages = [], []
    end = time.time() + args.seconds
    while time.time() < end:
        logins.append(login_time(client_port, "T0101", "pw"))
        pages.append(page_time(web_port))
        time.sleep(0.5)
    figures("till LOGIN " + label, logins)
    figures("web page " + label, pages)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--server")
    ap.add_argument("--seconds", type=int, default=20)
    ap.add_argument("--idle", type=int, default=200)
    ap.add_argument("--half", type=int, default=200)
    ap.add_argument("--slow", type=int, default=200)
    ap.add_argument("--logged-in", type=int, default=92)
    ap.add_argument("--slow-body", type=int, default=200)
    ap.add_argument("--after-command", type=int, default=200)
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    load = os.path.join(args.bin, "bench", "zorvanta-load")
    srv, port, web, _ = start_small_shop(args.bin, 4, args.server, prefix="crowd-")
    tills = subprocess.Popen([load, "--server", "127.0.0.1:%d" % port, "--tills", "8", "--seconds",
                              str(3 * args.seconds + 30), "--products", "500", "--branches", "2",
                              "--password", "pw", "--logins", "4"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    time.sleep(3)
    try:
        measure(args, port, web, "alone")
        half = struct.pack("<ii", 1, 40) + b"\x5c\x02\0\0\0\0\0\0T0"
        crowds = [Crowd(port, args.idle, 10), Crowd(port, args.half, 20, half)]
        request = b"GET /?page=getVersion HTTP/1.1\r\nHost: shop\r\nUser-Agent: slow\r\n\r\n"
        crowds.append(Crowd(web, args.slow, 30, request[:1], request[1:]))
        body_head = (b"POST /?page=webLogin HTTP/1.1\r\nHost: shop\r\nContent-Type: "
                     b"application/x-www-form-urlencoded\r\nContent-Length: 10000\r\n\r\n")
        crowds.append(Crowd(web, args.slow_body, 70, body_head + b"x", b"y"))
        getinfo = struct.pack("<i", 4)
        half_login = login_request("T0101", "pw")
        half_login = half_login[:len(half_login) // 2]
        crowds.append(Crowd(port, args.after_command, 50, getinfo + half_login))
        crowds.append(Crowd(port, args.after_command, 60, getinfo, half_login))
        began = time.time()
        tills_idle = IdleTills(port, args.logged_in, 40, "T0101", "pw")
        print("the idle tills logged in one after the other in %.1f s, the slowest LOGIN %.0f ms" %
              (time.time() - began, tills_idle.slowest * 1000))
        time.sleep(2)
        print("crowd: %d idle, %d half-sent on the link, %d slow on the web, %d slow bodies, "
              "%d + %d half frames after GETINFO, %d logged-in idle tills (%d logged in, %d logins failed)" %
              (args.idle, args.half, args.slow, args.slow_body, args.after_command, args.after_command,
               args.logged_in, tills_idle.logins, tills_idle.failed))
        measure(args, port, web, "crowd held")
        print("connections the server closed meanwhile: idle %d, half-sent %d, slow web %d, slow bodies %d, "
              "half frames after GETINFO %d (one write) and %d (trickled)" % tuple(c.closed for c in crowds))
        print("idle logged-in tills: %d logins, %d failed" % (tills_idle.logins, tills_idle.failed))
        tills_idle.close()
        for c in crowds:
            c.close()
    finally:
        tills.terminate()
        out = tills.communicate()[0].decode(errors="replace")
        srv.terminate()
        srv.wait()
    print("selling tills (zorvanta-load):")
    for line in out.splitlines():
        if any(w in line.lower() for w in ("sales", "error", "refus", "insert so", "login")):
            print("  " + line)


if __name__ == "__main__":
    sys.exit(main())
