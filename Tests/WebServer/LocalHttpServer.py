#!/usr/bin/env python3
"""A small HTTP server for the web request tests, bound to 127.0.0.1 only.

It prints "PORT <n>" on its first line once it listens, answers at most --max-requests requests,
and exits after --lifetime seconds whatever happens. Every request is appended to the --log file
(before its answer is sent) as:

    REQUEST <method> <path>
    PEER <address>:<port>           the client's end of the connection
    HEADER <name>: <value>          one line per header, in the order received
    BODY <hex of the body>
    END

with backslash, carriage return and line feed in names and values written as \\\\, \\r and \\n.

Routes (query parameters in brackets):
    /bytes [length, chunked=0|1, piece]   deterministic bytes: byte i is (i * 7 + i // 251) & 0xFF
    /status [code]                        that status with the body "status <code>"
    /redirect [code, location]            that status; Location only when location is given
    /delay [ms]                           waits, then answers 200 "delayed"
    /echo                                 200, the request line, headers and body as the body
    /verify [length]                      200 "verified <method> <length>" when the body is the /bytes
                                          body of `length`, else 400 saying where it differs
    /chain [code, hops, to]               that status with Location /chain of one hop fewer, the
                                          last hop's Location `to`: a redirect chain of `hops` hops
    /chain?loop=1 [code]                  that status with Location this very path: endless redirects
    /headers [name, count]                200 with `count` headers `name: v<i>`
    /trickle [length, piece, pause_ms, chunked=0|1, with_head=0|1]
                                          the /bytes body sent in pieces with a pause after each, with
                                          a Content-Length or, chunked, without one; with_head=1 sends
                                          the head and the first piece in one write
    /short [length, sent]                 announces Content-Length `length`, sends `sent` bytes, closes
    /file [name]                          the file of that plain name in the --root folder, else 404
    /etag [tag, length]                   304 with no body when If-None-Match is `tag`, else 200
                                          with ETag `tag` and the /bytes body of `length`
    /config [tag]                         the --root folder's "config.json" (else {}), with ETag `tag`
    /v1/events                            200 "ok", or the status the --root folder's "events-status"
                                          file holds while it exists (a test's outage of the service)
"""
import argparse
import http.server
import os
import re
import socketserver
import sys
import threading
import time
import urllib.parse

MAX_BODY = 64 * 1024 * 1024
MAX_LENGTH = 1 << 41


_pattern = b""
_pattern_lock = threading.Lock()


def pattern_bytes(start, count):
    global _pattern
    with _pattern_lock:
        if len(_pattern) < start + count:
            size = max(start + count, 2 * len(_pattern))
            _pattern = bytes(((i * 7 + i // 251) & 0xFF) for i in range(size))
        return _pattern[start:start + count]


def escape(text):
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def read_body(self):
        if self.headers.get("Expect", "").lower() == "100-continue":
            self.send_response_only(100)
            self.end_headers()
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = bytearray()
            while True:
                line = self.rfile.readline(1024)
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    break
                if len(body) + size > MAX_BODY:
                    raise ValueError("body too large")
                body += self.rfile.read(size)
                self.rfile.readline(1024)
            return bytes(body)
        length = int(self.headers.get("Content-Length", "0") or "0")
        if length < 0 or length > MAX_BODY:
            raise ValueError("body too large")
        if length == 0:
            return b""
        return self.rfile.read(length)

    def record(self, body):
        lines = ["REQUEST %s %s" % (self.command, escape(self.path)), "PEER %s:%d" % self.client_address[:2]]
        for name, value in self.headers.items():
            lines.append("HEADER %s: %s" % (escape(name), escape(value)))
        lines.append("BODY " + body.hex())
        lines.append("END")
        with self.server.log_lock:
            with open(self.server.log_path, "a") as log:
                log.write("\n".join(lines) + "\n")

    def answer(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        self.server.count_request()
        body = self.read_body()
        self.record(body)
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))

        def number(name, default):
            value = int(query.get(name, default))
            if value < 0 or value > MAX_LENGTH:
                raise ValueError("parameter out of range")
            return value

        route = url.path
        if route == "/bytes":
            length = number("length", 0)
            piece = max(1, number("piece", 65536))
            if query.get("chunked") == "1":
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for start in range(0, length, piece):
                    data = pattern_bytes(start, min(piece, length - start))
                    self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
                self.wfile.write(b"0\r\n\r\n")
            else:
                self.answer(200, pattern_bytes(0, length))
        elif route == "/status":
            code = number("code", 200)
            self.answer(code, b"status %d" % code)
        elif route == "/redirect":
            code = number("code", 302)
            headers = [("Location", query["location"])] if "location" in query else []
            self.answer(code, b"redirect", headers)
        elif route == "/delay":
            time.sleep(number("ms", 0) / 1000.0)
            self.answer(200, b"delayed")
        elif route == "/echo":
            text = "%s %s %s\n" % (self.command, self.path, self.request_version)
            for name, value in self.headers.items():
                text += "%s: %s\n" % (name, value)
            self.answer(200, text.encode("latin-1") + b"\n" + body)
        elif route == "/verify":
            length = number("length", 0)
            expected = pattern_bytes(0, length)
            if body == expected:
                self.answer(200, b"verified %s %d" % (self.command.encode("ascii"), len(body)))
            else:
                at = next((i for i in range(min(len(body), length)) if body[i] != expected[i]), min(len(body), length))
                self.answer(400, b"mismatch at byte %d of %d (length %d)" % (at, length, len(body)))
        elif route == "/chain":
            code = number("code", 302)
            hops = number("hops", 1)
            target = query.get("to", "/status")
            if query.get("loop") == "1":
                target = self.path
            elif hops > 1:
                target = "/chain?" + urllib.parse.urlencode({"code": code, "hops": hops - 1, "to": target})
            self.answer(code, b"hop %d" % hops, [("Location", target)])
        elif route == "/headers":
            name = query.get("name", "X-Repeated")
            self.answer(200, b"headers", [(name, "v%d" % i) for i in range(number("count", 1))])
        elif route == "/trickle":
            length = number("length", 0)
            piece = max(1, number("piece", 1000))
            pause = number("pause_ms", 10) / 1000.0
            chunked = query.get("chunked") == "1"
            self.send_response(200)
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", str(length))
            head = b""
            if query.get("with_head") == "1":
                # The client reads the head and the body's start in one go.
                self._headers_buffer.append(b"\r\n")
                head = b"".join(self._headers_buffer)
                self._headers_buffer = []
            else:
                self.end_headers()
            for start in range(0, length, piece):
                data = pattern_bytes(start, min(piece, length - start))
                self.wfile.write(head + (b"%x\r\n" % len(data) + data + b"\r\n" if chunked else data))
                head = b""
                self.wfile.flush()
                time.sleep(pause)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
        elif route == "/short":
            length = number("length", 0)
            sent = min(number("sent", 0), length)
            self.send_response(200)
            self.send_header("Content-Length", str(length))
            self.end_headers()
            self.wfile.write(pattern_bytes(0, sent))
            self.wfile.flush()
            self.close_connection = True
        elif route == "/etag":
            tag = query.get("tag", "")
            if self.headers.get("If-None-Match") == tag:
                self.send_response(304)
                self.send_header("ETag", tag)
                self.end_headers()
            else:
                self.answer(200, pattern_bytes(0, number("length", 0)), [("ETag", tag)])
        elif route == "/config":
            # The cloud configuration: the served folder's "config.json" (else an empty document),
            # with the entity tag the query names.
            root = self.server.root
            document = b"{}"
            if root and os.path.isfile(os.path.join(root, "config.json")):
                with open(os.path.join(root, "config.json"), "rb") as served:
                    document = served.read()
            headers = [("ETag", query["tag"])] if "tag" in query else []
            self.answer(200, document, headers)
        elif route == "/v1/events":
            root = self.server.root
            status = os.path.join(root, "events-status") if root else ""
            code = 200
            if status and os.path.isfile(status):
                with open(status, "rb") as named:
                    code = int(named.read().strip() or b"200")
                if code < 100 or code > 599:
                    raise ValueError("status out of range")
            self.answer(code, b"ok" if code == 200 else b"status %d" % code)
        elif route == "/file":
            # Plain names only: a request never reaches outside the served folder.
            name = query.get("name", "")
            root = self.server.root
            if root and re.fullmatch(r"[A-Za-z0-9_-][A-Za-z0-9._-]*", name) and os.path.isfile(os.path.join(root, name)):
                with open(os.path.join(root, name), "rb") as served:
                    self.answer(200, served.read())
            else:
                self.answer(404, b"no such file")
        else:
            self.answer(404, b"no such route")

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = do_PATCH = do_OPTIONS = handle_any

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ValueError, KeyError):
            self.close_connection = True
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # A hundred clients connect at once; a short backlog would drop their connection attempts into
    # the system's retry delays of seconds.
    request_queue_size = 256

    def __init__(self, max_requests, log_path, root):
        super().__init__(("127.0.0.1", 0), Handler)
        self.root = root
        self.max_requests = max_requests
        self.handled = 0
        self.count_lock = threading.Lock()
        self.log_lock = threading.Lock()
        self.log_path = log_path

    def count_request(self):
        with self.count_lock:
            self.handled += 1
            if self.handled > self.max_requests:
                raise ValueError("request limit reached")
            if self.handled == self.max_requests:
                threading.Timer(1.0, self.shutdown).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--max-requests", type=int, default=1000)
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--log", required=True)
    parser.add_argument("--root", default="")
    args = parser.parse_args()
    server = Server(args.max_requests, args.log, args.root)
    open(args.log, "w").close()
    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever(poll_interval=0.05)


if __name__ == "__main__":
    main()
