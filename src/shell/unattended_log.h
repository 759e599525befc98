// The log of an unattended run (/LOG=FILE): UTF-8 text, one entry per line,
// written through at once so that the file is complete up to the last step
// even when the run ends unexpectedly. Without a file the entries are
// dropped.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tvk {

class UnattendedLog {
 public:
  UnattendedLog() = default;
  ~UnattendedLog();
  UnattendedLog(const UnattendedLog&) = delete;
  UnattendedLog& operator=(const UnattendedLog&) = delete;

  // Creates (replaces) the log file at a host path; false when it cannot.
  bool Open(const std::string& hostPath);
  bool open() const { return file_ != nullptr; }
  // One entry; a '\r' in it (the program's line break) becomes a line break.
  void Line(std::string_view text);

 private:
  std::FILE* file_ = nullptr;
};

// The program's text with '\r' shown as line breaks.
std::string WithLineBreaks(std::string_view text);

}  // namespace tvk
