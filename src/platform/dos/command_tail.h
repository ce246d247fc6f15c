// The command tail of a DOS program, as its program segment prefix holds it
// from offset 80h: a length byte, then the characters, ended by a carriage
// return.
#pragma once

#include <cstddef>
#include <string>

// The characters of the tail, as typed after the program's name (the blank
// before the first argument included): no more than the length byte says,
// at most 127, and none from the carriage return on. area holds size bytes
// from offset 80h of the prefix (128 in all).
std::string CommandTailText(const unsigned char* area, std::size_t size);
