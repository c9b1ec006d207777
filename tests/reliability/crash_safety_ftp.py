#!/usr/bin/python3
"""Crash safety in FTP mode: 200 jobs on a real FTP server. The agent is killed with SIGKILL at
random moments and started again with the same words; separately the server is stopped dead
and started again on the same port. No job may leave the server without having been handed to
the engine and copied to the backup folder byte for byte, in the end the server is empty, and
no more jobs are handed over again than the groups open at the interruptions held. With
--persistent the agent keeps its session and downloads the next job while one is with the engine.
With --term the agent is closed with SIGTERM instead, as the system ends it: each time it must
end with 0 and leave no download in the work folder (a delete that the server does not answer
within the close's half second leaves its job for once more, as a kill does).
Usage: crash_safety_ftp.py [--persistent] [--term] PELLAX ENGINE FTP_SERVER_SCRIPT [SEED]"""

import random
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from spool_agent import SpoolAgent, backup_failures, report, wait_for, write_jobs

JOBS = 200
AGENT_KILLS = 5
SERVER_STOPS = 3
JOB_SIZE = 2048


class FtpServer:
    """The project's pyftpdlib test server over one folder, restartable on its first port."""

    def __init__(self, script: str, root: Path, work: Path, extra_args=()):
        self.script, self.root, self.work = script, root, work
        self.extra_args = list(extra_args)
        self.port = 0
        self.process = None

    def start(self):
        port_file = self.work / "ftp-port"
        port_file.unlink(missing_ok=True)
        deadline = time.monotonic() + 60
        while True:
            with open(self.work / "ftp-server.log", "ab") as out:
                self.process = subprocess.Popen(
                    ["/usr/bin/python3", self.script, "--root", str(self.root), "--port", str(self.port),
                     "--port-file", str(port_file)] + self.extra_args, stdout=out, stderr=out, stdin=subprocess.DEVNULL)
            wait_for("the FTP server to listen", lambda: port_file.exists() or self.process.poll() is not None)
            if port_file.exists():
                self.port = int(port_file.read_text())
                return
            # The port may still be held by the last run's connections: try again.
            if time.monotonic() > deadline:
                raise AssertionError(f"the FTP server did not come back on port {self.port}")
            time.sleep(0.2)

    def stop_dead(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()


def main():
    args = sys.argv[1:]
    persistent = "--persistent" in args
    term = "--term" in args
    args = [a for a in args if a not in ("--persistent", "--term")]
    pellax, engine, server_script = args[0], args[1], args[2]
    seed = int(args[3]) if len(args) > 3 else random.randrange(1 << 30)
    print(f"seed {seed}", flush=True)
    rng = random.Random(seed)

    with tempfile.TemporaryDirectory(prefix="pellax-ftpcrash-") as tmp:
        work = Path(tmp)
        remote = work / "server" / "in"
        remote.mkdir(parents=True)
        (work / "temp").mkdir()
        # Spool jobs come down in text mode, so they are text with the line ends of the wire.
        # With the session kept, each job holds the engine a little, so that kills also fall
        # while the next job comes down ahead of its turn.
        jobs = write_jobs(remote, JOBS, JOB_SIZE, text=True, directive=b"#sleep-ms: 5\r\n" if persistent else b"")
        server = FtpServer(server_script, work / "server", work)
        server.start()

        agent = SpoolAgent(work / "spool", pellax, engine)
        agent.words = [w for w in agent.words if not w.startswith("-DIR=")] + [
            f"-FTP=127.0.0.1:{server.port}", "-USER=agent", "-PASS=secret", "-DIR=/in",
            f"-TEMP={work / 'temp'}"] + (["-PERSISTENT"] if persistent else [])

        def handed_over():
            return {Path(p).name for p in agent.engine_calls()}

        def handed_since(before):
            return {Path(p).name for p, n in agent.engine_calls().items() if n > before.get(p, 0)}

        def check_nothing_lost(failures, when):
            gone = set(jobs) - {p.name for p in remote.iterdir()}
            lost = sorted(gone - handed_over())
            if lost:
                failures.append(f"{when}: {len(lost)} jobs left the server unprocessed: {lost[:5]}")
            if agent.backup.exists():
                half = sorted(p.name for p in agent.backup.iterdir()
                              if p.name in jobs and p.read_bytes() != jobs[p.name])
                if half:
                    failures.append(f"{when}: backups not byte for byte: {half[:5]}")

        failures = []
        # Per interruption: the jobs printed and still on the server (their deletes waited for
        # the group's flush), which may come again; a server stop may also cost the job in hand.
        open_at_events = []
        events = ["agent"] * AGENT_KILLS + ["server"] * SERVER_STOPS
        rng.shuffle(events)
        kills = 0
        process = agent.start()
        run_started = agent.engine_calls()
        for event in events:
            target = agent.engine_call_count() + rng.randint(1, 20)
            # A fast drain may end before the target: then the stop comes while it idles.
            wait_for(f"{target} engine calls",
                     lambda: agent.engine_call_count() >= target or not any(remote.iterdir()), agent=process)
            time.sleep(rng.uniform(0, 0.03))
            if event == "agent":
                if term:
                    agent.stop()
                else:
                    agent.kill()
                printed_on_server = handed_since(run_started) & {p.name for p in remote.iterdir()}
                open_at_events.append(printed_on_server)
                kills += 1
                check_nothing_lost(failures, f"after agent kill {kills}")
                if term:
                    if process.returncode != 0:
                        failures.append(f"the agent ended with {process.returncode} after SIGTERM {kills}")
                    left = sorted(p.name for p in (work / "temp").iterdir() if not p.name.startswith("."))
                    if left:
                        failures.append(f"after SIGTERM {kills}: downloads left in the work folder: {left[:5]}")
                run_started = agent.engine_calls()
                process = agent.start()
            else:
                on_server = {p.name for p in remote.iterdir()}
                server.stop_dead()
                open_at_events.append((handed_since(run_started) & on_server) | {"(the job in hand)"})
                check_nothing_lost(failures, "after a server stop")
                server.start()
            print(f"{event} stopped after {agent.engine_call_count()} engine calls, "
                  f"{len(list(remote.iterdir()))} jobs on the server", flush=True)

        wait_for("the server folder empty", lambda: not any(remote.iterdir()), agent=process)
        wait_for("every backup copy", lambda: len(list(agent.backup.iterdir())) >= JOBS, agent=process)
        agent.stop()
        server.stop_dead()
        if process.returncode != 0:
            failures.append(f"the agent ended with {process.returncode} after SIGTERM")

        check_nothing_lost(failures, "at the end")
        calls = agent.engine_calls()
        missing = sorted(set(jobs) - handed_over())
        if missing:
            failures.append(f"{len(missing)} jobs never reached the engine: {missing[:5]}")
        # Each interruption may cost the jobs of the group open then to be handled once more.
        extra = sum(n - 1 for n in calls.values())
        bound = sum(len(group) for group in open_at_events)
        if extra > bound:
            failures.append(f"{extra} jobs handed over again after {kills} kills and {SERVER_STOPS} server "
                            f"stops, whose open groups held {bound} jobs")
        for size in (len(group) for group in open_at_events):
            if size > 100 + 2:
                failures.append(f"{size} printed jobs still on the server at an interruption, more than a group")
        failures += backup_failures(agent.backup, jobs)

        left = sorted(p.name for p in (work / "temp").iterdir())
        if left:
            failures.append(f"downloads left in the work folder: {left[:5]}")

        print(f"{kills} agent kills, {SERVER_STOPS} server stops, {len(handed_over())} jobs handed over, "
              f"{extra} handed over again (bound {bound})", flush=True)
        return report(failures, agent)


if __name__ == "__main__":
    sys.exit(main())
