#!/usr/bin/python3
"""Backup and error copies against what others may plant or expect in the copy folders: a
link standing under a job's name is replaced, never written through; a copy keeps the job's
permission bits; folders the agent creates are no wider than the input folder.
Each row is its own test. Usage: copy_targets.py ROW PELLAX ENGINE"""

import os
import stat
import sys
import tempfile
from pathlib import Path

from spool_agent import SpoolAgent, report, rows_of, wait_for

JOB = b"spool job JOB.TLX\nline two of the job\n"


def run_until_handled(agent, names):
    """Starts the agent, waits until every named job left the input folder and reached the
    engine, and stops it as the system would."""
    process = agent.start()
    try:
        wait_for("jobs handled", lambda: not any((agent.input / n).exists() for n in names), agent=process)
        wait_for("engine calls", lambda: len(agent.engine_calls()) >= len(names), agent=process)
    finally:
        agent.stop()


def planted_link(work: Path, agent, folder: Path, victim_exists: bool, job=JOB):
    """A link in the copy folder under the job's name, pointing at a file outside."""
    folder.mkdir(parents=True, exist_ok=True)
    victim = work / "victim.txt"
    if victim_exists:
        victim.write_bytes(b"the victim's own content\n")
    (folder / "JOB.TLX").symlink_to(victim)
    (agent.input / "JOB.TLX").write_bytes(job)
    run_until_handled(agent, ["JOB.TLX"])

    failures = []
    if victim_exists and victim.read_bytes() != b"the victim's own content\n":
        failures.append(f"the copy was written through the link into {victim}")
    if not victim_exists and victim.exists():
        failures.append(f"the copy created the link's target {victim}")
    copy = folder / "JOB.TLX"
    if copy.is_symlink() or not copy.is_file():
        failures.append(f"{copy} is not a regular file after the copy")
    elif copy.read_bytes() != job:
        failures.append(f"{copy} does not hold the job")
    strays = sorted(p.name for p in folder.iterdir() if p.name != "JOB.TLX")
    if strays:
        failures.append(f"side files left in {folder}: {strays}")
    return failures


def row_backup_link_to_file(work, agent):
    return planted_link(work, agent, agent.backup, victim_exists=True)


def row_backup_dangling_link(work, agent):
    return planted_link(work, agent, agent.backup, victim_exists=False)


def row_error_link_to_file(work, agent):
    # An announced output that the engine never makes sends the job to the error folder.
    errors = work / "errors"
    agent.words.append(f"-ERRORDIR={errors}")
    job = b"spool job JOB.TLX\n<pdf-output=" + str(work / "never.pdf").encode() + b">\n"
    return planted_link(work, agent, errors, victim_exists=True, job=job)


def row_longest_name_over_an_older_copy(work, agent):
    """A job delivered again under a name as long as the file system allows: its new copy
    replaces the older one like any other."""
    name = "L" * (255 - len(".TLX")) + ".TLX"
    agent.backup.mkdir(parents=True, exist_ok=True)
    (agent.backup / name).write_bytes(b"the older copy\n")
    (agent.input / name).write_bytes(JOB)
    run_until_handled(agent, [name])
    failures = []
    copy = agent.backup / name
    if not copy.is_file() or copy.read_bytes() != JOB:
        failures.append("the older copy was not replaced by the new job's")
    if "*copy failed: " in agent.session_log():
        failures.append("the copy failed")
    strays = sorted(p.name for p in agent.backup.iterdir() if p.name != name)
    if strays:
        failures.append(f"side files left in the backup folder: {strays}")
    return failures


def row_copies_keep_job_modes(work, agent):
    modes = {"PRIVATE.TLX": 0o600, "GROUP.TLX": 0o640, "ALL.TLX": 0o644, "READONLY.TLX": 0o400}
    for name, mode in modes.items():
        path = agent.input / name
        path.write_bytes(b"spool job " + name.encode() + b"\n")
        os.chmod(path, mode)
    run_until_handled(agent, list(modes))
    failures = []
    for name, mode in modes.items():
        copy = agent.backup / name
        got = stat.S_IMODE(copy.stat().st_mode) if copy.exists() else None
        if got != mode:
            failures.append(f"{name}: job mode {mode:o}, copy mode {got if got is None else format(got, 'o')}")
    return failures


def row_created_folders_no_wider_than_input(work, agent):
    os.chmod(agent.input, 0o750)
    made = {"backup": work / "made" / "backup", "error": work / "made" / "errors",
            "log": work / "made" / "logs", "work": work / "made" / "temp"}
    agent.backup = made["backup"]
    agent.log = made["log"] / "session.log"
    agent.words = [w for w in agent.words if not w.startswith(("-BACKUP=", "-LOGFILE="))]
    agent.words += [f"-BACKUP={made['backup']}", f"-ERRORDIR={made['error']}", f"-LOGFILE={agent.log}",
                    f"-TEMP={made['work']}"]
    (agent.input / "JOB.TLX").write_bytes(JOB)
    old_umask = os.umask(0o022)
    try:
        run_until_handled(agent, ["JOB.TLX"])
    finally:
        os.umask(old_umask)
    failures = []
    for what, folder in list(made.items()) + [("parent", work / "made")]:
        mode = stat.S_IMODE(folder.stat().st_mode) if folder.is_dir() else None
        if mode is None:
            failures.append(f"the {what} folder {folder} was not made")
        elif mode & ~0o750:
            failures.append(f"the {what} folder {folder} is {mode:o}, wider than the input folder's 750")
    if not (made["backup"] / "JOB.TLX").is_file():
        failures.append("no backup copy in the folder the agent made")
    return failures


ROWS = rows_of(globals())


def main():
    row, pellax, engine = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory(prefix="pellax-copies-") as tmp:
        work = Path(tmp)
        agent = SpoolAgent(work / "spool", pellax, engine)
        return report(ROWS[row](work, agent), agent)


if __name__ == "__main__":
    sys.exit(main())
