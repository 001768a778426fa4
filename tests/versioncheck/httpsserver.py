#!/usr/bin/env python3
"""Local HTTPS server for the version-check tests and the download bench.

    httpsserver.py ROOT

Makes a CA and a certificate for 127.0.0.1 with openssl in ROOT/tls, listens on
127.0.0.1 on a free port and prints one line "READY <port> <ca.pem>". Then it
prints "GET <path>" for every request it receives. Files are served from
ROOT/files. Special paths (FILE is a path below ROOT/files):

    /nolength/FILE          FILE without a Content-Length (the body ends with the connection)
    /status/CODE            an HTML error page with that status
    /redirect-http/PATH     302 to http://127.0.0.1:<port>/PATH
    /redirect-https/PATH    302 to https://127.0.0.1:<port>/PATH
    /short/FILE             announces the whole FILE, sends half of it and closes
    /length/VALUE/FILE      announces the Content-Length VALUE as it is, sends half of FILE and closes
    /stall/N/FILE           announces the whole FILE, sends N bytes and then nothing
    /big/MIB                MIB mebibytes of generated data with a Content-Length

A file "FILE.behave" beside a served FILE makes a plain request for FILE behave
like one of the special paths: "status CODE", "redirect-http", "redirect-https",
"nolength", "short" or "stall N".
"""
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time

ROOT = os.path.abspath(sys.argv[1])
FILES = os.path.join(ROOT, "files")
TLS = os.path.join(ROOT, "tls")
LOCK = threading.Lock()
PORT = 0


def say(line):
    with LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates():
    os.makedirs(TLS, exist_ok=True)
    ca_key, ca_pem = os.path.join(TLS, "ca.key"), os.path.join(TLS, "ca.pem")
    key, csr, pem = os.path.join(TLS, "server.key"), os.path.join(TLS, "server.csr"), os.path.join(TLS, "server.pem")
    ext = os.path.join(TLS, "server.ext")
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", ca_key, "-out", ca_pem, "-days", "2", "-subj", "/CN=ZelMControl Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n"
                "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
        "-out", pem, "-days", "2", "-extfile", ext)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    return context, ca_pem


CHUNK = os.urandom(1 << 20)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def setup(self):
        # The handshake runs in the request's own thread.
        self.request = self.server.context.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, *args):
        pass

    def file_body(self, rel):
        path = os.path.normpath(os.path.join(FILES, rel.lstrip("/")))
        if not path.startswith(FILES + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def send_body(self, body, length=True, content_type="application/octet-stream"):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def not_found(self, code=404):
        page = ("<!DOCTYPE html><html><head><title>%d</title></head><body><h1>Not Found</h1>"
                "<p>The requested URL was not found on this server.</p></body></html>" % code).encode()
        self.send_response(code)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def behaviour(self):
        """The special path a ".behave" file beside the requested file asks for, or the path itself."""
        rel = self.path.split("?", 1)[0].lstrip("/")
        path = os.path.normpath(os.path.join(FILES, rel + ".behave"))
        if not path.startswith(FILES + os.sep) or not os.path.isfile(path):
            return self.path
        with open(path) as f:
            words = f.read().split()
        if not words:
            return self.path
        if words[0] == "status":
            return "/status/" + (words[1] if len(words) > 1 else "404")
        if words[0] == "stall":
            return "/stall/%s/%s" % (words[1] if len(words) > 1 else "0", rel)
        return "/%s/%s" % (words[0], rel)

    def do_GET(self):
        say("GET " + self.path)
        path = self.behaviour()
        parts = path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        rest = parts[2] if len(parts) > 2 else ""
        if kind == "status":
            self.not_found(int(rest) if rest.isdigit() else 404)
        elif kind in ("redirect-http", "redirect-https"):
            scheme = "http" if kind == "redirect-http" else "https"
            self.send_response(302)
            self.send_header("Location", "%s://127.0.0.1:%d/%s" % (scheme, PORT, rest))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "big":
            total = int(rest) << 20
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(total))
            self.end_headers()
            for _ in range(total >> 20):
                self.wfile.write(CHUNK)
        elif kind in ("nolength", "short"):
            body = self.file_body(rest)
            if body is None:
                return self.not_found()
            if kind == "nolength":
                return self.send_body(body, length=False)
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
        elif kind == "length":
            value, _, rel = rest.partition("/")
            body = self.file_body(rel)
            if body is None:
                return self.not_found()
            self.send_response(200)
            self.send_header("Content-Length", value)
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
        elif kind == "stall":
            count, _, rel = rest.partition("/")
            body = self.file_body(rel)
            if body is None or not count.isdigit():
                return self.not_found()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: int(count)])
            self.wfile.flush()
            time.sleep(120)
        else:
            body = self.file_body(path.split("?", 1)[0])
            if body is None:
                return self.not_found()
            self.send_body(body, content_type="text/xml" if path.endswith(".xml") else
                           "application/octet-stream")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass   # refused handshakes and aborted transfers are part of the tests


def main():
    global PORT
    os.makedirs(FILES, exist_ok=True)
    context, ca_pem = make_certificates()
    server = Server(("127.0.0.1", 0), Handler)
    server.context = context
    PORT = server.server_address[1]
    say("READY %d %s" % (PORT, ca_pem))
    server.serve_forever()


if __name__ == "__main__":
    main()
