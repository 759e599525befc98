// A throwaway machine prefix for one test: made from the built-in template
// in a fresh temporary folder, set as the current machine, removed at the
// end of the test.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "platform/prefix/machine.h"

namespace tvk::testing {

class TempPrefix {
 public:
  TempPrefix();
  ~TempPrefix();
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  platform::Machine& machine() { return *machine_; }
  const std::filesystem::path& dir() const { return dir_; }
  // Host path of a Windows path in this prefix.
  std::filesystem::path Host(std::string_view windowsPath) const;
  // Writes a file (creating folders) at a Windows path.
  void WriteFile(std::string_view windowsPath, std::string_view bytes) const;
  std::string ReadFile(std::string_view windowsPath) const;
  // Gives the file at a Windows path these times (as another program may
  // have left it).
  void SetTimes(std::string_view windowsPath, const platform::FileTimes& times) const;

 private:
  std::filesystem::path dir_;
  std::shared_ptr<platform::Machine> machine_;
  std::optional<platform::ScopedMachine> current_;
};

// A fresh empty temporary folder removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
 private:
  std::filesystem::path path_;
};

// Names a prefix folder in WINEPREFIX while it lives, as tervok-setup's
// front ends find their machine, then restores the variable as it was.
class ScopedWinePrefix {
 public:
  explicit ScopedWinePrefix(const std::filesystem::path& dir);
  ~ScopedWinePrefix();
  ScopedWinePrefix(const ScopedWinePrefix&) = delete;
  ScopedWinePrefix& operator=(const ScopedWinePrefix&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace tvk::testing
