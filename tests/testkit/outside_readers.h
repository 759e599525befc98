// Running outside programs that read our files back (lnkinfo, exiftool) and
// picking fields out of their "Name : value" listings.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace tvk::testing {

// What `command` printed on standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get())) {
    out.append(buffer.data(), n);
  }
  return out;
}

// The text after "<name><blanks>: " on the first line listing `name`;
// "<missing name>" when there is none.
inline std::string ListingField(const std::string& output, const std::string& name) {
  std::size_t pos = 0;
  while (pos < output.size()) {
    std::size_t end = output.find('\n', pos);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t first = line.find_first_not_of("\t ");
    if (first == std::string::npos || line.compare(first, name.size(), name) != 0) continue;
    const std::size_t colon = line.find(": ", first + name.size());
    if (colon == std::string::npos) continue;
    const std::string between = line.substr(first + name.size(), colon - first - name.size());
    if (between.find_first_not_of("\t ") != std::string::npos) continue;
    return line.substr(colon + 2);
  }
  return "<missing " + name + ">";
}

inline std::string LnkinfoListing(const std::filesystem::path& file) {
  return CommandOutput("lnkinfo '" + file.string() + "' 2>&1");
}

inline std::string ExiftoolListing(const std::filesystem::path& file) {
  return CommandOutput("exiftool -charset filename=utf8 '" + file.string() + "' 2>&1");
}

}  // namespace tvk::testing
