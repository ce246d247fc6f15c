#!/usr/bin/env python3
"""A whole prompt-file run of zezera21 measured beside the tools a SysOp
might use instead, on one generated 100 MiB prompt file, in one run.

    python3 bench/peers.py [--build build] [--runs 5] [--mib 100] [--quick]

Each tool rewrites (or, for cat, copies) a fresh copy of the same file,
several times; the table shows medians of the wall time and of the CPU time
(user + system, from the kernel's accounting of the child). The program
sleeps 2000 ms at its banner and 2000 ms after "Completed!"; its wall time
is shown less those 4000 ms. Then the peak resident size of the program at
10 MiB and at 1 GiB (generated, measured, removed), and a run in a tmux
window of 80x25 against the same run headless. sd and rpl are measured when
installed. Needs python3, cat, sync, sed, perl, tmux and GNU time (for the
resident size); not run by the tests.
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
FLOOR = "reference: dd bs=64K into a new file, sync, rename over the file"
RENAME = "reference: the rename alone of a synced copy over the file, and the directory's sync"


def Fail(message):
    sys.exit("peers.py: " + message)


def RunChild(argv, cwd, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, new_session=False):
    """Runs argv; returns (exit code, wall ms, cpu ms, peak rss KiB)."""
    start = time.monotonic()
    child = subprocess.Popen(argv, cwd=cwd, stdout=stdout, stdin=stdin, stderr=subprocess.DEVNULL,
                             start_new_session=new_session)
    _, status, usage = os.wait4(child.pid, 0)
    wall = (time.monotonic() - start) * 1000.0
    child.returncode = os.waitstatus_to_exitcode(status)
    cpu = (usage.ru_utime + usage.ru_stime) * 1000.0
    return child.returncode, wall, cpu, usage.ru_maxrss


def MeasureChild(out_path, argv):
    """The wrapper used inside tmux: runs argv there and leaves its figures."""
    code, wall, cpu, rss = RunChild(argv, os.getcwd(), stdout=None, stdin=None)
    with open(out_path + ".part", "w") as out:
        out.write(f"{code} {wall} {cpu} {rss}\n")
    os.rename(out_path + ".part", out_path)
    return 0


class Bench:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.program = os.path.join(self.build, "zezera21")
        self.generator = os.path.join(self.build, "make_prompt_file")
        for path in (self.program, self.generator):
            if not os.access(path, os.X_OK):
                Fail(f"{path} is missing: build first (cmake --build {args.build})")
        self.runs = args.runs
        self.root = tempfile.mkdtemp(prefix="tarv-peers-")
        self.work = os.path.join(self.root, "work")
        os.mkdir(self.work)
        self.original = os.path.join(self.root, "original.dat")

    def Generate(self, path, mib):
        records = mib * 1024 * 1024 // RECORD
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

    def Program(self, name=PROMPT):
        code, wall, cpu, rss = RunChild([self.program, name, "@0E@", "@07@"], self.work,
                                        new_session=True)
        if code != 0:
            Fail(f"zezera21 ended with {code}")
        return wall - WAITS_MS, cpu, rss

    def Cat(self, sync):
        with open(os.path.join(self.work, "COPY.TMP"), "wb") as out:
            code, wall, cpu, _ = RunChild(["cat", PROMPT], self.work, stdout=out)
        if code != 0:
            Fail("cat failed")
        if sync:
            # The copy and its directory entry on the disk, as the program
            # leaves its file: sync(1) does fsync on each name given.
            code, sync_wall, sync_cpu, _ = RunChild(["sync", "COPY.TMP", "."], self.work)
            if code != 0:
                Fail("sync failed")
            wall += sync_wall
            cpu += sync_cpu
        return wall, cpu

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
        return wall, (usage.ru_utime + usage.ru_stime) * 1000.0

    def RenameOnly(self):
        """What taking the place of the old file costs by itself: the old
        file's cached pages and disk blocks are freed inside the rename.
        Timed in this process, around the two calls only."""
        copy = os.path.join(self.work, "COPY.TMP")
        shutil.copyfile(os.path.join(self.work, PROMPT), copy)
        code, _, _, _ = RunChild(["sync", "COPY.TMP", PROMPT, "."], self.work)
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
        return wall, cpu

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
            ["sh", "-c", f"dd if={PROMPT} of=COPY.TMP bs=64k status=none && sync COPY.TMP . && "
                         f"mv COPY.TMP {PROMPT}"])))
        peers.append((RENAME, self.RenameOnly))
        peers.append(("zezera21 (wall less the two 2000 ms waits)", lambda: self.Program()[:2]))
        return peers

    def Table(self, mib):
        self.Generate(self.original, mib)
        print(f"\n{mib} MiB prompt file ({mib * 1024 * 1024 // RECORD} records), "
              f"{self.runs} runs each, medians:\n")
        rows = self.Rows()
        walls = {label: [] for label, _ in rows}
        cpus = {label: [] for label, _ in rows}
        # Round after round of every tool, so that whatever else the machine
        # does meanwhile falls on all of them alike.
        for _ in range(self.runs):
            for label, measure in rows:
                self.FreshCopy()
                wall, cpu = measure()
                walls[label].append(wall)
                cpus[label].append(cpu)
        results = {label: (statistics.median(walls[label]), statistics.median(cpus[label]))
                   for label, _ in rows}
        print("| What | wall ms | CPU ms (user+sys) |")
        print("|---|---:|---:|")
        for label, (wall, cpu) in results.items():
            print(f"| {label} | {wall:.0f} | {cpu:.0f} |")
        return results

    def PeakRss(self, mib):
        """Peak resident size in KiB, or None without GNU time. The kernel's
        figure for a child of this script would start from the script's own
        size, so GNU time, small itself, starts the program and reports it."""
        gnu_time = shutil.which("time", path="/usr/bin:/bin")
        if gnu_time is None:
            return None
        self.Generate(self.original, mib)
        self.FreshCopy()
        report = os.path.join(self.root, "rss")
        code, _, _, _ = RunChild([gnu_time, "-f", "%M", "-o", report, self.program, PROMPT, "@0E@",
                                  "@07@"], self.work, new_session=True)
        os.remove(self.original)
        for entry in os.listdir(self.work):
            if entry.endswith(".DAT"):
                os.remove(os.path.join(self.work, entry))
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
        return statistics.median(headless), statistics.median(terminal)

    def Close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--measure-child":
        return MeasureChild(sys.argv[2], sys.argv[3:])
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory (default: build)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each tool (default: 5)")
    parser.add_argument("--mib", type=int, default=100, help="size of the prompt file (default: 100)")
    parser.add_argument("--quick", action="store_true", help="leave out the 1 GiB file")
    args = parser.parse_args()
    bench = Bench(args)
    try:
        results = bench.Table(args.mib)
        small = bench.PeakRss(10)
        large = None if args.quick else bench.PeakRss(1024)
        ratio = bench.TmuxAgainstHeadless(args.mib)
    finally:
        bench.Close()

    cat_wall, cat_cpu = results["cat into a new file"]
    sync_wall, _ = results["cat into a new file, then sync of file and directory"]
    prog_wall, prog_cpu = results["zezera21 (wall less the two 2000 ms waits)"]
    peers = [wall for label, (wall, _) in results.items()
             if not label.startswith(("cat", "zezera21", "reference"))]
    def Mib(kib):
        return "not measured (needs GNU time)" if kib is None else f"{kib / 1024:.2f} MiB"

    print(f"\nPeak resident size of zezera21: {Mib(small)} at 10 MiB, " +
          (f"{Mib(large)} at 1 GiB" if not args.quick else "1 GiB left out (--quick)"))
    if ratio is not None:
        print(f"Wcftext, wall less the waits: headless {ratio[0]:.0f} ms, tmux 80x25 {ratio[1]:.0f} ms")

    def Target(ok, text):
        print(f"  [{'met' if ok else 'NOT met'}] {text}")

    print("\nTargets:")
    Target(prog_cpu <= 2 * cat_cpu, f"CPU {prog_cpu:.0f} ms <= 2 x cat's {cat_cpu:.0f} ms "
                                    f"({prog_cpu / cat_cpu:.2f}x)")
    Target(prog_wall <= 1.3 * sync_wall, f"wall {prog_wall:.0f} ms <= 1.3 x cat plus sync's "
                                         f"{sync_wall:.0f} ms ({prog_wall / sync_wall:.2f}x)")
    if peers:
        Target(all(prog_wall * 2 <= wall for wall in peers),
               f"at least 2x faster than every peer (fastest peer {min(peers):.0f} ms, "
               f"{min(peers) / prog_wall:.2f}x)")
    if small is not None:
        Target(small < 4096 and (large is None or large < 4096), "peak resident size under 4 MiB")
    if ratio is not None:
        Target(ratio[1] <= 1.1 * ratio[0], f"tmux within 1.1x of headless ({ratio[1] / ratio[0]:.2f}x)")
    # cat neither frees an old file nor its pages; the program must, as every
    # tool that puts a new file in the old one's place.
    rename_wall, rename_cpu = results[RENAME]
    print(f"\nLess the rename over the old file ({rename_wall:.0f} ms wall, {rename_cpu:.0f} ms CPU): "
          f"CPU {prog_cpu - rename_cpu:.0f} ms ({(prog_cpu - rename_cpu) / cat_cpu:.2f}x cat's), "
          f"wall {prog_wall - rename_wall:.0f} ms ({(prog_wall - rename_wall) / sync_wall:.2f}x cat plus sync's)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
