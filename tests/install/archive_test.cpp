// Installing archives: the temporary folder, what gets installed, and the
// error box for every kind of failed extraction.
#include "install/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "install/dudodiz.h"
#include "install/install_fixture.h"
#include "platform/prefix/environment.h"
#include "platform/files/files.h"
#include "platform/formats/zip.h"
#include "support/helpers.h"

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;

// Returns the paths below dir, relative and with forward slashes, folders as well as files. They
// are sorted because directory iteration has no fixed order. A missing folder gives the same empty
// list as an empty one, so a test that needs to know a folder is gone asks fs::exists instead.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

class ArchiveTest : public InstallTest {
 protected:
  // The target folder exists before each extraction. At this point the log already counts one
  // record, {0, kProductDir}, which is why the tests below take a log size of 1 to mean that
  // nothing was installed.
  void SetUp() override {
    PrepareFileSet();
    platform::CreateDirectory(kTarget);
    temp = TempFolderPath();
  }
  fs::path ArchiveHost() const { return prefix.Host(kArchive); }
  fs::path TempHost() const { return prefix.Host(temp); }
  std::string ErrorBox() const {
    // The literal is split after \x99 because a hex escape takes in every hex digit that follows,
    // and the b of the next word is one. Lines of the box are separated by a bare \r, and a
    // failure reason is added by the caller as one more such line.
    return std::string("Wyst\xc4\x85pi\xc5\x82 problem z wyodr\xc4\x99" "bnieniem pliku: ") + kArchive + "\r" + kTarget;
  }

  static constexpr const char* kArchive = "C:\\medium\\_ark\\_ark.zxt";
  static constexpr const char* kTarget = "C:\\dst";
  std::string temp;
};

TEST_F(ArchiveTest, TheTemporaryFolderIsTheUsersTempFolder) {
  EXPECT_EQ(temp, platform::TempPath());
  EXPECT_EQ(temp.back(), '\\');
}

// A leftover unrelated.txt at the top of the folder would be installed along with the archive's
// files if the folder were merely reused. The exact target listing catches that, and the nested
// older.txt makes the clean-up recursive.
TEST_F(ArchiveTest, ALeftoverTemporaryFolderIsReplacedAndNoneRemainsAfterwards) {
  prefix.WriteFile(JoinPath(temp, "VelmarkTmp\\unrelated.txt"), "old");
  prefix.WriteFile(JoinPath(temp, "VelmarkTmp\\deep\\older.txt"), "older");
  WriteZip(ArchiveHost(), {{"First.DAT", "1"}, {"second.dat", "2"}});

  EXPECT_TRUE(ExtractArchive(run, kArchive, kTarget, 12));

  EXPECT_FALSE(fs::exists(TempHost() / "VelmarkTmp"));
  EXPECT_EQ(Entries(prefix.Host(kTarget)), (std::vector<std::string>{"First.DAT", "second.dat"}));
  // The last argument of ExtractArchive, here 12, comes back as the kind of each record. The mixed
  // case of First.DAT must survive extraction, copy and log.
  EXPECT_EQ(Log(), (std::vector<LogRecord>{{0, kProductDir}, {12, "C:\\dst\\First.DAT"}, {12, "C:\\dst\\second.dat"}}));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ArchiveTest, FilesInSubfoldersAreNotInstalledAndAnEmptyArchiveSucceeds) {
  WriteZip(ArchiveHost(), {{"sub/", "", true}, {"sub/a.txt", "a"}, {"sub/b.txt", "b"}});
  EXPECT_TRUE(ExtractArchive(run, kArchive, kTarget, 10));
  // The smallest ZIP archive: an end-of-central-directory record alone.
  std::ofstream(ArchiveHost(), std::ios::binary | std::ios::trunc) << std::string("PK\x05\x06", 4) << std::string(18, '\0');
  // Four signature bytes and 18 zero bytes make the 22-byte record, whose zero counts declare no
  // entries. It replaces the previous archive under the same name.
  EXPECT_TRUE(ExtractArchive(run, kArchive, kTarget, 10));
  EXPECT_TRUE(Entries(prefix.Host(kTarget)).empty());
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_TRUE(ui.messages.empty());
}

// One failing archive. The damage flag needs entries as well, since halving a file that was never
// written would throw in the test itself.
struct FailedCase {
  const char* label;
  std::vector<ZipEntrySpec> entries;  // empty: no archive at all
  bool damage = false;                // cut the archive file in half
  std::string reason;                 // the box's last line, also logged
};
// GoogleTest finds this overload by argument-dependent lookup and prints the label in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const FailedCase& c, std::ostream* os) { *os << c.label; }

// Shared start of the reasons for archives that open but are rejected. The missing archive has a
// different wording, so its row spells out the whole text.
const std::string kDamaged = "Archiwum \"C:\\medium\\_ark\\_ark.zxt\" jest uszkodzone: ";

class ArchiveFailureTest : public ArchiveTest, public ::testing::WithParamInterface<FailedCase> {};

// Whatever goes wrong, nothing lands outside the temporary folder, nothing
// is installed, and the box names the archive and the target.
TEST_P(ArchiveFailureTest, ShowsTheErrorBoxAndInstallsNothing) {
  const FailedCase& c = GetParam();
  if (!c.entries.empty()) WriteZip(ArchiveHost(), c.entries);
  // The end-of-central-directory record is the last thing in a ZIP file, so the first half no
  // longer contains it and the rest is not recognised as an archive.
  if (c.damage) fs::resize_file(ArchiveHost(), fs::file_size(ArchiveHost()) / 2);
  // Taken after the archive is in place, so that the later comparison shows only what the
  // extraction itself added to the drive.
  const auto drive = Entries(prefix.Host("C:\\"));

  EXPECT_FALSE(ExtractArchive(run, kArchive, kTarget, 10));

  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].type, MsgType::Error);
  EXPECT_EQ(ui.messages[0].text, ErrorBox() + "\r" + c.reason);
  EXPECT_EQ(ui.notes, std::vector<std::string>{"Odrzucono archiwum \"" + std::string(kArchive) + "\": " + c.reason});
  EXPECT_TRUE(Entries(prefix.Host(kTarget)).empty());
  // In the "parent" row the valid ok.txt comes before the bad entry, yet it must not be left here
  // either.
  EXPECT_TRUE(Entries(TempHost() / "VelmarkTmp").empty());
  std::vector<std::string> expected = drive;
  // The emptied temporary folder is the one addition allowed on the drive. It may already be in
  // the snapshot, so the list is sorted and duplicates are dropped; unique removes only
  // neighbouring ones.
  expected.push_back(fs::relative(TempHost() / "VelmarkTmp", prefix.Host("C:\\")).generic_string());
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  EXPECT_EQ(Entries(prefix.Host("C:\\")), expected);
  EXPECT_EQ(Log().size(), 1u);
}

// The symlink row pairs a link pointing upwards with an entry written through it, which would
// leave the folder if the link were created. Labels become part of the test names, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiveFailureTest,
    ::testing::Values(
        FailedCase{"missing", {}, false,
                   "Nie można otworzyć archiwum \"C:\\medium\\_ark\\_ark.zxt\": Nie można odnaleźć określonego pliku."},
        FailedCase{"parent", {{"ok.txt", "ok"}, {"../x.txt", "evil"}}, false,
                   kDamaged + "pozycja prowadzi poza folder docelowy: ../x.txt"},
        FailedCase{"absolute", {{"/x.txt", "evil"}}, false, kDamaged + "pozycja prowadzi poza folder docelowy: /x.txt"},
        FailedCase{"drive", {{"C:\\x.txt", "evil"}}, false,
                   kDamaged + "pozycja prowadzi poza folder docelowy: C:\\x.txt"},
        FailedCase{"symlink", {{"link", "../../..", false, true}, {"link/x.txt", "evil"}}, false,
                   kDamaged + "pozycja jest dowiązaniem symbolicznym: link"},
        FailedCase{"truncated", {{"a.txt", std::string(5000, 'a')}}, true, kDamaged + "to nie jest plik ZIP"}),
    [](const auto& info) { return std::string(info.param.label); });

// The files not yet installed stay in the temporary folder; those installed
// were moved out of it.
TEST_F(ArchiveTest, AnAbortedCopyKeepsTheTemporaryFolderUntilTheNextExtraction) {
  WriteZip(ArchiveHost(), {{"a.txt", "a"}, {"b.txt", "b"}});
  // Messages are also processed before each file, so the hook first sees a.txt as the last
  // reported file once that copy is done. The stop therefore falls between a.txt and b.txt.
  ui.onProcessMessages = [&](int) {
    if (progress.Last("file") == "a.txt") stop.Request();
  };
  EXPECT_FALSE(ExtractArchive(run, kArchive, kTarget, 10));
  // An abort shows the box without a reason line, unlike a failed extraction.
  EXPECT_EQ(ui.texts(), std::vector<std::string>{ErrorBox()});
  EXPECT_EQ(Entries(TempHost() / "VelmarkTmp"), (std::vector<std::string>{"b.txt"}));
  EXPECT_EQ(Entries(prefix.Host(kTarget)), std::vector<std::string>{"a.txt"});
}

TEST_F(ArchiveTest, CountsEntriesOfExistingArchivesOnly) {
  EXPECT_EQ(CountZipEntries(kArchive), 0);
  WriteZip(ArchiveHost(), {{"dir", "", true}, {"dir/a.txt", "a"}, {"b.txt", "b"}});
  // Folder entries count too: dir, dir/a.txt and b.txt make 3.
  EXPECT_EQ(CountZipEntries(kArchive), 3);
  prefix.WriteFile(kArchive, "not an archive at all");
  // Only a missing archive counts as 0; an unreadable one raises an error.
  EXPECT_THROW(CountZipEntries(kArchive), platform::ZipError);
}

TEST_F(ArchiveTest, DeleteFolderTreeTakesAFolderWithATrailingBackslash) {
  prefix.WriteFile("C:\\gone\\a\\b.txt", "b");
  DeleteFolderTree("C:\\gone\\");
  EXPECT_FALSE(fs::exists(prefix.Host("C:\\gone")));
}

TEST_F(ArchiveTest, DudodizGoesIntoTheUserFolderAndItsFailuresDoNotStopTheRun) {
  const std::string dudodiz = JoinPath(run.folders.user, "Dudodiz");
  // The failure yields two boxes, first the extraction's own with its reason, then a summary for
  // this step, and control still returns here.
  InstallDudodiz(run);  // the medium has no archive
  EXPECT_EQ(ui.texts(), (std::vector<std::string>{
                            std::string("Wyst\xc4\x85pi\xc5\x82 problem z wyodr\xc4\x99" "bnieniem pliku: ") +
                                "C:\\medium\\_dudodiz\\Dudodiz.zip\r" + dudodiz +
                                "\rNie można otworzyć archiwum \"C:\\medium\\_dudodiz\\Dudodiz.zip\": Nie można "
                                "odnaleźć określonego pliku.",
                            "Problem z kopiowaniem plik\xc3\xb3w DUDODIZ"}));
  ui.messages.clear();
  prefix.WriteFile(JoinPath(dudodiz, "dudodiz_001.dat"), "older");
  prefix.WriteFile(JoinPath(dudodiz, "own.txt"), "kept");
  MediumOptions o;
  // Limits the medium to the one folder this step reads.
  o.include = [](std::string_view folder) { return folder == "_dudodiz"; };
  MakeMedium(o);
  InstallDudodiz(run);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(prefix.ReadFile(JoinPath(dudodiz, "dudodiz_001.dat")), MediumFileContent("dudodiz_001.dat", 64));
  EXPECT_EQ(prefix.ReadFile(JoinPath(dudodiz, "own.txt")), "kept");
  // The failed first call left no record, and own.txt, which was neither replaced nor removed, is
  // not logged.
  EXPECT_EQ(Log(), (std::vector<LogRecord>{{0, kProductDir},
                                           {10, JoinPath(dudodiz, "dudodiz_001.dat")},
                                           {10, JoinPath(dudodiz, "dudodiz_002.dat")}}));
}

}  // namespace
}  // namespace tvk::testing
