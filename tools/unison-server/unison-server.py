#!/usr/bin/env python3
"""A small file server for the engine's "unison" tag (Python standard library only).

    unison-server.py --port 8080 --root DIR --users USERS_FILE [--bind 127.0.0.1]
    unison-server.py --add-user USERS_FILE ID PASSWORD

Each application and account gets its own folder, ROOT/<appname>/<id>/, holding the
synchronised files and, beside each, "<file>.time" with the update time the engine
sent. USERS_FILE holds one account per line, "id:salt:hash", where hash is the hex
PBKDF2-HMAC-SHA256 of the password with the hex salt (100000 rounds); --add-user
appends such a line. Requests (GET B?mode=info|down, POST B multipart mode=up):

    info -> "OK,<time>" (0 when the server has no such file) or "NG,<message>"
    down -> the file's bytes (404 with "NG,..." when absent)
    up   -> "OK" or "NG,<message>"
"""
import argparse
import email.parser
import email.policy
import hashlib
import hmac
import http.server
import os
import re
import secrets
import sys
import threading
import urllib.parse

ROUNDS = 100000
NAME = re.compile(r"^[A-Za-z0-9._\-]{1,128}$")
MAX_UPLOAD = 64 << 20
WRITE_LOCK = threading.Lock()


def hash_password(password, salt_hex):
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8", "surrogateescape"),
                               bytes.fromhex(salt_hex), ROUNDS).hex()


def load_users(path):
    users = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            user, salt, digest = line.split(":", 2)
            users[user] = (salt, digest)
    return users


def add_user(path, user, password):
    salt = secrets.token_hex(16)
    with open(path, "a", encoding="utf-8") as f:
        f.write("%s:%s:%s\n" % (user, salt, hash_password(password, salt)))


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "unison-server/1.0"
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        if not self.server.quiet:
            sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))

    def reply(self, body, status=200):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def folder(self, fields):
        """The account's folder and file path, or an "NG,..." text."""
        app, user, password, name = (fields.get(k, "") for k in ("appname", "id", "pass", "filename"))
        known = self.server.users.get(user)
        if not known or not hmac.compare_digest(hash_password(password, known[0]), known[1]):
            return None, "NG,authentication failed"
        if not NAME.match(app) or not NAME.match(name) or name.endswith(".time") or name in (".", ".."):
            return None, "NG,bad name"
        folder = os.path.join(self.server.root, app, user)
        return os.path.join(folder, name), None

    def do_GET(self):
        query = urllib.parse.urlsplit(self.path).query
        fields = {k: v[0] for k, v in urllib.parse.parse_qs(query, keep_blank_values=True).items()}
        path, error = self.folder(fields)
        if error:
            return self.reply(error)
        mode = fields.get("mode")
        if mode == "info":
            try:
                with open(path + ".time", encoding="ascii") as f:
                    stamp = int(f.read().strip() or 0)
            except (OSError, ValueError):
                stamp = 0
            return self.reply("OK,%d" % stamp)
        if mode == "down":
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                return self.reply("NG,no such file", 404)
            return self.reply(data)
        return self.reply("NG,unknown mode")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_UPLOAD:
            self.close_connection = True
            return self.reply("NG,too large", 413)
        body = self.rfile.read(length)
        ctype = self.headers.get("Content-Type", "")
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + ctype.encode("latin-1") + b"\r\n\r\n" + body)
        fields, content = {}, None
        if message.is_multipart():
            for part in message.iter_parts():
                name = part.get_param("name", header="content-disposition")
                payload = part.get_payload(decode=True) or b""
                if name == "file":
                    content = payload
                elif name:
                    fields[name] = payload.decode("utf-8", "surrogateescape")
        if fields.get("mode") != "up" or content is None:
            return self.reply("NG,bad upload")
        path, error = self.folder(fields)
        if error:
            return self.reply(error)
        try:
            stamp = int(fields.get("filetime", "0"))
        except ValueError:
            return self.reply("NG,bad time")
        with WRITE_LOCK:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path + ".tmp", "wb") as f:
                f.write(content)
            os.replace(path + ".tmp", path)
            with open(path + ".time", "w", encoding="ascii") as f:
                f.write(str(stamp))
        return self.reply("OK")


def main():
    parser = argparse.ArgumentParser(description="File server for the unison tag.")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--root", default=".")
    parser.add_argument("--users")
    parser.add_argument("--port-file", help="write the port listened on into this file")
    parser.add_argument("--quiet", action="store_true")
    parser.add_argument("--add-user", nargs=3, metavar=("USERS_FILE", "ID", "PASSWORD"))
    args = parser.parse_args()
    if args.add_user:
        add_user(*args.add_user)
        return
    if not args.users:
        parser.error("--users is required")
    server = http.server.ThreadingHTTPServer((args.bind, args.port), Handler)
    server.root = os.path.abspath(args.root)
    server.users = load_users(args.users)
    server.quiet = args.quiet
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(str(server.server_address[1]))
        os.replace(args.port_file + ".tmp", args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
