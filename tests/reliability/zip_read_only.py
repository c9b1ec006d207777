#!/usr/bin/python3
"""A read-only drop folder (a file system mounted read-only) holding an archive and a job. The
archive cannot be extracted: it is tried once, with a line that says why, and is not taken
again by the passes that follow, which come at the poll interval and not as quick re-polls
(the job, which cannot be deleted, is printed on each of them).
Needs root for the mount; without it the test is skipped (exit 77).
Usage: zip_read_only.py PELLAX ENGINE"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

from full_disk import root_in_own_namespace, small_disk
from spool_agent import SpoolAgent, report, wait_for
from zip_full_disk import SHORT, drop_zip, job, lines_with

PASSES = 4


def main():
    pellax, engine = sys.argv[1], sys.argv[2]
    outcome = root_in_own_namespace("the read-only folder test")
    if outcome is not None:
        return outcome
    with tempfile.TemporaryDirectory(prefix="pellax-readonly-") as tmp:
        work = Path(tmp)
        with small_disk(work / "in", "4m"):
            agent = SpoolAgent(work, pellax, engine)
            drop_zip(agent.input, "pack.zip", {"a.TLX": job("a.TLX")})
            (agent.input / "job.TLX").write_bytes(job("job.TLX"))
            subprocess.run(["mount", "-o", "remount,ro", str(agent.input)], check=True)
            process = agent.start()
            try:
                wait_for(f"{PASSES} passes over the job", lambda: agent.engine_call_count() >= PASSES, SHORT, process)
            finally:
                agent.stop()
        failures = []
        tried = lines_with(agent, " pack.zip ")
        if len(tried) != 1:
            failures.append(f"the archive was taken {len(tried)} times in {agent.engine_call_count()} passes")
        said = lines_with(agent, "*unzip failed: a.TLX: Read-only file system*")
        if len(said) != 1:
            failures.append(f"expected one line that says why: {said}")
        return report(failures, agent)


if __name__ == "__main__":
    sys.exit(main())
