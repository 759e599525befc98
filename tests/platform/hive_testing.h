// Small helpers of the hive and registry tests: a scratch prefix folder and
// whole-file reads and writes.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tvk::platform::hive_testing {

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A committed hive made by Wine 8 (system.reg, user.reg, userdef.reg).
inline std::string WineHive(const std::string& name) {
  return ReadBytes(std::filesystem::path(TVK_SOURCE_DIR) / "tests/platform/data/wine8" / name);
}

// A fresh folder under /tmp, removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/tvk-hive-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string Read(const std::string& name) const { return ReadBytes(path_ / name); }
  void Write(const std::string& name, const std::string& bytes) const { WriteBytes(path_ / name, bytes); }
  // Names of the entries of the folder, sorted.
  std::string Listing() const {
    std::string out;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    for (const auto& n : names) out += n + ";";
    return out;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace tvk::platform::hive_testing
