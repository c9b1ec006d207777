#!/usr/bin/python3
"""A small FTP server for the agent's tests: pyftpdlib on 127.0.0.1.

It serves one folder to one user and writes the port it listens on to a file once it is
ready. Optional behaviours let a test play a difficult server: refuse chosen login
attempts, write every command to a file, give no reply to a command, stall a download,
list names that are not in the folder, send a listing without end, stop dead on a command, reply to a download or
listing only once the client has closed its data connection, break off or never end the
reply to a command or trickle it, send the data of a listing or download at a slow pace (a
steady slow link, or a trickle of a byte now and then), or leave facts out of MLST replies.
"""
import argparse
import os
import socket
import sys
import threading
import time

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import ThreadedFTPServer


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True, help="folder served to the user")
    p.add_argument("--user", default="agent")
    p.add_argument("--password", default="secret")
    p.add_argument("--port", type=int, default=0, help="0 takes a free port")
    p.add_argument("--port-file", required=True, help="the port is written here when ready")
    p.add_argument("--refuse-logins", default="",
                   help="login attempts to refuse, counted from 1: '1,2,3' or '1-7'")
    p.add_argument("--command-log", default="", help="every command, one a line")
    p.add_argument("--timed-command-log", action="store_true",
                   help="each line of the command log starts with the time it came (seconds, "
                        "the system's monotonic clock) and a blank")
    p.add_argument("--stall", default="", help="a command that never gets a reply")
    p.add_argument("--stall-data", default="", help="a file whose download never progresses")
    p.add_argument("--extra-name", action="append", default=[],
                   help="a name the listing shows although no such file exists")
    p.add_argument("--unknown", action="append", default=[],
                   help="a command answered as not understood (500) and left out of FEAT")
    p.add_argument("--masquerade", default="",
                   help="the address the server names in its PASV answers")
    p.add_argument("--no-delete", action="store_true",
                   help="the user may not delete files (DELE is refused with 550)")
    p.add_argument("--tls-cert", default="",
                   help="a PEM file with certificate and key: explicit TLS (AUTH TLS) required for "
                        "the login and every data connection")
    p.add_argument("--reply-after-data-close", action="store_true",
                   help="after the data of a download or listing the server shuts its side and "
                        "sends the closing reply only once the client has closed the data "
                        "connection")
    p.add_argument("--endless-listing", default="", choices=["", "NLST", "MLSD"],
                   help="after the folder's names, this listing sends made-up entries without end")
    p.add_argument("--short-data", action="append", default=[],
                   help="a file whose download ends half way, closed as if whole (226)")
    p.add_argument("--cut-reply", default="",
                   help="a command whose reply is the first line of a multi-line reply, after "
                        "which the server closes the connection")
    p.add_argument("--endless-reply", default="",
                   help="a command whose multi-line reply never ends")
    p.add_argument("--mlst-without", action="append", default=[],
                   help="a fact (size, modify, ...) that MLST replies leave out, while FEAT still "
                        "offers it and MLSD still states it")
    p.add_argument("--slow-reply", action="append", default=[],
                   help="'CMD:RATE' or 'CMD:RATE:N': the reply to CMD is a multi-line reply without end, "
                        "sent at RATE bytes a second as --slow-data sends, for the first N such commands "
                        "or all of them")
    p.add_argument("--slow-data", action="append", default=[],
                   help="'CMD:RATE' or 'CMD:RATE:N': the data of CMD (NLST, MLSD, RETR) go out at RATE "
                        "bytes a second, in ten pieces a second (below 10, a byte at a time at that "
                        "rate), for the first N such transfers or all of them")
    p.add_argument("--exit-on", default="",
                   help="'CMD' or 'CMD:N': the server ends at once on the N-th CMD")
    return p.parse_args()


def attempt_set(text):
    refused = set()
    for part in filter(None, text.split(",")):
        if "-" in part:
            first, last = part.split("-", 1)
            refused.update(range(int(first), int(last) + 1))
        else:
            refused.add(int(part))
    return refused


class StalledFile:
    """A file whose read never returns data until the server ends."""

    def __init__(self, name):
        self.name = name
        self.closed = False
        self._never = threading.Event()

    def read(self, size=-1):
        self._never.wait()
        return b""

    def close(self):
        self.closed = True


class HalfFile:
    """A file whose read ends at half its bytes, as a server that ends a download early."""

    def __init__(self, whole):
        self.name = whole.name
        self.closed = False
        self._left = os.fstat(whole.fileno()).st_size // 2
        self._whole = whole

    def read(self, size=-1):
        size = self._left if size < 0 else min(size, self._left)
        data = self._whole.read(size)
        self._left -= len(data)
        return data

    def close(self):
        self.closed = True
        self._whole.close()


class EndlessListing:
    """A data channel producer: the real listing, then made-up entries for ever."""

    def __init__(self, head, machine):
        self._head = head
        self._machine = machine
        self._next = 0

    def more(self):
        if self._head:
            head, self._head = self._head, b""
            return head
        lines = []
        for _ in range(2000):
            name = "endless-%012d.tlx" % self._next
            self._next += 1
            lines.append(("type=file;size=10;modify=20260101000000; " + name) if self._machine else name)
        return ("\r\n".join(lines) + "\r\n").encode("ascii")


class EndlessReply:
    """A control channel producer: a multi-line reply whose last line never comes."""

    def __init__(self, code):
        self._first = ("%d-The reply begins\r\n" % code).encode("ascii")

    def more(self):
        if self._first:
            first, self._first = self._first, b""
            return first
        return (" and goes on" * 80 + "\r\n").encode("ascii") * 64


# The positive code a command's reply would start with.
REPLY_CODES = {"USER": 331, "PASS": 230, "FEAT": 211, "SIZE": 213, "MDTM": 213, "DELE": 250,
               "NOOP": 200, "TYPE": 200, "CWD": 250, "EPSV": 229, "PASV": 227, "MLST": 250}


class PacedData:
    """A data channel producer: what the server would send, a few bytes at a time at a fixed
    rate. Sleeping is fine here: each session has a thread of its own."""

    def __init__(self, data, isproducer, rate):
        self._source = data if isproducer else None
        self._pending = b"" if isproducer else data
        self._piece = max(1, rate // 10)
        self._pause = self._piece / float(rate)

    def more(self):
        if not self._pending and self._source is not None:
            self._pending = self._source.more()
            if not self._pending:
                self._source = None
        if not self._pending:
            return b""
        time.sleep(self._pause)
        piece, self._pending = self._pending[:self._piece], self._pending[self._piece:]
        return piece


def slow_data_rules(texts):
    rules = {}
    for text in texts:
        parts = text.split(":")
        rules[parts[0]] = {"rate": int(parts[1]), "left": int(parts[2]) if len(parts) > 2 else -1}
    return rules


def main():
    args = parse_args()
    refused = attempt_set(args.refuse_logins)
    log_lock = threading.Lock()
    counters = {"logins": 0}
    exit_cmd, _, exit_nth = args.exit_on.partition(":")
    exit_nth = int(exit_nth) if exit_nth else 1
    seen = {}
    slow_data = slow_data_rules(args.slow_data)
    slow_reply = slow_data_rules(args.slow_reply)

    def log(line):
        if not args.command_log:
            return
        if args.timed_command_log:
            line = "%.6f %s" % (time.monotonic(), line)
        with log_lock, open(args.command_log, "a", encoding="utf-8") as f:
            f.write(line + "\n")
            f.flush()

    class TestAuthorizer(DummyAuthorizer):
        def validate_authentication(self, username, password, handler):
            with log_lock:
                counters["logins"] += 1
                attempt = counters["logins"]
            if attempt in refused:
                raise AuthenticationFailed("Login refused by the test server.")
            DummyAuthorizer.validate_authentication(self, username, password, handler)

    class TestFS(AbstractedFS):
        def listdir(self, path):
            return list(AbstractedFS.listdir(self, path)) + list(args.extra_name)

        def open(self, filename, mode):
            if args.stall_data and os.path.basename(filename) == args.stall_data:
                return StalledFile(filename)
            if os.path.basename(filename) in args.short_data:
                return HalfFile(AbstractedFS.open(self, filename, mode))
            return AbstractedFS.open(self, filename, mode)

    base = FTPHandler
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler
        base.certfile = args.tls_cert
        base.tls_control_required = True
        base.tls_data_required = True

    class ReplyAfterClientClose(base.dtp_handler):
        # Each session has a thread of its own: waiting here holds up no other session.
        def handle_close(self):
            if not self.receive and not self._closed and len(self.producer_fifo) == 0:
                try:
                    self.socket.shutdown(socket.SHUT_WR)
                    self.socket.setblocking(True)
                    self.socket.settimeout(60)
                    while self.socket.recv(4096):
                        pass
                except OSError:
                    pass
            base.dtp_handler.handle_close(self)

    class TestHandler(base):
        auth_failed_timeout = 0
        if args.reply_after_data_close:
            dtp_handler = ReplyAfterClientClose
        use_sendfile = False
        abstracted_fs = TestFS

        def pre_process_command(self, line, cmd, arg):
            shown = "PASS ******" if cmd == "PASS" else line
            log(shown)
            if cmd == exit_cmd:
                seen[cmd] = seen.get(cmd, 0) + 1
                if seen[cmd] >= exit_nth:
                    os._exit(0)
            if cmd == args.stall:
                return
            if cmd == args.cut_reply:
                self.push("%d-The reply begins\r\n" % REPLY_CODES.get(cmd, 200))
                self.close_when_done()
                return
            if cmd == args.endless_reply:
                self.push_with_producer(EndlessReply(REPLY_CODES.get(cmd, 200)))
                return
            rule = slow_reply.get(cmd)
            if rule and rule["left"] != 0:
                rule["left"] -= 1
                self.push_with_producer(PacedData(EndlessReply(REPLY_CODES.get(cmd, 200)), True, rule["rate"]))
                return
            if cmd in args.unknown:
                self.respond('500 Command "%s" not understood.' % cmd)
                return
            base.pre_process_command(self, line, cmd, arg)

        def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
            if cmd and cmd == args.endless_listing:
                head = data
                if isproducer:
                    head = b""
                    for chunk in iter(data.more, b""):
                        head += chunk
                data, isproducer = EndlessListing(head, cmd == "MLSD"), True
            rule = slow_data.get(cmd)
            if rule and rule["left"] != 0:
                rule["left"] -= 1
                data, isproducer = PacedData(data, isproducer, rule["rate"]), True
            base.push_dtp_data(self, data, isproducer, file, cmd)

        def ftp_MLST(self, path):
            stated = self._current_facts
            self._current_facts = [f for f in stated if f not in args.mlst_without]
            try:
                return base.ftp_MLST(self, path)
            finally:
                self._current_facts = stated

        def ftp_FEAT(self, line):
            # What the server does not understand, it does not offer either.
            offered = self.proto_cmds
            self.proto_cmds = {k: v for k, v in offered.items() if k not in args.unknown}
            try:
                base.ftp_FEAT(self, line)
            finally:
                self.proto_cmds = offered

    authorizer = TestAuthorizer()
    perm = "elradfmwMT".replace("d", "") if args.no_delete else "elradfmwMT"
    authorizer.add_user(args.user, args.password, args.root, perm=perm)
    TestHandler.authorizer = authorizer
    if args.masquerade:
        TestHandler.masquerade_address = args.masquerade

    server = ThreadedFTPServer(("127.0.0.1", args.port), TestHandler)
    port = server.socket.getsockname()[1]
    tmp = args.port_file + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write("%d\n" % port)
    os.replace(tmp, args.port_file)
    print(port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
