#!/usr/bin/python3
"""HTTP/1.1 server of generated web sites, for the site crawler's tests. It serves the same port on three
hosts, 127.0.0.1 (A), 127.0.0.2 (B) and 127.0.0.3 (C), and a second port on 127.0.0.1 (A'), and prints
"PORT ALT_PORT" on the first line of standard output once it listens.

Every request but /_stats and /_reset is recorded with the host and port it reached, its path, the page's
depth where the site has one, its Authorization header, and two sequence numbers: when it arrived and when
its answer was about to be finished (taken before its last bytes go out, so a request the client can only
send after an answer is complete always has a later start than that answer's end).

Sites (A, B, C, A' stand for "http://127.0.0.1:PORT" and the others in the links):
  /docs/..., /other/..., /files/... on A; /ext.html on B; /c.html on C: a small site with one page of
      each kind the crawler must tell apart (see SITE below)
  /auth/... : pages that A answers with 401 unless they carry the login user:pass; on B and A' they are
      served to anyone (each request's Authorization header is recorded)
  /redirect?to=URL       a 302 to URL, its Location as given (also under a folder: /bs/redirect?to=URL)
  /tree/N-F-D/I.html     page I of a tree of N pages: page I links pages F*I+1 .. F*I+F (those below N),
                         its parent and the root, and the files I.zip and I.png; answered after D ms
  /many/K.html           links to the pages /many/p/0.html .. /many/p/(K-1).html, each of which links the
                         file /many/f/<k>.zip
  /manyfiles/K.html      links to K distinct files
  /big/10m.html          a 10 MB page with links to files at its start (early.zip), just before 4 MiB
                         (edge.zip), at 5 MiB (late.zip) and at its end (end.zip)
  /endless.html          a page whose body never ends: a line every 0.2 s, for as long as the client reads
  /slow/index.html       links to /endless.html, a page of the small site and a file
  /bs/...                pages that link as browsers read links (backslashes, quotes, spaces in queries,
                         characters to encode, percent-encoded steps up; see BROWSER_PAGES): its pages and
                         files are served only at the exact path and query a browser asks for, a file with
                         the body browser_file_body(path)
  /_stats                JSON: in_flight, max_in_flight and requests (each with host, port, path, depth,
                         auth, start and end)
  /_reset                clears the statistics

--write DIR --pages N --fanout F writes the pages of a tree site as DIR/0.html ... instead of serving.
"""

import argparse
import base64
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOGIN = "Basic " + base64.b64encode(b"user:pass").decode()

lock = threading.Lock()
stats = {"in_flight": 0, "max_in_flight": 0, "requests": []}
seq = [0]
port = [0]
alt_port = [0]


def next_seq():
    seq[0] += 1
    return seq[0]


def origin(host, p=None):
    return "http://%s:%d" % (host, p or port[0])


# The small site: path -> (content type or None for no header, page). {A}, {B}, {C} and {Q} are the origins
# of A, B, C and A'.
SITE = {
    ("127.0.0.1", "/docs/index.html"): ("text/html; charset=utf-8", """<!doctype html>
<html><head><title>Docs</title><link rel="stylesheet" href="style.css"></head><body>
<a name="top"></a>
<p><a href="a1.html">Next page</a></p>
<p><a href="files/r0.zip">R0 <b>archive</b></a> <img src="img/r0.png" alt=""></p>
<p><a href=files/u.7z>Unquoted</a> <a href="files/q.zip?a=1&amp;b=2">Query</a></p>
<p><a href="../other/o.html">Other folder</a> <a href="/files/top.pdf">Top file</a></p>
<p><a href="{B}/ext.html">Elsewhere</a></p>
<p><a href="#top">Top</a> <a href="javascript:void(0)">Script</a> <a href="MAILTO:me@example.invalid">Mail</a></p>
<p><a href="dl.php?file=z.zip">Script download</a> <a href="noext">No extension</a></p>
<p><a href="typed.html">Typed</a> <a href="nocontent.html">No type</a> <a href="page.xhtml">XHTML</a>
<a href="missing.html">Missing</a></p>
</body></html>
"""),
    ("127.0.0.1", "/docs/a1.html"): ("text/html", '<a href="a2.html">A2</a> <a href="files/r1.pdf">R1</a> '
                                     '<a href="index.html">Back</a>'),
    ("127.0.0.1", "/docs/a2.html"): ("text/html", '<a href="a3.html">A3</a> <a href="files/r2.mp3">R2</a>'),
    ("127.0.0.1", "/docs/a3.html"): ("text/html", '<a href="index.html">Home</a> <a href="files/r3.iso">R3</a>'),
    ("127.0.0.1", "/other/o.html"): ("text/html", '<a href="o.zip">O</a>'),
    ("127.0.0.1", "/docs/dl.php"): ("text/html", "<p>Nothing to see.</p>"),
    ("127.0.0.1", "/docs/noext"): ("text/html", '<a href="files/noext.bin">Binary</a>'),
    ("127.0.0.1", "/docs/typed.html"): ("application/pdf", '<a href="files/typed.zip">Never read</a>'),
    ("127.0.0.1", "/docs/nocontent.html"): (None, '<a href="files/nct.zip">No type</a>'),
    ("127.0.0.1", "/docs/page.xhtml"): ("application/xhtml+xml", '<a href="files/xh.zip">XHTML</a>'),
    ("127.0.0.1", "/docs/back.html"): ("text/html", '<a href="files/back.7z">Back file</a>'),
    ("127.0.0.2", "/ext.html"): ("text/html", '<a href="b.zip">B</a> <a href="{C}/c.html">Third site</a> '
                                 '<a href="{A}/docs/back.html">Back home</a>'),
    ("127.0.0.3", "/c.html"): ("text/html", '<a href="c.zip">C</a>'),
    ("127.0.0.1", "/slow/index.html"): ("text/html", '<a href="/endless.html">Endless</a> '
                                        '<a href="/docs/a2.html">A2</a> <a href="s.zip">S</a>'),
    # The login site.
    ("127.0.0.1", "/auth/index.html"): ("text/html", """<a href="page2.html">Page 2</a>
<a href="{B}/auth/ext.html">Elsewhere</a> <a href="{Q}/auth/alt.html">Other port</a>
<a href="/redirect?to={B}/auth/moved.html">Moved away</a>
<a href="/redirect?to={Q}/auth/moved2.html">Moved to the other port</a>
<a href="/redirect?to=/auth/page3.html">Moved here</a>"""),
    ("127.0.0.1", "/auth/page2.html"): ("text/html", '<a href="p2.zip">P2</a>'),
    ("127.0.0.1", "/auth/page3.html"): ("text/html", '<a href="p3.zip">P3</a>'),
    ("127.0.0.1", "/auth/back.html"): ("text/html", '<a href="back.zip">Back</a>'),
    ("127.0.0.2", "/auth/ext.html"): ("text/html", '<a href="e.zip">E</a> <a href="{A}/auth/back.html">Back</a>'),
    ("127.0.0.2", "/auth/moved.html"): ("text/html", '<a href="m.zip">M</a>'),
    ("alt", "/auth/alt.html"): ("text/html", '<a href="alt.zip">Alt</a>'),
    ("alt", "/auth/moved2.html"): ("text/html", '<a href="m2.zip">M2</a>'),
}


# The browser-spellings site: request path (with its query) -> page. From /bs/index.html every page and file is
# reached; from /bs/sub/index.html the pages above /bs/sub/ are reached only by steps up in their spellings.
BROWSER_PAGES = {
    "/bs/index.html": """<a href="sub\\index.html">Sub</a>
<a href='files/q"q.zip'>Quote</a> <a href="files\\back.zip">Backslash</a> <a href="files/e<f.zip">Less</a>
<a href="files/{brace}.zip">Braces</a> <a href="files/get.zip?name=a b">Space in the query</a>
<a href="files/caf\u00e9.zip">Accent</a> <a href="http:rel.zip">Scheme alone</a>""",
    "/bs/sub/index.html": """<a href="%2e%2e/up.html">Up</a> <a href=".%2E/up2.html">Up 2</a>
<a href="/bs/sub/%2E%2e/secret.html">Secret</a> <a href="..\\up3.html">Up 3</a>
<a href="deeper\\more.html">More</a> <a href="s1.zip">S1</a>""",
    "/bs/sub/deeper/more.html": """<a href="%2e%2e\\s2.zip">S2</a> <a href="..\\..\\sub\\s3.zip?x=a b">S3</a>""",
    "/bs/up.html": '<a href="u1.zip">U1</a>',
    "/bs/up2.html": '<a href="u2.zip">U2</a>',
    "/bs/secret.html": '<a href="secret.zip">Secret</a>',
    "/bs/up3.html": '<a href="u3.zip">U3</a>',
}
BROWSER_FILES = {"/bs/files/q%22q.zip", "/bs/files/back.zip", "/bs/files/e%3Cf.zip", "/bs/files/%7Bbrace%7D.zip",
                 "/bs/files/get.zip?name=a%20b", "/bs/files/caf%C3%A9.zip", "/bs/rel.zip", "/bs/sub/s1.zip",
                 "/bs/sub/s2.zip", "/bs/sub/s3.zip?x=a%20b", "/bs/u1.zip", "/bs/u2.zip", "/bs/secret.zip",
                 "/bs/u3.zip"}


def without_steps_up(raw):
    """The request path with its "." and ".." steps (also percent-encoded) taken away, as web servers read it."""
    path, mark, query = raw.partition("?")
    segments = []
    for segment in path.split("/")[1:]:
        plain = segment.lower().replace("%2e", ".")
        if plain == "..":
            if segments:
                segments.pop()
        elif plain != ".":
            segments.append(segment)
    return "/" + "/".join(segments) + mark + query


def browser_file_body(path):
    return ("%s\n" % path).encode() * 100


def fill(page):
    return (page.replace("{A}", origin("127.0.0.1")).replace("{B}", origin("127.0.0.2"))
            .replace("{C}", origin("127.0.0.3")).replace("{Q}", origin("127.0.0.1", alt_port[0])))


def tree_depth(i, fanout):
    d = 0
    while i > 0:
        i = (i - 1) // fanout
        d += 1
    return d


def tree_page(n, fanout, i):
    """Page i of a tree of n pages; its links are relative, so the page works under any folder."""
    parts = ["<!doctype html>\n<html><head><title>Page %d</title>"
             '<link rel="stylesheet" href="site.css"></head><body>\n' % i,
             '<nav><a href="0.html">Home</a>']
    if i > 0:
        parts.append(' <a href="%d.html">Up</a>' % ((i - 1) // fanout))
    parts.append("</nav>\n<h1>Page %d</h1>\n<ul>\n" % i)
    for k in range(fanout * i + 1, min(n, fanout * i + fanout + 1)):
        parts.append('<li><a href="%d.html">Section <b>%d</b></a></li>\n' % (k, k))
    parts.append('</ul>\n<p><a href="%d.zip">Archive %d</a> <img src="%d.png" alt="Picture %d"></p>\n'
                 % (i, i, i, i))
    for k in range(12):
        parts.append("<p>Paragraph %d of page %d: some text of the kind a real page carries, with &amp; "
                     "entities, <em>markup</em> and enough words to make the page a few kilobytes long.</p>\n"
                     % (k, i))
    parts.append("</body></html>\n")
    return "".join(parts)


big_page = []


def ten_megabytes():
    with lock:
        if not big_page:
            marks = {0: "early.zip", (4 << 20) - 4096: "edge.zip", 5 << 20: "late.zip",
                     10 * 1000 * 1000 - 200: "end.zip"}
            filler = "<p>" + "x" * 90 + "</p>\n"
            out = []
            size = 0
            for at in sorted(marks):
                while size + len(filler) <= at:
                    out.append(filler)
                    size += len(filler)
                link = '<a href="%s">%s</a>\n' % (marks[at], marks[at])
                out.append(link)
                size += len(link)
            out.append("x" * (10 * 1000 * 1000 - size))
            big_page.append("".join(out).encode())
        return big_page[0]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave at once, as from a real server: no wait for the client's delayed ACK.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def host(self):
        address, p = self.server.server_address[:2]
        return ("alt" if p == alt_port[0] else address), address, p

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/_stats":
            with lock:
                body = json.dumps(stats).encode()
            return self.answer(200, "application/json", body)
        if url.path == "/_reset":
            with lock:
                stats["requests"].clear()
                stats["max_in_flight"] = stats["in_flight"]
            return self.answer(200, "application/json", b"{}")
        site, address, p = self.host()
        entry = {"host": address, "port": p, "path": self.path, "depth": None,
                 "auth": self.headers.get("Authorization"), "end": None}
        with lock:
            entry["start"] = next_seq()
            stats["requests"].append(entry)
            stats["in_flight"] += 1
            stats["max_in_flight"] = max(stats["max_in_flight"], stats["in_flight"])
        try:
            self.serve(site, url, entry)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
        finally:
            self.ended(entry)

    def ended(self, entry):
        with lock:
            if entry["end"] is None:
                entry["end"] = next_seq()
                stats["in_flight"] -= 1

    def answer(self, status, ctype, body, entry=None, headers=()):
        self.send_response(status)
        if ctype:
            self.send_header("Content-Type", ctype)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if entry is not None:
            self.ended(entry)
        self.wfile.write(body)

    def serve(self, site, url, entry):
        q = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        path = url.path
        if path == "/redirect" or path.endswith("/redirect"):
            return self.answer(302, None, b"", entry, [("Location", q.get("to", "/"))])
        if path.startswith("/auth/") and site == "127.0.0.1" and entry["auth"] != LOGIN:
            return self.answer(401, "text/html", b"login needed", entry,
                               [("WWW-Authenticate", 'Basic realm="test"')])
        if (site, path) in SITE:
            ctype, page = SITE[(site, path)]
            return self.answer(200, ctype, fill(page).encode(), entry)
        if site != "127.0.0.1":
            return self.answer(404, "text/html", b"not here", entry)
        if without_steps_up(self.path) in BROWSER_PAGES:
            page = BROWSER_PAGES[without_steps_up(self.path)]
            return self.answer(200, "text/html; charset=utf-8", page.encode(), entry)
        if self.path in BROWSER_FILES:
            return self.answer(200, "application/zip", browser_file_body(self.path), entry)
        parts = path.split("/")
        if len(parts) == 4 and parts[1] == "tree" and parts[3].endswith(".html"):
            n, fanout, delay = (int(x) for x in parts[2].split("-"))
            i = int(parts[3][:-5])
            entry["depth"] = tree_depth(i, fanout)
            time.sleep(delay / 1000.0)
            return self.answer(200, "text/html", tree_page(n, fanout, i).encode(), entry)
        if len(parts) == 3 and parts[1] == "many" and parts[2].endswith(".html"):
            k = int(parts[2][:-5])
            entry["depth"] = 0
            links = "".join('<a href="p/%d.html">Page %d</a>\n' % (j, j) for j in range(k))
            return self.answer(200, "text/html", links.encode(), entry)
        if len(parts) == 4 and parts[1:3] == ["many", "p"]:
            j = int(parts[3][:-5])
            entry["depth"] = 1
            return self.answer(200, "text/html", ('<a href="../f/%d.zip">File %d</a>' % (j, j)).encode(), entry)
        if len(parts) == 3 and parts[1] == "manyfiles":
            k = int(parts[2][:-5])
            links = "".join('<a href="f/%d.z">%d</a>\n' % (j, j) for j in range(k))
            return self.answer(200, "text/html", links.encode(), entry)
        if path == "/big/10m.html":
            body = ten_megabytes()
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for at in range(0, len(body), 64 * 1024):
                self.wfile.write(body[at:at + 64 * 1024])
            return None
        if path == "/endless.html":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            self.wfile.write(b'<html><body><a href="files/endless.zip">Never seen</a>\n')
            while True:
                self.wfile.write(b"<p>more</p>\n")
                self.wfile.flush()
                time.sleep(0.2)
        return self.answer(404, "text/html", b"not found", entry)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False
    request_queue_size = 128


def listen():
    """The servers of A, B, C on one free port, and A' on another."""
    for _ in range(50):
        first = Server(("127.0.0.1", 0), Handler)
        p = first.server_address[1]
        try:
            others = [Server((host, p), Handler) for host in ("127.0.0.2", "127.0.0.3")]
        except OSError:
            first.server_close()
            continue
        alt = Server(("127.0.0.1", 0), Handler)
        return [first] + others + [alt]
    sys.exit("no free port on all three hosts")


def write_tree(folder, n, fanout):
    os.makedirs(folder, exist_ok=True)
    for i in range(n):
        with open(os.path.join(folder, "%d.html" % i), "w") as f:
            f.write(tree_page(n, fanout, i))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--write")
    ap.add_argument("--pages", type=int, default=2000)
    ap.add_argument("--fanout", type=int, default=10)
    args = ap.parse_args()
    if args.write:
        return write_tree(args.write, args.pages, args.fanout)
    servers = listen()
    port[0] = servers[0].server_address[1]
    alt_port[0] = servers[-1].server_address[1]
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print("%d %d" % (port[0], alt_port[0]), flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
