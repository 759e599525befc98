// The copy engine: what a folder copy installs, shows, counts and logs; its
// failures; the abort flag; single files.
#include "install/copy_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "install/install_fixture.h"
#include "platform/files.h"

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;

class CopyEngineTest : public InstallTest {
 protected:
  void SetUp() override {
    PrepareFileSet();
    platform::CreateDirectory(kTarget);
  }
  static constexpr const char* kSource = "C:\\src";
  static constexpr const char* kTarget = "C:\\dst";
};

TEST_F(CopyEngineTest, CopiesTheFolderOwnFilesShowsCountsAndLogsThem) {
  prefix.WriteFile("C:\\src\\Hidden.DAT", "hidden");
  ASSERT_TRUE(platform::SetFileAttributes("C:\\src\\Hidden.DAT", platform::kAttrHidden | platform::kAttrSystem));
  prefix.WriteFile("C:\\src\\ReadOnly.TXT", "new content");
  prefix.WriteFile("C:\\src\\Sub\\inner.txt", "not copied");
  prefix.WriteFile("C:\\src\\\xc5\xbb\xc3\x93\xc5\x81W.txt", "turtle");  // ŻÓŁW.txt
  prefix.WriteFile("C:\\dst\\ReadOnly.TXT", "old content of an earlier installation");
  ASSERT_TRUE(platform::SetFileAttributes("C:\\dst\\ReadOnly.TXT", platform::kAttrReadOnly));
  std::vector<std::string> labels;
  s.form.onRepaint = [&](const Control& c) {
    if (c.name == "lPlik") labels.push_back(c.caption);
    if (c.name == "lFoderOut") {
      EXPECT_EQ(c.caption, "C:\\dst\\");
    }
  };
  s.form["Saczek"].maximum = 100;
  s.st.licznik = 7;

  EXPECT_TRUE(CopyFolderFiles(s, kSource, kTarget, 12));

  EXPECT_EQ(labels, (std::vector<std::string>{"hidden.dat", "readonly.txt", "\xc5\xbb\xc3\x93\xc5\x81w.txt"}));
  EXPECT_EQ(prefix.ReadFile("C:\\dst\\Hidden.DAT"), "hidden");
  EXPECT_EQ(prefix.ReadFile("C:\\dst\\ReadOnly.TXT"), "new content");
  EXPECT_EQ(prefix.ReadFile("C:\\dst\\\xc5\xbb\xc3\x93\xc5\x81W.txt"), "turtle");
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\dst\\Sub")));
  for (const char* f : {"C:\\dst\\Hidden.DAT", "C:\\dst\\ReadOnly.TXT"}) {
    EXPECT_EQ(platform::GetFileAttributes(f) & platform::kAttrReadOnly, 0u) << f;
  }
  EXPECT_EQ(s.st.licznik, 10);
  EXPECT_EQ(s.form["Saczek"].position, 10);
  EXPECT_EQ(Log(), (std::vector<LogRecord>{{0, kProductDir},
                                           {12, "C:\\dst\\Hidden.DAT"},
                                           {12, "C:\\dst\\ReadOnly.TXT"},
                                           {12, "C:\\dst\\\xc5\xbb\xc3\x93\xc5\x81W.txt"}}));
  EXPECT_TRUE(ui.messages.empty());
  // Messages are processed once for the folder and once before each file.
  EXPECT_EQ(ui.processMessagesCalls, 4);
}

TEST_F(CopyEngineTest, AFolderWithoutFilesSucceedsAndTheBarNeverPassesItsMaximum) {
  fs::create_directories(prefix.Host("C:\\src\\OnlyASubfolder"));
  EXPECT_TRUE(CopyFolderFiles(s, kSource, kTarget, 10));
  prefix.WriteFile("C:\\src\\a.txt", "a");
  prefix.WriteFile("C:\\src\\b.txt", "b");
  s.form["Saczek"].maximum = 1;
  EXPECT_TRUE(CopyFolderFiles(s, kSource, kTarget, 10));
  EXPECT_EQ(s.st.licznik, 2);
  EXPECT_EQ(s.form["Saczek"].position, 1);
}

TEST_F(CopyEngineTest, AMissingSourceFolderIsReportedWithItsPath) {
  EXPECT_FALSE(CopyFolderFiles(s, "C:\\medium\\_missing", kTarget, 10));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].type, MsgType::Plain);
  EXPECT_EQ(ui.messages[0].text, " B\xc5\x82\xc4\x85" "d kopiowania pliku [C:\\medium\\_missing\\]!");
}

TEST_F(CopyEngineTest, AFailingWriteStopsTheFolderWithBothMessages) {
  prefix.WriteFile("C:\\src\\a.txt", std::string(5000, 'a'));
  prefix.WriteFile("C:\\src\\b.txt", "b");
  prefix.machine().faults().SetWriteBudget(1000);
  EXPECT_FALSE(CopyFolderFiles(s, kSource, kTarget, 10));
  prefix.machine().faults().SetWriteBudget(std::nullopt);
  EXPECT_EQ(s.form["lPlik"].caption, "B\xc5\x82\xc4\x85" "d kopiowania pliku [a.txt]!");
  EXPECT_EQ(Texts(), std::vector<std::string>{" B\xc5\x82\xc4\x85" "d kopiowania pliku [C:\\src\\a.txt]!"});
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\dst\\b.txt")));
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(CopyEngineTest, AbortFinishesTheCurrentFileAndStopsSilently) {
  for (const char* f : {"C:\\src\\1.txt", "C:\\src\\2.txt", "C:\\src\\3.txt"}) prefix.WriteFile(f, f);
  ui.onProcessMessages = [&](int) {
    if (s.form["lPlik"].caption == "1.txt") s.st.CopyBreak = true;
  };
  EXPECT_FALSE(CopyFolderFiles(s, kSource, kTarget, 10));
  EXPECT_TRUE(fs::exists(prefix.Host("C:\\dst\\1.txt")));
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\dst\\2.txt")));
  // Every later folder copy returns at once.
  EXPECT_FALSE(CopyFolderFiles(s, kSource, "C:\\other", 10));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(Log(), (std::vector<LogRecord>{{0, kProductDir}, {10, "C:\\dst\\1.txt"}}));
}

TEST_F(CopyEngineTest, ASourceThatCannotBeOpenedLeavesTheCopyAsAnError) {
  prefix.WriteFile("C:\\src\\a.txt", "a");
  fs::create_directories(prefix.Host("C:\\dst\\a.txt"));  // the target cannot be created
  EXPECT_THROW(CopyFolderFiles(s, kSource, kTarget, 10), platform::IoError);
}

TEST_F(CopyEngineTest, AFaultOnOneTargetFileStopsTheFolderAtThatFile) {
  for (const char* f : {"C:\\src\\a.txt", "C:\\src\\b.txt", "C:\\src\\c.txt"}) prefix.WriteFile(f, f);
  prefix.machine().faults().SetFolderReadOnly("C:\\DST\\B.TXT");
  try {
    CopyFolderFiles(s, kSource, kTarget, 10);
    ADD_FAILURE() << "no IoError";
  } catch (const platform::IoError& e) {
    EXPECT_STREQ(e.what(), "Cannot create file \"C:\\dst\\b.txt\". Odmowa dost\xc4\x99pu.");
  }
  EXPECT_EQ(prefix.ReadFile("C:\\dst\\a.txt"), "C:\\src\\a.txt");
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\dst\\b.txt")));
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\dst\\c.txt")));
  EXPECT_EQ(Log(), (std::vector<LogRecord>{{0, kProductDir}, {10, "C:\\dst\\a.txt"}}));
}

TEST_F(CopyEngineTest, AFolderCopyIsNewWhileASingleFileKeepsItsTimes) {
  prefix.WriteFile("C:\\src\\old.txt", "old");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 10);
  fs::last_write_time(prefix.Host("C:\\src\\old.txt"), old);
  ASSERT_TRUE(CopyFolderFiles(s, kSource, kTarget, 10));
  ASSERT_TRUE(CopySingleFile(s, "C:\\src\\old.txt", "C:\\dst\\single.txt", 13));
  EXPECT_GT(fs::last_write_time(prefix.Host("C:\\dst\\old.txt")), old + std::chrono::hours(24 * 365 * 9));
  EXPECT_EQ(fs::last_write_time(prefix.Host("C:\\dst\\single.txt")), old);
  EXPECT_EQ(s.form["lFoderOut"].caption, "C:\\dst");
  EXPECT_EQ(Log().back(), (LogRecord{13, "C:\\dst\\single.txt"}));
}

TEST_F(CopyEngineTest, ASingleFileOverAReadOnlyTargetLeavesItWritable) {
  prefix.WriteFile("C:\\src\\f.txt", "new");
  prefix.WriteFile("C:\\dst\\f.txt", "old");
  ASSERT_TRUE(platform::SetFileAttributes("C:\\src\\f.txt", platform::kAttrReadOnly));
  ASSERT_TRUE(platform::SetFileAttributes("C:\\dst\\f.txt", platform::kAttrReadOnly));
  EXPECT_TRUE(CopyFileOver("C:\\src\\f.txt", "C:\\dst\\f.txt"));
  EXPECT_EQ(prefix.ReadFile("C:\\dst\\f.txt"), "new");
  EXPECT_EQ(platform::GetFileAttributes("C:\\dst\\f.txt") & platform::kAttrReadOnly, 0u);
  EXPECT_FALSE(CopySingleFile(s, "C:\\src\\none.txt", "C:\\dst\\none.txt", 10));
  EXPECT_EQ(s.st.licznik, 0);
}

}  // namespace
}  // namespace tvk::testing
