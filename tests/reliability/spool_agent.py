"""The real agent run headless on a local spool folder with the scripted engine, as an
operator would start it, plus what the reliability tests read back: the engine's call record,
the input and backup folders and the session log. Tests wait on outcomes, never on times."""

import os
import pwd
import signal
import subprocess
import tempfile
import time
from pathlib import Path

# How long an outcome may take before the test gives up: generous, so a slow machine (or a
# sanitizer build) never fails a test that would pass.
OUTCOME_DEADLINE = 600.0


class AgentFailure(AssertionError):
    pass



# A preexec_fn: the child runs as another user, `nobody`, with no groups of ours.
def as_nobody():
    entry = pwd.getpwnam("nobody")
    os.setgroups([])
    os.setgid(entry.pw_gid)
    os.setuid(entry.pw_uid)


def wait_for(what, condition, deadline=OUTCOME_DEADLINE, agent=None):
    """Polls condition until it holds. Fails when the deadline passes or the agent ended."""
    end = time.monotonic() + deadline
    while not condition():
        if agent is not None and agent.poll() is not None:
            if condition():
                return
            raise AgentFailure(f"the agent ended (exit {agent.returncode}) before: {what}")
        if time.monotonic() > end:
            raise AgentFailure(f"gave up waiting for: {what}")
        time.sleep(0.02)


def catches_sigterm(pid) -> bool:
    """True once the process has a handler of its own for SIGTERM."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return bool(int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)))
    except OSError:
        pass
    return False


class SpoolAgent:
    """One spool setup: input, backup and log in a work folder, the same words every start."""

    def __init__(self, work: Path, pellax: str, engine: str, backup: Path = None):
        self.work = work
        self.input = work / "in"
        self.backup = backup if backup is not None else work / "backup"
        self.log = work / "session.log"
        self.engine_log = work / "engine-calls.log"
        self.stderr = work / "agent-stderr.log"
        self.input.mkdir(parents=True, exist_ok=True)
        pellax, engine = os.path.abspath(pellax), os.path.abspath(engine)
        self.words = [pellax, "-SILENT", f"-DIR={self.input}", f"-DLL={engine}", "-PREFIX=*.TLX",
                      f"-BACKUP={self.backup}", f"-LOGFILE={self.log}", "-INTERVAL=0.1", "-RESTART=-1"]
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", PELLAX_SCRIPTED_LOG=str(self.engine_log))
        self.process = None
        self.starts = 0

    def start(self):
        with open(self.stderr, "ab") as err:
            self.process = subprocess.Popen(self.words, cwd=self.work, env=self.env,
                                            stdin=subprocess.DEVNULL, stdout=err, stderr=err)
        self.starts += 1
        return self.process

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def stop(self):
        """Asks the agent to end as the system would, and waits for it."""
        if self.process is None or self.process.poll() is not None:
            return
        # Not before the program runs: while the loader still maps its libraries, no process
        # can catch a signal yet.
        wait_for("the agent catches SIGTERM", lambda: catches_sigterm(self.process.pid), agent=self.process)
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=OUTCOME_DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AgentFailure("the agent did not end after SIGTERM")

    def engine_calls(self):
        """Job path -> number of printFileStat calls, from the engine's call record. A line
        cut short by a kill is left out."""
        calls = {}
        if not self.engine_log.exists():
            return calls
        for line in self.engine_log.read_text(errors="replace").splitlines():
            if not line.startswith("printFileStat ") or " result=" not in line or " status=" not in line:
                continue
            path = line[len("printFileStat "):line.rindex(" result=")]
            calls[path] = calls.get(path, 0) + 1
        return calls

    def engine_call_count(self):
        return sum(self.engine_calls().values())

    def input_names(self):
        return sorted(p.name for p in self.input.iterdir())

    def session_log(self):
        return self.log.read_text(errors="replace") if self.log.exists() else ""


def write_jobs(folder: Path, count: int, size: int, prefix="job", text=False, directive=b""):
    """count jobs, each of its own content, written under a side name and renamed into place
    as a spooler delivers them. Returns name -> content. text=True gives printable lines with
    CR LF line ends, which a text-mode FTP transfer delivers unchanged. directive is a line for
    the scripted engine put after the first one (its size is not counted)."""
    jobs = {}
    for i in range(count):
        name = f"{prefix}{i:04d}.TLX"
        head = f"spool job {name}\r\n".encode() if text else f"spool job {name}\n".encode()
        if text:
            line = bytes(0x21 + (i * 7 + k) % 94 for k in range(62)) + b"\r\n"
            body = (line * (size // len(line) + 1))[: max(0, size - len(head))]
        else:
            body = bytes((i * 7 + k) % 251 for k in range(max(0, size - len(head))))
        content = head + directive + body
        side = folder / (name + ".part")
        side.write_bytes(content)
        side.rename(folder / name)
        jobs[name] = content
    return jobs


def drain_and_stop(agent, process, jobs: int) -> list:
    """Waits until the running agent has emptied the input folder and made every backup copy,
    closes it as the system would, and answers what went wrong with its end."""
    wait_for("input folder empty", lambda: not agent.input_names(), agent=process)
    wait_for("every backup copy", lambda: len(list(agent.backup.iterdir())) >= jobs, agent=process)
    agent.stop()
    if process.returncode != 0:
        return [f"the agent ended with {process.returncode} after SIGTERM"]
    return []


def never_handed(calls, jobs) -> list:
    """The jobs that never reached the engine, as a failure."""
    missing = sorted(set(jobs) - {Path(p).name for p in calls})
    return [f"{len(missing)} jobs never reached the engine: {missing[:5]}"] if missing else []


def backup_failures(backup: Path, jobs) -> list:
    """What is wrong with the backup folder: jobs without their copy byte for byte, and names
    that are no job."""
    failures = []
    backups = {p.name: p for p in backup.iterdir()}
    strays = sorted(set(backups) - set(jobs))
    if strays:
        failures.append(f"stray names in the backup folder: {strays[:5]}")
    damaged = sorted(n for n, content in jobs.items()
                     if n not in backups or backups[n].read_bytes() != content)
    if damaged:
        failures.append(f"{len(damaged)} backups missing or not byte for byte: {damaged[:5]}")
    return failures


def rows_of(namespace) -> dict:
    """The rows of a script of row tests: its functions named row_NAME, by NAME."""
    return {name[len("row_"):]: fn for name, fn in namespace.items() if name.startswith("row_")}


def report(failures, agent) -> int:
    """Prints the failures with the tail of the session log; the exit code of the test."""
    if not failures:
        return 0
    for failure in failures:
        print("FAIL: " + failure, flush=True)
    print("session log tail:\n" + agent.session_log()[-3000:], flush=True)
    return 1


def run_row(rows: dict, prefix: str, argv) -> int:
    """Runs the row named by argv[1] with the agent of argv[2] and the engine of argv[3] in a
    work folder of its own; a running agent left behind is killed. The exit code of the test."""
    row, pellax, engine = argv[1], argv[2], argv[3]
    with tempfile.TemporaryDirectory(prefix=prefix) as tmp:
        work = Path(tmp)
        agent = SpoolAgent(work / "spool", pellax, engine)
        try:
            failures = rows[row](work, agent)
        finally:
            if agent.process is not None and agent.process.poll() is None:
                agent.process.kill()
                agent.process.wait()
        return report(failures, agent)
