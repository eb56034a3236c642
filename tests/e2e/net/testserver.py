#!/usr/bin/env python3
"""HTTP(S) peer for the network tests: serves fixed routes on 127.0.0.1 at a free
port (written to --port-file), optionally over TLS with --tls CERT KEY.

  GET  /hello        "hello from server"
  GET  /empty        200 with an empty body
  GET  /chunked      "chunked body" in three chunks
  GET  /missing      404 "missing"
  GET  /loop         302 to itself, for ever
  GET  /rel/start    302 with the relative location "../hello"
  GET  /tohttps?p=N  302 to https://127.0.0.1:N/hello
  GET  /headers      the request's header lines as the body
  GET  /big?n=N      N bytes (i*7 mod 251), Content-Length
  GET  /silent       accepts and says nothing
  GET  /reset        part of a body, then a connection reset
  POST /form         "type=<content type>;" then "body=<body>" (urlencoded) or, for
                     multipart, "part=<name>:<filename or ->:<bytes>;" per part
"""
import argparse
import email.parser
import email.policy
import http.server
import os
import socket
import ssl
import struct
import time
import urllib.parse

PATTERN = bytes((i * 7) % 251 for i in range(251 * 64))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, body, status=200, headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/hello":
            return self.reply("hello from server")
        if url.path == "/empty":
            return self.reply(b"")
        if url.path == "/missing":
            return self.reply("missing", 404)
        if url.path == "/loop":
            return self.reply(b"", 302, [("Location", "/loop")])
        if url.path == "/rel/start":
            return self.reply(b"", 302, [("Location", "../hello")])
        if url.path == "/tohttps":
            return self.reply(b"", 301, [("Location", "https://127.0.0.1:%s/hello" % query["p"])])
        if url.path == "/headers":
            return self.reply("".join("%s: %s\n" % kv for kv in self.headers.items()))
        if url.path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for piece in (b"chunked", b" ", b"body"):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return None
        if url.path == "/big":
            n = int(query.get("n", "0"))
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            sent = 0
            while sent < n:
                piece = PATTERN[: min(len(PATTERN), n - sent)]
                self.wfile.write(piece)
                sent += len(piece)
            return None
        if url.path == "/reset":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial")
            self.wfile.flush()
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
            return None
        if url.path == "/silent":
            time.sleep(float(query.get("s", "20")))
            self.close_connection = True
            return None
        return self.reply("no route", 404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        ctype = self.headers.get("Content-Type", "")
        out = "type=%s;" % ctype
        if ctype.startswith("multipart/form-data"):
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + ctype.encode("latin-1") + b"\r\n\r\n" + body)
            for part in message.iter_parts():
                name = part.get_param("name", header="content-disposition")
                filename = part.get_param("filename", header="content-disposition") or "-"
                payload = part.get_payload(decode=True) or b""
                out += "part=%s:%s:%s;" % (name, filename, payload.decode("latin-1"))
        else:
            out += "body=%s" % body.decode("latin-1")
        return self.reply(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*args.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
