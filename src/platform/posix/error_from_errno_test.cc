/*
 * Runs a table of errno values through DosErrorFromErrno and compares each result with a DOS
 * number written as a literal, so a changed constant fails here too.
 */
#include "platform/posix/error_from_errno.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(DosErrorFromErrno, MapsEachErrnoToItsDosNumber) {
  // EIO, EINVAL and 0 reach 162 through the default branch.
  const struct {
    int err;
    int dos;
  } cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3}, {EMFILE, 4},       {ENFILE, 4},      {EACCES, 5},
      {EPERM, 5},    {EISDIR, 5},  {EEXIST, 5},       {ENOTEMPTY, 5},   {EBUSY, 5},
      {ETXTBSY, 5},  {EBADF, 6},   {ENOSPC, 101},     {EDQUOT, 101},    {EFBIG, 101},
      {EROFS, 150},  {ENXIO, 152}, {ENODEV, 152},     {ENOMEDIUM, 152}, {EIO, 162},
      {EINVAL, 162}, {ELOOP, 3},   {ENAMETOOLONG, 3}, {0, 162},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.err), c.dos)
        << "errno " << c.err << " (" << std::strerror(c.err) << ")";
  }
}

}  // namespace
