#!/usr/bin/python3
"""An HTTP server on 127.0.0.1 for the download and internet-check tests.

    http_peer.py DIR

Listens on a free port, writes DIR/http.env (QUORVINA_TEST_HTTP=http://127.0.0.1:PORT)
once it listens and DIR/http.pid, logs every request to DIR/http-requests.log and runs
until it gets SIGTERM.

Paths (every size in bytes; the body of /bytes, /chunked, /slow, /short and /stall is the
same pattern: byte i is (i * 7 + SEED) % 251, SEED from "?seed=N", 0 by default):
    /check.txt                      a small non-empty text
    /empty                          200 with Content-Length: 0
    /bytes/N                        200, N bytes, Content-Length announced
    /chunked/N                      200, N bytes in chunks, no length announced
    /redirect/K/REST                302 to /redirect/K-1/REST, and /redirect/0/REST to /REST
    /status/CODE/N                  that status with N bytes of body and their length
    /short/ANNOUNCED/SENT           announces ANNOUNCED bytes, sends SENT, closes
    /stall/ANNOUNCED/SENT           announces ANNOUNCED bytes, sends SENT, then waits
    /stall-headers                  accepts the request and answers nothing
    /slow/N/CHUNK/DELAY_MS          N bytes announced, CHUNK bytes every DELAY_MS
    /files/PATH                     the file DIR/files/PATH (tests write what it serves;
                                    the folder is QUORVINA_TEST_HTTP_FILES), 404 when missing
"""

import http.server
import os
import signal
import socketserver
import sys
import threading
import time
import urllib.parse

STALL_SECONDS = 300


def pattern(size, seed, offset=0):
    return bytes(((i * 7 + seed) % 251) for i in range(offset, offset + size))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuorvinaTestPeer/1"

    def log_message(self, fmt, *args):
        pass

    def log_request_line(self):
        line = "%s %s ua=%s accept=%s encoding=%s\n" % (
            self.command,
            self.path,
            self.headers.get("User-Agent", ""),
            self.headers.get("Accept", ""),
            self.headers.get("Accept-Encoding", ""),
        )
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(line)

    def send_body_headers(self, status, length, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def write_slowly(self, data, chunk, delay):
        for at in range(0, len(data), chunk):
            self.wfile.write(data[at:at + chunk])
            self.wfile.flush()
            time.sleep(delay)

    def do_GET(self):
        self.log_request_line()
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        seed = int(query.get("seed", ["0"])[0])
        parts = [p for p in url.path.split("/") if p]
        try:
            self.route(parts, seed)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def route(self, parts, seed):
        if parts == ["check.txt"]:
            body = b"Quorvina check\n"
            self.send_body_headers(200, len(body), "text/plain")
            self.wfile.write(body)
        elif parts == ["empty"]:
            self.send_body_headers(200, 0, "text/plain")
        elif len(parts) == 2 and parts[0] == "bytes":
            size = int(parts[1])
            self.send_body_headers(200, size)
            self.wfile.write(pattern(size, seed))
        elif len(parts) == 2 and parts[0] == "chunked":
            size = int(parts[1])
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            data = pattern(size, seed)
            for at in range(0, size, 1000):
                piece = data[at:at + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        elif len(parts) >= 2 and parts[0] == "redirect":
            hops = int(parts[1])
            rest = "/".join(parts[2:])
            target = "/redirect/%d/%s" % (hops - 1, rest) if hops > 0 else "/" + rest
            if seed:
                target += "?seed=%d" % seed
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif len(parts) == 3 and parts[0] == "status":
            code, size = int(parts[1]), int(parts[2])
            self.send_body_headers(code, size)
            self.wfile.write(pattern(size, seed))
        elif len(parts) == 3 and parts[0] in ("short", "stall"):
            announced, sent = int(parts[1]), int(parts[2])
            self.send_body_headers(200, announced)
            self.wfile.write(pattern(sent, seed))
            self.wfile.flush()
            if parts[0] == "stall":
                self.wait_for_close()
            self.close_connection = True
        elif len(parts) >= 2 and parts[0] == "files":
            root = self.server.files_dir
            path = os.path.realpath(os.path.join(root, *[urllib.parse.unquote(p) for p in parts[1:]]))
            if path.startswith(root + os.sep) and os.path.isfile(path):
                with open(path, "rb") as f:
                    body = f.read()
                self.send_body_headers(200, len(body))
                self.wfile.write(body)
            else:
                body = b"not found\n"
                self.send_body_headers(404, len(body), "text/plain")
                self.wfile.write(body)
        elif parts == ["stall-headers"]:
            self.wait_for_close()
            self.close_connection = True
        elif len(parts) == 4 and parts[0] == "slow":
            size, chunk, delay = int(parts[1]), int(parts[2]), int(parts[3]) / 1000.0
            self.send_body_headers(200, size)
            self.write_slowly(pattern(size, seed), max(chunk, 1), delay)
        else:
            body = b"not found\n"
            self.send_body_headers(404, len(body), "text/plain")
            self.wfile.write(body)

    def wait_for_close(self):
        # Holds the connection open until the client gives up (or a long time passes).
        self.connection.settimeout(1.0)
        deadline = time.monotonic() + STALL_SECONDS
        while time.monotonic() < deadline:
            try:
                if not self.connection.recv(4096):
                    return
            except TimeoutError:
                continue
            except OSError:
                return


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # Many suites connect at once under a parallel ctest: a roomy backlog keeps a burst of
    # connections from being turned away.
    request_queue_size = 128


def write_atomically(path, text):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)


def main():
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    server = Server(("127.0.0.1", 0), Handler)
    server.log_path = os.path.join(folder, "http-requests.log")
    server.log_lock = threading.Lock()
    server.files_dir = os.path.realpath(os.path.join(folder, "files"))
    os.makedirs(server.files_dir, exist_ok=True)
    port = server.server_address[1]
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    write_atomically(os.path.join(folder, "http.pid"), "%d\n" % os.getpid())
    write_atomically(
        os.path.join(folder, "http.env"),
        "export QUORVINA_TEST_HTTP=\"http://127.0.0.1:%d\"\n"
        "export QUORVINA_TEST_HTTP_LOG=\"%s\"\n"
        "export QUORVINA_TEST_HTTP_FILES=\"%s\"\n" % (port, server.log_path, server.files_dir),
    )
    server.serve_forever(poll_interval=0.2)


if __name__ == "__main__":
    main()
