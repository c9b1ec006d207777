#!/usr/bin/python3
"""Crash safety of archives: an archive holding small jobs around one large job, the agent
killed with SIGKILL while it writes the large entry, several times, and started again each
time with the same words. After each kill no job stands half written under its name in the
drop folder and nothing but the archive's own names is there; at the end every job of the
archive was handed to the engine and has its backup copy byte for byte, and the drop folder
is empty.
Usage: crash_safety_zip.py PELLAX ENGINE"""

import os
import signal
import sys
import tempfile
import time
from pathlib import Path

from spool_agent import SpoolAgent, backup_failures, report, wait_for
from zip_full_disk import drop_zip, job

KILLS = 4
BIG = 48 << 20
# How long one start may take to reach the large entry.
REACH = 120.0


def writing_into(pid: int, folder: Path, archive: Path) -> bool:
    """True while the agent holds a file in the drop folder open other than the archive: an
    entry being written, under its name or none. The small jobs before the large one are
    placed first, so once they stand it is the large one."""
    if not all((folder / f"small{i}.TLX").exists() for i in range(3)):
        return False
    fds = Path(f"/proc/{pid}/fd")
    try:
        for fd in fds.iterdir():
            try:
                target = os.readlink(fd)
            except OSError:
                continue
            if target.startswith(str(folder) + "/") and target != str(archive):
                return True
    except OSError:
        pass
    return False


def main():
    pellax, engine = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="pellax-crashzip-") as tmp:
        agent = SpoolAgent(Path(tmp), pellax, engine)
        # Lines, so the output-tag scan of the large job ends within its first lines.
        big = b"spool job big.TLX\n" + b"".join(os.urandom(60).hex().encode() + b"\n" for _ in range(BIG // 121))
        jobs = {f"small{i}.TLX": job(f"small{i}.TLX") for i in range(3)}
        jobs["big.TLX"] = big
        jobs.update({f"tail{i}.TLX": job(f"tail{i}.TLX") for i in range(3)})
        archive = agent.input / "pack.zip"
        drop_zip(agent.input, "pack.zip", jobs)

        failures = []
        kills = 0
        for _ in range(KILLS):
            if not archive.exists():
                break
            process = agent.start()
            end = time.monotonic() + REACH
            while not writing_into(process.pid, agent.input, archive):
                if process.poll() is not None or time.monotonic() > end or not archive.exists():
                    break
            else:
                process.send_signal(signal.SIGKILL)
                kills += 1
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
            process.wait()
            strays = sorted(p.name for p in agent.input.iterdir() if p.name not in jobs and p != archive)
            if strays:
                failures.append(f"after kill {kills}: names that are no job of the archive: {strays[:5]}")
            half = sorted(p.name for p in agent.input.iterdir() if p.name in jobs and p.read_bytes() != jobs[p.name])
            if half:
                failures.append(f"after kill {kills}: jobs half written under their names: {half}")
            print(f"kill {kills}: {sorted(p.name for p in agent.input.iterdir())}", flush=True)
        if kills == 0:
            failures.append("no kill landed while the large entry was written")

        process = agent.start()
        wait_for("drop folder empty", lambda: not agent.input_names(), agent=process)
        wait_for("every backup copy", lambda: len(list(agent.backup.iterdir())) >= len(jobs), agent=process)
        agent.stop()
        handed = {Path(p).name for p in agent.engine_calls()}
        missing = sorted(set(jobs) - handed)
        if missing:
            failures.append(f"jobs never handed to the engine: {missing}")
        failures += backup_failures(agent.backup, jobs)
        print(f"{kills} kills during the large entry, {agent.starts} starts", flush=True)
        return report(failures, agent)


if __name__ == "__main__":
    sys.exit(main())
