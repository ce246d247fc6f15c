// Another process that holds a directory's claim (dos/directory_lock.h), as
// a second run of the program would: a forked child that takes the claim,
// says so, and keeps it until it is told to end or is killed.
#pragma once

#include <sys/types.h>

#include <string>

class DirectoryHolder {
 public:
  // Forks the child, which claims the directory of path; true once it holds it.
  bool Start(const std::string& path);
  // Lets the child end normally, which drops the claim.
  void Release();
  // Kills the child outright (SIGKILL), as a crash would.
  void Kill();
  ~DirectoryHolder();

 private:
  void Reap();
  pid_t pid_ = -1;
  int releaseFd_ = -1;  // the child ends when this is closed
};
