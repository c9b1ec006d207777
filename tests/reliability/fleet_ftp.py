#!/usr/bin/python3
"""A fleet on one server folder: eight agents poll the same folder of one FTP server, each
taking its own files by the default pattern built from its address (-LOCALIP=10.0.0.N gives
"10_0_0_N_*.*"). 1,000 jobs arrive mixed, some before the agents start and the rest while they
run, some of them for no agent. Every job for an agent is printed once, by that agent alone,
with its backup copy byte for byte; none is lost; the server keeps exactly what matched nobody.
Usage: fleet_ftp.py PELLAX ENGINE FTP_SERVER_SCRIPT"""

import random
import sys
import tempfile
from pathlib import Path

from crash_safety_ftp import FtpServer
from spool_agent import SpoolAgent, report, wait_for, write_jobs

AGENTS = 8
JOBS_PER_AGENT = 120
JOBS_FOR_NOBODY = 1000 - AGENTS * JOBS_PER_AGENT
JOB_SIZE = 1024


def main():
    pellax, engine, server_script = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory(prefix="pellax-fleet-") as tmp:
        work = Path(tmp)
        remote = work / "server" / "in"
        remote.mkdir(parents=True)
        staging = work / "staging"
        staging.mkdir()

        # Each agent's jobs under its own prefix, and jobs of a ninth address nobody polls.
        owners = {}
        jobs = {}
        for n in range(1, AGENTS + 2):
            count = JOBS_PER_AGENT if n <= AGENTS else JOBS_FOR_NOBODY
            made = write_jobs(staging, count, JOB_SIZE, prefix=f"10_0_0_{n}_job", text=True)
            jobs.update(made)
            owners.update({name: n for name in made})
        order = sorted(jobs)
        random.Random(20261218).shuffle(order)
        early, late = order[: len(order) // 2], order[len(order) // 2:]
        for name in early:
            (staging / name).rename(remote / name)

        server = FtpServer(server_script, work / "server", work)
        server.start()
        agents = []
        for n in range(1, AGENTS + 1):
            agent = SpoolAgent(work / f"agent{n}", pellax, engine)
            (agent.work / "temp").mkdir()
            agent.words = [w for w in agent.words if not w.startswith(("-DIR=", "-PREFIX"))] + [
                f"-FTP=127.0.0.1:{server.port}", "-USER=agent", "-PASS=secret", "-DIR=/in",
                f"-LOCALIP=10.0.0.{n}", "-PERSISTENT", f"-TEMP={agent.work / 'temp'}"]
            agents.append(agent)
        for agent in agents:
            agent.start()
        # The rest arrive while the fleet polls, as a spooler delivers them (whole, by rename).
        for name in late:
            (staging / name).rename(remote / name)

        nobodys = {name for name, n in owners.items() if n > AGENTS}
        wait_for("the server left with what matched nobody",
                 lambda: {p.name for p in remote.iterdir()} <= nobodys)
        for n, agent in enumerate(agents, start=1):
            mine = sum(1 for owner in owners.values() if owner == n)
            wait_for(f"agent {n}'s backup copies", lambda: len(list(agent.backup.iterdir())) >= mine,
                     agent=agent.process)
        for agent in agents:
            agent.stop()

        failures = []
        left = {p.name for p in remote.iterdir()}
        if left != nobodys:
            failures.append(f"the server kept {len(left)} files, {len(nobodys)} matched nobody: "
                            f"{sorted(left ^ nobodys)[:5]}")
        for n, agent in enumerate(agents, start=1):
            if agent.process.returncode != 0:
                failures.append(f"agent {n} ended with {agent.process.returncode} after SIGTERM")
            calls = {}
            for path, count in agent.engine_calls().items():
                calls[Path(path).name] = calls.get(Path(path).name, 0) + count
            mine = {name for name, owner in owners.items() if owner == n}
            foreign = sorted(set(calls) - mine)
            if foreign:
                failures.append(f"agent {n} printed jobs of others: {foreign[:5]}")
            missing = sorted(mine - set(calls))
            if missing:
                failures.append(f"agent {n} never printed {len(missing)} of its jobs: {missing[:5]}")
            twice = sorted(name for name, count in calls.items() if count > 1)
            if twice:
                failures.append(f"agent {n} printed {len(twice)} jobs more than once: {twice[:5]}")
            damaged = sorted(name for name in mine if not (agent.backup / name).exists()
                             or (agent.backup / name).read_bytes() != jobs[name])
            if damaged:
                failures.append(f"agent {n}: {len(damaged)} backups missing or not byte for byte: {damaged[:5]}")
            leftovers = list((agent.work / "temp").iterdir())
            if leftovers:
                failures.append(f"agent {n} left files in its work folder: {leftovers[:5]}")
        server.stop_dead()
        print(f"{AGENTS} agents, {len(jobs)} jobs, {len(nobodys)} for nobody", flush=True)
        return report(failures, agents[0])


if __name__ == "__main__":
    sys.exit(main())
