// A throwaway machine with a generated installation medium in C:\medium and
// a wizard session that has chosen GstarCAD 2024 (Tag 14), ready for the
// installation run, whose progress is recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "install/installation.h"
#include "support/product.h"
#include "testkit/run_fixture.h"
#include "testkit/uninstall_records.h"
#include "tools/sample/medium.h"

namespace tvk::testing {

// A record of "Uninstall.dat" as the product's decoder reads it back.
using LogRecord = UninstallRecord;

// Changes the process's working directory for the lifetime of the object.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::filesystem::path& dir);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

class InstallTest : public RunContextTest {
 protected:
  InstallTest();

  static constexpr const char* kMedium = "C:\\medium\\";
  static constexpr const char* kCadDir = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\";
  static constexpr const char* kProductDir = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17\\";

  // Generates the medium (replacing an earlier one).
  void MakeMedium(const MediumOptions& options = {});
  // Chooses an environment and the Tag of its release.
  void Choose(int environment, int tag);
  // What the installation run does before the file set: user folders,
  // the product folder and an open log, all in `run`.
  void PrepareFileSet();
  // The folders an installation run derives on this machine.
  static std::string UserFolder();
  static std::string DataFolder();
  static std::string CommonFolder();
  // The records of the product folder's "Uninstall.dat".
  std::vector<LogRecord> Log() const;
  // Host path of the medium.
  std::filesystem::path MediumHost() const { return prefix.Host("C:\\medium"); }
  std::vector<std::string> Texts() const { return ui.texts(); }

  // One run of the plan, for the tests of its steps.
  Installation run{plan, ctx};
};

}  // namespace tvk::testing
