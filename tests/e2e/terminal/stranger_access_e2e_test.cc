// What an account that shares the directory can get at while a run or a
// save goes on, and what the new file keeps of the old one: the temporary
// file is never open to the account 1234 that the old file kept out, not for
// a moment; a link that 1234 plants at the prompt file's name is not
// followed; the new file takes the old one's extended attributes, or the run
// stops before the rename. All run as root against the account 1234; each
// skips itself where the tools or rights are missing.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/other_account.h"

namespace {

bool RunAs(const std::vector<std::string>& args) { return RunProcess(args).exitCode == 0; }

// A child that takes the account's ids and tries to open path for reading
// over and over, as fast as it can, until it is stopped; it ends by itself,
// with 0, as soon as an open gives it a descriptor.
pid_t StartOpeningInALoop(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kOtherAccount) != 0 || setuid(kOtherAccount) != 0)
      _exit(2);
    for (;;) {
      if (open(path.c_str(), O_RDONLY | O_NOFOLLOW) >= 0) _exit(0);
    }
  }
  return child;
}

// Stops the child; true when it had got a descriptor.
bool GotIn(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every extended attribute of the file but its access list, by name and
// value (hex), as getfattr shows them.
std::string AttributesOf(const std::string& path) {
  const ProcessResult got =
      RunProcess({FindTool("getfattr"), "--absolute-names", "-d", "-m", "-", "-e", "hex", path});
  std::string kept;
  std::size_t at = 0;
  const std::string& text = got.standardOutput;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (!line.empty() && line[0] != '#' && line.rfind("system.posix_acl", 0) != 0)
      kept += line + "\n";
    at = end + 1;
  }
  return kept;
}

// The account owns the directory and gives it a default access list that
// lets it read and write every file made there; a 0640 root file there
// (its inherited list taken off) is out of its reach. The prompt file is
// large, so the run takes a while.
struct SharedDirectory {
  ScopedTempDir dir;
  bool ready = false;
  std::string why;

  SharedDirectory() {
    if (geteuid() != 0) {
      why = "the other account is made by root";
      return;
    }
    if (FindTool("setfacl").empty() || FindTool("getfacl").empty()) {
      why = "no setfacl (Debian: acl)";
      return;
    }
    if (chown(dir.path().c_str(), kOtherAccount, kOtherAccount) != 0 ||
        !RunAs({FindTool("setfacl"), "-d", "-m", "u:1234:rw", dir.path()})) {
      why = "the file system here keeps no access lists";
      return;
    }
    ready = true;
  }

  // Makes name a 0640 root file with no list of its own.
  static void KeepOut(const std::string& name) {
    ASSERT_TRUE(RunAs({FindTool("setfacl"), "-b", name}));
    ASSERT_EQ(chown(name.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    ASSERT_FALSE(AccountCanRead(kOtherAccount, name));
  }
};

// The account opens the temporary file in a loop for the whole run, over
// several runs and saves: it never gets a descriptor, and the new files keep
// it out as the old ones did.
TEST(StrangerAccess, TheTemporaryFileIsNeverOpenToAnAccountTheOldFileKeptOut) {
  SharedDirectory shared;
  if (!shared.ready) GTEST_SKIP() << shared.why;
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 200000, 4);
  SharedDirectory::KeepOut("WCTEXT.DAT");
  SharedDirectory::KeepOut("TARV.CFG");
  const std::string oldList = AccessListOf("WCTEXT.DAT");
  const std::string keys = shared.dir.path() + "/keys.txt";
  WriteFileBytes(keys, "Q");

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string before = ReadFileBytes("WCTEXT.DAT");
    const pid_t opener = StartOpeningInALoop("TARVPRO.TMP");
    const ProcessResult run = RunProgramHeadless(shared.dir.path(), {"WCTEXT.DAT", "@0E@", "@07@"});
    EXPECT_FALSE(GotIn(opener)) << "the account opened TARVPRO.TMP";
    EXPECT_EQ(run.exitCode, 0) << run.standardOutput.substr(0, 400);
    EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == ExpectedRewrite(before, "@0E@", "@07@"));
    EXPECT_EQ(AccessListOf("WCTEXT.DAT"), oldList);
    EXPECT_FALSE(AccountCanRead(kOtherAccount, "WCTEXT.DAT"));

    const pid_t configOpener = StartOpeningInALoop("TARVCFG.TMP");
    const ProcessResult save = RunProgramHeadless(shared.dir.path(), {"/C"}, keys);
    EXPECT_FALSE(GotIn(configOpener)) << "the account opened TARVCFG.TMP";
    EXPECT_EQ(save.exitCode, 0) << save.standardOutput.substr(0, 400);
    EXPECT_FALSE(AccountCanRead(kOtherAccount, "TARV.CFG"));
  }
  ASSERT_EQ(chdir("/"), 0);
}

// The account plants a link at the prompt file's name to a file in a root
// directory it cannot enter: the run stops at the prompt file's open and
// writes nothing anywhere (the log it opens stays empty). The SysOp's own
// link is followed as before (the link is replaced by the new file, the
// file it led to kept), and a run in the file's own directory reaches it
// without a link.
TEST(StrangerAccess, AnotherAccountsLinkAtThePromptFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "the other account is made by root";
  ScopedTempDir outside;
  ASSERT_EQ(chmod(outside.path().c_str(), 0700), 0);
  WriteConfigFile();
  const std::string secret = outside.path() + "/WCTEXT.DAT";
  MakePromptFile(secret, 300, 6);
  ASSERT_EQ(chmod(secret.c_str(), 0644), 0);
  const std::string before = ReadFileBytes(secret);
  struct stat secretBefore;
  ASSERT_EQ(stat(secret.c_str(), &secretBefore), 0);

  struct Case {
    const char* what;
    uid_t linkOwner;
    bool linked;  // run through a link in a shared directory (else in the file's own)
    int exitCode;
  };
  const Case cases[] = {
      {"the other account's link", kOtherAccount, true, 5},
      {"the SysOp's own link", 0, true, 0},
      {"a run in the file's own directory", 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir shared;
    ASSERT_EQ(chmod(shared.path().c_str(), 0777), 0);
    WriteConfigFile();
    std::string where = outside.path();
    if (c.linked) {
      where = shared.path();
      ASSERT_EQ(symlink(secret.c_str(), "WCTEXT.DAT"), 0);
      ASSERT_EQ(lchown("WCTEXT.DAT", c.linkOwner, c.linkOwner), 0);
    }
    const ProcessResult run = RunProgramHeadless(where, {"WCTEXT.DAT", "@0E@", "@07@"});
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.exitCode != 0) {
      EXPECT_NE(run.standardOutput.find("Runtime error 005 at 0002:0001.\n"), std::string::npos)
          << run.standardOutput.substr(0, 400);
      struct stat link;
      ASSERT_EQ(lstat("WCTEXT.DAT", &link), 0);
      EXPECT_TRUE(S_ISLNK(link.st_mode));
      // Nothing written anywhere: no temporary file, no line in the log.
      EXPECT_FALSE(PathExists("TARVPRO.TMP"));
      EXPECT_EQ(ReadFileBytes("TARVLOG.LOG"), "");
      EXPECT_EQ(DirectoryEntries(outside.path()),
                (std::vector<std::string>{"TARV.CFG", "WCTEXT.DAT"}));
    } else if (c.linked) {
      struct stat now;
      ASSERT_EQ(lstat("WCTEXT.DAT", &now), 0);
      EXPECT_TRUE(S_ISREG(now.st_mode));
      EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == ExpectedRewrite(before, "@0E@", "@07@"));
    } else {
      EXPECT_TRUE(ReadFileBytes(secret) == ExpectedRewrite(before, "@0E@", "@07@"));
    }
    if (c.linked) {
      struct stat kept;
      ASSERT_EQ(stat(secret.c_str(), &kept), 0);
      EXPECT_EQ(kept.st_ino, secretBefore.st_ino);
      EXPECT_TRUE(ReadFileBytes(secret) == before);
    }
    ASSERT_EQ(chdir("/"), 0);
  }
}

struct Attribute {
  const char* name;
  const char* value;
};

bool SetAttribute(const std::string& path, const Attribute& attribute) {
  return RunAs({FindTool("setfattr"), "-n", attribute.name, "-v", attribute.value, path});
}

// The new prompt file and the new TARV.CFG take every extended attribute of
// the old ones: a user's, and the trusted and security ones only root sets.
TEST(StrangerAccess, TheNewFileKeepsTheOldFilesExtendedAttributes) {
  if (geteuid() != 0) GTEST_SKIP() << "trusted attributes are root's";
  if (FindTool("setfattr").empty() || FindTool("getfattr").empty())
    GTEST_SKIP() << "no setfattr (Debian: attr)";
  ScopedTempDir dir;
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 400, 8);
  const Attribute attributes[] = {
      {"user.origin", "Harbour Light BBS"},
      {"user.empty", ""},
      {"trusted.node", "0x0004"},
      {"security.tarv", "kept"},
  };
  for (const char* name : {"WCTEXT.DAT", "TARV.CFG"}) {
    for (const Attribute& attribute : attributes) {
      if (!SetAttribute(name, attribute))
        GTEST_SKIP() << "the file system here takes no " << attribute.name;
    }
  }
  const std::string promptAttributes = AttributesOf("WCTEXT.DAT");
  const std::string configAttributes = AttributesOf("TARV.CFG");
  ASSERT_NE(promptAttributes.find("user.origin"), std::string::npos);

  const std::string before = ReadFileBytes("WCTEXT.DAT");
  const ProcessResult run = RunProgramHeadless(dir.path(), {"WCTEXT.DAT", "@0E@", "@07@"});
  EXPECT_EQ(run.exitCode, 0) << run.standardOutput.substr(0, 400);
  EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == ExpectedRewrite(before, "@0E@", "@07@"));
  EXPECT_EQ(AttributesOf("WCTEXT.DAT"), promptAttributes);

  const std::string keys = dir.path() + "/keys.txt";
  WriteFileBytes(keys, "Q");
  const ProcessResult save = RunProgramHeadless(dir.path(), {"/C"}, keys);
  EXPECT_EQ(save.exitCode, 0) << save.standardOutput.substr(0, 400);
  EXPECT_EQ(AttributesOf("TARV.CFG"), configAttributes);
  ASSERT_EQ(chdir("/"), 0);
}

// An ordinary account may not set a security attribute: its run and its save
// stop before the rename, as for a mode the new file cannot take, the old
// files whole and no temporary file left.
TEST(StrangerAccess, AnAttributeTheNewFileCannotTakeStopsBeforeTheRename) {
  if (geteuid() != 0) GTEST_SKIP() << "the other account is made by root";
  if (FindTool("setfattr").empty() || FindTool("setpriv").empty())
    GTEST_SKIP() << "no setfattr or setpriv";
  ScopedTempDir dir;
  ASSERT_EQ(chown(dir.path().c_str(), kOtherAccount, kOtherAccount), 0);
  WriteConfigFile();
  MakePromptFile("WCTEXT.DAT", 400, 9);
  for (const char* name : {"WCTEXT.DAT", "TARV.CFG"}) {
    ASSERT_EQ(chown(name, kOtherAccount, kOtherAccount), 0);
    ASSERT_EQ(chmod(name, 0644), 0);
    if (!SetAttribute(name, {"security.tarv", "kept"}))
      GTEST_SKIP() << "the file system here takes no security.tarv";
  }
  const std::string prompt = ReadFileBytes("WCTEXT.DAT");
  const std::string config = ReadFileBytes("TARV.CFG");
  const std::string keys = dir.path() + "/keys.txt";
  WriteFileBytes(keys, "Q");
  ASSERT_EQ(chmod(keys.c_str(), 0644), 0);
  const std::vector<std::string> asAccount = {FindTool("setpriv"), "--reuid=1234", "--regid=1234",
                                              "--clear-groups", kProgramPath};

  struct Case {
    std::vector<std::string> args;
    std::string keys;
    const char* message;
  };
  const Case cases[] = {
      {{"WCTEXT.DAT", "@0E@", "@07@"}, "", "Runtime error 005 at 0002:0009.\n"},
      {{"/C"}, keys, "Runtime error 005 at 0003:000C.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = asAccount;
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessOptions options;
    options.workDir = dir.path();
    options.newSession = true;
    options.standardInput = c.keys;
    const ProcessResult run = RunProcess(args, options);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.standardOutput.find(c.message), std::string::npos)
        << run.standardOutput.substr(0, 400);
    EXPECT_TRUE(ReadFileBytes("WCTEXT.DAT") == prompt);
    EXPECT_TRUE(ReadFileBytes("TARV.CFG") == config);
    EXPECT_FALSE(PathExists("TARVPRO.TMP"));
    EXPECT_FALSE(PathExists("TARVCFG.TMP"));
  }
  ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
