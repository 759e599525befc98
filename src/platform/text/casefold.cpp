// The lower-case table of names, made when the program is compiled.
#include "platform/text/casefold.h"

#include <cstddef>

namespace tvk::platform {
namespace {

constexpr std::array<char16_t, 65536> MakeLowerCase() {
  std::array<char16_t, 65536> map{};
  for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<char16_t>(i);
  auto range = [&](unsigned from, unsigned to, unsigned delta) {
    for (unsigned c = from; c <= to; ++c) map[c] = static_cast<char16_t>(c + delta);
  };
  // Pairs where the capital is at an even (or odd) code point and the
  // small letter follows it.
  auto pairs = [&](unsigned from, unsigned to) {
    for (unsigned c = from; c < to; c += 2) map[c] = static_cast<char16_t>(c + 1);
  };
  range('A', 'Z', 32);
  range(0xC0, 0xD6, 32);
  range(0xD8, 0xDE, 32);
  pairs(0x100, 0x137);
  pairs(0x139, 0x148);
  pairs(0x14A, 0x177);
  map[0x178] = 0xFF;
  pairs(0x179, 0x17E);
  pairs(0x182, 0x185);
  pairs(0x1A0, 0x1A5);
  pairs(0x1CD, 0x1DC);
  pairs(0x1DE, 0x1EF);
  pairs(0x1F8, 0x21F);
  pairs(0x222, 0x233);
  map[0x386] = 0x3AC;
  range(0x388, 0x38A, 37);
  map[0x38C] = 0x3CC;
  range(0x38E, 0x38F, 63);
  range(0x391, 0x3A1, 32);
  range(0x3A3, 0x3AB, 32);
  pairs(0x3D8, 0x3EF);
  range(0x400, 0x40F, 80);
  range(0x410, 0x42F, 32);
  pairs(0x460, 0x481);
  pairs(0x48A, 0x4BF);
  map[0x4C0] = 0x4CF;
  pairs(0x4C1, 0x4CE);
  pairs(0x4D0, 0x52F);
  range(0x531, 0x556, 48);
  range(0x10A0, 0x10C5, 7264);
  pairs(0x1E00, 0x1E95);
  pairs(0x1EA0, 0x1EFF);
  range(0x2160, 0x216F, 16);
  range(0x24B6, 0x24CF, 26);
  range(0xFF21, 0xFF3A, 32);
  return map;
}

}  // namespace

constinit const std::array<char16_t, 65536> kLowerCase = MakeLowerCase();

}  // namespace tvk::platform
