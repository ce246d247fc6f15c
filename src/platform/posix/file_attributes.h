// The extended attributes a replacing file takes from the file it replaces,
// its access list among them (kept by the kernel as the attribute
// "system.posix_acl_access", copied as bytes, so that no build needs a
// library for it), and the list a new temporary file inherits from its
// directory taken off before anything is written to it.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// What the old file carries beyond its mode and owner.
struct OldAttributes {
  std::vector<std::pair<std::string, std::string>> named;  // all but the access list
  bool hasList = false;                                    // an access list beyond the mode bits
  std::string list;                                        // its bytes
};

// Takes the access list that a file just created was given by its
// directory's default list off it, so that it is open to no one but its
// owner until it is given the old file's. 0 or the DOS error.
int TakeOffInheritedList(int fd, const std::string& name);

// Reads the attributes of the open file modelFd; a file system without
// extended attributes has none. 0 or the DOS error.
int ReadAttributes(int modelFd, const std::string& modelName, OldAttributes& old);

// Gives the new file fd every attribute of the old one but the access list.
// One the file system does not let it set is an error (the run stops before
// the rename) unless the new file has it with that value all the same.
int GiveAttributes(int fd, const std::string& name, const OldAttributes& old);

// Gives the new file the old one's access list, which also gives it the old
// one's permission bits (not the set-id and sticky bits); nothing when the
// old file has none. 0 or the DOS error.
int GiveAccessList(int fd, const std::string& name, const OldAttributes& old);

// For a file that replaces nothing: the list a file created there with the
// given mode would have had from the directory's default list. Sets given
// to whether the directory has such a list (then the mode is set with it).
int GiveDirectoryDefault(int fd, const std::string& name, mode_t mode, bool& given);
