// A full installation run as the machine's change journal records it: every
// installed file written before its record in the installation log, the
// log's records exactly as the file holds them, the extraction folder
// made and removed again, and the product record in the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "install/install.h"
#include "install/install_fixture.h"
#include "platform/registry/change_journal.h"
#include "platform/prefix/environment.h"

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;
using platform::Change;
using platform::ChangeKind;

class RunJournalTest : public InstallTest {
 protected:
  void SetUp() override {
    MakeMedium();
    fs::create_directories(prefix.Host("C:\\users\\Public\\CadTemplates"));
    fs::create_directories(prefix.Host("C:\\CadSupport"));
    plan.cadTemplateFolder = "C:\\users\\Public\\CadTemplates";
    plan.cadSupportFolder = "C:\\CadSupport";
  }
  std::size_t IndexOf(const std::vector<Change>& changes, ChangeKind kind, const std::string& path) {
    const auto it = std::find_if(changes.begin(), changes.end(),
                                 [&](const Change& c) { return c.kind == kind && c.path == path; });
    return static_cast<std::size_t>(it - changes.begin());
  }
};

TEST_F(RunJournalTest, EachInstalledFileIsWrittenBeforeItsRecordAndTheRecordsAreTheLog) {
  ScopedWorkingDirectory cwd(MediumHost());
  const platform::ChangeRecording recording(prefix.machine().journal());
  ASSERT_EQ(RunInstallation(plan, ctx).result, RunResult::Installed);
  const std::vector<Change> changes = recording.changes();

  std::vector<LogRecord> records;
  for (std::size_t at = 0; at < changes.size(); ++at) {
    const Change& c = changes[at];
    if (c.kind != ChangeKind::LogRecord) continue;
    EXPECT_EQ(c.path, std::string(kProductDir) + "Uninstall.dat");
    records.push_back({static_cast<std::int32_t>(c.number), c.text});
    if (c.number >= 10) {
      EXPECT_LT(IndexOf(changes, ChangeKind::FileWritten, prefix.Host(c.text).string()), at) << c.text;
    }
  }
  EXPECT_EQ(records, Log());
  ASSERT_GT(records.size(), 30u);
  EXPECT_LT(IndexOf(changes, ChangeKind::FileWritten, prefix.Host(std::string(kProductDir) + "Uninstall.dat").string()),
            IndexOf(changes, ChangeKind::LogRecord, std::string(kProductDir) + "Uninstall.dat"));

  // The archives were unpacked into a folder of the temporary folder that
  // the run removed again.
  const std::string unpacked = prefix.Host(platform::TempPath() + "VelmarkTmp").string();
  EXPECT_LT(IndexOf(changes, ChangeKind::FolderCreated, unpacked), IndexOf(changes, ChangeKind::Removed, unpacked));
  EXPECT_LT(IndexOf(changes, ChangeKind::Removed, unpacked), changes.size());

  const auto dir = std::find_if(changes.begin(), changes.end(), [](const Change& c) {
    return c.kind == ChangeKind::ValueWritten && c.path == "Software\\Velmark\\tvk17" && c.name == "Dir";
  });
  ASSERT_NE(dir, changes.end());
  EXPECT_EQ(dir->text, kProductDir);
  EXPECT_EQ(dir->type, platform::RegType::Sz);
}

}  // namespace
}  // namespace tvk::testing
