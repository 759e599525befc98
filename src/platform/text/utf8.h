// The one UTF-8 decoder of the platform. Its callers differ only in what
// they make of an invalid byte (U+FFFD in program text, dropped in hives
// as Wine drops it).
#pragma once

#include <cstddef>

namespace tvk::platform {

// Decodes the sequence at the start of [p, end) (p < end) into `cp` and
// returns the number of bytes it takes, 1 to 4. Encoded surrogates are
// accepted (WTF-8), so that a lone surrogate round-trips. Returns 0 when
// the byte at p starts no valid sequence: a stray continuation byte, a
// lead byte past 0xF4, an overlong form, a value past U+10FFFF, or a
// sequence cut short by `end` or by a byte that does not continue it.
inline std::size_t DecodeUtf8(const char* p, const char* end, char32_t& cp) {
  const auto c = static_cast<unsigned char>(*p);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (len == 0 || c > 0xF4 || static_cast<std::size_t>(end - p) < len) return 0;
  char32_t v = c & (0x7Fu >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto t = static_cast<unsigned char>(p[k]);
    if ((t & 0xC0) != 0x80) return 0;
    v = (v << 6) | (t & 0x3Fu);
  }
  constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[len] || v > 0x10FFFF) return 0;
  cp = v;
  return len;
}

}  // namespace tvk::platform
