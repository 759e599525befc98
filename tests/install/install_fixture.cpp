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
  std::filesystem::current_path(previous_, ec);
}

InstallTest::InstallTest() {
  s.st.sSourceDir = kMedium;
  std::filesystem::create_directories(prefix.Host("C:\\Program Files\\Gstarsoft\\GstarCAD 2024"));
  s.st.sCadDir = kCadDir;
  s.st.sAcadLocale = "enu";
  s.st.plan.targetFolder = std::string(kProductDir).substr(0, std::string(kProductDir).size() - 1);
  s.st.plan.reinstallAll = true;  // a first installation: "cbPonownie" hidden and checked
  Choose(kGstarCAD, 14);
}

void InstallTest::MakeMedium(const MediumOptions& options) {
  std::filesystem::remove_all(MediumHost());
  testing::MakeMedium(MediumHost(), options);
}

void InstallTest::Choose(int environment, int tag) {
  s.st.Srodowisko = environment;
  s.st.chosenTags = {{environment, tag}};
  s.st.plan.release = ChosenRelease(s.st);
}

void InstallTest::PrepareFileSet() {
  ASSERT_TRUE(PrepareUserFolders(s));
  s.st.sProductDir = kProductDir;
  s.st.sBlocksDir = JoinPath(s.st.sCommonDir, "bloki") + "\\";
  platform::CreateDirectory(s.st.sProductDir);
  s.st.FUnistall.emplace(platform::File::CreateAlways(JoinPath(kProductDir, "Uninstall.dat")));
  AppendUninstallRecord(s.st, kLogProductDir, kProductDir);
}

std::vector<LogRecord> InstallTest::Log() const {
  const std::string bytes = prefix.ReadFile(std::string(kProductDir) + "Uninstall.dat");
  EXPECT_EQ(bytes.size() % kUninstallRecordSize, 0u) << "a torn record";
  return DecodeUninstallLog(bytes);
}

}  // namespace tvk::testing
