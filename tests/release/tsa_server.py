#!/usr/bin/env python3
"""An RFC 3161 time-stamp server on loopback, for the release check: OpenSSL answers each
time-stamp request with the certificate and key it is given.

    tsa_server.py CERT KEY

Prints "PORT <n>" once it listens on 127.0.0.1, then serves POSTs of
application/timestamp-query until its standard input closes.
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

CONFIG = """
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = {serial}
crypto_device = builtin
signer_cert = {cert}
signer_key = {key}
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha1
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cert, key = (os.path.abspath(p) for p in sys.argv[1:3])
    work = tempfile.mkdtemp(prefix="tsa-")
    config = os.path.join(work, "tsa.cnf")
    serial = os.path.join(work, "serial")
    with open(serial, "w") as out:
        out.write("01\n")
    with open(config, "w") as out:
        out.write(CONFIG.format(serial=serial, cert=cert, key=key))
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with lock:
                reply = subprocess.run(
                    ["openssl", "ts", "-reply", "-config", config, "-queryfile", "/dev/stdin",
                     "-out", "/dev/stdout"], input=query, capture_output=True)
            if reply.returncode != 0 or not reply.stdout:
                self.send_response(500)
                self.end_headers()
                sys.stderr.write(reply.stderr.decode(errors="replace"))
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply.stdout)))
            self.end_headers()
            self.wfile.write(reply.stdout)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"PORT {server.server_address[1]}", flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
