#!/usr/bin/python3
"""A job that another user is still writing is not printed until the writer lets it go: the
agent runs as one user without privileges (its own input folder, open to others for writing),
the writer as another ("nobody"), as when an FTP or file-sharing daemon drops the jobs.
Needs root to start both users; without it the test is skipped (exit 77).
Each row is its own test. Usage: other_user_writer.py ROW PELLAX ENGINE"""

import os
import pwd
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from spool_agent import SpoolAgent, report, rows_of, wait_for

SKIP = 77
AGENT_USER = "daemon"
WRITER_USER = "nobody"
HALF = b"spool job JOB.TLX\n" + b"first half of the job\n" * 200
REST = b"second half of the job\n" * 200 + b"end of job\n"

# The writer: writes what it is told, holds the file open between steps, one step per line
# of its standard input ("write HEX", "close"); answers "ok" after each.
WRITER = r"""
import sys
f = None
for line in sys.stdin:
    word, _, rest = line.strip().partition(" ")
    if word == "open":
        f = open(rest, "wb", buffering=0)
    elif word == "write":
        f.write(bytes.fromhex(rest))
    elif word == "read":
        f = open(rest, "rb")
    elif word == "close":
        f.close()
    print("ok", flush=True)
"""


def as_user(name):
    entry = pwd.getpwnam(name)

    def switch():
        os.setgroups([])
        os.setgid(entry.pw_gid)
        os.setuid(entry.pw_uid)
    return switch


class Writer:
    """A process of another user that holds a file open as told."""

    def __init__(self):
        self.process = subprocess.Popen([sys.executable, "-c", WRITER], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, preexec_fn=as_user(WRITER_USER), text=True)

    def step(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        if self.process.stdout.readline().strip() != "ok":
            raise AssertionError(f"the writer did not do: {line}")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


class OtherUserSpool:
    """The agent's folders, owned by the agent's user; the input folder open to the writer."""

    def __init__(self, work: Path, pellax, engine):
        agent_user = pwd.getpwnam(AGENT_USER)
        work.mkdir()
        os.chown(work, agent_user.pw_uid, agent_user.pw_gid)
        self.agent = SpoolAgent(work / "spool", pellax, engine)
        for path in [work / "spool", self.agent.input]:
            os.chown(path, agent_user.pw_uid, agent_user.pw_gid)
        os.chmod(self.agent.input, 0o777)
        self.switch = as_user(AGENT_USER)

    def start(self):
        agent = self.agent
        with open(agent.stderr, "ab") as err:
            agent.process = subprocess.Popen(agent.words, cwd=agent.work, env=agent.env, stdin=subprocess.DEVNULL,
                                             stdout=err, stderr=err, preexec_fn=self.switch)
        agent.starts += 1
        return agent.process

    def job(self):
        return self.agent.input / "JOB.TLX"

    def lines_for_job(self):
        return [l for l in self.agent.session_log().splitlines() if " JOB.TLX " in l]


def finish_and_check(spool, writer, process, written):
    """Lets the writer finish, waits for the job to be handled, and says what went wrong.
    written: the bytes the writer has written so far."""
    agent = spool.agent
    failures = []
    early = agent.engine_calls()
    if early:
        failures.append(f"the job went to the engine while it was being written: {sorted(early)}")
    writer.step("write " + REST.hex())
    writer.step("close")
    writer.stop()
    wait_for("the job handled", lambda: not spool.job().exists() and agent.engine_calls(), agent=process)
    agent.stop()
    whole = written + REST
    backup = agent.backup / "JOB.TLX"
    if not backup.exists() or backup.read_bytes() != whole:
        size = backup.stat().st_size if backup.exists() else None
        failures.append(f"the backup is not the whole job ({size} of {len(whole)} bytes)")
    calls = sum(agent.engine_calls().values())
    if calls != 1:
        failures.append(f"{calls} engine calls for the one job")
    return failures


def passes(agent):
    """Passes ended so far, from the status texts of the trace (-DEBUG)."""
    return agent.stderr.read_text(errors="replace").count("Status: Waiting...") if agent.stderr.exists() else 0


def row_writer_during_the_run(spool):
    """The writer creates the job while the agent polls, writes half and stops for a while."""
    spool.agent.words.append("-DEBUG")
    process = spool.start()
    wait_for("the agent polling", lambda: "Parameters:" in spool.agent.session_log(), agent=process)
    writer = Writer()
    writer.step(f"open {spool.job()}")
    writer.step("write " + HALF.hex())
    wait_for("the job met and skipped",
             lambda: any("*skip*" in l for l in spool.lines_for_job()) or spool.agent.engine_calls(),
             agent=process)
    # Several passes at -INTERVAL=0.1: each must leave the job alone (the log says it once).
    seen = passes(spool.agent)
    wait_for("two more passes", lambda: passes(spool.agent) >= seen + 2 or spool.agent.engine_calls(),
             agent=process)
    return finish_and_check(spool, writer, process, HALF)


def row_writer_already_at_work(spool):
    """The writer was at work before the agent started and goes on writing, a line now and
    then, for a few seconds of passes."""
    writer = Writer()
    writer.step(f"open {spool.job()}")
    writer.step("write " + HALF.hex())
    written = HALF
    process = spool.start()
    end = time.monotonic() + 3.0
    while time.monotonic() < end and not spool.agent.engine_calls():
        time.sleep(0.2)
        writer.step("write " + b"more\n".hex())
        written += b"more\n"
    return finish_and_check(spool, writer, process, written)


def row_reader_does_not_hold_the_job(spool):
    """Another user only reading a job does not hold it back, and a job another user writes
    and closes while the agent runs is handled at the pass that first meets it."""
    read_job = spool.agent.input / "READ.TLX"
    read_job.write_bytes(b"spool job READ.TLX\n")
    os.chmod(read_job, 0o644)
    reader = Writer()
    reader.step(f"read {read_job}")
    # Older than the quiet period: a file nobody saw being written is then taken at once.
    time.sleep(2.5)
    process = spool.start()
    wait_for("the agent polling", lambda: "Parameters:" in spool.agent.session_log(), agent=process)
    writer = Writer()
    writer.step(f"open {spool.job()}")
    writer.step("write " + (HALF + REST).hex())
    writer.step("close")
    writer.stop()
    wait_for("both jobs handled", lambda: len(spool.agent.engine_calls()) >= 2, agent=process)
    spool.agent.stop()
    reader.step("close")
    reader.stop()
    failures = []
    held = [l for l in spool.agent.session_log().splitlines() if "*file in use*" in l]
    if held:
        failures.append(f"a job held back without a writer: {held}")
    return failures


ROWS = rows_of(globals())


def main():
    row, pellax, engine = sys.argv[1], sys.argv[2], sys.argv[3]
    if os.geteuid() != 0:
        print("SKIP: the other-user test starts the agent and the writer as two users and needs root", flush=True)
        return SKIP
    with tempfile.TemporaryDirectory(prefix="pellax-otheruser-") as tmp:
        os.chmod(tmp, 0o755)
        spool = OtherUserSpool(Path(tmp) / "work", pellax, engine)
        try:
            failures = ROWS[row](spool)
        finally:
            spool.agent.stop()
        return report(failures, spool.agent)


if __name__ == "__main__":
    sys.exit(main())
