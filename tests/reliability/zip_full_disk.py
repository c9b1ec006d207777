#!/usr/bin/python3
"""Archives and full disks, through the real agent on small tmpfs mounts.
1. A sub-folder of the drop folder is a small disk that fills up in the middle of an archive:
   nothing of the archive is left (the jobs beside the big entry included), the archive stays,
   one line says why, and neither the quick re-poll after another archive nor the regular
   passes take it again until it changes; changed, it is extracted and its jobs printed.
2. The drop folder itself is a small disk: an archive whose entries would need more than half
   the free space is refused before a byte is written and goes to the error folder.
Needs root for the mounts; without it the test is skipped (exit 77).
Usage: zip_full_disk.py PELLAX ENGINE"""

import os
import sys
import tempfile
import zipfile
from pathlib import Path

from full_disk import root_in_own_namespace, small_disk
from spool_agent import SpoolAgent, backup_failures, report, wait_for

# A failure shows within seconds; a fault must not keep the test for the whole deadline.
SHORT = 60.0


def drop_zip(folder: Path, name: str, entries: dict):
    """An archive delivered as a spooler does: written under a side name, renamed into place."""
    side = folder / (name + ".part")
    with zipfile.ZipFile(side, "w", zipfile.ZIP_DEFLATED) as z:
        for entry, content in entries.items():
            z.writestr(entry, content)
    side.rename(folder / name)
    return (folder / name).read_bytes()


def job(name: str) -> bytes:
    return f"spool job {name}\n".encode() + bytes(i % 251 for i in range(3000))


def lines_with(agent, text):
    return [line for line in agent.session_log().splitlines() if text in line]


def disk_full_in_a_sub_folder(tmp: Path, pellax, engine, failures):
    agent = SpoolAgent(tmp / "one", pellax, engine)
    with small_disk(agent.input / "sub", "1m"):
        first = {"a.TLX": job("a.TLX"), "c.TLX": job("c.TLX")}
        drop_zip(agent.input, "pack.zip", {"a.TLX": first["a.TLX"], "sub/big.bin": os.urandom(2 << 20),
                                           "c.TLX": first["c.TLX"]})
        process = agent.start()
        try:
            wait_for("the failed archive's line", lambda: lines_with(agent, "*unzip failed: "), SHORT, process)
            line = lines_with(agent, "*unzip failed: ")[0]
            if "sub/big.bin" not in line or "No space left on device" not in line:
                failures.append(f"the line does not say which entry and why: {line}")
            if agent.input_names() != ["pack.zip", "sub"] or list((agent.input / "sub").iterdir()):
                failures.append(f"the failed run left files: {sorted(str(p) for p in agent.input.rglob('*'))}")

            # Another archive brings a quick re-poll, a plain job regular passes after it.
            later = {"n.TLX": job("n.TLX"), "later.TLX": job("later.TLX")}
            drop_zip(agent.input, "next.zip", {"n.TLX": later["n.TLX"]})
            wait_for("the next archive's job", lambda: any(p.endswith("/n.TLX") for p in agent.engine_calls()),
                     SHORT, process)
            (agent.input / "later.TLX").write_bytes(later["later.TLX"])
            wait_for("the plain job", lambda: any(p.endswith("/later.TLX") for p in agent.engine_calls()),
                     SHORT, process)
            tried = lines_with(agent, " pack.zip ")
            if len(tried) != 1:
                failures.append(f"the unchanged archive was taken {len(tried)} times: {tried[:3]}")
            if any(Path(p).name in first for p in agent.engine_calls()):
                failures.append("a job of the failed archive was printed")

            # Changed (the big entry left out), it is taken again and extracted whole.
            drop_zip(agent.input, "pack.zip", first)
            wait_for("the changed archive's jobs", lambda: agent.input_names() == ["sub"], SHORT, process)
            wait_for("their backups", lambda: len(list(agent.backup.iterdir())) >= 4, SHORT, process)
        finally:
            agent.stop()
        failures += backup_failures(agent.backup, {**first, **later})
    return agent


def archive_larger_than_the_free_space_allows(tmp: Path, pellax, engine, failures):
    work = tmp / "two"
    work.mkdir()
    with small_disk(work / "in", "4m"):
        agent = SpoolAgent(work, pellax, engine)
        errors = work / "error"
        agent.words.append(f"-ERRORDIR={errors}")
        # Noise does not compress: the archive itself takes 3 MiB of the 4, the entries would
        # need all of what is left.
        archive = drop_zip(agent.input, "big.zip", {"x.TLX": job("x.TLX"), "big.TLX": os.urandom(3 << 20)})
        process = agent.start()
        try:
            wait_for("the refused archive in the error folder", lambda: (errors / "big.zip").exists()
                     and not agent.input_names(), SHORT, process)
        finally:
            agent.stop()
        refused = lines_with(agent, "*unzip refused: needs at least ")
        if len(refused) != 1:
            failures.append(f"expected one refusal line for the space it needs: {refused}")
        if (errors / "big.zip").read_bytes() != archive:
            failures.append("the archive in the error folder is not the one dropped")
        if agent.engine_calls():
            failures.append(f"jobs of the refused archive were printed: {list(agent.engine_calls())}")
    return agent


def main():
    pellax, engine = sys.argv[1], sys.argv[2]
    outcome = root_in_own_namespace("the zip full-disk test")
    if outcome is not None:
        return outcome
    with tempfile.TemporaryDirectory(prefix="pellax-zipdisk-") as tmp:
        failures = []
        agent = disk_full_in_a_sub_folder(Path(tmp), pellax, engine, failures)
        if failures:
            return report(failures, agent)
        agent = archive_larger_than_the_free_space_allows(Path(tmp), pellax, engine, failures)
        return report(failures, agent)


if __name__ == "__main__":
    sys.exit(main())
