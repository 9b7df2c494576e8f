#!/usr/bin/env python3
"""The sync tests' Linux peers (radicale, xandikos, the fault proxy, the other device) for a
test program run under wine. wine starts a Linux program from a Windows one detached, with no
exit status and no way to stop it, so this starts them on the program's behalf.

    peers.py COMMAND [ARGS...]

Runs COMMAND with WOBBLET_TEST_PEERS=PORT:TOKEN in its environment and answers its requests
on 127.0.0.1:PORT: one JSON object a connection, with the token, answered by one JSON line.
When COMMAND ends, it stops every process it started, removes their folders and exits with
COMMAND's status. servers.h is the other side; the processes are started as it starts them
on Linux.
"""
import json
import os
import secrets
import shutil
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"
TOKEN = secrets.token_hex(16)

lock = threading.Lock()
peers = {}  # id -> Peer
next_id = [1]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    try:
        socket.create_connection(("127.0.0.1", port), 0.2).close()
        return True
    except OSError:
        return False


class Peer:
    def __init__(self, command, port, folder=None):
        self.command, self.port, self.folder, self.process = command, port, folder, None
        self.tls = []

    def start(self):
        self.stop()
        self.process = subprocess.Popen(self.command + self.tls, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not accepts(self.port) and time.monotonic() < deadline and self.process.poll() is None:
            time.sleep(0.05)
        return self.running()

    def running(self):
        return self.process is not None and self.process.poll() is None and accepts(self.port)

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.process = None

    def end(self):
        self.stop()
        if self.folder:
            shutil.rmtree(self.folder, ignore_errors=True)


def certificate(name):
    """A self-signed certificate for 127.0.0.1 and localhost, as servers.h makes one."""
    folder = tempfile.mkdtemp(prefix="wobblet-peer-")
    cert, key = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=" + name, "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key,
                    "-out", cert], capture_output=True, check=True)
    printed = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha256"],
                             capture_output=True, check=True).stdout.decode()
    return Peer(None, None, folder), {"cert": cert, "key": key, "fingerprint": printed.split("=", 1)[1].strip()}


def radicale_tls(tls):
    return ["--ssl", "--certificate", tls["cert"], "--key", tls["key"]] if tls else []


def server(kind, user, password, tls):
    folder = tempfile.mkdtemp(prefix="wobblet-peer-")
    port = free_port()
    storage = os.path.join(folder, "storage")
    if kind == "radicale":
        users = os.path.join(folder, "users")
        line = subprocess.run(["htpasswd", "-niB", user], input=password.encode(), capture_output=True,
                              check=True).stdout
        with open(users, "wb") as f:
            f.write(line.strip() + b"\n")
        command = ["radicale", "--config", "", "--server-hosts", "127.0.0.1:%d" % port,
                   "--storage-filesystem-folder", storage, "--auth-type", "htpasswd",
                   "--auth-htpasswd-filename", users, "--auth-htpasswd-encryption", "bcrypt",
                   "--auth-delay", "0", "--rights-type", "owner_only", "--logging-level", "warning"]
    elif kind == "xandikos":
        command = ["xandikos", "-d", storage, "--defaults", "-l", "127.0.0.1", "-p", str(port)]
    else:
        raise ValueError("no server " + kind)
    peer = Peer(command, port, folder)
    # With a certificate, radicale speaks https only.
    peer.tls = radicale_tls(tls)
    return peer


def add(peer):
    with lock:
        pid = next_id[0]
        next_id[0] += 1
        peers[pid] = peer
    return pid


def answer(request):
    op = request["op"]
    if op == "server":
        peer = server(request["kind"], request["user"], request["password"], request.get("tls"))
        pid = add(peer)
        return {"id": pid, "port": peer.port, "storage": os.path.join(peer.folder, "storage"),
                "running": peer.start()}
    if op == "proxy":
        port = free_port()
        peer = Peer([PYTHON, os.path.join(HERE, "fault_proxy.py"), str(port), str(request["upstream"])], port)
        pid = add(peer)
        return {"id": pid, "port": port, "running": peer.start()}
    if op == "certificate" and "id" not in request:
        folder, made = certificate(request["name"])
        add(folder)
        return made
    if op == "other":
        done = subprocess.run([PYTHON, os.path.join(HERE, "other_device.py")] + request["args"],
                              input=request.get("input", "").encode(), capture_output=True, timeout=120)
        return {"status": done.returncode, "out": done.stdout.decode(), "err": done.stderr.decode()}
    with lock:
        peer = peers[request["id"]]
    if op == "start":
        return {"running": peer.start()}
    if op == "stop":
        peer.stop()
        return {}
    if op == "certificate":
        # From the next start on.
        peer.tls = radicale_tls(request["tls"])
        return {}
    if op == "running":
        return {"running": peer.running()}
    if op == "end":
        with lock:
            peers.pop(request["id"], None)
        peer.end()
        return {}
    raise ValueError("no operation " + op)


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        try:
            request = json.loads(self.rfile.readline(1 << 20))
            if request.get("token") != TOKEN:
                return
            reply = answer(request)
        except Exception as e:  # told to the test, which fails on it
            reply = {"error": "%s: %s" % (type(e).__name__, e)}
        self.wfile.write(json.dumps(reply).encode() + b"\n")


class Listener(socketserver.ThreadingTCPServer):
    daemon_threads = True


def main():
    # Stopped from outside (ctest's timeout): the same clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    listener = Listener(("127.0.0.1", 0), Handler)
    threading.Thread(target=listener.serve_forever, daemon=True).start()
    env = dict(os.environ, WOBBLET_TEST_PEERS="%d:%s" % (listener.server_address[1], TOKEN))
    status = 1
    try:
        status = subprocess.run(sys.argv[1:], env=env).returncode
    finally:
        listener.shutdown()
        with lock:
            left = list(peers.values())
            peers.clear()
        for peer in left:
            peer.end()
    sys.exit(status)


if __name__ == "__main__":
    main()
