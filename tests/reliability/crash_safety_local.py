#!/usr/bin/python3
"""Crash safety in local mode: 500 jobs, the agent killed with SIGKILL at 10 random moments of
the drain and started again each time with the same words. Afterwards every job was handed to
the engine, every job has its backup copy byte for byte, the input folder is empty, and only
jobs of the groups open at the kills were handed over again: printed but still in the input
folder when the agent died (a group holds at most 100 jobs, plus the one in hand), each at
most once per kill that found it there.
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
GROUP_LIMIT = 100 + 1  # the commit group and the job in hand


def calls_of(calls, name):
    return sum(n for p, n in calls.items() if Path(p).name == name)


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
        open_at_kills = []  # per kill: the jobs printed whose source was still there
        for _ in range(KILLS):
            target = agent.engine_call_count() + rng.randint(1, 45)
            before = agent.engine_calls()
            process = agent.start()
            # A fast drain may end before the target: then the kill comes while it idles.
            wait_for(f"{target} engine calls",
                     lambda: agent.engine_call_count() >= target or not agent.input_names(), agent=process)
            time.sleep(rng.uniform(0, 0.03))
            agent.kill()
            kills += 1
            # Only this run's prints can stand in its open group.
            handed = {Path(p).name for p, n in agent.engine_calls().items() if n > before.get(p, 0)}
            open_group = handed & set(agent.input_names())
            if len(open_group) > GROUP_LIMIT:
                failures.append(f"after kill {kills}: {len(open_group)} printed jobs still in the input, "
                                f"more than one group")
            open_at_kills.append(open_group)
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
        bound = sum(len(group) for group in open_at_kills)
        outside = sorted(set(twice) - set().union(*open_at_kills))
        if outside:
            failures.append(f"{len(outside)} jobs handed over again that no open group held: {outside[:12]}")
        for name in twice:
            times = sum(1 for group in open_at_kills if name in group)
            if calls_of(calls, name) - 1 > times:
                failures.append(f"{name} handed over {calls_of(calls, name)} times, open at {times} kills")
        if extra > bound:
            failures.append(f"{extra} extra engine calls after {kills} kills whose open groups held {bound} jobs")
        if agent.input_names():
            failures.append(f"input folder not empty: {agent.input_names()[:5]}")
        failures += backup_failures(agent.backup, jobs)

        print(f"{kills} kills, {agent.starts} starts, {len(handed)} jobs handed over, "
              f"{len(twice)} twice, {extra} extra calls, open groups at the kills {bound} jobs", flush=True)
        return report(failures, agent)


if __name__ == "__main__":
    sys.exit(main())
