// The copy engine: what a folder copy installs, shows, counts and logs; its
// failures; the abort flag; single files.
#include "install/copy_engine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "install/install_fixture.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "testkit/case_names.h"
#include "testkit/temp_prefix.h"
#include "testkit/faults.h"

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
  run.filesCopied = 7;

  EXPECT_TRUE(CopyFolderFiles(run, kSource, kTarget, 12));

  // Each file is reported with its listed name and its folder before it is
  // copied, and counted after.
  EXPECT_EQ(progress.events, (std::vector<std::string>{
                                 "file Hidden.DAT", "folder C:\\dst\\", "copied 8",
                                 "file ReadOnly.TXT", "folder C:\\dst\\", "copied 9",
                                 "file \xc5\xbb\xc3\x93\xc5\x81W.txt", "folder C:\\dst\\", "copied 10"}));
  EXPECT_EQ(prefix.ReadFile("C:\\dst\\Hidden.DAT"), "hidden");
  EXPECT_EQ(prefix.ReadFile("C:\\dst\\ReadOnly.TXT"), "new content");
  EXPECT_EQ(prefix.ReadFile("C:\\dst\\\xc5\xbb\xc3\x93\xc5\x81W.txt"), "turtle");
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\dst\\Sub")));
  for (const char* f : {"C:\\dst\\Hidden.DAT", "C:\\dst\\ReadOnly.TXT"}) {
    EXPECT_EQ(platform::GetFileAttributes(f) & platform::kAttrReadOnly, 0u) << f;
  }
  EXPECT_EQ(run.filesCopied, 10);
  EXPECT_EQ(Log(), (std::vector<LogRecord>{{0, kProductDir},
                                           {12, "C:\\dst\\Hidden.DAT"},
                                           {12, "C:\\dst\\ReadOnly.TXT"},
                                           {12, "C:\\dst\\\xc5\xbb\xc3\x93\xc5\x81W.txt"}}));
  EXPECT_TRUE(ui.messages.empty());
  // The run is asked once for the folder and once before each file, and
  // lets messages run each time.
  EXPECT_EQ(progress.abortQuestions, 4);
  EXPECT_EQ(ui.processMessagesCalls, 4);
}

TEST_F(CopyEngineTest, AFolderWithoutFilesSucceedsAndTheCountGoesOnPastTheTotal) {
  fs::create_directories(prefix.Host("C:\\src\\OnlyASubfolder"));
  EXPECT_TRUE(CopyFolderFiles(run, kSource, kTarget, 10));
  EXPECT_TRUE(progress.events.empty());
  prefix.WriteFile("C:\\src\\a.txt", "a");
  prefix.WriteFile("C:\\src\\b.txt", "b");
  EXPECT_TRUE(CopyFolderFiles(run, kSource, kTarget, 10));
  EXPECT_EQ(run.filesCopied, 2);
  EXPECT_EQ(progress.Of("copied"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(CopyEngineTest, AMissingSourceFolderIsReportedWithItsPath) {
  EXPECT_FALSE(CopyFolderFiles(run, "C:\\medium\\_missing", kTarget, 10));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].type, MsgType::Plain);
  EXPECT_EQ(ui.messages[0].text, " B\xc5\x82\xc4\x85" "d kopiowania pliku [C:\\medium\\_missing\\]!");
}

TEST_F(CopyEngineTest, AFailingWriteStopsTheFolderWithBothMessages) {
  prefix.WriteFile("C:\\src\\a.txt", std::string(5000, 'a'));
  prefix.WriteFile("C:\\src\\b.txt", "b");
  tvk::testing::Faults(prefix.machine()).SetWriteBudget(1000);
  EXPECT_FALSE(CopyFolderFiles(run, kSource, kTarget, 10));
  tvk::testing::Faults(prefix.machine()).SetWriteBudget(std::nullopt);
  EXPECT_EQ(progress.events, (std::vector<std::string>{"file a.txt", "folder C:\\dst\\", "failed a.txt"}));
  EXPECT_EQ(Texts(), std::vector<std::string>{" B\xc5\x82\xc4\x85" "d kopiowania pliku [C:\\src\\a.txt]!\r"
                                              "Nie można zapisać pliku \"C:\\dst\\a.txt\". Na dysku jest za ma\xc5\x82o miejsca."});
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\dst\\b.txt")));
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(CopyEngineTest, AbortFinishesTheCurrentFileAndStopsSilently) {
  for (const char* f : {"C:\\src\\1.txt", "C:\\src\\2.txt", "C:\\src\\3.txt"}) prefix.WriteFile(f, f);
  ui.onProcessMessages = [&](int) {
    if (progress.Last("file") == "1.txt") stop.Request();
  };
  EXPECT_FALSE(CopyFolderFiles(run, kSource, kTarget, 10));
  EXPECT_TRUE(fs::exists(prefix.Host("C:\\dst\\1.txt")));
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\dst\\2.txt")));
  // Every later folder copy returns at once.
  EXPECT_FALSE(CopyFolderFiles(run, kSource, "C:\\other", 10));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(Log(), (std::vector<LogRecord>{{0, kProductDir}, {10, "C:\\dst\\1.txt"}}));
}

TEST_F(CopyEngineTest, ASourceThatCannotBeOpenedLeavesTheCopyAsAnError) {
  prefix.WriteFile("C:\\src\\a.txt", "a");
  fs::create_directories(prefix.Host("C:\\dst\\a.txt"));  // the target cannot be created
  EXPECT_THROW(CopyFolderFiles(run, kSource, kTarget, 10), platform::IoError);
}

TEST_F(CopyEngineTest, AFaultOnOneTargetFileStopsTheFolderAtThatFile) {
  for (const char* f : {"C:\\src\\a.txt", "C:\\src\\b.txt", "C:\\src\\c.txt"}) prefix.WriteFile(f, f);
  tvk::testing::Faults(prefix.machine()).SetFolderReadOnly("C:\\DST\\B.TXT");
  try {
    CopyFolderFiles(run, kSource, kTarget, 10);
    ADD_FAILURE() << "no IoError";
  } catch (const platform::IoError& e) {
    EXPECT_STREQ(e.what(), "Nie można utworzyć pliku \"C:\\dst\\b.txt\". Odmowa dost\xc4\x99pu.");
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
  ASSERT_TRUE(CopyFolderFiles(run, kSource, kTarget, 10));
  ASSERT_TRUE(CopySingleFile(run, "C:\\src\\old.txt", "C:\\dst\\single.txt", 13));
  EXPECT_GT(fs::last_write_time(prefix.Host("C:\\dst\\old.txt")), old + std::chrono::hours(24 * 365 * 9));
  EXPECT_EQ(fs::last_write_time(prefix.Host("C:\\dst\\single.txt")), old);
  EXPECT_EQ(progress.Last("folder"), "C:\\dst");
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
  EXPECT_FALSE(CopySingleFile(run, "C:\\src\\none.txt", "C:\\dst\\none.txt", 10));
  EXPECT_EQ(run.filesCopied, 0);
}

std::vector<std::string> TargetNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// A listed name that is not one plain component is refused like a damaged
// archive entry: the folder message names it with the reason, the log
// notes it, and it is neither read from nor written to another place.
TEST_F(CopyEngineTest, ListedNamesThatAreNotPlainAreRefused) {
  const std::string reason =
      "Nazwa pliku nie jest pojedynczą nazwą (zawiera separator, dwukropek albo kropki na koń" "cu).";
  prefix.WriteFile("C:\\windows\\EVIL.dll", "system");
  const char* names[] = {"..\\..\\windows\\EVIL.dll", "a\\b.txt", "C:evil.txt", "...", "spacja "};
  int row = 0;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string source = "C:\\zrodlo" + std::to_string(++row);
    platform::CreateDirectory(source);
    std::ofstream(prefix.Host(source) / name) << "zly";
    ui.messages.clear();
    ui.notes.clear();
    EXPECT_FALSE(CopyFolderFiles(run, source, kTarget, 10));
    const std::string file = source + "\\" + name;
    EXPECT_EQ(Texts(), std::vector<std::string>{" Błą" "d kopiowania pliku [" + file + "]!\r" + reason});
    EXPECT_EQ(ui.notes, std::vector<std::string>{"Nie skopiowano pliku \"" + file + "\": " + reason});
  }
  EXPECT_TRUE(TargetNames(prefix.Host(kTarget)).empty());
  EXPECT_EQ(prefix.ReadFile("C:\\windows\\EVIL.dll"), "system");
  EXPECT_EQ(Log().size(), 1u);
}

// The medium is read as regular files that lie on it: a link leaving it is
// refused with its name; a link to another file of the medium is copied;
// a pipe is refused at once, naming it, instead of waiting for a writer.
TEST_F(CopyEngineTest, LinksLeavingTheMediumAndPipesAreRefused) {
  const testing::TempDir outside;
  std::ofstream(outside.path() / "shadow") << "tajne";
  plan.mediumFolder = "C:\\nosnik\\";
  prefix.WriteFile("C:\\nosnik\\inny\\wspolny.txt", "wspólny");
  platform::CreateDirectory("C:\\nosnik\\a");
  fs::create_symlink("../inny/wspolny.txt", prefix.Host("C:\\nosnik\\a\\1.txt"));
  fs::create_symlink(outside.path() / "shadow", prefix.Host("C:\\nosnik\\a\\2.txt"));
  EXPECT_FALSE(CopyFolderFiles(run, "C:\\nosnik\\a", kTarget, 10));
  const std::string reason = "Plik jest dowiązaniem prowadzą" "cym poza nośnik instalacyjny.";
  EXPECT_EQ(Texts(), std::vector<std::string>{" Błą" "d kopiowania pliku [C:\\nosnik\\a\\2.txt]!\r" + reason});
  EXPECT_EQ(prefix.ReadFile("C:\\dst\\1.txt"), "wspólny");
  EXPECT_EQ(TargetNames(prefix.Host(kTarget)), std::vector<std::string>{"1.txt"});
  EXPECT_FALSE(CopySingleFile(run, "C:\\nosnik\\a\\2.txt", "C:\\dst\\single.txt", 10));
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\dst\\single.txt")));

  platform::CreateDirectory("C:\\nosnik\\p");
  ASSERT_EQ(mkfifo(prefix.Host("C:\\nosnik\\p\\potok.dat").c_str(), 0644), 0);
  try {
    CopyFolderFiles(run, "C:\\nosnik\\p", kTarget, 10);
    ADD_FAILURE() << "no IoError";
  } catch (const platform::IoError& e) {
    EXPECT_STREQ(e.what(), "Nie można otworzyć pliku \"C:\\nosnik\\p\\potok.dat\". System nie moż" "e uzyskać dostępu do pliku.");
  }
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\dst\\potok.dat")));
}

// Copying a folder onto itself, or a file onto itself through a link,
// would empty the source: refused, and the files keep their content.
TEST_F(CopyEngineTest, CopyingOntoItselfIsRefused) {
  prefix.WriteFile("C:\\src\\a.txt", "zawartość");
  EXPECT_FALSE(CopyFolderFiles(run, kSource, "c:\\SRC\\", 10));
  EXPECT_EQ(Texts(), std::vector<std::string>{" Błą" "d kopiowania pliku [C:\\src\\]!\r"
                                              "Folder ź" "ró" "dłowy i docelowy są tym samym folderem."});
  fs::create_symlink(prefix.Host("C:\\src\\a.txt"), prefix.Host("C:\\dst\\a.txt"));
  ui.messages.clear();
  EXPECT_FALSE(CopyFolderFiles(run, kSource, kTarget, 10));
  EXPECT_EQ(Texts(), std::vector<std::string>{" Błą" "d kopiowania pliku [C:\\src\\a.txt]!\r"
                                              "Plik ź" "ró" "dłowy i docelowy są tym samym plikiem."});
  EXPECT_EQ(prefix.ReadFile("C:\\src\\a.txt"), "zawartość");
  EXPECT_EQ(Log().size(), 1u);
}

// Whatever the umask, an installed file is not read-only; an overwritten
// hidden or system file loses those attributes: a copy is a new file.
TEST_F(CopyEngineTest, InstalledFilesHaveDefaultAttributesAndAreWritable) {
  prefix.WriteFile("C:\\src\\a.txt", "nowy");
  prefix.WriteFile("C:\\dst\\a.txt", "stary");
  ASSERT_TRUE(platform::SetFileAttributes("C:\\dst\\a.txt", platform::kAttrHidden | platform::kAttrSystem));
  prefix.WriteFile("C:\\src\\b.txt", "b");
  const mode_t mask = umask(0222);
  const bool copied = CopyFolderFiles(run, kSource, kTarget, 10);
  const bool single = CopySingleFile(run, "C:\\src\\b.txt", "C:\\dst\\c.txt", 10);
  umask(mask);
  EXPECT_TRUE(copied);
  EXPECT_TRUE(single);
  for (const char* f : {"C:\\dst\\a.txt", "C:\\dst\\b.txt", "C:\\dst\\c.txt"}) {
    EXPECT_EQ(platform::GetFileAttributes(f), platform::kAttrArchive) << f;
  }
  EXPECT_EQ(prefix.ReadFile("C:\\dst\\a.txt"), "nowy");
}

// A record that does not fit on the disk is cut back: the log holds whole
// records only, and the failure is raised.
TEST_F(CopyEngineTest, ALogRecordThatDoesNotFitIsCutBack) {
  tvk::testing::Faults(prefix.machine()).SetWriteBudget(100);
  EXPECT_THROW(LogInstalledFile(run, "C:\\dst\\a.txt", 10), platform::IoError);
  tvk::testing::Faults(prefix.machine()).SetWriteBudget(std::nullopt);
  LogInstalledFile(run, "C:\\dst\\b.txt", 11);
  run.log.Close();
  EXPECT_EQ(fs::file_size(prefix.Host(std::string(kProductDir) + "Uninstall.dat")), 520u);
  EXPECT_EQ(Log(), (std::vector<LogRecord>{{0, kProductDir}, {11, "C:\\dst\\b.txt"}}));
}

// A medium file that changes while it is copied (a second copy step is
// about to be written when it is cut short or grows) is a copy error naming
// the reason, and nothing torn stays under the target's name: a folder copy
// removes what it wrote, a single file's copy leaves the old target.
struct SourceChangeCase {
  const char* name;
  bool folder;  // CopyFolderFiles, else CopySingleFile
  std::function<void(const fs::path&)> change;
  const char* targetAfter;  // the target's content after, nullptr when none
};

class SourceChangeTest : public CopyEngineTest, public ::testing::WithParamInterface<SourceChangeCase> {};

TEST_P(SourceChangeTest, IsACopyErrorAndLeavesNoTornTarget) {
  const SourceChangeCase& c = GetParam();
  // Two copy steps of 8 MiB: the change comes between them.
  prefix.WriteFile("C:\\src\\big.bin", std::string((9u << 20) + 7, 'n'));
  prefix.WriteFile("C:\\dst\\big.bin", "stary");
  const fs::path source = prefix.Host("C:\\src\\big.bin");
  tvk::testing::FaultModel& faults = tvk::testing::Faults(prefix.machine());
  const std::uint64_t budget = std::uint64_t{1} << 40;
  faults.SetWriteBudget(budget);
  bool changed = false;
  faults.SetWriteObserver([&](std::string_view path) {
    if (changed || path != "C:\\dst\\big.bin" || faults.WriteBudgetLeft() == budget) return;
    changed = true;
    c.change(source);
  });
  const bool ok = c.folder ? CopyFolderFiles(run, kSource, kTarget, 10)
                           : CopySingleFile(run, "C:\\src\\big.bin", "C:\\dst\\big.bin", 10);
  faults.Clear();
  ASSERT_TRUE(changed);
  EXPECT_FALSE(ok);
  const std::string reason = "plik ź" "ródłowy zmienił się podczas kopiowania";
  EXPECT_EQ(ui.notes, std::vector<std::string>{"Nie skopiowano pliku \"C:\\src\\big.bin\": " + reason});
  if (c.folder) {
    EXPECT_EQ(Texts(), std::vector<std::string>{" Błą" "d kopiowania pliku [C:\\src\\big.bin]!\r" + reason});
  } else {
    EXPECT_TRUE(ui.messages.empty());
  }
  if (c.targetAfter == nullptr) {
    EXPECT_TRUE(TargetNames(prefix.Host(kTarget)).empty());
  } else {
    EXPECT_EQ(TargetNames(prefix.Host(kTarget)), std::vector<std::string>{"big.bin"});
    EXPECT_EQ(prefix.ReadFile("C:\\dst\\big.bin"), c.targetAfter);
  }
  EXPECT_EQ(run.filesCopied, 0);
  EXPECT_EQ(Log().size(), 1u);
}

void Truncate(const fs::path& file) { fs::resize_file(file, 4096); }
void Grow(const fs::path& file) { std::ofstream(file, std::ios::app) << std::string(1u << 20, 'g'); }

INSTANTIATE_TEST_SUITE_P(Cases, SourceChangeTest,
                         ::testing::Values(SourceChangeCase{"FolderFileTruncated", true, Truncate, nullptr},
                                           SourceChangeCase{"FolderFileGrown", true, Grow, nullptr},
                                           SourceChangeCase{"SingleFileTruncated", false, Truncate, "stary"},
                                           SourceChangeCase{"SingleFileGrown", false, Grow, "stary"}),
                         ByCaseName());

// An installed file lets no more users read it than its medium file does: a
// file private to its owner (also reached through a hard link on the medium)
// is installed without group and other permissions; the owner may still
// write it.
struct ModeCase {
  const char* name;
  bool folder;
  bool hardLink;
  mode_t source;
  mode_t installed;
};

class InstalledModeTest : public CopyEngineTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(InstalledModeTest, HasNoPermissionTheSourceLacks) {
  const ModeCase& c = GetParam();
  const mode_t mask = umask(022);
  prefix.WriteFile("C:\\private\\secret.dat", "tajne");
  const fs::path secret = prefix.Host("C:\\private\\secret.dat");
  ASSERT_EQ(chmod(secret.c_str(), c.source), 0);
  platform::CreateDirectory(kSource);
  if (c.hardLink) {
    fs::create_hard_link(secret, prefix.Host("C:\\src") / "secret.dat");
  } else {
    fs::rename(secret, prefix.Host("C:\\src") / "secret.dat");
  }
  const bool ok = c.folder ? CopyFolderFiles(run, kSource, kTarget, 10)
                           : CopySingleFile(run, "C:\\src\\secret.dat", "C:\\dst\\secret.dat", 10);
  umask(mask);
  ASSERT_TRUE(ok);
  struct stat st;
  ASSERT_EQ(stat(prefix.Host("C:\\dst\\secret.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, c.installed);
  EXPECT_EQ(prefix.ReadFile("C:\\dst\\secret.dat"), "tajne");
}

INSTANTIATE_TEST_SUITE_P(Cases, InstalledModeTest,
                         ::testing::Values(ModeCase{"FolderOwnerOnly", true, false, 0600, 0600},
                                           ModeCase{"FolderHardLinkToOwnerOnly", true, true, 0600, 0600},
                                           ModeCase{"FolderGroupReadable", true, false, 0640, 0640},
                                           ModeCase{"FolderOwnerReadOnly", true, false, 0400, 0600},
                                           ModeCase{"SingleOwnerOnly", false, false, 0600, 0600},
                                           ModeCase{"SingleHardLinkToOwnerOnly", false, true, 0600, 0600},
                                           ModeCase{"SingleGroupReadable", false, false, 0640, 0640}),
                         ByCaseName());

}  // namespace
}  // namespace tvk::testing
