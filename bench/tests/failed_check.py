#!/usr/bin/python3
"""A benchmark whose run fails its check must end with "FAILED" and a non-zero exit, not print a
figure for it. The fixture's floor program claims success and handles nothing, so the first
floor run leaves every job in its input folder.

Usage: failed_check.py BIN_DIR SOURCE_DIR
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile


def main():
    bin_dir, source = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="bench-check.") as fixture:
        # Real copies, not links: the script finds its agents by the path of their program.
        for name in ("pellax", "libscripted.so", "engine_cli"):
            shutil.copy2(os.path.join(bin_dir, name), fixture)
        floor = os.path.join(fixture, "drain_floor")
        with open(floor, "w") as f:
            f.write("#!/bin/sh\necho '20 0.001'\n")
        os.chmod(floor, stat.S_IRWXU)
        run = subprocess.run([os.path.join(source, "local-drain", "run"), fixture, "20", "1"],
                             capture_output=True, text=True, timeout=240)
    if run.returncode == 0:
        sys.exit("the run ended well although a check failed; its output:\n" + run.stdout + run.stderr)
    if "FAILED: 20 files left in the input" not in run.stderr:
        sys.exit("the failed check was not said; standard error:\n" + run.stderr)
    if "Local drain:" in run.stdout:
        sys.exit("figures were printed for a failed run:\n" + run.stdout)


if __name__ == "__main__":
    main()
