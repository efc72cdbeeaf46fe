"""A loopback HTTPS stand-in for the analytics intake, for the usage-event tests.

Usage: intake_server.py CERT KEY LOG STATUS [DELAY]
Prints the port it listens on, then serves until terminated. Each POST is appended to LOG as
one JSON line {path, appKey, contentType, body}; it is answered with the status written in the
file STATUS (200 when the file is missing or empty), after the seconds written in the file
DELAY (none when it is missing or empty).
"""
import http.server
import json
import ssl
import sys
import time

cert, key, log_path, status_path = sys.argv[1:5]
delay_path = sys.argv[5] if len(sys.argv) > 5 else None


def read_number(path, default, kind):
    try:
        with open(path, encoding="utf-8") as f:
            return kind(f.read().strip() or default)
    except (OSError, TypeError, ValueError):
        return default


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
        status = read_number(status_path, 200, int)
        if delay_path:
            time.sleep(read_number(delay_path, 0, float))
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
