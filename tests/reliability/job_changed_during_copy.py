#!/usr/bin/python3
"""A job that its writer (another user) changes while the agent copies it into the backup
folder: the copy is neither what was printed nor the new job, so it is never named. The agent
says the job was replaced, leaves it, prints it again at the next pass and backs that up.

The job is large and the backup folder lies on a file system of its own (a tmpfs in a mount
namespace of this test), so the copy goes through the agent piece by piece (the kernel copies
between two file systems no more, since Linux 5.19) and each piece shows as a read of the job;
the writer changes the job at the copy's first read.
Needs root for the mount and the other user; without it the test is skipped (exit 77).
Each row is its own test. Usage: job_changed_during_copy.py ROW PELLAX ENGINE"""

import ctypes
import os
import select
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

from full_disk import root_in_own_namespace, small_disk
from spool_agent import SpoolAgent, as_nobody, report, wait_for

SKIP = 77
DEADLINE = 120.0
JOB_SIZE = 64 * 1024 * 1024
IN_ACCESS = 0x001
IN_CLOSE_NOWRITE = 0x010
IN_CREATE = 0x100
IN_MOVED_TO = 0x080

# The writer: waits for one line, then changes the job as its row says and answers "done".
WRITER = r"""
import os, sys
path, how = sys.argv[1], sys.argv[2]
sys.stdin.readline()
if how == "append":
    with open(path, "ab", buffering=0) as f:
        f.write(b"a line the writer added during the copy\n")
else:
    os.truncate(path, os.path.getsize(path) // 2)
print("done", flush=True)
"""


class Inotify:
    """The kernel's file watch, read without a module of its own."""

    def __init__(self):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_CLOEXEC)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")

    def watch(self, path: Path, mask: int):
        if self.libc.inotify_add_watch(self.fd, os.fsencode(path), mask) < 0:
            raise OSError(ctypes.get_errno(), f"inotify_add_watch {path}")

    def events(self, timeout: float):
        """(mask, name) of the events that wait, after waiting up to timeout for one."""
        if not select.select([self.fd], [], [], timeout)[0]:
            return []
        data = os.read(self.fd, 65536)
        events, at = [], 0
        while at < len(data):
            _, mask, _, length = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + length].rstrip(b"\0").decode(errors="replace")
            events.append((mask, name))
            at += 16 + length
        return events

    def close(self):
        os.close(self.fd)


def changed_during_its_copy(how: str) -> list:
    with tempfile.TemporaryDirectory(prefix="pellax-copychange-") as tmp, \
            small_disk(Path(tmp) / "disk", "512m") as disk:
        work = Path(tmp)
        os.chmod(work, 0o755)
        agent = SpoolAgent(work / "spool", sys.argv[2], sys.argv[3], backup=disk / "backup")
        os.chmod(work / "spool", 0o755)
        os.chmod(agent.input, 0o777)
        agent.backup.mkdir()
        job = agent.input / "JOB.TLX"
        first = b"spool job JOB.TLX\n" + bytes(range(256)) * (JOB_SIZE // 256)
        job.write_bytes(first)
        os.chmod(job, 0o666)

        watch = Inotify()
        watch.watch(job, IN_ACCESS | IN_CLOSE_NOWRITE)
        watch.watch(agent.backup, IN_CREATE | IN_MOVED_TO)
        writer = subprocess.Popen([sys.executable, "-c", WRITER, str(job), how], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, preexec_fn=as_nobody, text=True)
        failures = []
        backups_named = 0
        process = agent.start()
        try:
            # The engine reads the job and closes it; the agent's own descriptor stays open
            # until the job is finished, so the first read after that close is the copy's.
            engine_closed = copying = False
            while not copying:
                if process.poll() is not None:
                    raise AssertionError(f"the agent ended (exit {process.returncode}) before the copy")
                for mask, name in watch.events(DEADLINE):
                    if name:
                        backups_named += name == "JOB.TLX"
                    elif mask & IN_CLOSE_NOWRITE:
                        engine_closed = True
                    elif mask & IN_ACCESS and engine_closed:
                        copying = True
            writer.stdin.write("go\n")
            writer.stdin.flush()
            if writer.stdout.readline().strip() != "done":
                failures.append("the writer did not change the job")
            changed = job.read_bytes()
            wait_for("the changed job printed again", lambda: agent.engine_call_count() >= 2, deadline=DEADLINE,
                     agent=process)
            wait_for("the changed job handled", lambda: not job.exists(), deadline=DEADLINE, agent=process)
        except AssertionError as error:
            failures.append(str(error))
            changed = None
        finally:
            writer.wait()
            agent.stop()
        while True:
            events = watch.events(0)
            if not events:
                break
            backups_named += sum(1 for _, name in events if name == "JOB.TLX")
        watch.close()

        calls = agent.engine_call_count()
        if calls != 2:
            failures.append(f"{calls} engine calls: the changed job was not printed once more")
        backup = agent.backup / "JOB.TLX"
        if changed is not None and (not backup.exists() or backup.read_bytes() != changed):
            failures.append("the backup does not hold the changed job as it was printed")
        if backups_named != 1:
            failures.append(f"a copy was named {backups_named} times in the backup folder: the copy made "
                            "while the job changed was kept")
        if not any("*JOB.TLX was replaced while it was printed" in line
                   for line in agent.session_log().splitlines()):
            failures.append("no log line for the job changed during its copy")
        leftovers = sorted(p.name for p in agent.backup.iterdir() if p.name != "JOB.TLX")
        if leftovers:
            failures.append(f"side files in the backup folder: {leftovers}")
        return report(failures, agent)


# Row -> what the writer does to the job during its copy.
ROWS = {"appended": "append", "truncated": "truncate"}


def main():
    outcome = root_in_own_namespace("the copy-during-change test")
    if outcome is not None:
        return outcome
    return changed_during_its_copy(ROWS[sys.argv[1]])


if __name__ == "__main__":
    sys.exit(main())
