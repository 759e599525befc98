/*
 * Sets up the state the installation tests start from and reads back the log a run leaves. The
 * constructor fills `plan` and creates the CAD folder but generates no medium, so a test that
 * copies files calls MakeMedium first. PrepareFileSet then brings `run` to the point where its
 * single steps can be tested.
 */
#include "install/install_fixture.h"

#include "platform/files/files.h"
#include "registration/registration.h"
#include "support/helpers.h"
#include "support/uninstall_log.h"

namespace tvk::testing {

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}
ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  std::error_code ec;
  // The error_code overload keeps a failed return to the old directory from throwing out of the
  // destructor.
  std::filesystem::current_path(previous_, ec);
}

InstallTest::InstallTest() {
  plan.mediumFolder = kMedium;
  std::filesystem::create_directories(prefix.Host("C:\\Program Files\\Gstarsoft\\GstarCAD 2024"));
  plan.cadFolder = kCadDir;
  plan.cadLocale = "enu";
  // Drops the final backslash: the plan holds the bare folder name, while kProductDir keeps the
  // separator for joining file names.
  plan.targetFolder = std::string(kProductDir).substr(0, std::string(kProductDir).size() - 1);
  plan.reinstallAll = true;  // a first installation: "cbPonownie" hidden and checked
  Choose(kGstarCAD, 14);
}

void InstallTest::MakeMedium(const MediumOptions& options) {
  std::filesystem::remove_all(MediumHost());
  testing::MakeMedium(MediumHost(), options);
}

void InstallTest::Choose(int environment, int tag) { plan.release = ReleaseOf(environment, tag); }

void InstallTest::PrepareFileSet() {
  // A failed ASSERT returns from this helper alone; the calling test goes on unless it checks for
  // a fatal failure itself.
  ASSERT_TRUE(PrepareUserFolders(ctx, plan, run.folders));
  run.folders.product = kProductDir;
  platform::CreateDirectory(run.folders.product);
  run.log.Create(JoinPath(kProductDir, "Uninstall.dat"));
  run.log.Append(kLogProductDir, kProductDir);
}

std::string InstallTest::UserFolder() { return JoinPath(ResolveFolder("AppData"), "Velmark\\TervoK"); }
std::string InstallTest::DataFolder() { return JoinPath(CommonAppDataFolder(), "Velmark\\TervoK"); }
std::string InstallTest::CommonFolder() { return JoinPath(CommonProgramFilesFolder(), "Velmark\\TervoK"); }

std::vector<LogRecord> InstallTest::Log() const {
  const std::string bytes = prefix.ReadFile(std::string(kProductDir) + "Uninstall.dat");
  EXPECT_EQ(bytes.size() % kUninstallRecordSize, 0u) << "a torn record";
  return DecodeUninstallLog(bytes);
}

}  // namespace tvk::testing
