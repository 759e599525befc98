// Text conversions of the hive: UTF-8 names and strings of the program to
// the UTF-16 units the hive keeps, and string value data.
#include "platform/registry/hive.h"
#include "platform/text/codepage.h"
#include "platform/text/utf8.h"

namespace tvk::platform::hive {

std::u16string Utf8To16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p < end) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(p, end, cp);
    p += len == 0 ? 1 : len;  // an invalid byte is dropped
    if (len == 0) continue;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));  // lone surrogates included
    }
  }
  return out;
}

// The same WTF-8 form as the rest of the program: surrogate pairs become one
// code point, a lone surrogate keeps its three-byte form.
std::string Utf16To8(std::u16string_view s) { return Utf16ToUtf8(s); }

std::string ToStringData(std::u16string_view text) {
  std::string data;
  data.resize((text.size() + 1) * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    data[2 * i] = static_cast<char>(text[i] & 0xFF);
    data[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  data[text.size() * 2] = 0;
  data[text.size() * 2 + 1] = 0;
  return data;
}

std::u16string FromStringData(std::string_view data) {
  std::u16string text;
  text.reserve(data.size() / 2);
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                       (static_cast<unsigned char>(data[i + 1]) << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

std::string CanonicalKeyPath(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  std::size_t i = 0;
  while (i < key.size()) {
    std::size_t sep = key.find('\\', i);
    if (sep == std::string_view::npos) sep = key.size();
    if (sep > i) {
      if (!out.empty()) out.push_back('\\');
      out.append(key.substr(i, sep - i));
    }
    i = sep + 1;
  }
  return out;
}

std::vector<std::u16string> SplitKeyPath(std::string_view canonical) {
  std::vector<std::u16string> names;
  std::size_t i = 0;
  while (i < canonical.size()) {
    std::size_t sep = canonical.find('\\', i);
    if (sep == std::string_view::npos) sep = canonical.size();
    if (sep > i) names.push_back(Utf8To16(canonical.substr(i, sep - i)));
    i = sep + 1;
  }
  return names;
}

bool KeyPathWithin(std::string_view inner, std::string_view outer) {
  std::u16string in = Utf8To16(inner);
  std::u16string out = Utf8To16(outer);
  if (out.empty()) return true;
  if (in.size() < out.size()) return false;
  if (CompareNames(std::u16string_view(in).substr(0, out.size()), out) != 0) return false;
  return in.size() == out.size() || in[out.size()] == u'\\';
}

}  // namespace tvk::platform::hive
