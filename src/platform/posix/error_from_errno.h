// The DOS error number of a failed POSIX call, from its errno.
#pragma once

int DosErrorFromErrno(int err);
