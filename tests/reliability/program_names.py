#!/usr/bin/python3
"""Batch files and "-EXEC=" programs get the spool file's path as their one argument. Whatever
the name holds (a leading dash, a line break), the program gets exactly that path; a name the
program cannot be given (bytes that are no valid text, which a started program's arguments
cannot carry) is never handed on under another name and then deleted as if it had run: it
stays where it is with a line that says why.
Each row is its own test. Usage: program_names.py ROW PELLAX ENGINE"""

import os
import signal
import subprocess
import sys
from pathlib import Path

from spool_agent import catches_sigterm, rows_of, run_row, wait_for

DEADLINE = 60.0
LATIN1_NAME = b"caf\xe9"

# Writes its arguments, each ended by a NUL byte, to the file named by the first word.
RECORDER = "#!/bin/sh\nout=\"$1\"\nshift\nprintf '%s\\0' \"$@\" >> \"$out\"\n"


def bytes_path(folder: Path, name: bytes) -> bytes:
    return os.fsencode(folder) + b"/" + name


def recorded(record: Path) -> list:
    return record.read_bytes().split(b"\0")[:-1] if record.exists() else []


def drain(agent):
    """Starts the agent on the spool folder and waits until a good job sorted after the odd
    names is handled, so they have had their turn; then stops it."""
    good = agent.input / "Z_GOOD.TLX"
    good.write_bytes(b"spool job Z_GOOD.TLX\n")
    agent.words = [w for w in agent.words if not w.startswith("-PREFIX=")] + ["-PREFIX=*.*", "-SORT=NAME"]
    process = agent.start()
    failures = []
    try:
        wait_for("the good job handled", lambda: not good.exists(), deadline=DEADLINE, agent=process)
    except AssertionError as error:
        failures.append(str(error))
    agent.stop()
    if process.returncode != 0:
        failures.append(f"the agent ended with {process.returncode}")
    return failures


def batch_file(agent, work: Path, name: bytes) -> tuple:
    """A batch file under name that records the argument it was run with."""
    record = work / "batch-args"
    path = bytes_path(agent.input, name)
    with open(path, "wb") as batch:
        batch.write(b"printf '%s\\0' \"$0\" >> '" + os.fsencode(record) + b"'\n")
    return path, record


def row_batch_file_named_with_dash_and_line_break(work, agent):
    """The interpreter gets the batch file's whole path as one argument, never an option."""
    path, record = batch_file(agent, work, b"-n\nx.BAT")
    failures = drain(agent)
    if recorded(record) != [path]:
        failures.append(f"the batch file was run with {recorded(record)}, not its path {path!r}")
    if os.path.lexists(path):
        failures.append("the batch file that ran was not removed")
    return failures


def row_batch_file_named_in_latin1(work, agent):
    """A batch file whose name is no valid text is not run under another name and deleted."""
    path, record = batch_file(agent, work, LATIN1_NAME + b".BAT")
    failures = drain(agent)
    ran = recorded(record)
    if ran and ran != [path]:
        failures.append(f"the batch file was run as {ran}, not as {path!r}")
    if not ran and not os.path.lexists(path):
        failures.append("the batch file was deleted though it never ran")
    if not ran and "caf\\xE9.BAT" not in agent.session_log():
        failures.append("no line for the batch file that stayed")
    if not ran and "*skip: a program cannot be given this name*" not in agent.session_log():
        failures.append("the line for the batch file does not say why it stayed")
    return failures


def exec_program(agent, work: Path) -> Path:
    record = work / "exec-args"
    program = work / "recorder"
    program.write_text(RECORDER)
    program.chmod(0o755)
    wrapper = work / "exec"
    wrapper.write_text(f"#!/bin/sh\nexec '{program}' '{record}' \"$@\"\n")
    wrapper.chmod(0o755)
    agent.words.append(f"-EXEC={wrapper}")
    return record


def row_exec_program_given_dash_and_line_break(work, agent):
    record = exec_program(agent, work)
    path = bytes_path(agent.input, b"-v\nx.DAT")
    Path(os.fsdecode(path)).write_bytes(b"data\n")
    failures = drain(agent)
    wait_for("the program ran", lambda: len(recorded(record)) >= 2, deadline=DEADLINE)
    if path not in recorded(record):
        failures.append(f"the program got {recorded(record)}, not the path {path!r}")
    return failures


def row_exec_program_given_latin1_name(work, agent):
    """An "-EXEC=" program is never handed a name other than the file's, and the file is not
    deleted as handed on."""
    record = exec_program(agent, work)
    path = bytes_path(agent.input, LATIN1_NAME + b".DAT")
    Path(os.fsdecode(path)).write_bytes(b"data\n")
    failures = drain(agent)
    # The good job after it was handed to the program as well.
    wait_for("the program ran for the good job", lambda: len(recorded(record)) >= 1, deadline=DEADLINE)
    given = recorded(record)
    wrong = [arg for arg in given if LATIN1_NAME[:3] in arg and arg != path]
    if wrong:
        failures.append(f"the program was given {wrong[0]!r} for {path!r}")
    if path not in given and not os.path.lexists(path):
        failures.append("the file was deleted though the program never got its name")
    if path not in given and "*skip: a program cannot be given this name*" not in agent.session_log():
        failures.append("no line says why the file stayed")
    return failures


def row_batch_file_that_never_ends_does_not_hold_the_close(work, agent):
    """A close (SIGTERM, as the system sends it) ends the wait for a batch file that never
    ends: the agent ends with its close line, the batch file is left running."""
    pid_file = work / "batch-pid"
    batch = agent.input / "hang.BAT"
    batch.write_text(f"echo $$ > '{pid_file}'\nexec sleep 600\n")
    agent.words = [w for w in agent.words if not w.startswith("-PREFIX=")] + ["-PREFIX=*.*"]
    process = agent.start()
    failures = []
    try:
        wait_for("the batch file runs", lambda: pid_file.exists() and pid_file.read_text().strip(),
                 deadline=DEADLINE, agent=process)
        wait_for("the agent catches SIGTERM", lambda: catches_sigterm(process.pid), deadline=DEADLINE,
                 agent=process)
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            failures.append("the agent did not end after SIGTERM while the batch file ran")
            process.kill()
            process.wait()
        if process.returncode not in (0, -signal.SIGKILL):
            failures.append(f"the agent ended with {process.returncode}")
        if "Silent Close is started" not in agent.session_log():
            failures.append("no close line in the log")
    finally:
        if pid_file.exists() and pid_file.read_text().strip():
            try:
                os.kill(int(pid_file.read_text()), signal.SIGKILL)
            except ProcessLookupError:
                failures.append("the batch file was not left running")
    return failures


ROWS = rows_of(globals())


def main():
    return run_row(ROWS, "pellax-program-names-", sys.argv)


if __name__ == "__main__":
    sys.exit(main())
