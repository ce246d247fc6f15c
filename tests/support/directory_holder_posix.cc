/*
 * Forks a child that takes the directory claim and then blocks, tied to the parent by two pipes.
 * The child's single byte on one says the claim is held; closing the parent's end of the other
 * lets the child go.
 */
#include "support/directory_holder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/binary_file.h"

bool DirectoryHolder::Start(const std::string& path) {
  int ready[2];
  int release[2];
  if (pipe(ready) != 0) return false;
  if (pipe(release) != 0) {
    close(ready[0]);
    close(ready[1]);
    return false;
  }
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    close(ready[0]);
    close(release[1]);
    // A refusal ends the child through the runtime-error stop, and the
    // parent reads no answer.
    ClaimDirectoryOf(path, kClaimAtOnce, {kSegmentDos, 0x00FF});
    char yes = 'y';
    if (write(ready[1], &yes, 1) != 1) _exit(1);
    char byte;
    while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  // With its own copy of the write end closed, the parent reads end of file if the child dies
  // before answering, rather than waiting forever.
  close(ready[1]);
  close(release[0]);
  releaseFd_ = release[1];
  char answer = 0;
  ssize_t got;
  do {
    got = read(ready[0], &answer, 1);
  } while (got < 0 && errno == EINTR);
  close(ready[0]);
  return got == 1 && answer == 'y';
}

void DirectoryHolder::Reap() {
  // Closed before the wait: a child still blocked on this pipe would otherwise never end.
  if (releaseFd_ >= 0) close(releaseFd_);
  releaseFd_ = -1;
  if (pid_ > 0) {
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

void DirectoryHolder::Release() { Reap(); }

void DirectoryHolder::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
  Reap();
}

DirectoryHolder::~DirectoryHolder() { Kill(); }
