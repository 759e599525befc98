#include "testkit/temp_prefix.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/files/files.h"

namespace tvk::testing {
namespace fs = std::filesystem;
namespace {

fs::path MakeTempFolder(const char* pattern) {
  std::string buf = (fs::temp_directory_path() / pattern).string();
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + buf);
  return fs::path(buf);
}

}  // namespace

TempPrefix::TempPrefix() : dir_(MakeTempFolder("tvk-prefix-XXXXXX")) {
  machine_ = platform::Machine::Open(dir_);
  previous_ = platform::Machine::CurrentOrNull();
  platform::Machine::SetCurrent(machine_);
}

TempPrefix::~TempPrefix() {
  platform::Machine::SetCurrent(previous_);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

fs::path TempPrefix::Host(std::string_view windowsPath) const {
  platform::ScopedMachine scope(machine_);
  return platform::HostPath(windowsPath);
}

void TempPrefix::WriteFile(std::string_view windowsPath, std::string_view bytes) const {
  const fs::path host = Host(windowsPath);
  fs::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + host.string());
}

std::string TempPrefix::ReadFile(std::string_view windowsPath) const {
  const fs::path host = Host(windowsPath);
  std::ifstream in(host, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + host.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TempDir::TempDir() : path_(MakeTempFolder("tvk-test-XXXXXX")) {}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ScopedWinePrefix::ScopedWinePrefix(const fs::path& dir) {
  if (const char* previous = std::getenv("WINEPREFIX")) previous_ = previous;
  setenv("WINEPREFIX", dir.c_str(), 1);
}

ScopedWinePrefix::~ScopedWinePrefix() {
  if (previous_) {
    setenv("WINEPREFIX", previous_->c_str(), 1);
  } else {
    unsetenv("WINEPREFIX");
  }
}

}  // namespace tvk::testing
