// The case rule of names. Wine compares registry key and value names and
// file names alike: one UTF-16 unit at a time, each lowered with the one
// Unicode table of its locale data. This is that table, and every name
// comparison of the platform (hive names, file names, environment names,
// INI sections and keys) goes through it, so that two names the registry
// takes as equal are equal as file names too.
#pragma once

#include <array>

namespace tvk::platform {

// The lower case of every BMP unit (a unit without one maps to itself):
// ASCII and Latin-1 capitals, the Latin Extended-A, Extended-B and
// Additional pairs, Greek, Cyrillic, Armenian, Georgian capitals, Roman
// numerals, circled and full-width Latin letters.
extern const std::array<char16_t, 65536> kLowerCase;

inline char16_t LowerUnit(char16_t unit) { return kLowerCase[unit]; }

}  // namespace tvk::platform
