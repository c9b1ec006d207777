#!/usr/bin/python3
"""A job the engine could not print, or whose announced PDF is missing, is kept in the error
folder (and the backup folder, where it goes as well). When the disk under those folders is
full, no copy can be made: the job was neither printed nor kept anywhere, so it must stay in the
input folder, and it goes to the error folder once the disk has room again.
Needs root for the mount; without it the test is skipped (exit 77).
Each row is its own test. Usage: failed_job_copies.py ROW PELLAX ENGINE"""

import sys
from pathlib import Path

from full_disk import root_in_own_namespace, small_disk
from spool_agent import rows_of, run_row, wait_for

DEADLINE = 120.0
JOB_SIZE = 16 * 1024


def full_disk_run(work: Path, agent, content: bytes, with_backup: bool) -> list:
    """The job in the input folder, the error folder (and the backup folder, when asked) on a
    full disk: the job stays after its attempt; once the disk has room, it is in the error
    folder byte for byte and gone from the input folder."""
    with small_disk(work / "disk", "64k") as disk:
        for folder in ["error", "backup"]:
            (disk / folder).mkdir()
        filler = disk / "filler"
        with open(filler, "wb", buffering=0) as out:
            try:
                while True:
                    out.write(b"\0" * 4096)
            except OSError:
                pass
        job = agent.input / "FAILS.TLX"
        job.write_bytes(content)
        agent.words = [w for w in agent.words if not w.startswith("-BACKUP=")]
        agent.words += [f"-ERRORDIR={disk / 'error'}", "-INTERVAL=0.5"]
        if with_backup:
            agent.words.append(f"-BACKUP={disk / 'backup'}")
        process = agent.start()
        failures = []
        try:
            wait_for("a copy failed", lambda: "*copy failed: " in agent.session_log(), deadline=DEADLINE,
                     agent=process)
            # A job that stays is tried again by the next pass.
            wait_for("the job tried again, or gone", lambda: not job.exists() or
                     agent.session_log().count(" FAILS.TLX ") >= 2, deadline=DEADLINE, agent=process)
        except AssertionError as error:
            failures.append(str(error))
        if not job.exists():
            agent.stop()
            return failures + ["the job was deleted with no copy of it anywhere"]
        filler.unlink()
        error_copy = disk / "error" / "FAILS.TLX"
        try:
            wait_for("the job in the error folder", lambda: error_copy.exists() and not job.exists(),
                     deadline=DEADLINE, agent=process)
        except AssertionError as error:
            failures.append(str(error))
        agent.stop()
        if error_copy.exists() and error_copy.read_bytes() != content:
            failures.append("the error copy is not the job byte for byte")
        if process.returncode != 0:
            failures.append(f"the agent ended with {process.returncode}")
        return failures


def failing_job() -> bytes:
    return b"spool job FAILS.TLX\n#result: -5\n" + b"x" * JOB_SIZE


def row_engine_error_with_error_folder_on_a_full_disk(work, agent):
    return full_disk_run(work, agent, failing_job(), with_backup=False)


def row_engine_error_with_both_folders_on_a_full_disk(work, agent):
    return full_disk_run(work, agent, failing_job(), with_backup=True)


def row_missing_pdf_with_error_folder_on_a_full_disk(work, agent):
    content = b"spool job FAILS.TLX\n<pdf-output=" + str(work / "never.pdf").encode() + b">\n" + b"x" * JOB_SIZE
    return full_disk_run(work, agent, content, with_backup=True)


ROWS = rows_of(globals())


def main():
    outcome = root_in_own_namespace("the full-disk copy test")
    if outcome is not None:
        return outcome
    return run_row(ROWS, "pellax-failed-copies-", sys.argv)


if __name__ == "__main__":
    sys.exit(main())
