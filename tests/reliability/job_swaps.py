#!/usr/bin/python3
"""What stands under a job's name is not always the file the listing saw: a link to a pipe or
a device, or another job put in its place while the engine prints. The agent never blocks on
such a name and never copies or deletes a file it has not printed.
Each row is its own test. Usage: job_swaps.py ROW PELLAX ENGINE"""

import os
import subprocess
import sys
from pathlib import Path

from spool_agent import as_nobody, rows_of, run_row, wait_for

# Long enough for a healthy agent on a slow machine; a blocked one never gets there.
DEADLINE = 60.0
ENGINE_PAUSE_MS = 3000


def odd_name_then_good_job(agent, make_odd, skip_line="*skip: not a regular file*"):
    """A name that is no regular file, sorted before a good job: the good job is printed, the
    odd name is logged and left alone, and the agent still ends when told."""
    make_odd(agent.input / "A_ODD.TLX")
    (agent.input / "B_GOOD.TLX").write_bytes(b"spool job B_GOOD.TLX\n")
    agent.words.append("-SORT=NAME")
    process = agent.start()
    failures = []
    try:
        wait_for("the good job handled", lambda: not (agent.input / "B_GOOD.TLX").exists(),
                 deadline=DEADLINE, agent=process)
    except AssertionError as error:
        failures.append(f"{error} (blocked on the odd name?)")
    agent.process.send_signal(15)
    try:
        process.wait(timeout=DEADLINE)
    except Exception:
        process.kill()
        process.wait()
        failures.append("the agent did not end after SIGTERM")
    else:
        if process.returncode != 0:
            failures.append(f"the agent ended with {process.returncode}")
    calls = {Path(p).name for p in agent.engine_calls()}
    if "A_ODD.TLX" in calls:
        failures.append("the odd name was handed to the engine")
    if "B_GOOD.TLX" not in calls:
        failures.append("the good job never reached the engine")
    if not os.path.lexists(agent.input / "A_ODD.TLX"):
        failures.append("the odd name was deleted")
    if (agent.backup / "A_ODD.TLX").exists():
        failures.append("the odd name was copied")
    odd_lines = [l for l in agent.session_log().splitlines() if " A_ODD.TLX " in l]
    if not any(skip_line in l for l in odd_lines):
        failures.append(f"no skip line for the odd name: {odd_lines[:3]}")
    return failures


def row_link_to_a_pipe(work, agent):
    pipe = work / "pipe"
    os.mkfifo(pipe)
    return odd_name_then_good_job(agent, lambda name: name.symlink_to(pipe))


def row_link_to_dev_zero(work, agent):
    return odd_name_then_good_job(agent, lambda name: name.symlink_to("/dev/zero"))


def job_at_the_engine(agent, content):
    """JOB.TLX with the content, the agent started and the job in the engine's hands."""
    job = agent.input / "JOB.TLX"
    job.write_bytes(content)
    agent.words.append("-DEBUG")
    process = agent.start()
    wait_for("the engine at work", lambda: agent.stderr.exists() and "Start printfileStat" in
             agent.stderr.read_text(errors="replace"), deadline=DEADLINE, agent=process)
    return job, process


FIRST_AT_THE_ENGINE = b"spool job JOB.TLX, the first\n#sleep-ms: " + str(ENGINE_PAUSE_MS).encode() + b"\n"


def replaced_at_the_engine(work, agent, replace, second=b"spool job JOB.TLX, the second one, longer\n"):
    """While the engine prints JOB.TLX, another job takes its name. The new job is printed
    by a later pass; it is never copied or deleted unprinted."""
    first = FIRST_AT_THE_ENGINE
    job, process = job_at_the_engine(agent, first)
    replace(job, second)
    failures = []
    try:
        wait_for("two engine calls", lambda: sum(agent.engine_calls().values()) >= 2, deadline=DEADLINE,
                 agent=process)
        wait_for("the second job handled", lambda: not job.exists(), deadline=DEADLINE, agent=process)
    except AssertionError as error:
        failures.append(str(error))
    agent.stop()
    calls = sum(agent.engine_calls().values())
    if calls != 2:
        failures.append(f"{calls} engine calls: the job that took the name was not printed once")
    backup = agent.backup / "JOB.TLX"
    if not backup.exists() or backup.read_bytes() != second:
        failures.append("the backup does not hold the second job")
    if not any("*JOB.TLX was replaced while it was printed" in l for l in agent.session_log().splitlines()):
        failures.append("no log line for the replaced job")
    return failures


def row_renamed_over_at_the_engine(work, agent):
    def replace(job, content):
        side = job.with_name("JOB.TLX.part")
        side.write_bytes(content)
        side.rename(job)
    return replaced_at_the_engine(work, agent, replace)


def row_rewritten_at_the_engine(work, agent):
    return replaced_at_the_engine(work, agent, lambda job, content: job.write_bytes(content))


def rewrite_keeping_size_and_time(job, content):
    """The job written again in place, as long as it was, its modification time put back."""
    before = job.stat()
    with open(job, "r+b") as f:
        f.write(content)
    os.utime(job, ns=(before.st_atime_ns, before.st_mtime_ns))
    after = job.stat()
    assert (after.st_ino, after.st_size, after.st_mtime_ns) == (before.st_ino, before.st_size, before.st_mtime_ns)


def row_rewritten_to_its_size_and_time_at_the_engine(work, agent):
    """Rewritten in place to the same size, its modification time put back as it was (touch -r):
    its size and time say nothing changed, its change time does."""
    second = b"spool job JOB.TLX, rewritten in place".ljust(len(FIRST_AT_THE_ENGINE) - 1, b".") + b"\n"
    return replaced_at_the_engine(work, agent, rewrite_keeping_size_and_time, second)


def row_failed_job_rewritten_to_its_size_and_time_at_the_engine(work, agent):
    """A job the engine fails, rewritten in place to the same size with its old modification
    time put back while it prints: the held file's bytes are the new job's by then, so no error
    copy is made of them under the failed job's name. The new job is printed by the next pass."""
    first = FIRST_AT_THE_ENGINE + b"#result: -5\n"
    second = b"spool job JOB.TLX, rewritten in place".ljust(len(first) - 1, b".") + b"\n"
    errors = work / "errors"
    agent.words.append(f"-ERRORDIR={errors}")
    job, process = job_at_the_engine(agent, first)
    rewrite_keeping_size_and_time(job, second)
    failures = []
    try:
        wait_for("the second job handled", lambda: not job.exists(), deadline=DEADLINE, agent=process)
    except AssertionError as error:
        failures.append(str(error))
    agent.stop()
    error_copy = errors / "JOB.TLX"
    if error_copy.exists():
        failures.append("the error folder holds the rewritten job as the one that failed"
                        if error_copy.read_bytes() == second else "the error folder holds a copy of JOB.TLX")
    backup = agent.backup / "JOB.TLX"
    if not backup.exists() or backup.read_bytes() != second:
        failures.append("the backup does not hold the second job")
    if not any("*JOB.TLX was replaced while it was printed" in l for l in agent.session_log().splitlines()):
        failures.append("no log line for the replaced job")
    return failures


def row_replaced_while_the_engine_is_busy(work, agent):
    """The engine answers busy and the agent retries every second; meanwhile another job takes
    the name. The retries stop there: the new job goes to the engine once, by the next pass,
    and not also in the middle of the old job's retries."""
    first = b"spool job JOB.TLX, the first\n#status: " + b"18 " * 20 + b"0\n"
    second = b"spool job JOB.TLX, the second one\n"
    job = agent.input / "JOB.TLX"
    job.write_bytes(first)
    process = agent.start()
    wait_for("two busy answers", lambda: sum(agent.engine_calls().values()) >= 2, deadline=DEADLINE, agent=process)
    side = job.with_name("JOB.TLX.part")
    side.write_bytes(second)
    side.rename(job)
    calls_at_swap = sum(agent.engine_calls().values())
    failures = []
    try:
        wait_for("the second job handled", lambda: not job.exists(), deadline=DEADLINE, agent=process)
    except AssertionError as error:
        failures.append(str(error))
    agent.stop()
    later = sum(agent.engine_calls().values()) - calls_at_swap
    if later != 1:
        failures.append(f"{later} engine calls after the swap: the new job went to the engine {later} times")
    backup = agent.backup / "JOB.TLX"
    if not backup.exists() or backup.read_bytes() != second:
        failures.append("the backup does not hold the second job")
    return failures


def nobody_links(secret: Path, name: Path):
    """Another user (a writer of the drop folder) puts a link to the secret under the name."""
    code = "import os, sys\ntry:\n    os.unlink(sys.argv[2])\nexcept FileNotFoundError:\n    pass\n" \
           "os.symlink(sys.argv[1], sys.argv[2])\n"
    subprocess.run(["/usr/bin/python3", "-c", code, str(secret), str(name)], preexec_fn=as_nobody, check=True)


def secret_file(work: Path) -> Path:
    """A file of the agent's user that the writers of the drop folder may not read."""
    os.chmod(work, 0o755)
    os.chmod(work / "spool", 0o755)
    os.chmod(work / "spool" / "in", 0o777)
    secret = work / "secret"
    secret.write_bytes(b"the agent's own secret\n")
    os.chmod(secret, 0o600)
    return secret


def secret_copies(agent, secret: Path) -> list:
    """The secret found anywhere the agent copies to, as a failure."""
    copies = [p for p in agent.backup.rglob("*") if p.is_file() and p.read_bytes() == secret.read_bytes()] \
        if agent.backup.exists() else []
    return [f"the secret was copied to {copies[0]}"] if copies else []


def row_link_of_another_user_to_a_secret(work, agent):
    """A writer of the drop folder links a job name to a file of the agent's user it may not
    read: the agent must not print or copy that file for it. A good job still goes through."""
    if os.geteuid() != 0:
        print("skipped: needs root to act as another user")
        sys.exit(77)
    secret = secret_file(work)
    failures = odd_name_then_good_job(agent, lambda name: nobody_links(secret, name),
                                      "*skip: a link of another user*")
    if not os.path.islink(agent.input / "A_ODD.TLX"):
        failures.append("the link of another user was removed")
    return failures + secret_copies(agent, secret)


def row_replaced_by_a_link_to_a_secret_at_the_engine(work, agent):
    """While the engine prints the job, its writer replaces it with a link to a file of the
    agent's user: the backup is the printed job, the secret is never printed or copied."""
    if os.geteuid() != 0:
        print("skipped: needs root to act as another user")
        sys.exit(77)
    secret = secret_file(work)
    content = b"spool job JOB.TLX\n#sleep-ms: " + str(ENGINE_PAUSE_MS).encode() + b"\n"
    job, process = job_at_the_engine(agent, content)
    nobody_links(secret, job)
    failures = []
    try:
        wait_for("the link skipped", lambda: "*skip: a link of another user*" in agent.session_log(),
                 deadline=DEADLINE, agent=process)
    except AssertionError as error:
        failures.append(str(error))
    agent.stop()
    calls = agent.engine_calls().get(str(job), 0)
    if calls != 1:
        failures.append(f"{calls} engine calls for the name: the link was printed")
    backup = agent.backup / "JOB.TLX"
    if not backup.exists() or backup.read_bytes() != content:
        failures.append("the backup does not hold the printed job")
    if not os.path.islink(job):
        failures.append("the link of another user was removed")
    return failures + secret_copies(agent, secret)


ROWS = rows_of(globals())


def main():
    return run_row(ROWS, "pellax-swaps-", sys.argv)


if __name__ == "__main__":
    sys.exit(main())
