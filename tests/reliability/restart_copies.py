#!/usr/bin/python3
"""The agent's self-restart through the real program: the test process is the subreaper of
every copy, so each copy that ends is seen with its exit code and none is left unreaped or
unaccounted for. A drain with a restart after every file or every second file prints every job
once and leaves one copy, which holds the input lock; a close sent to the old copy while it
hands over, or to the new copy in its first moments, ends the agent: no copy is left polling.
The same in FTP mode against the project's pyftpdlib test server.
A first start whose environment names a forged hand-over (a standard stream, a pipe that never
ends, another user's file, a sealed memory file huge or damaged, no number at all) starts as
any other: it drains the folder, ends with 0 when asked, and its programs never see the
variable.
Each row is its own test. Usage: restart_copies.py ROW PELLAX ENGINE"""

import ctypes
import fcntl
import os
import pwd
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

from crash_safety_ftp import FtpServer
from spool_agent import OUTCOME_DEADLINE, rows_of, run_row, wait_for, write_jobs

FTP_SERVER = Path(__file__).resolve().parent.parent / "ftp" / "ftp_test_server.py"

PR_SET_CHILD_SUBREAPER = 36
# How long the copies may take to end once asked to.
CLOSE_DEADLINE = 60.0
RESTART_LINE = re.compile(r": restart, (\d+) files have been processed\.")


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "PR_SET_CHILD_SUBREAPER")


class Copies:
    """The copies of one agent, the first one started by the test and every later one
    reparented to it: which live, and the exit code of each that ended."""

    def __init__(self, agent, marker=None):
        self.agent = agent
        self.marker = (marker or f"-DIR={agent.input}").encode()
        self.ended = {}

    def reap(self):
        while True:
            try:
                pid, status = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return
            self.ended[pid] = os.waitstatus_to_exitcode(status)
            if self.agent.process is not None and pid == self.agent.process.pid:
                self.agent.process.returncode = self.ended[pid]

    def alive(self):
        """The copies that run now, from the process table: the agent's program with this
        setup's input folder, not yet ended."""
        self.reap()
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in self.ended:
                continue
            try:
                words = Path(f"/proc/{entry}/cmdline").read_bytes().split(b"\0")
                state = Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()[0]
            except OSError:
                continue
            if self.marker in words and state != "Z":
                pids.append(int(entry))
        return sorted(pids)

    def end_all(self):
        for pid in self.alive():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        wait_for("every copy ended", lambda: not self.alive(), deadline=OUTCOME_DEADLINE)


def lock_holders(folder: Path):
    """The processes that hold a flock on the folder, from the system's lock table."""
    inode = os.stat(folder).st_ino
    holders = []
    for line in Path("/proc/locks").read_text().splitlines():
        fields = line.split()
        if "->" in fields or len(fields) < 6 or fields[1] != "FLOCK":
            continue
        if int(fields[5].rsplit(":", 1)[1]) == inode:
            holders.append(int(fields[4]))
    return sorted(holders)


def restart_counts(log: str):
    return [int(n) for n in RESTART_LINE.findall(log)]


def twice(agent):
    return sorted(Path(p).name for p, n in agent.engine_calls().items() if n > 1)


class LocalInput:
    """The agent's drop folder: jobs go there, the copies are known by it and lock it."""

    def __init__(self, work, agent):
        self.agent = agent
        self.marker = f"-DIR={agent.input}"

    def write(self, count):
        return write_jobs(self.agent.input, count, 512)

    def pending(self):
        return self.agent.input_names()

    def lock_holders(self):
        return lock_holders(self.agent.input)

    def close(self):
        pass


class FtpInput:
    """A folder on the project's pyftpdlib test server, the session kept: the copies are known
    by their work folder; the lock is a lock file of this machine, not looked at here."""

    def __init__(self, work, agent):
        self.agent = agent
        self.remote = work / "server" / "in"
        self.remote.mkdir(parents=True)
        temp = work / "temp"
        temp.mkdir()
        self.server = FtpServer(str(FTP_SERVER), work / "server", work)
        self.server.start()
        agent.words = [w for w in agent.words if not w.startswith("-DIR=")] + [
            f"-FTP=127.0.0.1:{self.server.port}", "-USER=agent", "-PASS=secret", "-DIR=/in", f"-TEMP={temp}",
            "-PERSISTENT"]
        self.marker = f"-TEMP={temp}"

    def write(self, count):
        # Text, with the line ends of the wire: the jobs come down in text mode.
        return write_jobs(self.remote, count, 512, text=True)

    def pending(self):
        return sorted(p.name for p in self.remote.iterdir())

    def lock_holders(self):
        return None

    def close(self):
        self.server.stop_dead()


def with_restart(agent, every: int):
    agent.words = [w for w in agent.words if not w.startswith("-RESTART=")] + [f"-RESTART={every}"]


def drain(work, agent, every: int, jobs_count: int, kind=LocalInput):
    become_subreaper()
    source = kind(work, agent)
    with_restart(agent, every)
    jobs = source.write(jobs_count)
    copies = Copies(agent, source.marker)
    agent.start()
    failures = []
    try:
        wait_for("the input drained", lambda: not source.pending() and len(agent.engine_calls()) >= len(jobs),
                 deadline=OUTCOME_DEADLINE)
        # The last copy takes the lock once the one before it has ended.
        wait_for("one copy left, holding the lock",
                 lambda: len(copies.alive()) == 1 and source.lock_holders() in (None, copies.alive()),
                 deadline=OUTCOME_DEADLINE)
    except AssertionError as error:
        failures.append(f"{error}: alive {copies.alive()}, lock held by {source.lock_holders()}")
    calls = agent.engine_calls()
    missing = sorted(set(jobs) - {Path(p).name for p in calls})
    if missing:
        failures.append(f"{len(missing)} jobs never printed: {missing[:5]}")
    if twice(agent):
        failures.append(f"printed twice: {twice(agent)[:5]}")
    counts = restart_counts(agent.session_log())
    expected = list(range(every, jobs_count + 1, every))
    if counts != expected[: len(counts)] or len(counts) < len(expected) - 1:
        failures.append(f"restart lines {counts[:10]}... ({len(counts)}), not every {every} files in order")
    bad_exits = {pid: code for pid, code in copies.ended.items() if code != 0}
    if bad_exits:
        failures.append(f"copies that ended with a failure: {bad_exits}")
    if len(copies.ended) < len(counts):
        failures.append(f"{len(counts)} restarts, but only {len(copies.ended)} copies ended")
    copies.end_all()
    source.close()
    return failures


def row_drain_restarting_after_every_file(work, agent):
    return drain(work, agent, 1, 100)


def row_drain_restarting_after_every_second_file(work, agent):
    return drain(work, agent, 2, 200)


def close_at_a_hand_over(work, agent, to_old: bool, kind=LocalInput):
    """Starts the agent restarting after every file and sends SIGTERM at the first hand-over
    caught with both copies alive: to the old copy or to the new one. Answers the failures."""
    become_subreaper()
    source = kind(work, agent)
    with_restart(agent, 1)
    source.write(60)
    copies = Copies(agent, source.marker)
    agent.start()
    known = set(copies.alive())
    sent = None
    end = time.monotonic() + OUTCOME_DEADLINE
    while sent is None and time.monotonic() < end and source.pending():
        now = copies.alive()
        new = [pid for pid in now if pid not in known]
        known.update(now)
        old = [pid for pid in now if pid not in new]
        if new and old:
            target = old[0] if to_old else new[-1]
            try:
                os.kill(target, signal.SIGTERM)
                sent = target
            except ProcessLookupError:
                pass
        time.sleep(0.001)
    if sent is None:
        copies.end_all()
        source.close()
        return ["no hand-over was caught with both copies alive"]
    failures = []
    try:
        wait_for("every copy ended after the close", lambda: not copies.alive(), deadline=CLOSE_DEADLINE)
    except AssertionError as error:
        failures.append(f"{error}: a copy polls on after SIGTERM to {'the old' if to_old else 'the new'} one: "
                        f"{copies.alive()}")
    if twice(agent):
        failures.append(f"printed twice: {twice(agent)[:5]}")
    if sent in copies.ended and copies.ended[sent] != 0:
        failures.append(f"the copy asked to close ended with {copies.ended[sent]}")
    if not source.pending():
        failures.append("the whole input was printed after the close")
    copies.end_all()
    source.close()
    return failures


def row_close_to_the_old_copy_during_the_hand_over(work, agent):
    return close_at_a_hand_over(work, agent, to_old=True)


def row_close_to_the_new_copy_in_its_first_moments(work, agent):
    return close_at_a_hand_over(work, agent, to_old=False)


def row_ftp_drain_restarting_after_every_second_file(work, agent):
    return drain(work, agent, 2, 100, FtpInput)


def row_ftp_close_to_the_old_copy_during_the_hand_over(work, agent):
    return close_at_a_hand_over(work, agent, to_old=True, kind=FtpInput)


def row_ftp_close_to_the_new_copy_in_its_first_moments(work, agent):
    return close_at_a_hand_over(work, agent, to_old=False, kind=FtpInput)


HAND_OVER = "PELLAX_UPLOAD_MEMORY"
SEALS = fcntl.F_SEAL_SEAL | fcntl.F_SEAL_SHRINK | fcntl.F_SEAL_GROW | fcntl.F_SEAL_WRITE


def sealed_memory(content: bytes, size: int = None) -> int:
    fd = os.memfd_create("forged", os.MFD_ALLOW_SEALING)
    os.write(fd, content)
    if size is not None:
        os.ftruncate(fd, size)
    fcntl.fcntl(fd, fcntl.F_ADD_SEALS, SEALS)
    return fd


def other_users_file(work: Path) -> int:
    path = work / "other-user-memory"
    path.write_bytes(b"pellax upload memory\n" * 100)
    nobody = pwd.getpwnam("nobody")
    os.chown(path, nobody.pw_uid, nobody.pw_gid)
    os.chmod(path, 0o644)
    return os.open(path, os.O_RDONLY)


def start_with_forged_hand_over(work, agent, value: str, fds: tuple, stdin):
    """Starts the agent's first copy with the variable set to value and fds inherited; a batch
    file among the jobs records the environment it was started with."""
    record = work / "batch-environment"
    (agent.input / "zz-record.BAT").write_text(f"cat /proc/$$/environ > '{record}'\n")
    agent.words = [w for w in agent.words if not w.startswith("-PREFIX=")] + ["-PREFIX=*.*", "-SORT=NAME"]
    jobs = write_jobs(agent.input, 20, 512)
    env = dict(agent.env, **{HAND_OVER: value})
    with open(agent.stderr, "ab") as err:
        agent.process = subprocess.Popen(agent.words, cwd=agent.work, env=env, stdin=stdin, stdout=err,
                                         stderr=err, pass_fds=fds)
    failures = []
    try:
        wait_for("the folder drained", lambda: not agent.input_names(), deadline=CLOSE_DEADLINE,
                 agent=agent.process)
        agent.stop()
        if agent.process.returncode != 0:
            failures.append(f"the agent ended with {agent.process.returncode} after SIGTERM")
    except AssertionError as error:
        failures.append(str(error))
    missing = sorted(set(jobs) - {Path(p).name for p in agent.engine_calls()})
    if missing:
        failures.append(f"{len(missing)} jobs never printed: {missing[:5]}")
    if not record.exists():
        failures.append("the batch file did not run")
    elif HAND_OVER.encode() in record.read_bytes():
        failures.append("the batch file was started with the hand-over's variable")
    return failures


def forged(work, agent, make):
    keep = []
    try:
        value, fds, stdin = make(work, keep)
        return start_with_forged_hand_over(work, agent, value, fds, stdin)
    finally:
        for fd in keep:
            os.close(fd)


def row_forged_hand_over_at_standard_input(work, agent):
    def make(work, keep):
        reading, writing = os.pipe()  # never written to, never closed while the agent runs
        keep += [reading, writing]
        return "0", (), reading
    return forged(work, agent, make)


def row_forged_hand_over_at_an_endless_pipe(work, agent):
    def make(work, keep):
        reading, writing = os.pipe()
        keep += [reading, writing]
        return str(reading), (reading,), subprocess.DEVNULL
    return forged(work, agent, make)


def row_forged_hand_over_at_another_users_file(work, agent):
    def make(work, keep):
        fd = other_users_file(work)
        keep.append(fd)
        return str(fd), (fd,), subprocess.DEVNULL
    return forged(work, agent, make)


def row_forged_hand_over_in_a_huge_sealed_memory(work, agent):
    def make(work, keep):
        fd = sealed_memory(b"pellax upload memory 1\n", 1 << 30)
        keep.append(fd)
        return str(fd), (fd,), subprocess.DEVNULL
    return forged(work, agent, make)


def row_forged_hand_over_in_a_damaged_sealed_memory(work, agent):
    def make(work, keep):
        fd = sealed_memory(os.urandom(4096))
        keep.append(fd)
        return str(fd), (fd,), subprocess.DEVNULL
    return forged(work, agent, make)


def row_forged_hand_over_naming_no_descriptor(work, agent):
    def make(work, keep):
        return "3; echo -1 $HOME", (), subprocess.DEVNULL
    return forged(work, agent, make)


if __name__ == "__main__":
    sys.exit(run_row(rows_of(globals()), "pellax-restart-", sys.argv))
