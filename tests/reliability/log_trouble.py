#!/usr/bin/python3
"""A session log that is no plain file: a pipe whose reader stops reading. The agent handles
every job meanwhile, says on standard error that the log cannot be written and, once the reader
reads again, that it can, and still ends when told.
Each row is its own test. Usage: log_trouble.py ROW PELLAX ENGINE"""

import fcntl
import os
import subprocess
import sys
import time
from pathlib import Path

from spool_agent import as_nobody, rows_of, run_row, wait_for, write_jobs

DEADLINE = 120.0
# Far more log lines than the pipe holds once it is made one page small.
JOBS = 200

# Holds the pipe open for reading, reads nothing until told ("drain" on its input), then copies
# all it reads to a file.
READER = r"""
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
fcntl.fcntl(fd, fcntl.F_SETPIPE_SZ, 4096)
print("ready", flush=True)
sys.stdin.readline()
os.set_blocking(fd, True)
with open(sys.argv[2], "ab", buffering=0) as out:
    while True:
        chunk = os.read(fd, 65536)
        if chunk:
            out.write(chunk)
"""


def said(agent, text) -> int:
    return agent.stderr.read_text(errors="replace").count(text) if agent.stderr.exists() else 0


def row_pipe_whose_reader_stalls(work, agent):
    agent.log.unlink(missing_ok=True)
    os.mkfifo(agent.log)
    read = work / "read-from-pipe.log"
    reader = subprocess.Popen([sys.executable, "-c", READER, str(agent.log), str(read)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    failures = []
    try:
        reader.stdout.readline()
        write_jobs(agent.input, JOBS, 64, prefix="stalled")
        process = agent.start()
        try:
            wait_for("every job handled while the reader stalls", lambda: not agent.input_names(),
                     deadline=DEADLINE, agent=process)
            wait_for("the trouble said", lambda: said(agent, "cannot be written") > 0, deadline=DEADLINE,
                     agent=process)
            reader.stdin.write("drain\n")
            reader.stdin.flush()
            write_jobs(agent.input, 1, 64, prefix="after")
            wait_for("the log written again", lambda: read.exists() and b"after0000.TLX" in read.read_bytes(),
                     deadline=DEADLINE, agent=process)
        except AssertionError as error:
            failures.append(str(error))
        process.send_signal(15)
        try:
            process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            failures.append("the agent did not end after SIGTERM (blocked on its log?)")
    finally:
        reader.kill()
        reader.wait()
        # What the agent wrote through the pipe is in the reader's copy; the report reads the log.
        agent.log.unlink()
        agent.log = read
    calls = len(agent.engine_calls())
    if calls != JOBS + 1:
        failures.append(f"{calls} jobs reached the engine ({JOBS + 1} expected)")
    # A short line may still fit where a longer one did not: the trouble may be said more than
    # once while the reader stalls, but every time it began it ended, and after the drain.
    trouble = [l for l in agent.stderr.read_text(errors="replace").splitlines() if "Session log " in l]
    began = sum("cannot be written" in l for l in trouble)
    ended = sum("is written again." in l for l in trouble)
    if began < 1 or began != ended or "is written again." not in trouble[-1]:
        failures.append(f"the log's trouble was not said as it began and ended: {trouble[-4:]}")
    if failures:
        print("stderr:\n" + agent.stderr.read_text(errors="replace")[-2000:], flush=True)
    return failures


def log_in_a_shared_folder(work, agent, plant_link):
    """The session log named in a folder every user may write to (sticky, as /tmp is), where a
    link stands under its name before the agent starts. Answers the victim file the link leads
    to, after a job went through and the agent ended."""
    os.chmod(work, 0o755)
    shared = work / "shared"
    shared.mkdir()
    os.chmod(shared, 0o1777)
    victim = work / "victim"
    victim.write_bytes(b"the victim's own content\n")
    os.chmod(victim, 0o644)
    log = shared / "pellax.log"
    plant_link(str(victim), str(log))
    agent.words = [w for w in agent.words if not w.startswith("-LOGFILE=")] + [f"-LOGFILE={log}"]
    agent.log = log
    write_jobs(agent.input, 1, 256)
    process = agent.start()
    wait_for("the job handled", lambda: not agent.input_names(), deadline=DEADLINE, agent=process)
    agent.stop()
    return victim, process


def row_link_of_another_user_in_a_shared_log_folder(work, agent):
    """Another user's link under the log's name is not followed: the agent's lines never land in
    a file that user may not write, and standard error says the log cannot be written."""
    if os.geteuid() != 0:
        print("skipped: needs root to act as another user")
        sys.exit(77)
    code = "import os, sys\nos.symlink(sys.argv[1], sys.argv[2])\n"
    victim, process = log_in_a_shared_folder(
        work, agent, lambda target, name: subprocess.run(["/usr/bin/python3", "-c", code, target, name],
                                                         preexec_fn=as_nobody, check=True))
    failures = []
    if victim.read_bytes() != b"the victim's own content\n":
        failures.append("the agent wrote its log through another user's link into the victim file")
    if not said(agent, "cannot be written"):
        failures.append("standard error does not say that the log cannot be written")
    if process.returncode != 0:
        failures.append(f"the agent ended with {process.returncode}")
    return failures


def row_own_link_to_the_log_is_followed(work, agent):
    """A link that the agent's own user made (an operator pointing the log elsewhere) is followed."""
    victim, process = log_in_a_shared_folder(work, agent, os.symlink)
    failures = []
    if b"File #1 job0000.TLX" not in victim.read_bytes():
        failures.append("the log's own link was not followed")
    if process.returncode != 0:
        failures.append(f"the agent ended with {process.returncode}")
    return failures


ROWS = rows_of(globals())


def main():
    return run_row(ROWS, "pellax-logtrouble-", sys.argv)


if __name__ == "__main__":
    sys.exit(main())
