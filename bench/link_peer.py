"""The client link as the benches speak it: a free loopback port, a LOGIN
frame and a reply read whole (a long reply comes in pieces of 64 KB, each
acknowledged with one byte, as a till does)."""
import socket
import struct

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
