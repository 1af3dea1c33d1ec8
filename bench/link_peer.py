"""The client link as the benches speak it: a free loopback port, a LOGIN
frame and a reply read whole (a long reply comes in pieces of 64 KB, each
acknowledged with one byte, as a till does); and the small shop the Python
benches serve (2 branches, 500 products, no past orders, password "pw")."""
import os
import shlex
import socket
import struct
import subprocess
import tempfile
import threading

LOGIN = 1
LAYOUT = 604


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def login_request(user, password):
    payload = struct.pack("<ii", LAYOUT, 0) + user.encode() + b"\0" + password.encode() + b"\0"
    return struct.pack("<ii", LOGIN, len(payload)) + payload


def receive_exactly(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def read_reply(s):
    """The reply frame's payload, or None when the link ended first (or the
    frame is empty or past any reply's size)."""
    head = receive_exactly(s, 4)
    if head is None:
        return None
    n = struct.unpack("<i", head)[0]
    if n <= 0 or n > 1 << 26:
        return None
    if n <= 65536:
        return receive_exactly(s, n)
    body = b""
    while len(body) < n:
        piece = receive_exactly(s, min(65536, n - len(body)))
        if piece is None:
            return None
        body += piece
        s.sendall(b"\x01")
    return body


def start_small_shop(bin_dir, tills, server=None, wrap=None, prefix="shop-"):
    """Makes the shop (`tills` tills a branch) in a folder named after its
    client-link port under $TMPDIR, with the web port on another free port,
    and starts the server on it (`server`: another program, an older build;
    `wrap`: a tool to run it under). Gives (process, port, web port, folder)
    once the client link listens; the server's errors go to errors.txt."""
    bin_dir = os.path.abspath(bin_dir)
    server = os.path.abspath(server or os.path.join(bin_dir, "apps", "ZorvantaServer"))
    port, web = free_port(), free_port()
    folder = os.path.join(tempfile.mkdtemp(prefix=prefix), str(port))
    os.mkdir(folder)
    with open(os.path.join(folder, "server.ini"), "wb") as f:
        f.write(b"[Server]\r\ninitialAdminPassword=OPEN\r\nlistenHost=127.0.0.1\r\nwebListenHost=127.0.0.1\r\n")
    subprocess.run([os.path.join(bin_dir, "bench", "zorvanta-gen"), folder, "--branches", "2", "--tills", str(tills),
                    "--products", "500", "--customers", "10", "--orders", "0", "--password", "pw", "--web-port",
                    str(web)], check=True, stdout=subprocess.DEVNULL)
    return serve_folder(bin_dir, folder, server, wrap), port, web, folder


def serve_folder(bin_dir, folder, server=None, wrap=None):
    """Starts the server (as start_small_shop does) on a shop folder made
    by it, or a copy of one; gives the process once the client link
    listens."""
    server = os.path.abspath(server or os.path.join(os.path.abspath(bin_dir), "apps", "ZorvantaServer"))
    srv = subprocess.Popen(shlex.split(wrap or "") + [server, "--headless"], cwd=folder, stdout=subprocess.PIPE,
                           stderr=open(os.path.join(folder, "errors.txt"), "wb"))
    for line in srv.stdout:
        if b"listening on" in line:
            break
    threading.Thread(target=lambda: [None for _ in srv.stdout], daemon=True).start()
    return srv
