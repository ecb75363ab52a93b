#!/usr/bin/python3
"""Two FTP servers on 127.0.0.1 for the FTP download tests (pyftpdlib).

    ftp_peer.py DIR

Both servers share one set of accounts:
    anonymous          read-only, home DIR/ftp/anon
    USER / PASSWORD    read-only, home DIR/ftp/user (the name and a random password are
                       kept in DIR/ftp-secrets)
The second server sends at most 64 KB/s, so that a transfer lasts long enough to be
interrupted. The tests put the files they fetch into the two home folders themselves.

Writes DIR/ftp.env once both listen and DIR/ftp.pid; runs until SIGTERM.
"""

import logging
import os
import secrets
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.ioloop import IOLoop
from pyftpdlib.servers import FTPServer

USER = "quorvina"


def write_atomically(path, text, mode=0o644):
    temporary = path + ".tmp"
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)


def load_password(folder):
    path = os.path.join(folder, "ftp-secrets")
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            return f.read().strip()
    password = secrets.token_hex(12)
    write_atomically(path, password + "\n", 0o600)
    return password


class SlowDTP(ThrottledDTPHandler):
    read_limit = 64 * 1024
    write_limit = 64 * 1024


def main():
    folder = os.path.abspath(sys.argv[1])
    # The server changes into a session's folder for each CWD and back into the folder it
    # started in: that must be one that outlives every test, not the caller's.
    os.chdir(folder)
    anon_root = os.path.join(folder, "ftp", "anon")
    user_root = os.path.join(folder, "ftp", "user")
    os.makedirs(anon_root, exist_ok=True)
    os.makedirs(user_root, exist_ok=True)
    password = load_password(folder)

    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(anon_root, perm="elr")
    authorizer.add_user(USER, password, user_root, perm="elr")

    class Normal(FTPHandler):
        pass

    class Slow(FTPHandler):
        dtp_handler = SlowDTP

    for handler in (Normal, Slow):
        handler.authorizer = authorizer
        handler.banner = "Quorvina test peer"
        handler.permit_foreign_addresses = False
        handler.use_encoding = "utf8"
        handler.auth_failed_timeout = 0.2

    ioloop = IOLoop.instance()
    normal = FTPServer(("127.0.0.1", 0), Normal, ioloop=ioloop)
    slow = FTPServer(("127.0.0.1", 0), Slow, ioloop=ioloop)

    def stop(*_):
        ioloop.close()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    write_atomically(os.path.join(folder, "ftp.pid"), "%d\n" % os.getpid())
    write_atomically(
        os.path.join(folder, "ftp.env"),
        "export QUORVINA_TEST_FTP_PORT=\"%d\"\n"
        "export QUORVINA_TEST_FTP_SLOW_PORT=\"%d\"\n"
        "export QUORVINA_TEST_FTP_ANON_ROOT=\"%s\"\n"
        "export QUORVINA_TEST_FTP_USER_ROOT=\"%s\"\n"
        "export QUORVINA_TEST_FTP_USER=\"%s\"\n"
        "export QUORVINA_TEST_FTP_PASSWORD=\"%s\"\n"
        % (normal.address[1], slow.address[1], anon_root, user_root, USER, password),
        0o600,
    )
    ioloop.loop(timeout=0.5, blocking=True)


if __name__ == "__main__":
    main()
