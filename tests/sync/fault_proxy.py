#!/usr/bin/env python3
"""A small HTTP proxy for the sync's fault tests: it passes requests to a CalDAV server on
127.0.0.1 and, when told to, answers 500, hangs, cuts an answer halfway, points hrefs at
another host, redirects in a loop or sends a huge answer.

    fault_proxy.py PORT UPSTREAM_PORT
    POST /__mode/MODE/AFTER   switches the mode once AFTER more requests have passed
"""
import http.client
import http.server
import socketserver
import sys
import threading
import time

state = {"mode": "pass", "after": 0}
lock = threading.Lock()
UPSTREAM = int(sys.argv[2])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        if self.path.startswith("/__mode/"):
            _, _, mode, after = self.path.split("/")
            with lock:
                state["mode"], state["after"] = mode, int(after)
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        length = int(self.headers.get("Content-Length", 0) or 0)
        body = self.rfile.read(length) if length else b""
        with lock:
            if state["after"] > 0:
                state["after"] -= 1
                mode = "pass"
            else:
                mode = state["mode"]
        if mode == "error500":
            self.send_response(500)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode == "hang":
            time.sleep(60)
            return
        if mode == "redirect_loop":
            self.send_response(302)
            self.send_header("Location", self.path)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode == "huge":
            self.send_response(207)
            self.send_header("Content-Type", "application/xml")
            self.end_headers()
            chunk = b"<!-- " + b"x" * 65536 + b" -->"
            try:
                self.wfile.write(b'<?xml version="1.0"?><multistatus xmlns="DAV:">')
                for _ in range(2000):
                    self.wfile.write(chunk)
            except OSError:
                pass
            self.close_connection = True
            return
        conn = http.client.HTTPConnection("127.0.0.1", UPSTREAM, timeout=30)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
        conn.request(self.command, self.path, body=body, headers=headers)
        resp = conn.getresponse()
        data = resp.read()
        if mode == "offsite":
            data = data.replace(b"<D:href>/", b"<D:href>http://elsewhere.invalid/")
            data = data.replace(b"<href>/", b"<href>http://elsewhere.invalid/")
            data = data.replace(b"<ns0:href>/", b"<ns0:href>http://elsewhere.invalid/")
        self.send_response(resp.status)
        for k, v in resp.getheaders():
            if k.lower() not in ("content-length", "transfer-encoding", "connection"):
                self.send_header(k, v)
        if mode == "cut" and not data:
            # Nothing to cut in half: the connection drops before the answer ends.
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "cut":
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_PUT = do_DELETE = do_POST = do_OPTIONS = handle_any

    def handle_one_request(self):
        self.raw_requestline = self.rfile.readline(65537)
        if not self.raw_requestline:
            self.close_connection = True
            return
        if not self.parse_request():
            return
        self.handle_any()
        self.wfile.flush()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


Server(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
