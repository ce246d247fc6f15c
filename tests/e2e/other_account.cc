// The account that shares the directory: what it may read.
#include "e2e/other_account.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/e2e_fixture.h"

bool AccountCanRead(uid_t account, const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups or group id. Exit status 2 keeps a failed switch apart from 1, a refused open.
    if (setgroups(0, nullptr) != 0 || setgid(account) != 0 || setuid(account) != 0) _exit(2);
    _exit(open(path.c_str(), O_RDONLY) >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string AccessListOf(const std::string& path) {
  return RunProcess({FindTool("getfacl"), "--omit-header", "--absolute-names", path})
      .standardOutput;
}
