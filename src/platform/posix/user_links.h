// Following the name a user typed through links, but only through links of
// the user's own: a link that another account planted in a shared
// directory could lead the program to a file that account cannot reach.
#pragma once

#include <string>

// Takes a look (an O_PATH descriptor, which reaches no driver and no FIFO)
// at what path names, following every symbolic link on the way as long as it
// belongs to the user running the program. probe is the look at the first
// thing found that is not a link. A link of anyone else's, or one link too
// many, is error 5; a name that leads nowhere is its own error (2 or 3).
int LookThroughOwnLinks(const std::string& path, int& probe);
