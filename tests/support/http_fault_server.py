#!/usr/bin/python3
"""HTTP/1.1 test server with scripted faults, for the transfer tests. Serves the files of --root.

Prints its port on the first line of standard output once it listens on 127.0.0.1 and, where the machine
has it, on ::1 with the same port: a client that reaches it by the name "localhost" finds it whichever
address that name resolves to.

A file request is GET /<name>?<options>; options (all optional):
  throttle=B        send at most B bytes per second on this response
  drop_after=N      close the connection after N body bytes ...
  drop_times=K      ... for the first K such requests of this path (default: always)
  ignore_range=1    answer 200 with the whole file to a range request
  ignore_if_range=1 serve the range even when If-Range names another version
  bad_range=1       send a Content-Range one byte off
  bad_total=1       send a Content-Range whose total is one byte more than the file
  short=1           announce the full length but send half the body, then close
  cut_at=A[,B,...]  the k-th request of this path ends its body (closing the connection) before byte A, B,
                    ... of the file (the last value for every later request)
  reset_after=N     reset the connection (TCP RST) after N body bytes
  chunked=1         send the body in chunked framing, without Content-Length
  extra=N           send N bytes more than asked for (ranges only)
  change_after=N    after N requests of this path the file changes (bytes inverted) and so does its ETag
  etag=T            send ETag T (default: a strong tag of the file's version)
  no_etag=1         send no ETag
  lastmod=1         send a Last-Modified date
  cd=V              send Content-Disposition V
  ctype=V           send Content-Type V
  gzip=1            send the file gzipped with Content-Encoding: gzip whatever was asked; ranges count
                    in the gzipped bytes
  auth=U:P          demand Basic authorisation with these credentials
  no_length=1       no Content-Length; the body ends when the connection closes
  status=N          answer status N with an empty body
  range_status=N    answer status N to requests that carry Range
  busy=K            answer the first K requests of this path with busy_status (503 by default) ...
  retry_after=V     ... and Retry-After V
  nul_header=W      send a header with a NUL byte: W is "value" (X-Note), "name" or "cd" (in the
                    Content-Disposition file name)
  deny_cookie=1     answer 403 while the request carries a Cookie header
  stall_head=S      wait S seconds before the response head
  stall_body=S      send the head, then wait S seconds before the body
  pause_at=A:S      a response that starts before byte A of the file and reaches it waits S seconds before
                    sending it
Other paths:
  /redirect?to=URL&code=C   redirect (302 by default) with Location URL as given; also under a folder
                            (/a/b/redirect), for relative targets
  /redirect?hops=N&to=URL   N redirects in a row, then to URL
  /redirect?loop=1          a redirect to itself
  (nul_header=1 on these: the redirect's head holds a header with a NUL byte)
  /_stats                   JSON: open and max_open (connections), active and max_active (responses being
                            sent), requests (each with path and headers), events ("begin PATH" when a
                            request is read, "end PATH" when its file's body has gone, in that order; the
                            end of an answer begun before the last reset is left out)
  /_reset                   clears the statistics and the per-path counters
"""

import argparse
import errno
import gzip
import hashlib
import json
import os
import socket
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from email.utils import formatdate

lock = threading.Lock()
stats = {"open": 0, "max_open": 0, "active": 0, "max_active": 0, "requests": [], "events": []}
epoch = [0]  # responses begun before the last reset do not count as active
counters = {}
root = "."


def count(key):
    with lock:
        counters[key] = counters.get(key, 0) + 1
        return counters[key]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave at once, as from a real server: no wait for the client's delayed ACK.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        with lock:
            stats["open"] += 1
            stats["max_open"] = max(stats["max_open"], stats["open"])

    def finish(self):
        try:
            super().finish()
        finally:
            with lock:
                stats["open"] -= 1

    def send_json(self, obj):
        body = json.dumps(obj).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def empty(self, status, headers=(), nul=False):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if nul:
            self.send_header("X-Note", "a\x00b")
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        with lock:
            mine = self.epoch = epoch[0]
            stats["active"] += 1
            stats["max_active"] = max(stats["max_active"], stats["active"])
        try:
            self.serve()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        finally:
            with lock:
                if mine == epoch[0]:
                    stats["active"] -= 1

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def serve(self):
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        path = url.path
        if path == "/_stats":
            with lock:
                snapshot = json.loads(json.dumps(stats))
            return self.send_json(snapshot)
        if path == "/_reset":
            with lock:
                stats["requests"].clear()
                stats["events"].clear()
                stats["max_open"] = stats["open"]
                epoch[0] += 1
                stats["active"] = 0
                stats["max_active"] = 0
                counters.clear()
            return self.send_json({"ok": True})
        with lock:
            stats["requests"].append({"path": self.path, "headers": [[k, v] for k, v in self.headers.items()]})
            stats["events"].append("begin " + self.path)
        if path == "/redirect" or path.endswith("/redirect"):
            code = int(q.get("code", "302"))
            nul = bool(q.get("nul_header"))
            if q.get("loop"):
                return self.empty(code, [("Location", self.path)], nul)
            hops = int(q.get("hops", "1"))
            if hops > 1:
                rest = dict(q)
                rest["hops"] = str(hops - 1)
                return self.empty(code, [("Location", "/redirect?" + urllib.parse.urlencode(rest))], nul)
            return self.empty(code, [("Location", q.get("to", "/"))], nul)
        if "stall_head" in q:
            time.sleep(float(q["stall_head"]))
        if "auth" in q:
            import base64
            want = "Basic " + base64.b64encode(q["auth"].encode()).decode()
            if self.headers.get("Authorization") != want:
                return self.empty(401, [("WWW-Authenticate", 'Basic realm="test"')])
        if "status" in q:
            return self.empty(int(q["status"]))
        if "busy" in q and count("busy:" + path) <= int(q["busy"]):
            extra = [("Retry-After", q["retry_after"])] if "retry_after" in q else []
            return self.empty(int(q.get("busy_status", "503")), extra)
        if "range_status" in q and self.headers.get("Range"):
            return self.empty(int(q["range_status"]))
        if q.get("deny_cookie") and self.headers.get("Cookie"):
            return self.empty(403)
        name = urllib.parse.unquote(path.lstrip("/"))
        full = os.path.join(root, name)
        if not name or ".." in name.split("/") or not os.path.isfile(full):
            return self.empty(404)
        with open(full, "rb") as f:
            data = f.read()
        n = count("req:" + path)
        version = 1
        if "change_after" in q and n > int(q["change_after"]):
            version = 2
            data = bytes(b ^ 0xFF for b in data)
        etag = q.get("etag", '"v%d-%s"' % (version, hashlib.sha1(data).hexdigest()[:12]))
        headers = []
        if not q.get("no_etag"):
            headers.append(("ETag", etag))
        lastmod = formatdate(1700000000 + version, usegmt=True)
        if q.get("lastmod"):
            headers.append(("Last-Modified", lastmod))
        else:
            lastmod = None
        if "cd" in q:
            headers.append(("Content-Disposition", q["cd"]))
        if "ctype" in q:
            headers.append(("Content-Type", q["ctype"]))
        else:
            headers.append(("Content-Type", "application/octet-stream"))
        headers.append(("Accept-Ranges", "bytes"))

        status, body, first, total = 200, data, 0, len(data)
        rng = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if rng and if_range and if_range != etag and if_range != lastmod and not q.get("ignore_if_range"):
            rng = None
        if q.get("gzip"):
            data = gzip.compress(data, mtime=0)
            body, total = data, len(data)
            headers.append(("Content-Encoding", "gzip"))
        if rng and not q.get("ignore_range") and rng.startswith("bytes="):
            a, _, b = rng[6:].partition("-")
            first = int(a)
            last = int(b) if b else total - 1
            if first >= total:
                return self.empty(416, [("Content-Range", "bytes */%d" % total)])
            last = min(last, total - 1)
            status = 206
            body = data[first:last + 1]
            shown_first = first + 1 if q.get("bad_range") else first
            shown_total = total + 1 if q.get("bad_total") else total
            headers.append(("Content-Range", "bytes %d-%d/%d" % (shown_first, last, shown_total)))
            if "extra" in q:
                body = body + b"X" * int(q["extra"])
        announced = len(body)
        if "extra" in q and status == 206:
            announced -= int(q["extra"])
            headers = [h for h in headers if h[0] != "Content-Length"]
        nul = q.get("nul_header")
        if nul == "cd":
            headers = [h for h in headers if h[0] != "Content-Disposition"]
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if nul == "value":
            self.send_header("X-Note", "a\x00b")
        elif nul == "name":
            self.send_header("X-N\x00ote", "ab")
        elif nul == "cd":
            self.send_header("Content-Disposition", 'attachment; filename="bad\x00name.bin"')
        close_after = False
        chunked = bool(q.get("chunked"))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif q.get("no_length"):
            self.send_header("Connection", "close")
            close_after = True
        elif "extra" in q and status == 206:
            self.send_header("Connection", "close")
            close_after = True
        else:
            self.send_header("Content-Length", str(announced))
        self.end_headers()
        if "stall_body" in q:
            time.sleep(float(q["stall_body"]))
        limit = len(body)
        drop = False
        if "drop_after" in q:
            times = int(q.get("drop_times", "1000000000"))
            if count("drop:" + path) <= times:
                limit = min(limit, int(q["drop_after"]))
                drop = True
        if q.get("short"):
            limit = min(limit, len(body) // 2)
            drop = True
        if "cut_at" in q:
            cuts = [int(v) for v in q["cut_at"].split(",")]
            k = count("cut:" + path)
            limit = min(limit, max(0, cuts[min(k, len(cuts)) - 1] - first))
            drop = True
        reset = int(q["reset_after"]) if "reset_after" in q else None
        if reset is not None:
            limit = min(limit, reset)
        rate = float(q["throttle"]) if "throttle" in q else 0
        pause = None
        if "pause_at" in q:
            at, seconds = q["pause_at"].split(":")
            if first < int(at) < first + limit:
                pause = (int(at) - first, float(seconds))
        sent = 0
        start = time.monotonic()
        try:
            while sent < limit:
                if pause and sent == pause[0]:
                    self.wfile.flush()
                    time.sleep(pause[1])
                    pause = None
                step = min(limit - sent, 16384 if rate == 0 else max(1024, int(rate / 20)))
                if pause and sent < pause[0]:
                    step = min(step, pause[0] - sent)
                piece = body[sent:sent + step]
                if chunked:
                    piece = b"%x\r\n" % len(piece) + piece + b"\r\n"
                self.wfile.write(piece)
                sent += step
                if rate:
                    ahead = sent / rate - (time.monotonic() - start)
                    if ahead > 0:
                        time.sleep(ahead)
            if chunked and not drop and reset is None:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
            with lock:
                if self.epoch == epoch[0]:
                    stats["events"].append("end " + self.path)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
            return
        if reset is not None:
            self.close_connection = True
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            return
        if drop or close_after:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class Server4(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128


class Server6(Server4):
    address_family = socket.AF_INET6

    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        super().server_bind()


def listen(port, host="127.0.0.1"):
    """A server on 127.0.0.1 and, where ::1 exists, one on ::1 with the same port (on another loopback
    address `host`: that one alone)."""
    if host != "127.0.0.1":
        return [Server4((host, port), Handler)]
    for _ in range(50):
        v4 = Server4(("127.0.0.1", port), Handler)
        chosen = v4.server_address[1]
        try:
            return [v4, Server6(("::1", chosen), Handler)]
        except OSError as e:
            if e.errno == errno.EADDRINUSE and port == 0:
                v4.server_close()  # the port is taken on ::1 only: try another one
                continue
            if e.errno == errno.EADDRINUSE:
                raise
            return [v4]  # no IPv6 loopback on this machine
    raise OSError("no port free on both loopback addresses")


def main():
    global root
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=".")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--host", default="127.0.0.1", help="another loopback address to serve on")
    ap.add_argument("--tls-cert", help="serve HTTPS with this PEM certificate ...")
    ap.add_argument("--tls-key", help="... and this PEM key")
    ap.add_argument("--backlog", type=int, help="connections the system queues before they are accepted "
                    "(128); one that comes when the queue is full is dropped, and the client tries again later")
    args = ap.parse_args()
    root = args.root
    if args.backlog:
        Server4.request_queue_size = args.backlog
    servers = listen(args.port, args.host)
    if args.tls_cert:
        import ssl
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
        for server in servers:
            server.socket = ctx.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print(servers[0].server_address[1], flush=True)
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    servers[0].serve_forever()


if __name__ == "__main__":
    main()
