// Fills the "%s" places of one of the program's message texts in order, and
// shows a value from outside the program as text of one line.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tvk {

inline std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// `text` (UTF-8) as it goes into a log line or the report: every control
// character, C0 (with CR, LF and TAB), DEL, C1 (with NEL) and the Unicode
// line and paragraph separators, is written as \u{hex} (a line feed as
// \u{a}), so that a value never starts a line of its own. With
// `keepCarriageReturns` a CR stays: it is the line break of the program's
// own message texts. Backslashes stay as they are, as Windows paths need.
inline std::string EscapeControls(std::string_view text, bool keepCarriageReturns = false) {
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned code) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", code);
    out += buffer;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    if ((byte < 0x20 && !(keepCarriageReturns && byte == '\r')) || byte == 0x7f) {
      escape(byte);
    } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
      escape(next);
      ++i;
    } else if (byte == 0xe2 && next == 0x80 && i + 2 < text.size() &&
               (text[i + 2] == '\xa8' || text[i + 2] == '\xa9')) {
      escape(0x2000u + static_cast<unsigned char>(text[i + 2]) - 0x80u);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tvk
