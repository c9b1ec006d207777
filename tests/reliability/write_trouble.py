#!/usr/bin/python3
"""A session log and an FTP work folder on a small tmpfs that fills up while the agent runs.
Each trouble is said once on standard error when writing starts to fail and once when it works
again, however many files pass meanwhile; no job is lost, and the log takes up again.
Needs root for the mount; without it the test is skipped (exit 77).
Usage: write_trouble.py PELLAX ENGINE FTP_SERVER_SCRIPT"""

import errno
import sys
import tempfile
from pathlib import Path

from crash_safety_ftp import FtpServer
from full_disk import root_in_own_namespace, small_disk
from spool_agent import SpoolAgent, wait_for, write_jobs

FULL_JOBS = 60


def fill(disk: Path) -> Path:
    """Writes a filler file until the tmpfs has no block left."""
    filler = disk / "filler"
    with open(filler, "wb", buffering=0) as out:
        try:
            while True:
                out.write(b"\0" * 4096)
        except OSError as e:
            if e.errno != errno.ENOSPC:
                raise
    return filler


def said(agent: SpoolAgent, text: str) -> int:
    return agent.stderr.read_text(errors="replace").count(text) if agent.stderr.exists() else 0


def log_on_full_disk(pellax, engine, tmp: Path, failures):
    with small_disk(tmp / "logdisk") as disk:
        agent = SpoolAgent(tmp / "local", pellax, engine)
        agent.log = disk / "session.log"
        agent.words = [w for w in agent.words if not w.startswith("-LOGFILE=")] + [f"-LOGFILE={agent.log}"]
        process = agent.start()
        try:
            write_jobs(agent.input, 3, 512, prefix="before")
            wait_for("the first jobs handled", lambda: not agent.input_names(), agent=process)
            filler = fill(disk)
            # Enough lines to fill the log's last page, which a full tmpfs still has room in.
            write_jobs(agent.input, FULL_JOBS, 512, prefix="full")
            wait_for("the jobs on a full log disk handled", lambda: not agent.input_names(), agent=process)
            wait_for("the engine saw them", lambda: len(agent.engine_calls()) >= 3 + FULL_JOBS, agent=process)
            # The shown form of the path is the agent's business: only the file name is checked.
            failing = said(agent, "session.log cannot be written (No space left on device)")
            filler.unlink()
            write_jobs(agent.input, 2, 512, prefix="after")
            # Both names: the second job may be taken while the first still counts as being written.
            wait_for("the log written again",
                     lambda: all(n in agent.session_log() for n in ("after0000.TLX", "after0001.TLX")),
                     agent=process)
        finally:
            agent.stop()
        if failing != 1:
            failures.append(f"log: {failing} lines said the log cannot be written (one expected)")
        again = said(agent, "session.log is written again.")
        if again != 1:
            failures.append(f"log: {again} lines said the log is written again (one expected)")
        log = agent.session_log()
        for name in ("before0000.TLX", "after0000.TLX", "after0001.TLX"):
            if name not in log:
                failures.append(f"log: no line for {name}")
        if len(agent.engine_calls()) != 5 + FULL_JOBS:
            failures.append(f"log: {len(agent.engine_calls())} jobs reached the engine ({5 + FULL_JOBS} expected)")
        print(f"log: stderr:\n{agent.stderr.read_text(errors='replace')}", flush=True)


def work_folder_on_full_disk(pellax, engine, server_script, tmp: Path, failures):
    remote = tmp / "server" / "in"
    remote.mkdir(parents=True)
    commands = tmp / "ftp-commands.log"
    server = FtpServer(server_script, tmp / "server", tmp, ["--command-log", str(commands)])

    def downloads():
        return commands.read_text(errors="replace").count("RETR ") if commands.exists() else 0

    server.start()
    try:
        with small_disk(tmp / "workdisk") as disk:
            agent = SpoolAgent(tmp / "ftp", pellax, engine)
            agent.words = [w for w in agent.words if not w.startswith("-DIR=")] + [
                f"-FTP=127.0.0.1:{server.port}", "-USER=agent", "-PASS=secret", "-DIR=/in",
                f"-TEMP={disk}/", "-PERSISTENT"]
            filler = fill(disk)
            jobs = write_jobs(remote, 4, 2048, text=True)
            process = agent.start()
            try:
                wait_for("the download trouble said", lambda: said(agent, "Work folder ") >= 1, agent=process)
                # Three more passes over the same files must not say it again.
                wait_for("more passes", lambda: downloads() >= 4 * 4, agent=process)
                left_on_server = sorted(p.name for p in remote.iterdir())
                filler.unlink()
                wait_for("the server folder empty", lambda: not any(remote.iterdir()), agent=process)
                wait_for("the recovery said", lambda: said(agent, " is written again.") >= 1, agent=process)
            finally:
                agent.stop()
            failing = said(agent, "cannot be written (No space left on device); the files stay on the server")
            if failing != 1:
                failures.append(f"work folder: {failing} lines said it cannot be written (one expected)")
            if left_on_server != sorted(jobs):
                failures.append(f"work folder: jobs left the server while it was full: {left_on_server}")
            if said(agent, "workdisk/ is written again.") + said(agent, "workdisk\\ is written again.") != 1:
                failures.append("work folder: the recovery was not said once")
            log = agent.session_log()
            if log.count("Work folder ") != 2:
                failures.append(f"work folder: {log.count('Work folder ')} log lines (two expected)")
            missing = sorted(set(jobs) - {Path(p).name for p in agent.engine_calls()})
            if missing:
                failures.append(f"work folder: jobs never handed to the engine: {missing}")
            print(f"work folder: stderr:\n{agent.stderr.read_text(errors='replace')}", flush=True)
    finally:
        server.stop_dead()


def main():
    pellax, engine, server_script = sys.argv[1], sys.argv[2], sys.argv[3]
    outcome = root_in_own_namespace("the write-trouble test")
    if outcome is not None:
        return outcome
    failures = []
    with tempfile.TemporaryDirectory(prefix="pellax-writetrouble-") as tmp:
        log_on_full_disk(pellax, engine, Path(tmp), failures)
        work_folder_on_full_disk(pellax, engine, server_script, Path(tmp), failures)
    for failure in failures:
        print("FAIL: " + failure, flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
