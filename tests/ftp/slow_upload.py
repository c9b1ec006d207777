#!/usr/bin/python3
"""Uploads a file through a real STOR, slowly: a chunk of bytes, then a pause, until the
whole file is sent, as a client on a slow line does.
Usage: slow_upload.py PORT USER PASSWORD REMOTE LOCAL CHUNK PAUSE_MS"""
import ftplib
import sys
import time


class SlowReader:
    def __init__(self, path, pause):
        with open(path, "rb") as f:
            self.data = f.read()
        self.offset = 0
        self.pause = pause

    def read(self, size=-1):
        if self.offset:
            time.sleep(self.pause)
        chunk = self.data[self.offset:self.offset + size]
        self.offset += len(chunk)
        return chunk


def main():
    port, user, password, remote, local, chunk, pause_ms = sys.argv[1:8]
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", int(port), timeout=30)
    ftp.login(user, password)
    ftp.storbinary("STOR " + remote, SlowReader(local, int(pause_ms) / 1000.0), blocksize=int(chunk))
    ftp.quit()
    print("uploaded", flush=True)


if __name__ == "__main__":
    sys.exit(main())
