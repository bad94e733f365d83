#!/usr/bin/env python3
"""Loopback peers for the sending tests, each started by a test on port 0.

  netpeer.py certs DIR
      a throwaway CA (ca.pem) and a server certificate for 127.0.0.1 and
      localhost signed by it (server.pem, server.key), made with openssl.
  netpeer.py smtp MODE CERTDIR OUTDIR USER PASSWORD
      an SMTP server; MODE "starttls" (STARTTLS offered, AUTH only after it),
      "implicit" (TLS from the first byte) or "plain" (no STARTTLS offered),
      followed by any of "+utf8" (SMTPUTF8 offered), "+silent-ehlo" (no
      answer to the first EHLO), "+silent-data" (no answer once the message
      text has ended), "+refuse-rcpt" (550 for a recipient holding "nobody"),
      "+othercert" (a certificate for mail.other.test, not this host),
      "+silent-greeting" (accepts, never greets), "+silent-tls" (agrees to
      STARTTLS, then never starts the handshake), "+silent-quit" (takes the
      message, then no answer to QUIT), "+trickle-ehlo" (the EHLO reply one
      byte a second).
      Each accepted mail goes to OUTDIR/mail-N.eml with its envelope in
      OUTDIR/mail-N.json.
  netpeer.py https CERTDIR OUTDIR
      an HTTPS server recording each request to OUTDIR/req-N.json (method,
      target, headers in order, body in base64) and answering with the next
      entry of OUTDIR/replies.json ([{"status": 200, "body": "..."}, ...];
      the last entry repeats; "delay": seconds holds the reply back).

Each prints "PORT <n>" once listening and exits when its stdin closes.
"""
import base64
import http.server
import json
import os
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time

counter_lock = threading.Lock()
counter = [0]


def next_no():
    with counter_lock:
        counter[0] += 1
        return counter[0]


def write_json(path, data):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        json.dump(data, f)
    os.replace(tmp, path)


def make_certs(d):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key",
        "-out", "ca.pem", "-days", "2", "-subj", "/CN=Loopback Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    def leaf(name, cn, san):
        run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", name + ".key",
            "-out", name + ".csr", "-subj", "/CN=" + cn)
        with open(os.path.join(d, name + ".ext"), "w") as f:
            f.write("subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\n"
                    "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
        run("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext")

    leaf("server", "localhost", "IP:127.0.0.1,DNS:localhost")
    # A certificate of the same authority for another host.
    leaf("other", "mail.other.test", "DNS:mail.other.test")


def server_context(certdir, name="server"):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(certdir, name + ".pem"), os.path.join(certdir, name + ".key"))
    return ctx


def go_silent(handler):
    """Reads on without a word until the client goes."""
    while handler.rf.readline(100000):
        pass
    raise EOFError


class SmtpHandler(socketserver.StreamRequestHandler):
    timeout = 30

    def setup(self):
        srv = self.server
        self.sock = self.request
        if srv.mode == "implicit":
            self.sock = srv.ctx.wrap_socket(self.sock, server_side=True)
        self.tls = srv.mode == "implicit"
        self.reset_io()

    def reset_io(self):
        self.rf = self.sock.makefile("rb")
        self.wf = self.sock.makefile("wb")

    def finish(self):
        try:
            self.wf.close()
            self.rf.close()
        except Exception:
            pass

    def send(self, line):
        self.wf.write(line.encode() + b"\r\n")
        self.wf.flush()

    def readline(self):
        line = self.rf.readline(100000)
        if not line:
            raise EOFError
        return line.rstrip(b"\r\n").decode("utf-8", "replace")

    def handle(self):
        srv = self.server
        try:
            if "silent-greeting" in srv.flags:
                go_silent(self)
            self.send("220 loopback ESMTP ready")
            authed = None
            env = {"from": None, "rcpt": []}
            while True:
                line = self.readline()
                verb = line.split(" ", 1)[0].upper()
                arg = line[len(verb):].strip()
                if verb in ("EHLO", "HELO"):
                    if "silent-ehlo" in srv.flags:
                        go_silent(self)
                    caps = ["loopback"]
                    if srv.mode == "starttls" and not self.tls:
                        caps.append("STARTTLS")
                    if self.tls or srv.mode == "plain":
                        caps.append("AUTH PLAIN LOGIN")
                    if "utf8" in srv.flags:
                        caps.append("SMTPUTF8")
                    caps.append("8BITMIME")
                    reply = "".join("250-%s\r\n" % c for c in caps[:-1]) + "250 %s\r\n" % caps[-1]
                    if "trickle-ehlo" in srv.flags:
                        for b in reply.encode():
                            self.wf.write(bytes([b]))
                            self.wf.flush()
                            time.sleep(1)
                    else:
                        self.wf.write(reply.encode())
                        self.wf.flush()
                elif verb == "STARTTLS" and srv.mode == "starttls" and not self.tls:
                    self.send("220 go ahead")
                    self.wf.flush()
                    if "silent-tls" in srv.flags:
                        go_silent(self)
                    self.sock = srv.ctx.wrap_socket(self.sock, server_side=True)
                    self.tls = True
                    self.reset_io()
                elif verb == "AUTH":
                    if not self.tls and srv.mode != "plain":
                        self.send("538 encryption required")
                        continue
                    parts = arg.split(" ")
                    mech = parts[0].upper()
                    if mech == "PLAIN":
                        data = parts[1] if len(parts) > 1 else None
                        if data is None:
                            self.send("334 ")
                            data = self.readline()
                        fields = base64.b64decode(data).split(b"\0")
                        user, pw = fields[1].decode(), fields[2].decode()
                    elif mech == "LOGIN":
                        if len(parts) > 1:
                            user = base64.b64decode(parts[1]).decode()
                        else:
                            self.send("334 VXNlcm5hbWU6")
                            user = base64.b64decode(self.readline()).decode()
                        self.send("334 UGFzc3dvcmQ6")
                        pw = base64.b64decode(self.readline()).decode()
                    else:
                        self.send("504 unknown mechanism")
                        continue
                    if user == srv.user and pw == srv.password:
                        authed = user
                        self.send("235 authenticated")
                    else:
                        self.send("535 authentication failed")
                elif verb == "MAIL":
                    if srv.user and not authed:
                        self.send("530 authentication required")
                        continue
                    env = {"from": arg[5:].strip(), "rcpt": []}
                    self.send("250 ok")
                elif verb == "RCPT":
                    rcpt = arg[3:].strip()
                    if "refuse-rcpt" in srv.flags and "nobody" in rcpt:
                        self.send("550 5.1.1 %s: Recipient address rejected" % rcpt)
                        continue
                    env["rcpt"].append(rcpt)
                    self.send("250 ok")
                elif verb == "DATA":
                    self.send("354 end with .")
                    chunks = []
                    while True:
                        raw = self.rf.readline(1000000)
                        if not raw:
                            raise EOFError
                        if raw in (b".\r\n", b".\n"):
                            break
                        if raw.startswith(b".."):
                            raw = raw[1:]
                        chunks.append(raw)
                    if "silent-data" in srv.flags:
                        go_silent(self)
                    n = next_no()
                    base = os.path.join(srv.out, "mail-%d" % n)
                    with open(base + ".eml", "wb") as f:
                        f.write(b"".join(chunks))
                    write_json(base + ".json", {"from": env["from"], "rcpt": env["rcpt"], "auth": authed,
                                                "tls": self.tls})
                    self.send("250 queued as %d" % n)
                elif verb in ("RSET", "NOOP"):
                    self.send("250 ok")
                elif verb == "QUIT":
                    if "silent-quit" in srv.flags:
                        go_silent(self)
                    self.send("221 bye")
                    return
                else:
                    self.send("502 not implemented")
        except (EOFError, ConnectionError, ssl.SSLError, OSError):
            return


class Smtp(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class HttpsHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        self.answer()

    def do_GET(self):
        self.answer()

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        n = next_no()
        write_json(os.path.join(self.server.out, "req-%d.json" % n),
                   {"method": self.command, "target": self.path, "version": self.request_version,
                    "headers": [[k, v] for k, v in self.headers.items()],
                    "body": base64.b64encode(body).decode()})
        try:
            with open(os.path.join(self.server.out, "replies.json")) as f:
                replies = json.load(f)
        except (OSError, ValueError):
            replies = [{"status": 200, "body": "{}"}]
        reply = replies[min(n - 1, len(replies) - 1)]
        if reply.get("delay"):
            time.sleep(reply["delay"])
        data = reply["body"].encode()
        self.send_response(reply["status"])
        self.send_header("Content-Type", reply.get("type", "application/json"))
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True


class Https(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, addr = super().get_request()
        sock.settimeout(30)
        try:
            return self.ctx.wrap_socket(sock, server_side=True), addr
        except (ssl.SSLError, OSError):
            sock.close()
            raise OSError("handshake failed")


def serve(server):
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # the test closes stdin (or dies): stop
    os._exit(0)


def main():
    cmd = sys.argv[1]
    if cmd == "certs":
        make_certs(sys.argv[2])
        print("OK", flush=True)
    elif cmd == "smtp":
        mode, certdir, out, user, password = sys.argv[2:7]
        srv = Smtp(("127.0.0.1", 0), SmtpHandler)
        flags = mode.split("+")
        srv.mode, srv.flags, srv.out, srv.user, srv.password = flags[0], flags[1:], out, user, password
        srv.ctx = server_context(certdir, "other" if "othercert" in srv.flags else "server")
        serve(srv)
    elif cmd == "https":
        certdir, out = sys.argv[2:4]
        srv = Https(("127.0.0.1", 0), HttpsHandler)
        srv.out = out
        srv.ctx = server_context(certdir)
        serve(srv)


if __name__ == "__main__":
    main()
