/*
 * Gives tests temporary folders that vanish with the object owning them, either plain or opened as
 * a machine prefix. TempPrefix turns Windows paths into host paths through its own machine, and
 * its file helpers then work on the host file system directly. Failures throw, except during
 * cleanup, where errors are ignored.
 */
#include "testkit/temp_prefix.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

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
  // mkdtemp overwrites the X's in place, so buf must be a writable copy of the pattern and holds
  // the real folder name afterwards.
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + buf);
  return fs::path(buf);
}

}  // namespace

TempPrefix::TempPrefix() : dir_(MakeTempFolder("tvk-prefix-XXXXXX")) {
  machine_ = platform::Machine::Open(dir_);
  current_.emplace(machine_);
}

TempPrefix::~TempPrefix() {
  // The machine stops being the current one before its folder disappears; left to member
  // destruction, this would happen only after remove_all.
  current_.reset();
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

void TempPrefix::SetTimes(std::string_view windowsPath, const platform::FileTimes& times) const {
  const fs::path host = Host(windowsPath);
  // Splits nanoseconds into seconds and a rest: 1'500'000'000 becomes {1, 500'000'000}. A negative
  // time would leave a negative rest, which utimensat refuses.
  const auto at = [](std::int64_t ns) {  // times after 1970 only
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  };
  const timespec ts[2] = {at(times.lastAccessUnixNs), at(times.lastWriteUnixNs)};
  if (::utimensat(AT_FDCWD, host.c_str(), ts, 0) != 0) throw std::runtime_error("cannot set the times of " + host.string());
}

TempDir::TempDir() : path_(MakeTempFolder("tvk-test-XXXXXX")) {}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ScopedWinePrefix::ScopedWinePrefix(const fs::path& dir) {
  // An unset variable leaves previous_ empty, which the destructor tells apart from a variable set
  // to an empty string.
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
