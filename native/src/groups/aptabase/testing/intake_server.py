"""A loopback HTTPS stand-in for the analytics intake, for the usage-event tests.

Usage: intake_server.py CERT KEY LOG STATUS
Prints the port it listens on, then serves until terminated. Each POST is appended to LOG as
one JSON line {path, appKey, contentType, body}; it is answered with the status written in the
file STATUS (200 when the file is missing or empty).
"""
import http.server
import json
import ssl
import sys

cert, key, log_path, status_path = sys.argv[1:5]


class Intake(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length)
        try:
            body = json.loads(raw)
        except ValueError:
            body = raw.decode("utf-8", "replace")
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({
                "path": self.path,
                "appKey": self.headers.get("App-Key"),
                "contentType": self.headers.get("Content-Type"),
                "body": body,
            }) + "\n")
        try:
            with open(status_path, encoding="utf-8") as f:
                status = int(f.read().strip() or "200")
        except (OSError, ValueError):
            status = 200
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Intake)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
