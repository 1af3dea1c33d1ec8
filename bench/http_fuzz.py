#!/usr/bin/env python3
"""http_fuzz.py: malformed and mutated web requests against a running
ZorvantaServer for a while, with the server's memory sampled as it goes.

  bench/http_fuzz.py --port WEBPORT --pid SERVERPID [--minutes 10] [--clients 8] [--seed 1]
  bench/http_fuzz.py --bin build/rel [--server PROGRAM] [--minutes 60] [--sample-seconds 60]

With --bin (a Release build folder: apps/ZorvantaServer, bench/zorvanta-gen)
the bench makes a small shop itself (2 branches, 2 tills each, 500 products,
no past orders) in a folder under $TMPDIR, runs the server on it (--server
names another program, an older build for the figure before) and stops it at
the end; --wrap runs the server under a tool (e.g. "heaptrack -o FILE").

Each client sends one request per connection, built from a valid request of
one of the program's pages (GET with parameters, POST forms and multipart
uploads, static files, traversal attempts) and then mutated: bytes flipped,
inserted or cut, the head or the body truncated, lengths that lie, huge
fields, bare CRs and zero bytes, unknown methods. Prints the requests sent,
how they were answered (status, or closed without one), and the server's
memory every --sample-seconds (30): VmRSS and RssAnon of /proc/PID/status,
the anonymous part being the heap and stacks a leak shows in; exit 1 when
the server died.
"""
import argparse
import os
import random
import socket
import subprocess
import sys
import threading
import time

from link_peer import start_small_shop

PAGES = ("barcode14 barcode9 booking branchList branchListJ brandList brandListJ brandPage brandQListJ canLogin "
         "categoryList categoryPage categoryQList categoryQListJ checkLogin customerCategoryList customerExist "
         "customerInsert customerOrderSearch customerSearch deskList deskUse getVersion insertTO invoiceAppPage "
         "invoiceStatusPage json keywordPage logOut mainMenu modelPage orderInsert orderList orderSearch "
         "orderUpdate package packageCatList packageList productInfo productInfoJ productList productListJ "
         "productOption productReport purchaseListJ purchaseRecord repairSearch saleDReport saleHReport saleReport "
         "searchProduct searchWord selectProduct sendOutStat shopInfo showProduct showQProduct simpleReport "
         "simpleReportW soCategoryList soRecord soReport soReportW stocktake supplierListJ toPO updateProduct "
         "uploadProduct vguang webLogin workReport xml").split()
PARAMS = ["session", "branch", "fromDate", "toDate", "fromTime", "toTime", "date", "time", "oid", "id", "password",
          "barcode", "name", "word", "page", "qty", "price", "json", "category", "brand", "start", "count"]
VALUES = ["", "0", "1", "-1", "2147483648", "99999999999999999999", "20261219", "2026-12-19", "../../etc/passwd",
          "%00", "%zz", "'\"<>", "a" * 5000, "\u7d05\u8336".encode("big5", "replace").decode("latin1"), "1e308",
          "00000000000000000000000000000000", "%2e%2e%2f", "NaN"]
FILES = ["/", "/index.html", "/../server.ini", "/%2e%2e/%2e%2e/etc/passwd", "/photo/1.jpg", "/a.exe", "/log/",
         "//", "/x" * 300, "/web/../../version.cfg"]


def query(rnd):
    pairs = ["page=" + rnd.choice(PAGES)]
    for _ in range(rnd.randint(0, 8)):
        pairs.append(rnd.choice(PARAMS) + "=" + rnd.choice(VALUES))
    return "&".join(pairs)


def valid_request(rnd):
    kind = rnd.randint(0, 4)
    if kind == 0:
        return ("GET /?%s HTTP/1.1\r\nHost: shop\r\n\r\n" % query(rnd)).encode("latin1")
    if kind == 1:
        body = query(rnd).encode("latin1")
        return (b"POST / HTTP/1.1\r\nHost: shop\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                b"Content-Length: %d\r\n\r\n" % len(body)) + body
    if kind == 2:
        b = "----b%d" % rnd.randint(0, 1 << 30)
        part = ("--%s\r\nContent-Disposition: form-data; name=\"page\"\r\n\r\n%s\r\n--%s\r\nContent-Disposition: "
                "form-data; name=\"photo\"; filename=\"%s\"\r\nContent-Type: image/jpeg\r\n\r\n" %
                (b, rnd.choice(PAGES), b, rnd.choice(["a.jpg", "../../x.jpg", "", "a" * 300]))).encode("latin1")
        part += os.urandom(rnd.randint(0, 3000)) + ("\r\n--%s--\r\n" % b).encode()
        return (("POST / HTTP/1.1\r\nHost: shop\r\nContent-Type: multipart/form-data; boundary=%s\r\n"
                 "Content-Length: %d\r\n\r\n" % (b, len(part))).encode() + part)
    if kind == 3:
        return ("GET %s HTTP/1.0\r\n\r\n" % rnd.choice(FILES)).encode("latin1")
    return (rnd.choice(["HEAD", "PUT", "BREW", "GE", "OPTIONS", "DELETE"]) + " /?%s HTTP/1.1\r\n\r\n" %
            query(rnd)).encode("latin1")


def mutate(rnd, data):
    data = bytearray(data)
    for _ in range(rnd.randint(0, 6)):
        op = rnd.randint(0, 8)
        at = rnd.randint(0, max(0, len(data) - 1))
        if op == 0 and data:
            data[at] = rnd.randint(0, 255)
        elif op == 1:
            data[at:at] = os.urandom(rnd.randint(1, 40))
        elif op == 2:
            del data[at:at + rnd.randint(1, 40)]
        elif op == 3:
            data = data[:at]
        elif op == 4:
            data[at:at] = rnd.choice([b"\r", b"\0", b"\n\n", b"\r\r\n", b"Content-Length: 99999999\r\n",
                                      b"Content-Length: -5\r\n", b"Transfer-Encoding: chunked\r\n",
                                      b"X: " + b"y" * 70000 + b"\r\n"])
        elif op == 5:
            data += os.urandom(rnd.randint(1, 2000))
    return bytes(data)


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.sent = 0
        self.answers = {}

    def add(self, answer):
        with self.lock:
            self.sent += 1
            self.answers[answer] = self.answers.get(answer, 0) + 1


def client(port, seed, until, stats):
    rnd = random.Random(seed)
    while time.time() < until:
        req = valid_request(rnd)
        if rnd.random() < 0.9:
            req = mutate(rnd, req)
        s = socket.socket()
        s.settimeout(40)
        answer = "closed"
        try:
            s.connect(("127.0.0.1", port))
            s.sendall(req)
            if rnd.random() < 0.5:
                s.shutdown(socket.SHUT_WR)
            head = s.recv(32)
            if head.startswith(b"HTTP/1."):
                answer = head[9:12].decode(errors="replace")
            elif head:
                answer = "other"
            while s.recv(65536):
                pass
        except socket.timeout:
            answer = "timeout"
        except OSError:
            answer = "reset"
        finally:
            s.close()
        stats.add(answer)


def memory_kb(pid):
    """(VmRSS, RssAnon) in KB, or None when the process is gone."""
    found = {}
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                key = line.split(":")[0]
                if key in ("VmRSS", "RssAnon"):
                    found[key] = int(line.split()[1])
    except OSError:
        return None
    if "VmRSS" not in found:
        return None
    return found["VmRSS"], found.get("RssAnon", 0)


def start_shop(args):
    """Makes the two-branch shop and starts the server on it; gives
    (process, web port, folder) once the web port answers."""
    srv, _, web, folder = start_small_shop(args.bin, 2, args.server, args.wrap, "http-fuzz-")
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", web), 1).close()
            break
        except OSError:
            time.sleep(0.2)
    return srv, web, folder


def server_pid(srv):
    """The server's own process id, also when it runs under a wrapping tool."""
    try:
        out = subprocess.run(["pgrep", "-P", str(srv.pid)], capture_output=True, text=True).stdout.split()
        for child in out:
            with open("/proc/%s/comm" % child) as f:
                if "Zorvanta" in f.read():
                    return int(child)
    except OSError:
        pass
    return srv.pid


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int)
    ap.add_argument("--pid", type=int)
    ap.add_argument("--bin")
    ap.add_argument("--server")
    ap.add_argument("--wrap")
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--clients", type=int, default=8)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--sample-seconds", type=float, default=30)
    args = ap.parse_args()
    srv = None
    if args.bin:
        srv, args.port, folder = start_shop(args)
        time.sleep(2)
        args.pid = server_pid(srv)
        print("server %d on web port %d in %s" % (args.pid, args.port, folder), flush=True)
    elif args.port is None or args.pid is None:
        ap.error("either --bin, or --port and --pid")
    try:
        return fuzz(args)
    finally:
        if srv is not None:
            srv.terminate()
            try:
                srv.wait(60)
            except subprocess.TimeoutExpired:
                srv.kill()


def fuzz(args):
    start = time.time()
    until = start + args.minutes * 60
    stats = Stats()
    threads = [threading.Thread(target=client, args=(args.port, args.seed * 1000 + i, until, stats), daemon=True)
               for i in range(args.clients)]
    for t in threads:
        t.start()
    print("minute  requests  VmRSS (MB)  RssAnon (MB)", flush=True)
    while time.time() < until:
        time.sleep(min(args.sample_seconds, max(0.1, until - time.time())))
        m = memory_kb(args.pid)
        if m is None:
            print("the server is gone", flush=True)
            return 1
        print("%6.1f  %8d  %10.1f  %12.1f" % ((time.time() - start) / 60, stats.sent, m[0] / 1024, m[1] / 1024),
              flush=True)
    for t in threads:
        t.join(60)
    print("answers:", dict(sorted(stats.answers.items())), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
