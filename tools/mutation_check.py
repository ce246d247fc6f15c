#!/usr/bin/env python3
"""Deliberate faults put into a scratch copy of the tree, one at a time, with
the test suite run on each: a fault no test catches is a hole in the tests.
Run by hand (it takes a while: one build and one suite run per fault), not
in CI.

    tools/mutation_check.py                    # every fault, the whole suite
    tools/mutation_check.py -R 'Power|Sweep'   # only tests matching (ctest -R)
    tools/mutation_check.py --only posix-sync-skipped --keep

Prints a table of the faults and whether the suite caught each; exits 1 when
any survived.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

# (name, file, text as it is, text with the fault, ...more edits as file,
# before, after): each text to change must occur exactly once in its file.
MUTATIONS = [
    ("posix-sync-skipped", "src/platform/posix/file_calls.cc",
     "int SyncFileData(int fd) {\n  while (fsync(fd) != 0) {",
     "int SyncFileData(int fd) {\n  return 0;\n  while (fsync(fd) != 0) {"),
    ("posix-fsync-dropped-step-still-noted", "src/platform/posix/file_calls.cc",
     "  while (fsync(fd) != 0) {\n    if (errno != EINTR) return DosErrorFromErrno(errno);\n  }\n"
     "  NoteDiskStep(DiskStep::kDataSync, fd);",
     "  NoteDiskStep(DiskStep::kDataSync, fd);"),
    ("posix-directory-sync-skipped", "src/platform/posix/file_moves.cc",
     "  if (const int err = SyncDirectory(targetDirectory)) return err;\n  std::string sourceDirectory",
     "  std::string sourceDirectory"),
    ("posix-directory-fsync-dropped-step-still-noted", "src/platform/posix/file_calls.cc",
     "  while (fsync(fd) != 0) {\n    if (errno == EINTR) continue;",
     "  while (false) {\n    if (errno == EINTR) continue;"),
    ("rename-before-sync-in-the-pass", "src/rewrite/rewrite_pass.cc",
     "  SyncBinary(temporaryFile, kPlaceSyncTemporary);\n  CloseBinary(promptFile, kPlaceClosePrompt);\n",
     "  CloseBinary(promptFile, kPlaceClosePrompt);\n",
     "src/rewrite/rewrite_pass.cc",
     "  ReplaceFileAtomically(temporaryFile, promptName, kPlaceReplacePrompt);\n",
     "  ReplaceFileAtomically(temporaryFile, promptName, kPlaceReplacePrompt);\n"
     "  SyncBinary(temporaryFile, kPlaceSyncTemporary);\n"),
    ("rename-before-sync-in-the-save", "src/config/config_file.cc",
     "  SyncBinary(gConfigFile, close);\n  KeepTemporaryAtStop(gConfigFile, true);\n  RequireDirectoryClaim(close);\n"
     "  ReplaceFileAtomically(gConfigFile, target, close);\n",
     "  KeepTemporaryAtStop(gConfigFile, true);\n  RequireDirectoryClaim(close);\n"
     "  ReplaceFileAtomically(gConfigFile, target, close);\n  SyncBinary(gConfigFile, close);\n"),
    ("claim-not-checked-before-the-pass-replaces", "src/rewrite/rewrite_pass.cc",
     "  RequireDirectoryClaim(kPlaceReplacePrompt);\n", ""),
    ("claim-not-checked-before-the-save-replaces", "src/config/config_file.cc",
     "  RequireDirectoryClaim(close);\n", ""),
    ("claim-check-ignores-a-swapped-lock-file", "src/platform/posix/directory_lock.cc",
     "AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(atName, gLockFile)) {",
     "AT_SYMLINK_NOFOLLOW) != 0) {"),
    ("claim-not-taken-by-the-pass", "src/rewrite/rewrite_pass.cc",
     "  ClaimDirectoryOf(kTemporaryFileName, kClaimAtOnce, kPlaceCreateTemporary);\n", ""),
    ("block-scan-one-byte-short", "src/rewrite/replace_symbol.cc",
     "std::min(held, kPromptRecordSize) - 1);", "std::min(held, kPromptRecordSize) - 2);"),
    ("block-length-byte-left-uncapped", "src/rewrite/rewrite_pass.cc",
     "    if (pass.bytes[at] > kPromptTextCapacity) pass.bytes[at] = kPromptTextCapacity;\n", ""),
    # The room reserved for the new file, and the cut back when the prompt
    # file shrank; the new file's mode and owner; the /proc the reopening
    # trusts.
    ("reserve-in-records", "src/rewrite/rewrite_pass.cc",
     "reserved = promptFile.knownSize;", "reserved = promptFile.knownSize / kPromptRecordSize;"),
    ("reserve-rounded-up-to-blocks", "src/rewrite/rewrite_pass.cc",
     "reserved = promptFile.knownSize;", "reserved = (promptFile.knownSize + kPassBlock - 1) / kPassBlock * kPassBlock;"),
    ("reserve-a-record-short", "src/rewrite/rewrite_pass.cc",
     "reserved = promptFile.knownSize;", "reserved = promptFile.knownSize - 161;"),
    ("reserve-left-out", "src/rewrite/rewrite_pass.cc",
     "  ReserveBinary(temporaryFile, reserved, kPlaceWriteRecord);\n", ""),
    ("no-cut-after-the-file-shrank", "src/rewrite/rewrite_pass.cc",
     "  if (temporaryFile.position < reserved) CutBinaryAtPosition(temporaryFile, kPlaceWriteRecord);\n", ""),
    ("cut-only-a-record-or-more-short", "src/rewrite/rewrite_pass.cc",
     "if (temporaryFile.position < reserved)", "if (temporaryFile.position + 161 <= reserved)"),
    ("mode-comparison-left-out", "src/platform/posix/file_moves.cc",
     "if (modeRight && ownerRight) return 0;", "(void)modeRight;\n  if (ownerRight) return 0;"),
    ("owner-comparison-left-out", "src/platform/posix/file_moves.cc",
     "if (modeRight && ownerRight) return 0;", "(void)ownerRight;\n  if (modeRight) return 0;"),
    ("refused-mode-change-taken-as-done", "src/platform/posix/file_moves.cc",
     "    if (refused == 0) refused = errno;\n  }\n", "    return 0;\n  }\n"),
    ("proc-check-left-out", "src/platform/posix/file_calls.cc",
     "if (entries < 0 || fstatfs(entries, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) {",
     "(void)fs;\n  if (entries < 0) {"),
    ("proc-type-not-compared", "src/platform/posix/file_calls.cc",
     " || fs.f_type != PROC_SUPER_MAGIC) {", ") {"),
    ("file-names-compared-case-sensitively", "src/platform/posix/file_names.cc",
     "    if (FoldLetter(static_cast<unsigned char>(entry[i])) !=\n"
     "        FoldLetter(static_cast<unsigned char>(base[i]))) {",
     "    if (entry[i] != base[i]) {"),
    ("temporary-armed-outside-the-held-stops", "src/dos/binary_file.cc",
     "    const int err = Files().CreateFresh(path, opened);\n    if (err == 0) ArmTemporary(opened.fd, path);\n"
     "    ReleaseStops();\n",
     "    const int err = Files().CreateFresh(path, opened);\n    ReleaseStops();\n"
     "    if (err == 0) ArmTemporary(opened.fd, path);\n"),
    ("temporary-kept-at-a-stop-during-the-pass", "src/rewrite/rewrite_pass.cc",
     "  CreateTemporaryBinary(temporaryFile, kTemporaryFileName, kPlaceCreateTemporary);\n",
     "  CreateTemporaryBinary(temporaryFile, kTemporaryFileName, kPlaceCreateTemporary);\n"
     "  KeepTemporaryAtStop(temporaryFile, true);\n"),
    ("short-write-taken-as-whole", "src/platform/posix/file_calls.cc",
     "    if (written == 0) return kErrorDiskWrite;\n    done += static_cast<std::size_t>(written);",
     "    if (written == 0) return kErrorDiskWrite;\n    done = count;"),
    ("create-leaves-a-stale-temporary-file-in-the-way", "src/platform/posix/file_calls.cc",
     "      if (unlink(path.c_str()) != 0 && errno != ENOENT) return DosErrorOfPath(errno, path);\n", ""),
    ("failed-sync-ignored", "src/dos/binary_file.cc",
     "  StopOnError(Files().Sync(file.fd), place);",
     "  (void)Files().Sync(file.fd);"),
]


def Run(command, cwd, log):
    with open(log, "a") as out:
        out.write("$ " + " ".join(command) + "\n")
        out.flush()
        return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT).returncode


def FailedTests(log):
    failed = []
    with open(log, errors="replace") as text:
        taking = False
        for line in text:
            if "The following tests FAILED" in line:
                taking = True
            elif taking and " - " in line:
                failed.append(line.split(" - ", 1)[1].rsplit(" (", 1)[0].strip())
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-R", dest="tests", help="run only the tests matching (ctest -R)")
    parser.add_argument("-E", dest="exclude", help="leave out the tests matching (ctest -E)")
    parser.add_argument("-j", dest="jobs", type=int, default=4)
    parser.add_argument("--only", action="append", help="only this fault (by name); may be repeated")
    parser.add_argument("--keep", action="store_true", help="keep the scratch copy")
    parser.add_argument("--list", action="store_true", help="list the faults and end")
    args = parser.parse_args()
    if args.list:
        for mutation in MUTATIONS:
            print(f"{mutation[0]:50} {', '.join(sorted(set(mutation[1::3])))}")
        return 0

    tree = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True,
                          check=True).stdout.strip()
    scratch = tempfile.mkdtemp(prefix="tarv-mutation-")
    files = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=tree,
                           capture_output=True, check=True).stdout.decode().split("\0")
    for name in filter(None, files):
        source = os.path.join(tree, name)
        if not os.path.isfile(source):
            continue
        os.makedirs(os.path.dirname(os.path.join(scratch, name)), exist_ok=True)
        shutil.copy2(source, os.path.join(scratch, name))
    build = os.path.join(scratch, "build")
    ctest = ["ctest", "--test-dir", build, "-j", str(args.jobs), "--output-on-failure"]
    if args.tests:
        ctest += ["-R", args.tests]
    if args.exclude:
        ctest += ["-E", args.exclude]
    log = os.path.join(scratch, "unchanged.log")
    print(f"scratch copy: {scratch}")
    if (Run(["cmake", "-S", scratch, "-B", build, "-DTARV_BENCH=OFF"], scratch, log) != 0 or
            Run(["cmake", "--build", build, "-j", str(args.jobs)], scratch, log) != 0 or
            Run(ctest, scratch, log) != 0):
        print(f"the unchanged tree does not build or pass its tests; see {log}")
        return 2

    rows = []
    for mutation in MUTATIONS:
        name = mutation[0]
        if args.only and name not in args.only:
            continue
        edits = [mutation[i:i + 3] for i in range(1, len(mutation), 3)]
        originals = {}
        applied = True
        for path, before, after in edits:
            target = os.path.join(scratch, path)
            if path not in originals:
                with open(target) as text:
                    originals[path] = text.read()
            with open(target) as text:
                now = text.read()
            if now.count(before) != 1:
                applied = False
                break
            with open(target, "w") as text:
                text.write(now.replace(before, after))
        log = os.path.join(scratch, name + ".log")
        try:
            if not applied:
                rows.append((name, "NOT APPLIED", "a text to change is not found once in " + path))
            elif Run(["cmake", "--build", build, "-j", str(args.jobs)], scratch, log) != 0:
                rows.append((name, "caught", "the build fails"))
            elif Run(ctest, scratch, log) != 0:
                failed = FailedTests(log)
                shown = ", ".join(failed[:3]) + (f" and {len(failed) - 3} more" if len(failed) > 3 else "")
                rows.append((name, "caught", shown))
            else:
                rows.append((name, "SURVIVED", "every test passes"))
        finally:
            for path, original in originals.items():
                with open(os.path.join(scratch, path), "w") as text:
                    text.write(original)
        print(f"{rows[-1][0]:50} {rows[-1][1]:9} {rows[-1][2]}", flush=True)

    print()
    print(f"{'fault':50} {'result':9} tests that failed")
    for row in rows:
        print(f"{row[0]:50} {row[1]:9} {row[2]}")
    if not args.keep:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if any(row[1] != "caught" for row in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
