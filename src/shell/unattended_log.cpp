#include "shell/unattended_log.h"

namespace tvk {

std::string WithLineBreaks(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\r') c = '\n';
  }
  return out;
}

UnattendedLog::~UnattendedLog() {
  if (file_ != nullptr) std::fclose(file_);
}

bool UnattendedLog::Open(const std::string& hostPath) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = std::fopen(hostPath.c_str(), "wb");
  return file_ != nullptr;
}

void UnattendedLog::Line(std::string_view text) {
  if (file_ == nullptr) return;
  const std::string line = WithLineBreaks(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

}  // namespace tvk
