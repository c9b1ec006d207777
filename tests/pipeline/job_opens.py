#!/usr/bin/python3
"""The agent opens an engine job once for reading: the one descriptor serves the in-use test,
the type sniff, the output tag scan, the check that the file is still the one handed to the
engine and the backup copy, in local mode and for an FTP download alike. Counted with strace on
the real program: every open for reading of the path the engine got, less the engine's own
(the scripted engine opens the job once per call it answers).
Each row is its own test; skipped (exit 77) without strace. Usage: job_opens.py ROW PELLAX ENGINE"""

import os
import re
import shutil
import signal
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "reliability"))
from spool_agent import SpoolAgent, catches_sigterm, rows_of, run_row, wait_for  # noqa: E402

DEADLINE = 120.0
OPEN_CALL = re.compile(r'^\d+\s+(?:open|openat|openat2)\((?:AT_FDCWD|-?\d+), "([^"]*)", ([A-Z_|]+)')
FTP_SERVER = Path(__file__).resolve().parent.parent / "ftp" / "ftp_test_server.py"


class TracedAgent:
    """The agent started as an operator would, then strace attached to all its threads before
    any job arrives."""

    def __init__(self, agent: SpoolAgent, work: Path):
        self.agent = agent
        self.trace = work / "opens.trace"
        self.strace_err = work / "strace.err"
        self.strace = None

    def __enter__(self):
        process = self.agent.start()
        wait_for("the agent catches SIGTERM", lambda: catches_sigterm(process.pid), deadline=DEADLINE,
                 agent=process)
        threads = len(os.listdir(f"/proc/{process.pid}/task"))
        with open(self.strace_err, "wb") as err:
            self.strace = subprocess.Popen(
                ["strace", "-f", "-qq", "-e", "trace=open,openat,openat2", "-e", "signal=none",
                 "-o", str(self.trace), "-p", str(process.pid)],
                stdin=subprocess.DEVNULL, stdout=err, stderr=err)
        # Every thread is traced once strace has written its first line for each, or at least
        # stopped each: the status of the agent's threads then names strace as their tracer.
        def traced():
            tracers = []
            for task in os.listdir(f"/proc/{process.pid}/task"):
                try:
                    status = Path(f"/proc/{process.pid}/task/{task}/status").read_text()
                except OSError:
                    continue
                tracers.append(re.search(r"^TracerPid:\s+(\d+)", status, re.M).group(1))
            return len(tracers) >= threads and all(t == str(self.strace.pid) for t in tracers)
        wait_for("strace attached to every thread", traced, deadline=DEADLINE, agent=process)
        return self

    def __exit__(self, *exc):
        self.agent.stop()
        if self.strace is not None:
            try:
                self.strace.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                self.strace.send_signal(signal.SIGKILL)
                self.strace.wait()

    def opens(self) -> dict:
        """Path -> number of opens made on it for reading only."""
        counts = {}
        for line in self.trace.read_text(errors="replace").splitlines():
            match = OPEN_CALL.match(line)
            if match and match.group(2).split("|")[0] == "O_RDONLY":
                counts[match.group(1)] = counts.get(match.group(1), 0) + 1
        return counts


def drop(folder: Path, name: str, content: bytes) -> Path:
    """A job written under a side name and renamed into place, as a spooler delivers it."""
    side = folder / (name + ".part")
    side.write_bytes(content)
    side.rename(folder / name)
    return folder / name


def opened_once_each(work, agent, jobs: dict, folder: Path = None) -> list:
    """Drops the jobs into the running, traced agent's input (or folder, a server's) and checks
    that each was printed, copied and removed, read through one open of the agent's own."""
    failures = []
    with TracedAgent(agent, work) as traced:
        dropped = [drop(folder or agent.input, name, content) for name, content in jobs.items()]
        try:
            wait_for("every job handled", lambda: not any(p.exists() for p in dropped),
                     deadline=DEADLINE, agent=agent.process)
            wait_for("every backup copy", lambda: all((agent.backup / n).exists() for n in jobs),
                     deadline=DEADLINE, agent=agent.process)
        except AssertionError as error:
            failures.append(str(error))
    opens = traced.opens()
    calls = agent.engine_calls()
    handed = {Path(p).name: Path(p) for p in calls}
    for name in jobs:
        # Where the engine got it: the input folder, or the work folder a download went to.
        path = handed.get(name, agent.input / name)
        backup = agent.backup / name
        if not backup.exists() or backup.read_bytes() != jobs[name]:
            failures.append(f"{name}: no backup copy byte for byte")
        engine = calls.get(str(path), 0)
        if engine == 0:
            failures.append(f"{name}: never reached the engine")
        mine = opens.get(str(path), 0) - engine
        if mine != 1:
            failures.append(f"{name}: opened for reading {mine} times by the agent (and {engine} by the engine)")
    return failures


def row_plain_jobs(work, agent):
    return opened_once_each(work, agent, {f"job{i}.TLX": f"spool job {i}\n".encode() * 40 for i in range(5)})


def row_busy_engine(work, agent):
    """The engine answers busy twice: the retries read nothing of the job again."""
    return opened_once_each(work, agent, {"busy.TLX": b"spool job\n#status: 18 18 0\n"})


def row_announced_output(work, agent):
    out = work / "out"
    out.mkdir()
    return opened_once_each(work, agent, {"tagged.TLX": f"<pdf-output={out}/a.pdf>\n#create-output\n".encode()})


def row_ftp_download(work, agent):
    """FTP mode: the downloaded work file goes through the same pipeline, read through one
    open."""
    sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "reliability"))
    from crash_safety_ftp import FtpServer
    remote = work / "server" / "in"
    remote.mkdir(parents=True)
    (work / "temp").mkdir()
    server = FtpServer(str(FTP_SERVER), work / "server", work)
    server.start()
    try:
        agent.words = [w for w in agent.words if not w.startswith("-DIR=")] + [
            f"-FTP=127.0.0.1:{server.port}", "-USER=agent", "-PASS=secret", "-DIR=/in",
            f"-TEMP={work / 'temp'}", "-PERSISTENT"]
        jobs = {f"ftp{i}.TLX": f"spool job {i}\r\n".encode() * 40 for i in range(3)}
        return opened_once_each(work, agent, jobs, folder=remote)
    finally:
        server.stop_dead()


def row_longer_than_the_head(work, agent):
    """A job of 300 KB: the scan stops at its ten lines, the copy takes the rest from the same
    descriptor."""
    return opened_once_each(work, agent, {"long.TLX": b"spool job\n" + bytes(range(256)) * 1200})


ROWS = rows_of(globals())


def main():
    if shutil.which("strace") is None:
        print("SKIP: strace is not installed")
        return 77
    return run_row(ROWS, "pellax-opens-", sys.argv)


if __name__ == "__main__":
    sys.exit(main())
