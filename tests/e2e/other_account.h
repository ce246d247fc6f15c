// The account that shares the directory with the SysOp in the rights tests:
// what it may read, and the access lists the tests compare. The tests run as
// root, as the program is run, against this account.
#pragma once

#include <sys/types.h>

#include <string>

inline constexpr uid_t kOtherAccount = 1234;

// Whether the account can open path for reading: a child that takes the
// account's ids, and none of root's groups, tries.
bool AccountCanRead(uid_t account, const std::string& path);

// The file's access list as getfacl shows it, without its header.
std::string AccessListOf(const std::string& path);
