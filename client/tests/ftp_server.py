"""A small FTP server on 127.0.0.1 for the remote-support download tests.

Usage: ftp_server.py ROOT USER PASSWORD BYTES_PER_SECOND COMMAND_LOG
Serves ROOT read-only to one account; a rate above 0 slows every transfer
to about that many bytes a second. Prints "port N" once it listens on a
free port, and writes every command it receives (but a password) to
COMMAND_LOG, one a line. Runs until it is killed.
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user, password, rate, log_path = sys.argv[1:6]
    rate = int(rate)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")

    class Throttled(ThrottledDTPHandler):
        read_limit = rate
        write_limit = rate

    log = open(log_path, "a", buffering=1)

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            log.write("%s %s\n" % (cmd, "" if cmd == "PASS" else (arg or "")))
            return super().pre_process_command(line, cmd, arg)

    Handler.authorizer = authorizer
    Handler.dtp_handler = Throttled if rate > 0 else DTPHandler
    Handler.banner = "ready"
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("port %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
