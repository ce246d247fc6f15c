// The syntax and argument lines shared by the usage screen and the extended
// help, kept in one place so the two cannot drift apart.
#pragma once

#include <array>
#include <string_view>

// "Syntax: ...", "", and the three "Prompt File / Symbol 1 / Symbol 2" lines.
extern const std::array<std::string_view, 5> kSyntaxLines;
