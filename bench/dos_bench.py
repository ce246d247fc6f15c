#!/usr/bin/env python3
"""The DOS program's prompt-file pass against a DOS copy of the same file,
in one DOSBox start at a fixed speed (cycles=fixed 20000 unless told).

    python3 bench/dos_bench.py [--dos-build build-dos] [--build build]
                               [--dpmi-host HDPMI32.EXE] [--cycles 20000] [--core normal]
                               [--mib 16] [--runs 3] [--files sparse,dense]
                               [--baseline OTHER-DOS-BUILD]

The floor is DOSCOPY.EXE (bench/dos_tools/doscopy.cc, built beside the
program): the file copied into a new one 256 KiB at a time through DOS,
committed, the file erased and the copy renamed to its name, what any
rewrite on DOS costs at least. The clock is DOSTICKS.EXE, the BIOS's timer
ticks (55 ms each) written before and after each timed program by the batch
file; at a fixed number of cycles DOSBox's clock is the emulated machine's,
whatever else the host does. Each program runs on a fresh copy, round after
round, so both see the same. The program's two 2000 ms waits are taken off
its time; an empty interval (DOSTICKS right after DOSTICKS) shows what the
clock itself adds to each. The sparse file is the generator's (build's
make_prompt_file, seed 390), the dense one ten items to a record ("Menu
@0E@ " ten times). Needs dosbox and python3; not run by the tests.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peers import RECORD, SEED, WriteDenseFile  # noqa: E402

WAITS_MS = 4000.0
TICK_MS = 65536 * 1000 / 1193180


def Fail(message):
    sys.exit("dos_bench.py: " + message)


def Batch(files, runs, tools):
    lines = ["@echo off", "HDPMI32 -r > NUL"]
    for round_ in range(runs):
        lines += ["DOSTICKS empty >> TIMES.TXT", "DOSTICKS empty >> TIMES.TXT"]
        for kind in files:
            source = "SPARSE.DAT" if kind == "sparse" else "DENSE.DAT"
            for label, command in tools:
                lines += [f"copy {source} WCTEXT.DAT > NUL",
                          f"DOSTICKS {kind}-{label} >> TIMES.TXT",
                          command,
                          f"DOSTICKS {kind}-{label} >> TIMES.TXT"]
                if label != "floor":
                    lines.append("if exist TARVLOG.LOG del TARVLOG.LOG")
                if round_ == 0:
                    # The first round's results, to be checked against each other.
                    lines.append(f"copy WCTEXT.DAT R{kind[0].upper()}{label[:6].upper()}.DAT > NUL")
    lines.append("DOSTICKS done >> TIMES.TXT")
    return "\r\n".join(lines) + "\r\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dos-build", default="build-dos", help="the DOS build (default: build-dos)")
    parser.add_argument("--build", default="build", help="a Linux build for make_prompt_file (default: build)")
    parser.add_argument("--dpmi-host", help="HDPMI32.EXE (default: $TARV_DPMI_HOST)")
    parser.add_argument("--baseline", help="another DOS build whose program runs beside")
    parser.add_argument("--cycles", type=int, default=20000, help="DOSBox's fixed cycles (default: 20000)")
    parser.add_argument("--core", default="normal", help="DOSBox's core: normal (default), dynamic, auto")
    parser.add_argument("--mib", type=int, default=16, help="the files' size in MiB (default: 16)")
    parser.add_argument("--runs", type=int, default=3, help="rounds (default: 3)")
    parser.add_argument("--files", default="sparse,dense", help="sparse, dense or both (default: both)")
    args = parser.parse_args()
    files = args.files.split(",")
    host = args.dpmi_host or os.environ.get("TARV_DPMI_HOST")
    if not host or not os.path.isfile(host):
        Fail("name the DPMI host with --dpmi-host or TARV_DPMI_HOST")
    dos = os.path.abspath(args.dos_build)
    needed = {"ZEZERA21.EXE": os.path.join(dos, "zezera21.exe"), "DOSCOPY.EXE": os.path.join(dos, "doscopy.exe"),
              "DOSTICKS.EXE": os.path.join(dos, "dosticks.exe"), "HDPMI32.EXE": host}
    tools = [("floor", "DOSCOPY WCTEXT.DAT"), ("program", "ZEZERA21 WCTEXT.DAT @0E@ @07@ > NUL")]
    if args.baseline:
        needed["BASELINE.EXE"] = os.path.join(os.path.abspath(args.baseline), "zezera21.exe")
        tools.append(("baseline", "BASELINE WCTEXT.DAT @0E@ @07@ > NUL"))
    generator = os.path.join(os.path.abspath(args.build), "make_prompt_file")
    for path in list(needed.values()) + [generator]:
        if not os.path.isfile(path):
            Fail(f"{path} is missing: build first")
    if not shutil.which("dosbox"):
        Fail("dosbox is not installed")

    root = tempfile.mkdtemp(prefix="tarv-dos-bench-")
    try:
        drive = os.path.join(root, "c")
        os.mkdir(drive)
        for name, path in needed.items():
            shutil.copyfile(path, os.path.join(drive, name))
        records = args.mib * 1024 * 1024 // RECORD
        if subprocess.call([generator, os.path.join(drive, "SPARSE.DAT"), str(records), SEED]) != 0:
            Fail("the generator failed")
        WriteDenseFile(os.path.join(drive, "DENSE.DAT"), records)
        subprocess.check_call([generator, "--config", os.path.join(drive, "TARV.CFG")])
        with open(os.path.join(drive, "BENCH.BAT"), "w", newline="") as batch:
            batch.write(Batch(files, args.runs, tools))
        with open(os.path.join(root, "dosbox.conf"), "w") as conf:
            conf.write(f"""[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=63
[cpu]
core={args.core}
cputype=486_slow
cycles=fixed {args.cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
xms=true
ems=false
umb=true
[autoexec]
mount c "{drive}"
c:
call BENCH.BAT
exit
""")
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        subprocess.call(["timeout", "3600", "dosbox", "-conf", os.path.join(root, "dosbox.conf"), "-noconsole",
                         "-exit"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        stdin=subprocess.DEVNULL)
        times = os.path.join(drive, "TIMES.TXT")
        if not os.path.exists(times):
            Fail("DOSBox left no TIMES.TXT")
        with open(times) as text:
            marks = [line.split() for line in text.read().splitlines() if line.strip()]
        if not marks or marks[-1][0] != "done":
            Fail("the batch file did not finish")
        # The first round's files: the baseline's and the program's alike.
        for kind in files:
            letter = kind[0].upper()
            with open(os.path.join(drive, f"R{letter}PROGRA.DAT"), "rb") as new:
                result = new.read()
            if args.baseline:
                with open(os.path.join(drive, f"R{letter}BASELI.DAT"), "rb") as old:
                    if old.read() != result:
                        Fail(f"the {kind} file came out differently from the baseline's")
        spans = {}
        for (label, start), (label2, end) in zip(marks[0:-1:2], marks[1:-1:2]):
            if label != label2:
                Fail(f"the clock's marks are out of step at {label} and {label2}")
            ticks = int(end) - int(start)
            if ticks < 0:
                ticks += 0x1800B0  # past midnight
            spans.setdefault(label, []).append(ticks * TICK_MS)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    empty = statistics.median(spans["empty"])
    print(f"\nDOSBox at cycles=fixed {args.cycles}, core={args.core}, {args.mib} MiB files ({records} records), {args.runs} rounds, "
          f"medians; an empty interval of the clock takes {empty:.0f} ms\n")
    print("| File | What | ms | x the floor | rounds, x the floor |")
    print("|---|---|---:|---:|---|")
    results = {}
    for kind in files:
        floor = spans[f"{kind}-floor"]
        for label, _ in tools:
            runs = spans[f"{kind}-{label}"]
            if label != "floor":
                runs = [run - WAITS_MS for run in runs]
            median = statistics.median(runs)
            results[(kind, label)] = median
            ratios = [run / base for run, base in zip(runs, floor)]
            what = {"floor": "DOSCOPY: copy 256 KiB at a time, commit, erase, rename",
                    "program": "ZEZERA21 (less the two 2000 ms waits)",
                    "baseline": "ZEZERA21 of the --baseline build (less the waits)"}[label]
            print(f"| {kind} | {what} | {median:.0f} | {median / statistics.median(floor):.2f} | "
                  f"{min(ratios):.2f}-{max(ratios):.2f} |")
    print("\nTargets:")
    for kind in files:
        ratio = results[(kind, "program")] / results[(kind, "floor")]
        print(f"  [{'met' if ratio <= 1.5 else 'NOT met'}] {kind}: the program within 1.5 x the copy "
              f"({ratio:.2f}x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
