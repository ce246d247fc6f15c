#!/usr/bin/env python3
"""Deliberate faults put into a scratch copy of the tree, one at a time, with
the test suite run on each: a fault no test catches is a hole in the tests.
Run by hand (it takes a while: one build and one suite run per fault), not
in CI.

    tools/mutation_check.py                    # every fault, the whole suite
    tools/mutation_check.py -R 'Power|Sweep'   # only tests matching (ctest -R)
    tools/mutation_check.py --only posix-sync-skipped --keep
    tools/mutation_check.py --windows          # the Windows faults, under Wine
    tools/mutation_check.py --dos ~/.cache/tarv-pro/dos-toolchain-<key>/inst -R platform
                                               # the DOS twin's faults, in DOSBox

The faults whose names begin with "windows-" are in the Windows build's code:
they are tried only with --windows, which builds the scratch copy with
MinGW-w64 (64-bit) as well and runs the Windows build's unit tests and the
Wine end-to-end tests (ctest -L wine) on each; the others only without it.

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
    # The pass and the save put their finished files in place through one
    # procedure: a fault there reaches both.
    ("rename-before-sync-in-the-replacement", "src/runtime/file_replacement.cc",
     "  SyncBinary(temporary, places.sync);\n  if (source != nullptr)",
     "  if (source != nullptr)",
     "src/runtime/file_replacement.cc",
     "  ReplaceFileAtomically(temporary, target, places.replace);\n",
     "  ReplaceFileAtomically(temporary, target, places.replace);\n  SyncBinary(temporary, places.sync);\n"),
    ("claim-not-checked-before-the-replacement", "src/runtime/file_replacement.cc",
     "  RequireDirectoryClaim(places.claimCheck);\n", ""),
    # The directory search asked past the table, where no test's layer sees
    # it.
    ("search-past-the-file-table", "src/platform/file_calls.cc",
     "return Files().FileExists(name);", "return SystemFileCalls().FileExists(name);"),
    ("claim-check-ignores-a-swapped-lock-file", "src/platform/posix/directory_lock.cc",
     "AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(atName, gLockFile)) {",
     "AT_SYMLINK_NOFOLLOW) != 0) {"),
    ("claim-not-taken-by-the-pass", "src/rewrite/rewrite_pass.cc",
     "  ClaimDirectoryOf(kTemporaryFileName, kClaimAtOnce, kPlaceCreateTemporary);\n", ""),
    ("block-scan-one-byte-short", "src/rewrite/replace_symbol.cc",
     "std::min(held, kPromptRecordSize) - 1);", "std::min(held, kPromptRecordSize) - 2);"),
    ("records-anchor-word-compared-past-symbol-1", "src/rewrite/replace_symbol.cc",
     "    if (((word | search.wordLetters) & search.wordKept) == search.wordPattern) return true;",
     "    if ((word | search.wordLetters) == search.wordPattern) return true;"),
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
    ("temporary-armed-outside-the-held-stops", "src/runtime/binary_file.cc",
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
    ("failed-sync-ignored", "src/runtime/binary_file.cc",
     "  StopOnError(Files().Sync(file.fd), place);",
     "  (void)Files().Sync(file.fd);"),
    ("inherited-list-left-on-the-temporary-file", "src/platform/posix/file_attributes.cc",
     "int TakeOffInheritedList(int fd, const std::string& name) {\n",
     "int TakeOffInheritedList(int fd, const std::string& name) {\n  return 0;\n"),
    ("another-accounts-link-followed-at-the-prompt-file", "src/platform/posix/user_links.cc",
     "if (st.st_uid == geteuid() && links < kMostLinks)", "if (links < kMostLinks)"),
    ("extended-attributes-not-copied", "src/platform/posix/file_moves.cc",
     "  if (const int err = GiveAttributes(fd, name, attributes)) return err;\n", ""),
    # Windows: a hidden TARVLOG.LOG emptied as a new log.
    ("windows-hidden-log-emptied-as-new", "src/platform/windows/file_calls.cc",
     "  if (use == OwnFileUse::kRewrite && HasHiddenOrSystemMark(path)) return kErrorAccessDenied;\n", ""),
]


def IsWindowsFault(name):
    return name.startswith("windows-")


# Faults of the DOS twin (src/platform/dos/), which only the DOS build
# compiles: tried with --dos, in a DJGPP build whose tests run in DOSBox.
DOS_MUTATIONS = [
    ("dos-file-exists-lets-hidden-files-match", "src/platform/dos/file_exists.cc",
     "      kDosAttributeHidden | kDosAttributeSystem | kDosAttributeDirectory | kDosAttributeLabel;",
     "      kDosAttributeDirectory | kDosAttributeLabel;",
     "src/platform/dos/file_exists.cc",
     "DosFindFirst(std::string(name), kDosAttributeArchive, search, entry)",
     "DosFindFirst(std::string(name), kDosAttributeArchive | kDosAttributeHidden | kDosAttributeSystem, search,"
     " entry)"),
    ("dos-rename-before-commit-and-close", "src/platform/dos/file_moves.cc",
     "  if (const int err = DosCommit(fd)) return err;\n  if (const int err = DosClose(fd)) return err;\n"
     "  const int erased = DosDelete(target);\n  if (erased != 0 && erased != kErrorFileNotFound) return erased;\n"
     "  DosFlushAllBuffers();\n  if (const int err = DosRename(temporary, target)) return err;\n",
     "  const int erased = DosDelete(target);\n  if (erased != 0 && erased != kErrorFileNotFound) return erased;\n"
     "  DosFlushAllBuffers();\n  if (const int err = DosRename(temporary, target)) return err;\n"
     "  if (const int err = DosCommit(fd)) return err;\n  if (const int err = DosClose(fd)) return err;\n"),
    ("dos-flush-before-the-rename-left-out", "src/platform/dos/file_moves.cc",
     "  DosFlushAllBuffers();\n  if (const int err = DosRename(temporary, target)) return err;\n",
     "  if (const int err = DosRename(temporary, target)) return err;\n"),
    ("dos-flush-after-the-rename-left-out", "src/platform/dos/file_moves.cc",
     "  // The directory's sector goes to the disk with DOS's buffers.\n  DosFlushAllBuffers();\n", ""),
    ("dos-archive-mark-only-with-other-marks", "src/platform/dos/file_moves.cc",
     "  if (const int err = DosSetAttributes(target, marks | kDosAttributeArchive)) return err;",
     "  if (marks != 0) {\n    if (const int err = DosSetAttributes(target, marks | kDosAttributeArchive)) return err;\n  }"),
    ("dos-hidden-config-taken-anew", "src/platform/dos/file_calls.cc",
     "         (attributes & (kDosAttributeHidden | kDosAttributeSystem)) != 0;",
     "         (attributes & kDosAttributeLabel) != 0;"),
    ("dos-wait-trusts-the-bios-wait", "src/platform/dos/device_io.cc",
     "  while (MonotonicTicks() < end) __dpmi_yield();",
     "  delay(static_cast<unsigned>(milliseconds));\n  while (MonotonicTicks() + 1 < end) __dpmi_yield();",
     "src/platform/dos/device_io.cc", "#include <dpmi.h>\n", "#include <dos.h>\n#include <dpmi.h>\n"),
    ("dos-break-key-not-looked-for-in-a-flush", "src/platform/dos/video_device.cc",
     "  if (BiosTakeBreakKey()) RaiseBreakSignal();\n", ""),
    # The DOS build's own colour-code search (src/rewrite/replace_symbol.cc).
    ("dos-colour-code-stored-after-a-symbol-character", "src/rewrite/replace_symbol.cc",
     '"je 5f\\n\\t"', '"jmp 5f\\n\\t"'),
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
    parser.add_argument("--windows", action="store_true",
                        help="try the Windows faults, with the MinGW-w64 build's tests under Wine")
    parser.add_argument("--dos", metavar="PREFIX",
                        help="the DOS twin's faults instead, in a DJGPP build with the toolchain at PREFIX "
                             "(its inst directory), the tests run in DOSBox")
    args = parser.parse_args()
    mutations = DOS_MUTATIONS if args.dos else MUTATIONS
    if args.list:
        for mutation in mutations:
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
    windows = os.path.join(scratch, "build-win")
    selection = []
    if args.tests:
        selection += ["-R", args.tests]
    if args.exclude:
        selection += ["-E", args.exclude]
    # Each run of the suite is a list of commands: the Linux suite, or the
    # Windows build's unit tests and the Wine end-to-end tests.
    if args.windows:
        builds = [["cmake", "--build", windows, "-j", str(args.jobs)],
                  ["cmake", "--build", build, "-j", str(args.jobs)]]
        suite = [["ctest", "--test-dir", windows, "-j", str(args.jobs), "--output-on-failure"] + selection,
                 ["ctest", "--test-dir", build, "-j", str(args.jobs), "--output-on-failure", "-L", "wine"] +
                 selection]
        configure = [["cmake", "-S", scratch, "-B", windows,
                      "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(scratch, "cmake/mingw-w64-x86_64.cmake")],
                     ["cmake", "-S", scratch, "-B", build, "-DTARV_BENCH=OFF",
                      "-DTARV_WINDOWS_EXE=" + os.path.join(windows, "zezera21.exe")]]
    else:
        builds = [["cmake", "--build", build, "-j", str(args.jobs)]]
        suite = [["ctest", "--test-dir", build, "-j", str(args.jobs), "--output-on-failure"] + selection]
        configure = [["cmake", "-S", scratch, "-B", build, "-DTARV_BENCH=OFF"]]
        if args.dos:
            configure[0] += ["-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(scratch, "cmake", "djgpp.cmake"),
                             "-DTARV_DJGPP_PREFIX=" + args.dos]
    log = os.path.join(scratch, "unchanged.log")
    print(f"scratch copy: {scratch}")
    if any(Run(command, scratch, log) != 0 for command in configure + builds + suite):
        print(f"the unchanged tree does not build or pass its tests; see {log}")
        return 2

    rows = []
    for mutation in mutations:
        name = mutation[0]
        if args.only and name not in args.only:
            continue
        if not args.dos and IsWindowsFault(name) != args.windows:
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
            elif any(Run(command, scratch, log) != 0 for command in builds):
                rows.append((name, "caught", "the build fails"))
            elif any(Run(command, scratch, log) != 0 for command in suite):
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
