// A log file as the tests compare it: every line but the header begins with
// the time it was written ("2026-12-17T14:03:27.512+01:00 "); the time is
// checked for its exact form and taken away, so that the entries compare
// exactly. A line without its time fails the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "resources/strings/unattended.h"

namespace tvk::testing {

// Whether `line` begins with a log time: "dddd-dd-ddTdd:dd:dd.ddd+dd:dd "
// ('+' or '-' before the offset).
inline bool StartsWithLogTime(std::string_view line) {
  constexpr std::string_view form = "0000-00-00T00:00:00.000+00:00 ";
  if (line.size() < form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char c = line[i];
    const bool ok = form[i] == '0'   ? c >= '0' && c <= '9'
                    : form[i] == '+' ? c == '+' || c == '-'
                                     : c == form[i];
    if (!ok) return false;
  }
  return true;
}

inline constexpr std::size_t kLogTimeLength = 30;

// `log` with the time taken off each line (the header line has none).
inline std::string WithoutLogTimes(std::string_view log) {
  std::string out;
  bool first = true;
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    const std::string_view line = log.substr(0, end);
    const bool header = first && line == text::kLogHeader;
    first = false;
    if (header) {
      out += line;
    } else if (StartsWithLogTime(line)) {
      out += line.substr(kLogTimeLength);
    } else {
      ADD_FAILURE() << "log line without its time: \"" << line << "\"";
      out += line;
    }
    if (end == std::string_view::npos) break;
    out += '\n';
    log.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace tvk::testing
