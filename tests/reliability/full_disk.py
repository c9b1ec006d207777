#!/usr/bin/python3
"""Full disk: the backup folder lies on a small tmpfs that fills up in the middle of a drain.
The agent goes on with every job, writes a "*copy failed: ...*" line for each copy that did
not fit, and leaves no backup half written and no temporary copy behind.
Needs root for the mount; without it the test is skipped (exit 77).
Usage: full_disk.py PELLAX ENGINE"""

import contextlib
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from spool_agent import SpoolAgent, wait_for, write_jobs

SKIP = 77
JOBS = 40
JOB_SIZE = 16 * 1024
DISK = "256k"


@contextlib.contextmanager
def small_disk(mount_point: Path, size: str = DISK):
    """A tmpfs of size at mount_point, unmounted whatever happens (and, in a namespace of its
    own, gone with the test's processes even after a kill)."""
    mount_point.mkdir()
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", str(mount_point)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        print(f"SKIP: cannot mount a tmpfs here: {done.stderr.strip()}", flush=True)
        sys.exit(SKIP)
    try:
        yield mount_point
    finally:
        if subprocess.run(["umount", str(mount_point)]).returncode != 0:
            subprocess.run(["umount", "-l", str(mount_point)])


def in_own_mount_namespace():
    """Runs this script again in a mount namespace of its own, where it can, so the tmpfs goes
    with the last process even when the test is killed. None when that is not possible."""
    if os.environ.get("PELLAX_FULL_DISK_NAMESPACE") == "1":
        return None
    try:
        done = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True)
    except FileNotFoundError:
        return None
    if done.returncode != 0:
        return None
    env = dict(os.environ, PELLAX_FULL_DISK_NAMESPACE="1")
    return subprocess.run(["unshare", "--mount", "--propagation", "private", sys.executable] + sys.argv,
                          env=env).returncode


def root_in_own_namespace(what: str):
    """None when the test goes on in this process; else its exit code: a skip without root,
    or the outcome of the same test run again in a mount namespace of its own."""
    if os.geteuid() != 0:
        print(f"SKIP: {what} mounts a small tmpfs and needs root", flush=True)
        return SKIP
    return in_own_mount_namespace()


def main():
    pellax, engine = sys.argv[1], sys.argv[2]
    outcome = root_in_own_namespace("the full-disk test")
    if outcome is not None:
        return outcome

    with tempfile.TemporaryDirectory(prefix="pellax-fulldisk-") as tmp, small_disk(Path(tmp) / "disk") as disk:
        agent = SpoolAgent(Path(tmp) / "spool", pellax, engine, backup=disk / "backup")
        jobs = write_jobs(agent.input, JOBS, JOB_SIZE)
        process = agent.start()
        try:
            wait_for("input folder empty", lambda: not agent.input_names(), agent=process)
            wait_for("every job handed to the engine", lambda: len(agent.engine_calls()) >= JOBS, agent=process)
            went_on = process.poll() is None
        finally:
            agent.stop()

        failures = []
        if not went_on:
            failures.append(f"the agent ended by itself (exit {process.returncode})")
        log = agent.session_log()
        backups = {p.name: p for p in agent.backup.iterdir()}
        strays = sorted(set(backups) - set(jobs))
        if strays:
            failures.append(f"temporary or stray names in the backup folder: {strays[:5]}")
        damaged = sorted(n for n, p in backups.items() if n in jobs and p.read_bytes() != jobs[n])
        if damaged:
            failures.append(f"backups not byte for byte (half written?): {damaged[:5]}")
        failed_lines = [line for line in log.splitlines() if "*copy failed: " in line]
        told = {n for n in jobs if any(n + "*" in line for line in failed_lines)}
        unaccounted = sorted(n for n in jobs if n not in backups and n not in told)
        if unaccounted:
            failures.append(f"jobs with neither a backup nor a copy failed line: {unaccounted[:5]}")
        if not backups or not failed_lines:
            failures.append(f"the disk did not fill up in the middle: {len(backups)} backups, "
                            f"{len(failed_lines)} copy failed lines")
        missing = sorted(set(jobs) - {Path(p).name for p in agent.engine_calls()})
        if missing:
            failures.append(f"jobs never handed to the engine: {missing[:5]}")

        print(f"{len(backups)} backups, {len(failed_lines)} copy failed lines of {JOBS} jobs", flush=True)
        if failures:
            for failure in failures:
                print("FAIL: " + failure, flush=True)
            print("session log tail:\n" + log[-3000:], flush=True)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
