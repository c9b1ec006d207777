#!/usr/bin/python3
"""One agent per input: two agents started on one drop folder with 2,000 jobs. The second says
once that another polls the folder and waits; the first is killed with SIGKILL halfway and the
second takes over. Afterwards every job was handed to the engine, none twice but those of the
commit group the kill left open (printed, still in the folder), every job has its backup copy
byte for byte and the folder is empty.
Usage: two_agents.py PELLAX ENGINE"""

import sys
import tempfile
from pathlib import Path

from spool_agent import SpoolAgent, backup_failures, drain_and_stop, never_handed, report, wait_for, write_jobs

JOBS = 2000
JOB_SIZE = 1024
WAITING = "Another Pellax is polling "


def main():
    pellax, engine = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="pellax-two-") as tmp:
        work = Path(tmp)
        first = SpoolAgent(work, pellax, engine)
        second = SpoolAgent(work, pellax, engine)
        second.stderr = work / "second-stderr.log"
        # A few milliseconds a job keep the first agent busy until the second is up and waiting.
        jobs = write_jobs(first.input, JOBS, JOB_SIZE, directive=b"#sleep-ms: 3\n")
        failures = []

        first_process = first.start()
        wait_for("the first agent printing", lambda: first.engine_call_count() > 0, agent=first_process)
        second_process = second.start()
        # An agent that does not wait prints beside the first one: the checks below say so.
        wait_for("the second agent waiting",
                 lambda: WAITING in first.session_log() or first.engine_call_count() >= JOBS // 2,
                 agent=second_process)
        wait_for("half of the jobs", lambda: first.engine_call_count() >= JOBS // 2, agent=first_process)
        twice_before = sorted(Path(p).name for p, n in first.engine_calls().items() if n > 1)
        if twice_before:
            failures.append(f"{len(twice_before)} jobs printed twice while both ran: {twice_before[:5]}")
        first.kill()
        open_group = {Path(p).name for p in first.engine_calls()} & set(first.input_names())
        if len(open_group) > 100 + 1:
            failures.append(f"{len(open_group)} printed jobs still in the folder at the kill, more than a group")
        print(f"first agent killed after {first.engine_call_count()} engine calls, "
              f"{len(open_group)} printed jobs still in the folder", flush=True)

        failures += drain_and_stop(second, second_process, JOBS)

        calls = first.engine_calls()
        failures += never_handed(calls, jobs)
        twice = sorted(Path(p).name for p, n in calls.items() if n > 1)
        outside = sorted(set(twice) - open_group)
        if outside or sum(n - 1 for n in calls.values()) > len(open_group):
            failures.append(f"{len(twice)} jobs handed over more than once after one kill, "
                            f"{len(outside)} of them not in the open group: {outside[:12]}")
        log = first.session_log()
        if log.count(WAITING) != 1:
            failures.append(f"the waiting line is in the log {log.count(WAITING)} times, not once")
        if "Pellax takes over polling " not in log:
            failures.append("no take-over line in the log")
        said = second.stderr.read_text(errors="replace") if second.stderr.exists() else ""
        if said.count(WAITING) != 1:
            failures.append(f"the second agent said it waits {said.count(WAITING)} times on standard error")
        failures += backup_failures(first.backup, jobs)
        print(f"{len(calls)} jobs handed over, {len(twice)} twice", flush=True)
        return report(failures, first)


if __name__ == "__main__":
    sys.exit(main())
