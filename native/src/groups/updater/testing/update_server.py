"""A loopback HTTPS stand-in for the update server, for the updater's C++ tests, its benchmark
and the end-to-end tests.

Usage: update_server.py DIR
  Makes in DIR what is missing: a test CA (ca.pem) and a server certificate it signed for
  127.0.0.1 and localhost, and two minisign key pairs without password (release.pub/.key, the
  key the program is given; other.pub/.key, a stranger's key). Then prints ONE JSON line and
  serves until terminated (SIGTERM):
    {"port": 43121, "base": "https://127.0.0.1:43121", "ca": "DIR/ca.pem",
     "pubkey": "<Base64 of release.pub, what SANELO_TEST_UPDATE_PUBKEY takes>"}
  Every request is appended to DIR/requests.jsonl as {"method", "path", "headers"}.

The program under test (a test build) is pointed at it with
  SANELO_TEST_UPDATE_ENDPOINT=<base><manifest path below>
  SANELO_TEST_UPDATE_CA=<ca>   SANELO_TEST_UPDATE_PUBKEY=<pubkey>
  SANELO_TEST_UPDATE_SILENCE_SECONDS=2   (optional: a stalled transfer fails after 2 s, not 30 s)
  SANELO_TEST_UPDATE_DEADLINE_SECONDS=2  (optional: the check's deadline and the window of the
                                         download's minimum rate are 2 s, not 30 s)
and a test picks what the server answers by the path and query of that endpoint alone:

/status/<code>            an empty answer with that status: /status/204 (no update), /status/404.
/manifest?<query>         a manifest whose installer is served by /download (below), signed at
                          request time by the real minisign. Query (all optional):
    version=1.9.0         the release's version (2.0.0 is a mandatory update for 1.8.2)
    field=version         the key the version is written under: version or name
    notes=...             release notes (default "Fixes and improvements.")
    pub_date=...          default 2026-12-01T10:00:00Z; pub_date=none leaves the field out
    platform=linux-x86_64 the platforms key of the installer; platform=none writes top-level
                          url and signature instead of platforms
    kind=msi              the installer's bytes: msi, exe, zip-msi, zip-exe, zip-none, random,
                          empty
    size=65536            the installer's size in bytes (of the entry, for the zip kinds)
    sig=good              good (pre-hashed), legacy (minisign -l), other-key (signed by the
                          stranger's key), wrong-bytes (a signature of other bytes),
                          not-base64, missing (no signature field)
    url=...               the download address written into the manifest instead of the
                          server's own (http://..., file:///...)
    manifest_trickle=N    the manifest's body is sent at N bytes a second after its headers
    chunk, delay_ms, stall_after, no_length, status, announce, redirect, trickle
                          handed on to the download address (below)
/download/<kind>?size=N   the installer bytes that /manifest signed, with these behaviours:
    chunk=65536           bytes per write
    delay_ms=0            pause after each chunk (a slow server: the percentage rises)
    stall_after=N         send N bytes, then stay silent without closing (a stalled transfer)
    no_length=1           no Content-Length header (the body ends when the connection closes)
    announce=N            announce N in Content-Length, whatever is sent (the size cap)
    status=404            answer that status with an empty body instead
    redirect=http         answer 302 to the same download over plain http (must be refused)
    trickle=N             send the body at N bytes a second (one byte at a time)
/hostile/<name>           a manifest no client may accept: not-json, wrong-types, big (2 MiB),
                          http-url and file-url (the installer address is not https)
/redirect?to=URL          answers 302 with Location URL

The program fails an installer it cannot run with "this platform cannot run the release's
installer (msi); nothing was installed" ("(nsis)" for kind=exe), after the download and the
signature check have passed; every other failure (network, size, signature, format) comes
before that point.

Examples: endpoint /manifest?version=2.0.0&delay_ms=200&chunk=16384&size=327680 is a mandatory
release whose download takes about four seconds; /manifest?version=1.9.0&sig=other-key fails
verification; /manifest?version=1.9.0&platform=windows-x86_64 offers nothing for this platform.
"""
import base64
import http.server
import io
import json
import os
import random
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import zipfile

directory = os.path.abspath(sys.argv[1])
os.makedirs(os.path.join(directory, "cache"), exist_ok=True)


def path_in(name):
    return os.path.join(directory, name)


def run(*args):
    subprocess.run(args, cwd=directory, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates():
    if os.path.exists(path_in("server.pem")):
        return
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Sanelo Update Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(path_in("ext.cnf"), "w") as ext:
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf")


def make_key(name):
    if not os.path.exists(path_in(name + ".key")):
        run("minisign", "-G", "-W", "-f", "-p", name + ".pub", "-s", name + ".key")


make_certificates()
make_key("release")
make_key("other")

# ---- installers ----------------------------------------------------------------------------

OLE_MAGIC = bytes.fromhex("d0cf11e0a1b11ae1")


def filler(size, seed):
    return random.Random(seed).randbytes(size)


def installer_bytes(kind, size):
    if kind == "empty":
        return b""
    if kind == "random":
        return filler(size, "random")
    if kind == "msi":
        return (OLE_MAGIC + filler(size, "msi"))[:size]
    if kind == "exe":
        return (b"MZ" + filler(size, "exe"))[:size]
    if kind.startswith("zip-"):
        inner = kind[4:]
        entry = {"msi": ("Sanelo_1.9.0_x64_en-US.msi", "msi"), "exe": ("Sanelo_1.9.0_x64-setup.exe", "exe"),
                 "none": ("README.txt", "random")}[inner]
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr(entry[0], installer_bytes(entry[1], size))
        return out.getvalue()
    raise ValueError("unknown kind " + kind)


cache_lock = threading.Lock()


def cached_installer(kind, size):
    """The installer's file in the cache (made once per kind and size)."""
    name = path_in(os.path.join("cache", "%s-%d.bin" % (kind, size)))
    with cache_lock:
        if not os.path.exists(name):
            with open(name + ".part", "wb") as out:
                out.write(installer_bytes(kind, size))
            os.replace(name + ".part", name)
    return name


def signature_of(file_name, key, legacy):
    """Base64 of the minisign signature file of `file_name`, made once."""
    sig = "%s.%s%s.minisig" % (file_name, key, ".legacy" if legacy else "")
    with cache_lock:
        if not os.path.exists(sig):
            args = ["minisign", "-S", "-s", key + ".key", "-m", file_name, "-x", sig + ".part",
                    "-t", "Sanelo test release"]
            if legacy:
                args.insert(2, "-l")
            run(*args)
            os.replace(sig + ".part", sig)
    with open(sig, "rb") as f:
        return base64.b64encode(f.read()).decode()


def signature_for(kind, size, sig):
    if sig == "not-base64":
        return "this is not base64!"
    if sig == "wrong-bytes":
        other = path_in(os.path.join("cache", "other-bytes-%d.bin" % size))
        with cache_lock:
            if not os.path.exists(other):
                with open(other, "wb") as out:
                    out.write(filler(max(size, 1), "other"))
        return signature_of(other, "release", False)
    file_name = cached_installer(kind, size)
    key = "other" if sig == "other-key" else "release"
    return signature_of(file_name, key, sig == "legacy")


# ---- the server ------------------------------------------------------------------------------

DOWNLOAD_KEYS = ("chunk", "delay_ms", "stall_after", "no_length", "status", "announce", "redirect", "trickle")
log_lock = threading.Lock()


class UpdateServer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with log_lock, open(path_in("requests.jsonl"), "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": "GET", "path": self.path, "headers": dict(self.headers.items())}) + "\n")
        parsed = urllib.parse.urlsplit(self.path)
        query = {k: v[-1] for k, v in urllib.parse.parse_qs(parsed.query, keep_blank_values=True).items()}
        parts = parsed.path.strip("/").split("/")
        try:
            if parts[0] == "status":
                self.answer(int(parts[1]), b"")
            elif parts[0] == "manifest":
                self.manifest(query)
            elif parts[0] == "hostile":
                self.hostile(parts[1])
            elif parts[0] == "download":
                self.download(parts[1], query)
            elif parts[0] == "redirect":
                self.send_response(302)
                self.send_header("Location", query["to"])
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.answer(404, b"")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def answer(self, status, body, content_type="application/json", trickle=None):
        self.send_response(status)
        if body:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if trickle:
            self.trickle(body, trickle)
        else:
            self.wfile.write(body)

    def trickle(self, body, per_second):
        """Sends `body` one byte at a time, `per_second` bytes a second."""
        for at in range(len(body)):
            self.wfile.write(body[at:at + 1])
            self.wfile.flush()
            time.sleep(1 / per_second)

    def base(self):
        return "https://127.0.0.1:%d" % self.server.server_address[1]

    def manifest(self, query):
        kind = query.get("kind", "msi")
        size = int(query.get("size", "65536"))
        sig = query.get("sig", "good")
        download = {k: query[k] for k in DOWNLOAD_KEYS if k in query}
        url = query.get("url") or "%s/download/%s?%s" % (
            self.base(), kind, urllib.parse.urlencode(dict(size=size, **download)))
        installer = {"url": url}
        if sig != "missing":
            installer["signature"] = signature_for(kind, size, sig)
        manifest = {query.get("field", "version"): query.get("version", "1.9.0"),
                    "notes": query.get("notes", "Fixes and improvements.")}
        if query.get("pub_date", "") != "none":
            manifest["pub_date"] = query.get("pub_date", "2026-12-01T10:00:00Z")
        platform = query.get("platform", "linux-x86_64")
        if platform == "none":
            manifest.update(installer)
        else:
            manifest["platforms"] = {platform: installer}
        trickle = int(query["manifest_trickle"]) if "manifest_trickle" in query else None
        self.answer(200, json.dumps(manifest).encode(), trickle=trickle)

    def hostile(self, name):
        signature = signature_for("msi", 65536, "good")
        good_url = "%s/download/msi?size=65536" % self.base()
        bodies = {
            "not-json": b"<html>not json</html>",
            "wrong-types": json.dumps({"version": 2, "platforms": [{"url": 1}]}).encode(),
            "big": json.dumps({"version": "1.9.0", "notes": "x" * (2 * 1024 * 1024),
                               "platforms": {"linux-x86_64": {"url": good_url, "signature": signature}}}).encode(),
            "http-url": json.dumps({"version": "1.9.0", "platforms": {"linux-x86_64": {
                "url": good_url.replace("https:", "http:"), "signature": signature}}}).encode(),
            "file-url": json.dumps({"version": "1.9.0", "platforms": {"linux-x86_64": {
                "url": "file:///etc/passwd", "signature": signature}}}).encode(),
        }
        self.answer(200, bodies[name])

    def download(self, kind, query):
        if "status" in query:
            self.answer(int(query["status"]), b"", "text/plain")
            return
        size = int(query.get("size", "65536"))
        if query.get("redirect") == "http":
            rest = {k: v for k, v in query.items() if k != "redirect"}
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/download/%s?%s" % (
                self.server.server_address[1], kind, urllib.parse.urlencode(rest)))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(cached_installer(kind, size), "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if "announce" in query:
            self.send_header("Content-Length", query["announce"])
        elif query.get("no_length") != "1":
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if "trickle" in query:
            self.trickle(body, int(query["trickle"]))
            self.close_connection = True
            return
        chunk = int(query.get("chunk", "65536"))
        delay = int(query.get("delay_ms", "0")) / 1000
        stall_after = int(query["stall_after"]) if "stall_after" in query else None
        sent = 0
        while sent < len(body):
            if stall_after is not None and sent >= stall_after:
                break
            end = min(len(body), sent + chunk)
            if stall_after is not None:
                end = min(end, stall_after)
            self.wfile.write(body[sent:end])
            self.wfile.flush()
            sent = end
            if delay:
                time.sleep(delay)
        if stall_after is not None:
            time.sleep(3600)  # silent, connection open, until the client gives up
        self.close_connection = True

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), UpdateServer)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(path_in("server.pem"), path_in("server.key"))
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(path_in("release.pub"), "rb") as f:
    pubkey = base64.b64encode(f.read()).decode()
port = server.server_address[1]
print(json.dumps({"port": port, "base": "https://127.0.0.1:%d" % port, "ca": path_in("ca.pem"), "pubkey": pubkey}),
      flush=True)
server.serve_forever()
