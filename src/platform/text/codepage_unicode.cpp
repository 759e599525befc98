// UTF-8 <-> UTF-16 and the case rules Windows applies to names.
#include <cstdint>

#include "platform/text/casefold.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"

namespace tvk::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point (WTF-8: encoded surrogates are accepted) and
// advances `i`; an invalid byte gives U+FFFD and advances by one.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  char32_t cp = 0;
  const std::size_t len = platform::DecodeUtf8(s.data() + i, s.data() + s.size(), cp);
  i += len == 0 ? 1 : len;
  return len == 0 ? kReplacement : cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = DecodeUtf8(utf8, i);
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                          (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else {
      AppendUtf8(out, c);  // a lone surrogate keeps its three-byte form
    }
  }
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {  // fast path for ASCII
      if (LowerUnit(ca) != LowerUnit(cb)) return false;
      ++i, ++j;
      continue;
    }
    const char32_t pa = DecodeUtf8(a, i);
    const char32_t pb = DecodeUtf8(b, j);
    if (pa == pb) continue;
    if (pa >= 0x10000 || pb >= 0x10000) return false;
    if (LowerUnit(static_cast<char16_t>(pa)) != LowerUnit(static_cast<char16_t>(pb))) return false;
  }
  return i == a.size() && j == b.size();
}

std::u32string FoldNoCase(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(LowerUnit(c));
      ++i;
      continue;
    }
    const char32_t p = DecodeUtf8(text, i);
    out.push_back(p >= 0x10000 ? p : LowerUnit(static_cast<char16_t>(p)));
  }
  return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  // A run of ASCII bytes is a run of UTF-16 units of the same values, so a
  // common ASCII beginning is compared in place; the rest, from the first
  // other byte on (a character's first byte), is compared as UTF-16.
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  std::size_t at = 0;
  for (; at < common; ++at) {
    const auto ca = static_cast<unsigned char>(a[at]);
    const auto cb = static_cast<unsigned char>(b[at]);
    if ((ca | cb) >= 0x80) break;
    const char16_t fa = LowerUnit(ca);
    const char16_t fb = LowerUnit(cb);
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  // Every byte left makes at least one unit: the longer name sorts last.
  if (at == common) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  const std::u16string ua = Utf8ToUtf16(a.substr(at));
  const std::u16string ub = Utf8ToUtf16(b.substr(at));
  const std::size_t n = ua.size() < ub.size() ? ua.size() : ub.size();
  for (std::size_t k = 0; k < n; ++k) {
    const char16_t fa = LowerUnit(ua[k]);
    const char16_t fb = LowerUnit(ub[k]);
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  if (ua.size() == ub.size()) return 0;
  return ua.size() < ub.size() ? -1 : 1;
}

}  // namespace tvk::platform
