#!/usr/bin/env python3
"""A whole prompt-file run of zezera21 measured beside the tools a SysOp
might use instead, on generated prompt files of 10 MiB, 100 MiB and 1 GiB,
in one run. Each size comes as two files: the generator's prompt texts
(sparse: a colour code or two to a record) and dense records of ten items
each, "Menu @0E@ " ten times, as colour-heavy prompt files have them.

    python3 bench/peers.py [--build build] [--runs 5] [--sizes 10,100,1024]
                           [--files sparse,dense] [--baseline OTHER-BUILD]
                           [--variant BUILD]... [--quick]
                           [--wine MINGW-BUILD [--wine-baseline OTHER-MINGW-BUILD]]

Each tool rewrites (or, for cat, copies) a fresh copy of the same file,
several times, round after round; the table shows medians of the wall time
and of the CPU time (user + system, from the kernel's accounting of the
child), each against the floor's, and the mean of the user time alone. The
floor is a dd copy that is synced, renamed over the file, and its directory
synced after the rename, as the program does it: what any rewrite through read and write costs at least. The
program sleeps 2000 ms at its banner and 2000 ms after "Completed!"; its
wall time is shown less those 4000 ms. --baseline adds the program of
another build as a row of its own, measured in the same rounds, which the
targets compare with (what the program did before a change); --variant adds
more such rows, compared with nothing. Then the peak resident size of the
program at every size, and a run in a tmux window of 80x25 against the same
run headless. sd and rpl are installed with apt-get when missing and the
bench runs as root. --wine adds the Windows build's zezera21.exe under Wine
beside wincopy.exe, a copy of our own that flushes and moves the new file
over the old one, and the start of a Wine program alone (the Wine server
kept running throughout). Needs python3, cat, sync, sed, perl, tmux and GNU time
(for the resident size); not run by the tests.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WAITS_MS = 4000.0
RECORD = 161
PROMPT = "WCTEXT.DAT"
SEED = "390"
DENSE_TEXT = b"Menu @0E@ " * 10
FLOOR = "reference: dd bs=64K into a new file, sync, rename over the file, sync of the directory"
RENAME = "reference: the rename alone of a synced copy over the file, and the directory's sync"
PROGRAM = "zezera21 (wall less the two 2000 ms waits)"
BASELINE = "zezera21 of the --baseline build (wall less the waits)"


def Fail(message):
    sys.exit("peers.py: " + message)


def RunChild(argv, cwd, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, new_session=False):
    """Runs argv; returns (exit code, wall ms, cpu ms, user ms, peak rss KiB)."""
    start = time.monotonic()
    child = subprocess.Popen(argv, cwd=cwd, stdout=stdout, stdin=stdin, stderr=subprocess.DEVNULL,
                             start_new_session=new_session)
    _, status, usage = os.wait4(child.pid, 0)
    wall = (time.monotonic() - start) * 1000.0
    child.returncode = os.waitstatus_to_exitcode(status)
    cpu = (usage.ru_utime + usage.ru_stime) * 1000.0
    return child.returncode, wall, cpu, usage.ru_utime * 1000.0, usage.ru_maxrss


def MeasureChild(out_path, argv):
    """The wrapper used inside tmux: runs argv there and leaves its figures."""
    code, wall, cpu, _, rss = RunChild(argv, os.getcwd(), stdout=None, stdin=None)
    with open(out_path + ".part", "w") as out:
        out.write(f"{code} {wall} {cpu} {rss}\n")
    os.rename(out_path + ".part", out_path)
    return 0


def InstallMissingPeers():
    """sd and rpl come from Debian's archive (bookworm has both); installed
    only when missing, and only when this runs as root with apt-get."""
    missing = [name for name in ("sd", "rpl") if not shutil.which(name)]
    if not missing or os.geteuid() != 0 or not shutil.which("apt-get"):
        return
    print(f"(installing {' '.join(missing)} with apt-get)")
    subprocess.call(["apt-get", "install", "-y", "-q", "--no-install-recommends"] + missing,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def WriteDenseFile(path, records):
    """Records of ten items each: the length byte, the text, zeros after it."""
    record = bytes([len(DENSE_TEXT)]) + DENSE_TEXT + bytes(RECORD - 1 - len(DENSE_TEXT))
    chunk = record * 4096
    with open(path, "wb") as out:
        for _ in range(records // 4096):
            out.write(chunk)
        out.write(record * (records % 4096))


def Spread(values):
    return f"{min(values):.2f}-{max(values):.2f}"


WINE_FLOOR = "under Wine: wincopy.exe, 64 KiB into a new file, flush, move over the file"
WINE_START = "under Wine: the start alone (wincopy.exe without arguments)"
WINE_PROGRAM = "under Wine: zezera21.exe (wall less the waits)"
WINE_BASELINE = "under Wine: zezera21.exe of the --wine-baseline build (wall less the waits)"


class Wine:
    """The Windows build's program under Wine beside a copy of our own under
    Wine (bench/win_tools/wincopy.cc, built beside it), in the MinGW build's
    Wine prefix, with a Wine server kept running for the whole bench so no
    run pays for starting it."""

    def __init__(self, build, baseline):
        self.program = os.path.join(build, "zezera21.exe")
        self.copy = os.path.join(build, "wincopy.exe")
        self.baseline = os.path.join(baseline, "zezera21.exe") if baseline else None
        for path in (self.program, self.copy) + ((self.baseline,) if self.baseline else ()):
            if not os.path.isfile(path):
                Fail(f"{path} is missing: build the Windows program first")
        loader = shutil.which("wine64", path="/usr/lib/wine:/usr/lib64/wine") or shutil.which("wine")
        server = shutil.which("wineserver", path="/usr/lib/wine:/usr/lib64/wine") or shutil.which("wineserver")
        if not loader or not server:
            Fail("wine is not installed")
        self.loader = loader
        self.server = server
        self.env = dict(os.environ, WINEPREFIX=os.path.join(build, "wine-prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", LC_ALL="C.UTF-8")
        if not os.path.exists(os.path.join(self.env["WINEPREFIX"], "system.reg")):
            subprocess.call([loader, "wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
        # A persistent server: every run below finds it there.
        subprocess.call([server, "-p"], env=self.env)

    def Run(self, bench, argv, waits):
        start = time.monotonic()
        child = subprocess.Popen([self.loader] + argv, cwd=bench.work, env=self.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        _, status, usage = os.wait4(child.pid, 0)
        wall = (time.monotonic() - start) * 1000.0
        code = os.waitstatus_to_exitcode(status)
        if code != (2 if len(argv) == 1 else 0):
            Fail(f"{' '.join(argv)} under Wine ended with {code}")
        log = os.path.join(bench.work, "TARVLOG.LOG")
        if os.path.exists(log):
            os.remove(log)
        # The Wine server does much of the work; its time is not the child's.
        return wall - waits, (usage.ru_utime + usage.ru_stime) * 1000.0, usage.ru_utime * 1000.0

    def Rows(self, bench):
        rows = [(WINE_START, lambda: self.Run(bench, [self.copy], 0)),
                (WINE_FLOOR, lambda: self.Run(bench, [self.copy, PROMPT], 0))]
        if self.baseline:
            rows.append((WINE_BASELINE, lambda: self.Run(bench, [self.baseline, PROMPT, "@0E@", "@07@"], WAITS_MS)))
        rows.append((WINE_PROGRAM, lambda: self.Run(bench, [self.program, PROMPT, "@0E@", "@07@"], WAITS_MS)))
        return rows

    def Close(self):
        subprocess.call([self.server, "-k"], env=self.env, stderr=subprocess.DEVNULL)


class Bench:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.program = os.path.join(self.build, "zezera21")
        self.generator = os.path.join(self.build, "make_prompt_file")
        self.baseline = None
        if args.baseline:
            self.baseline = os.path.join(os.path.abspath(args.baseline), "zezera21")
        self.variants = [os.path.abspath(variant) for variant in args.variant or []]
        self.wine = None
        if args.wine:
            self.wine = Wine(os.path.abspath(args.wine),
                             os.path.abspath(args.wine_baseline) if args.wine_baseline else None)
        for path in ((self.program, self.generator) + ((self.baseline,) if self.baseline else ()) +
                     tuple(os.path.join(variant, "zezera21") for variant in self.variants)):
            if not os.access(path, os.X_OK):
                Fail(f"{path} is missing: build first (cmake --build {args.build})")
        self.runs = args.runs
        self.root = tempfile.mkdtemp(prefix="tarv-peers-")
        self.work = os.path.join(self.root, "work")
        os.mkdir(self.work)
        self.original = os.path.join(self.root, "original.dat")

    def Generate(self, path, mib, dense=False):
        records = mib * 1024 * 1024 // RECORD
        if dense:
            WriteDenseFile(path, records)
        else:
            code = subprocess.call([self.generator, path, str(records), SEED])
            if code != 0:
                Fail("the generator failed")
        subprocess.call([self.generator, "--config", os.path.join(self.work, "TARV.CFG")])

    def FreshCopy(self, name=PROMPT):
        """The work file as the original, on the disk, outside the timing."""
        for entry in os.listdir(self.work):
            if entry != "TARV.CFG" and entry != "TARVLOG.LOG":
                os.remove(os.path.join(self.work, entry))
        shutil.copyfile(self.original, os.path.join(self.work, name))
        os.sync()

    def Program(self, name=PROMPT, program=None):
        code, wall, cpu, user, rss = RunChild([program or self.program, name, "@0E@", "@07@"],
                                              self.work, new_session=True)
        if code != 0:
            Fail(f"zezera21 ended with {code}")
        # The log grows by a line a run; kept small, it weighs nothing.
        os.remove(os.path.join(self.work, "TARVLOG.LOG"))
        return wall - WAITS_MS, cpu, user

    def Cat(self, sync):
        with open(os.path.join(self.work, "COPY.TMP"), "wb") as out:
            code, wall, cpu, user, _ = RunChild(["cat", PROMPT], self.work, stdout=out)
        if code != 0:
            Fail("cat failed")
        if sync:
            # The copy and its directory entry on the disk, as the program
            # leaves its file: sync(1) does fsync on each name given.
            code, sync_wall, sync_cpu, sync_user, _ = RunChild(["sync", "COPY.TMP", "."], self.work)
            if code != 0:
                Fail("sync failed")
            wall += sync_wall
            cpu += sync_cpu
            user += sync_user
        return wall, cpu, user

    def InPlace(self, argv):
        env = dict(os.environ, LC_ALL="C")
        start = time.monotonic()
        child = subprocess.Popen(argv, cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        wall = (time.monotonic() - start) * 1000.0
        errors = child.stderr.read().decode(errors="replace").strip()
        child.stderr.close()
        if os.waitstatus_to_exitcode(status) != 0:
            Fail(f"{argv[0]} failed: {errors}")
        return wall, (usage.ru_utime + usage.ru_stime) * 1000.0, usage.ru_utime * 1000.0

    def RenameOnly(self):
        """What taking the place of the old file costs by itself: the old
        file's cached pages and disk blocks are freed inside the rename.
        Timed in this process, around the two calls only."""
        copy = os.path.join(self.work, "COPY.TMP")
        shutil.copyfile(os.path.join(self.work, PROMPT), copy)
        code, _, _, _, _ = RunChild(["sync", "COPY.TMP", PROMPT, "."], self.work)
        if code != 0:
            Fail("sync failed")
        before = resource.getrusage(resource.RUSAGE_SELF)
        start = time.monotonic()
        os.rename(copy, os.path.join(self.work, PROMPT))
        directory = os.open(self.work, os.O_RDONLY)
        try:
            os.fsync(directory)
        finally:
            os.close(directory)
        wall = (time.monotonic() - start) * 1000.0
        after = resource.getrusage(resource.RUSAGE_SELF)
        cpu = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000.0
        return wall, cpu, (after.ru_utime - before.ru_utime) * 1000.0

    def Rows(self):
        peers = [
            ("cat into a new file", lambda: self.Cat(False)),
            ("cat into a new file, then sync of file and directory", lambda: self.Cat(True)),
            ("sed -i (LC_ALL=C)", lambda: self.InPlace(["sed", "-i", "s/@0E@/@07@/g", PROMPT])),
            ("perl -pi, 161-byte records",
             lambda: self.InPlace(["perl", "-pi", "-e", "BEGIN { $/ = \\161 } s/\\@0E\\@/\\@07\\@/g",
                                   PROMPT])),
        ]
        if shutil.which("sd"):
            peers.append(("sd -s", lambda: self.InPlace(["sd", "-s", "@0E@", "@07@", PROMPT])))
        else:
            print("(sd is not installed: left out)")
        if shutil.which("rpl"):
            peers.append(("rpl -F", lambda: self.InPlace(
                ["rpl", "-q", "-F", "--encoding", "latin-1", "@0E@", "@07@", PROMPT])))
        else:
            print("(rpl is not installed: left out)")
        # Not a peer: what any rewrite through read and write costs at least
        # here, a 64 KiB copy that is synced and renamed over the file.
        peers.append((FLOOR, lambda: self.InPlace(
            ["sh", "-c", f"dd if={PROMPT} of=COPY.TMP bs=64k status=none && sync COPY.TMP && "
                         f"mv COPY.TMP {PROMPT} && sync ."])))
        peers.append((RENAME, self.RenameOnly))
        if self.baseline:
            peers.append((BASELINE, lambda: self.Program(program=self.baseline)))
        for variant in self.variants:
            peers.append((f"zezera21 of {variant} (wall less the waits)",
                          lambda variant=variant: self.Program(program=os.path.join(variant, "zezera21"))))
        peers.append((PROGRAM, self.Program))
        if self.wine:
            peers += self.wine.Rows(self)
        return peers

    def Table(self, mib, dense):
        self.Generate(self.original, mib, dense)
        print(f"\n{mib} MiB {'dense' if dense else 'sparse'} prompt file ({mib * 1024 * 1024 // RECORD} records), "
              f"{self.runs} runs each, medians (x: against the floor, the dd row):\n")
        rows = self.Rows()
        figures = {label: [] for label, _ in rows}
        # Round after round of every tool, so that whatever else the machine
        # does meanwhile falls on all of them alike.
        for _ in range(self.runs):
            for label, measure in rows:
                self.FreshCopy()
                figures[label].append(measure())
        os.remove(self.original)
        self.FreshCopyGone()
        # The kernel counts user time by the clock's ticks, a few of them in a
        # run of 100 MiB, so its mean over the runs is the steadier figure.
        results = {label: (statistics.median(run[0] for run in runs), statistics.median(run[1] for run in runs),
                           statistics.mean(run[2] for run in runs))
                   for label, runs in figures.items()}
        floor_wall, floor_cpu, _ = results[FLOOR]
        print("| What | wall ms | x | CPU ms (user+sys) | x | user ms (mean) |")
        print("|---|---:|---:|---:|---:|---:|")
        for label, (wall, cpu, user) in results.items():
            print(f"| {label} | {wall:.0f} | {wall / floor_wall:.2f} | {cpu:.0f} | {cpu / floor_cpu:.2f} "
                  f"| {user:.0f} |")
        # The same round's figures against each other, for the spread.
        ratios = {label: ([run[0] / floor[0] for run, floor in zip(runs, figures[FLOOR])],
                          [run[1] / floor[1] for run, floor in zip(runs, figures[FLOOR])])
                  for label, runs in figures.items()}
        for label in ratios:
            if label.startswith("zezera21"):
                wall_ratios, cpu_ratios = ratios[label]
                print(f"  {label}: round by round against the floor, wall {Spread(wall_ratios)}, "
                      f"CPU {Spread(cpu_ratios)}")
        return results, ratios

    def FreshCopyGone(self):
        for entry in os.listdir(self.work):
            if entry != "TARV.CFG":
                os.remove(os.path.join(self.work, entry))

    def PeakRss(self, mib, program):
        """Peak resident size in KiB, or None without GNU time. The kernel's
        figure for a child of this script would start from the script's own
        size, so GNU time, small itself, starts the program and reports it."""
        gnu_time = shutil.which("time", path="/usr/bin:/bin")
        if gnu_time is None:
            return None
        self.Generate(self.original, mib)
        self.FreshCopy()
        report = os.path.join(self.root, "rss")
        code, _, _, _, _ = RunChild([gnu_time, "-f", "%M", "-o", report, program, PROMPT, "@0E@",
                                     "@07@"], self.work, new_session=True)
        os.remove(self.original)
        self.FreshCopyGone()
        if code != 0:
            Fail(f"zezera21 ended with {code}")
        with open(report) as figures:
            return int(figures.read().split()[-1])

    def TmuxAgainstHeadless(self, mib):
        """The program in a tmux window of 80x25 against the same run headless,
        with Wcftext, whose mark moves on 7 records in 8 and so scrolls the
        screen all through the pass."""
        if not shutil.which("tmux"):
            print("(tmux is not installed: no terminal run)")
            return None
        name = "WCFTEXT.DAT"
        self.Generate(self.original, mib)
        socket = f"tarv-peers-{os.getpid()}"
        env = {key: value for key, value in os.environ.items() if not key.startswith("TMUX")}
        headless, terminal = [], []
        try:
            for _ in range(self.runs):
                self.FreshCopy(name)
                wall, _, _ = self.Program(name)
                headless.append(wall)
                self.FreshCopy(name)
                result = os.path.join(self.root, "tmux-result")
                if os.path.exists(result):
                    os.remove(result)
                wrapper = (f"tmux -L {socket} wait-for tarv-start; cd {self.work} && "
                           f"exec {sys.executable} {os.path.abspath(__file__)} --measure-child {result} "
                           f"{self.program} {name} @0E@ @07@")
                subprocess.check_call(["tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d",
                                       "-x", "80", "-y", "25", wrapper], env=env)
                subprocess.check_call(["tmux", "-L", socket, "wait-for", "-S", "tarv-start"], env=env)
                deadline = time.monotonic() + 120
                while not os.path.exists(result):
                    if time.monotonic() > deadline:
                        Fail("the run in tmux did not end")
                    time.sleep(0.01)
                with open(result) as figures:
                    code, wall, _, _ = figures.read().split()
                if int(code) != 0:
                    Fail(f"zezera21 in tmux ended with {code}")
                terminal.append(float(wall) - WAITS_MS)
                subprocess.call(["tmux", "-L", socket, "kill-server"], env=env,
                                stderr=subprocess.DEVNULL)
        finally:
            subprocess.call(["tmux", "-L", socket, "kill-server"], env=env, stderr=subprocess.DEVNULL)
            os.remove(self.original)
            self.FreshCopyGone()
        return statistics.median(headless), statistics.median(terminal)

    def Close(self):
        if self.wine:
            self.wine.Close()
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--measure-child":
        return MeasureChild(sys.argv[2], sys.argv[3:])
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory (default: build)")
    parser.add_argument("--baseline", help="another build whose program is measured beside")
    parser.add_argument("--wine", help="a MinGW build whose zezera21.exe runs under Wine beside wincopy.exe")
    parser.add_argument("--wine-baseline", help="another MinGW build whose program runs under Wine beside")
    parser.add_argument("--variant", action="append",
                        help="a build whose program is measured beside too (repeatable)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each tool (default: 5)")
    parser.add_argument("--sizes", default="10,100,1024", help="sizes in MiB (default: 10,100,1024)")
    parser.add_argument("--files", default="sparse,dense",
                        help="which files at each size: sparse, dense or both (default: sparse,dense)")
    parser.add_argument("--quick", action="store_true", help="leave out the sizes above 100 MiB")
    args = parser.parse_args()
    sizes = [int(size) for size in args.sizes.split(",")]
    files = args.files.split(",")
    if not files or any(kind not in ("sparse", "dense") for kind in files):
        Fail("--files takes sparse, dense or both")
    if args.quick:
        sizes = [size for size in sizes if size <= 100]
    InstallMissingPeers()
    bench = Bench(args)
    tables = {}
    rss = {}
    try:
        for mib in sizes:
            for kind in files:
                tables[(mib, kind)] = bench.Table(mib, kind == "dense")
        for mib in sizes:
            rss[mib] = (bench.PeakRss(mib, bench.program),
                        bench.PeakRss(mib, bench.baseline) if bench.baseline else None)
        terminal = bench.TmuxAgainstHeadless(100 if 100 in sizes else sizes[0])
    finally:
        bench.Close()

    def Mib(kib):
        return "not measured (needs GNU time)" if kib is None else f"{kib / 1024:.2f} MiB"

    print("\nPeak resident size of zezera21: " +
          ", ".join(f"{Mib(new)} at {mib} MiB" + (f" (baseline {Mib(old)})" if old else "")
                    for mib, (new, old) in rss.items()))
    if terminal is not None:
        print(f"Wcftext, wall less the waits: headless {terminal[0]:.0f} ms, tmux 80x25 {terminal[1]:.0f} ms")

    def Target(ok, text):
        print(f"  [{'met' if ok else 'NOT met'}] {text}")

    print("\nTargets (against the floor: dd, sync, rename, sync of the directory):")
    for (mib, kind), (results, ratios) in tables.items():
        floor_wall, floor_cpu, _ = results[FLOOR]
        wall, cpu, user = results[PROGRAM]
        name = f"{mib} MiB {kind}"
        peers = [figures[0] for label, figures in results.items()
                 if not label.startswith(("cat", "zezera21", "reference", "under Wine"))]
        # Dense records have ten replacements each: their goal is the floor
        # itself, in CPU time a fifth above it.
        wall_goal, cpu_goal = (1.0, 1.2) if kind == "dense" else (0.95, 1.1)
        if mib <= 100:
            Target(wall <= wall_goal * floor_wall, f"{name}: wall {wall:.0f} ms <= {wall_goal} x the floor's "
                                                   f"{floor_wall:.0f} ms ({wall / floor_wall:.2f}x)")
            Target(cpu <= cpu_goal * floor_cpu, f"{name}: CPU {cpu:.0f} ms <= {cpu_goal} x the floor's "
                                                f"{floor_cpu:.0f} ms ({cpu / floor_cpu:.2f}x)")
        if BASELINE in results:
            old_wall, old_cpu, old_user = results[BASELINE]
            old_ratios = ratios[BASELINE]
            new_ratios = ratios[PROGRAM]
            Target(wall / floor_wall <= old_wall / floor_wall * 1.05 and cpu / floor_cpu <= old_cpu / floor_cpu * 1.05,
                   f"{name}: no worse against the floor than the baseline (5% for noise): wall "
                   f"{wall / floor_wall:.2f}x (rounds {Spread(new_ratios[0])}) against "
                   f"{old_wall / floor_wall:.2f}x ({Spread(old_ratios[0])}), CPU {cpu / floor_cpu:.2f}x "
                   f"({Spread(new_ratios[1])}) against {old_cpu / floor_cpu:.2f}x ({Spread(old_ratios[1])})")
            print(f"  {name}: user time per 100 MiB {user * 100 / mib:.1f} ms, the baseline's "
                  f"{old_user * 100 / mib:.1f} ms")
        if peers:
            print(f"  {name}: fastest peer {min(peers):.0f} ms, {min(peers) / wall:.1f}x the program's wall")
        if WINE_PROGRAM in results:
            wine_floor, wine_program = results[WINE_FLOOR][0], results[WINE_PROGRAM][0]
            line = (f"  {name}: under Wine the program takes {wine_program:.0f} ms, "
                    f"{wine_program / wine_floor:.2f}x wincopy's {wine_floor:.0f} ms")
            if WINE_BASELINE in results:
                line += f" (the baseline {results[WINE_BASELINE][0] / wine_floor:.2f}x)"
            print(line)
    for mib, (new, old) in rss.items():
        if new is not None and old is not None:
            Target(new <= old, f"{mib} MiB: peak resident size {Mib(new)} <= the baseline's {Mib(old)}")
    if terminal is not None:
        Target(terminal[1] <= 1.1 * terminal[0],
               f"tmux within 1.1x of headless ({terminal[1] / terminal[0]:.2f}x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
