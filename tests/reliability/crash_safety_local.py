#!/usr/bin/python3
"""Crash safety in local mode: 500 jobs, the agent killed with SIGKILL at 10 random moments of
the drain and started again each time with the same words. Afterwards every job was handed to
the engine, every job has its backup copy byte for byte, the input folder is empty, and no job
was handed over again more often than the agent was killed.
Usage: crash_safety_local.py PELLAX ENGINE [SEED]"""

import random
import sys
import tempfile
import time
from pathlib import Path

from spool_agent import SpoolAgent, backup_failures, drain_and_stop, never_handed, report, wait_for, write_jobs

JOBS = 500
KILLS = 10
JOB_SIZE = 2048


def main():
    pellax, engine = sys.argv[1], sys.argv[2]
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else random.randrange(1 << 30)
    print(f"seed {seed}", flush=True)
    rng = random.Random(seed)

    with tempfile.TemporaryDirectory(prefix="pellax-crash-") as tmp:
        agent = SpoolAgent(Path(tmp), pellax, engine)
        jobs = write_jobs(agent.input, JOBS, JOB_SIZE)

        # Kill moments: after a random number of further engine calls, then a random few
        # milliseconds more, so the kill lands in any step of a job (engine, copy, delete, log).
        failures = []
        kills = 0
        for _ in range(KILLS):
            target = agent.engine_call_count() + rng.randint(1, 45)
            process = agent.start()
            # A fast drain may end before the target: then the kill comes while it idles.
            wait_for(f"{target} engine calls",
                     lambda: agent.engine_call_count() >= target or not agent.input_names(), agent=process)
            time.sleep(rng.uniform(0, 0.03))
            agent.kill()
            kills += 1
            # A kill in the middle of a copy leaves no half copy under the job's name.
            half = sorted(p.name for p in agent.backup.iterdir()
                          if p.name in jobs and p.read_bytes() != jobs[p.name])
            if half:
                failures.append(f"after kill {kills}: backups not byte for byte: {half[:5]}")
            print(f"kill {kills} after {agent.engine_call_count()} engine calls, "
                  f"{len(agent.input_names())} jobs left", flush=True)

        process = agent.start()
        failures += drain_and_stop(agent, process, JOBS)

        calls = agent.engine_calls()
        handed = {Path(p).name for p in calls}
        failures += never_handed(calls, jobs)
        twice = sorted(Path(p).name for p, n in calls.items() if n > 1)
        extra = sum(n - 1 for n in calls.values())
        if len(twice) > kills or extra > kills:
            failures.append(f"{len(twice)} jobs handed over more than once ({extra} extra calls) "
                            f"after {kills} kills: {twice[:12]}")
        if agent.input_names():
            failures.append(f"input folder not empty: {agent.input_names()[:5]}")
        failures += backup_failures(agent.backup, jobs)

        print(f"{kills} kills, {agent.starts} starts, {len(handed)} jobs handed over, "
              f"{len(twice)} twice", flush=True)
        return report(failures, agent)


if __name__ == "__main__":
    sys.exit(main())
