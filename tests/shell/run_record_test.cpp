// What the log and the report of a run list, made from the journal of the
// run: installed files from the records appended to the installation log,
// written files still in place, backup copies, values with their last
// value, each sorted as the log shows them.
#include <gtest/gtest.h>

#include <sstream>

#include "shell/unattended_report.h"
#include "testkit/journal_entries.h"
#include "testkit/temp_prefix.h"

namespace tvk {
namespace {

using platform::Change;
using platform::ChangeKind;
using platform::RegRoot;
using platform::RegType;

// The trailing backslash matters: tests append file names straight to this text, and the one that
// needs the folder itself cuts the last character off.
constexpr std::string_view kProduct = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17\\";
// The bytes C5 81 are the UTF-8 form of the letter, and the dot after them ends the hex escape.
// The file lies outside the product folder, so an installed file is not recognised by being under
// kProduct.
const std::string kBlock = "C:\\Program Files\\Common Files\\Velmark\\TervoK\\bloki\\Blok \xc5\x81.dwg";  // Ł

// File and Move journal host paths, while Record and Value journal Windows names as given. The
// expectations use Windows names throughout, so CollectRunRecord has to turn the host paths of
// file changes back into Windows ones.
class RunRecordTest : public ::testing::Test {
 protected:
  std::string Host(std::string_view windows) const { return prefix_.Host(windows).string(); }
  Change File(ChangeKind kind, std::string_view windows) const { return testing::FileEntry(kind, Host(windows)); }
  Change Move(std::string_view from, std::string_view to) const {
    return testing::FileEntry(ChangeKind::Moved, Host(from), Host(to));
  }
  // Stands for one record appended to Uninstall.dat. The number is the record's kind, which ends
  // up beside the path in LoggedFile.
  static Change Record(int kind, std::string path) {
    return testing::LogEntry(std::string(kProduct) + "Uninstall.dat", kind, std::move(path));
  }
  // Fixes the type to Sz; tests that need another type call ValueEntry directly.
  static Change Value(RegRoot root, std::string key, std::string name, std::string text) {
    return testing::ValueEntry(root, std::move(key), std::move(name), RegType::Sz, std::move(text));
  }
  // Shortcut and target are the same for every journal given here, so differences between the
  // results come from the changes alone.
  RunRecord Collect(const std::vector<Change>& changes) const {
    return CollectRunRecord("C:\\users\\u\\Desktop\\Tervo_K V17 GstarCAD 2024 x64.lnk", std::string(kProduct),
                            changes);
  }

  testing::TempPrefix prefix_;
};

TEST_F(RunRecordTest, InstalledFilesAreTheRecordsOfTheLogUnderTheirRealNames) {
  const std::string exe = std::string(kProduct) + "TvkV17.exe";
  // Both real files appear twice, once as written and once as logged, which is what the check
  // against double listing needs. Uninstall.dat is written but has no record of its own.
  const RunRecord record = Collect({
      File(ChangeKind::FileWritten, std::string(kProduct) + "Uninstall.dat"),
      Record(0, std::string(kProduct)),
      File(ChangeKind::FileWritten, exe),
      Record(10, exe),
      File(ChangeKind::FileWritten, kBlock),
      Record(12, kBlock),
      Record(1, "C:\\users\\u\\Desktop\\Tervo_K V17 GstarCAD 2024 x64.lnk"),
  });
  // Four records were appended, yet only kinds 10 and 12 are listed: the folder record of kind 0
  // and the shortcut record of kind 1 name no installed file.
  EXPECT_EQ(record.installed, (std::vector<LoggedFile>{{10, exe}, {12, kBlock}}));
  // The installed files are not listed again as written.
  EXPECT_EQ(record.writtenFiles, (std::vector<std::string>{std::string(kProduct) + "Uninstall.dat"}));
  EXPECT_EQ(record.target, kProduct);
  EXPECT_EQ(record.shortcut, "C:\\users\\u\\Desktop\\Tervo_K V17 GstarCAD 2024 x64.lnk");
}

// Files are listed once, sorted, where the run left them: what it removed
// (alone or with its folder) is gone, what it renamed is under the new name,
// and the product folder renamed aside is named as the backup copy.
TEST_F(RunRecordTest, WrittenFilesAreThoseTheRunLeftBehind) {
  const std::string temp = "C:\\users\\u\\AppData\\Local\\Temp\\VelmarkTmp";
  // Without its last character the path names the folder, so product + "_" is a sibling of it and
  // not an entry inside it.
  const std::string product(kProduct.substr(0, kProduct.size() - 1));
  // The order of the journal decides the result. The product folder is moved aside first and
  // created anew, so tvk.ini, written later, belongs to the new folder and must not be carried
  // along to the name with "_". Removing temp has to drop sub\b.dwg too, although no change names
  // that subfolder. The second write of tvk.ini must not add a second line.
  const RunRecord record = Collect({
      Move(product, product + "_"),
      File(ChangeKind::FolderCreated, product),
      File(ChangeKind::FileWritten, std::string(kProduct) + "tvk.ini"),
      File(ChangeKind::FolderCreated, temp),
      File(ChangeKind::FileWritten, temp + "\\a.dwg"),
      File(ChangeKind::FileWritten, temp + "\\sub\\b.dwg"),
      File(ChangeKind::Removed, temp),
      File(ChangeKind::FileWritten, "C:\\Dane\\stary.txt"),
      Move("C:\\Dane\\stary.txt", "C:\\Dane\\nowy.txt"),
      File(ChangeKind::FileWritten, "C:\\Dane\\usuniety.txt"),
      File(ChangeKind::Removed, "C:\\Dane\\usuniety.txt"),
      File(ChangeKind::FileWritten, "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\gcad.lsp"),
      File(ChangeKind::FileWritten, std::string(kProduct) + "tvk.ini"),
  });
  // Upper case sorts before lower case here: "TervoK V17\tvk.ini" precedes "gcad.lsp" because T is
  // 0x54 and g is 0x67. An order that ignored case would swap the two.
  EXPECT_EQ(record.writtenFiles, (std::vector<std::string>{
                                     "C:\\Dane\\nowy.txt",
                                     "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17\\tvk.ini",
                                     "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\gcad.lsp",
                                 }));
  EXPECT_EQ(record.backups, (std::vector<std::string>{product + "_"}));
  // Nothing was appended to the installation log, so files that were merely written do not count
  // as installed.
  EXPECT_EQ(record.installed, std::vector<LoggedFile>{});
}

TEST_F(RunRecordTest, ValuesAreListedOnceWithTheirLastValueUnlessRemoved) {
  // Ver is set twice and keeps 17.25.04.2. Deleting the key Probe takes its unnamed value and the
  // one under Probe\Sub with it, but ProbeKept merely begins with the same letters and stays, so
  // keys must be compared by whole path parts. Probe under tvk17 is a value and goes by its own
  // deletion.
  const RunRecord record = Collect({
      testing::KeyEntry(ChangeKind::KeyCreated, RegRoot::LocalMachine, "Software\\Velmark\\tvk17"),
      Value(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Ver", "17.25.04.1"),
      Value(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Dir", std::string(kProduct)),
      Value(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Ver", "17.25.04.2"),
      Value(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Probe", "x"),
      testing::KeyEntry(ChangeKind::ValueDeleted, RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Probe"),
      Value(RegRoot::LocalMachine, "Software\\Velmark\\Probe", "", "x"),
      Value(RegRoot::LocalMachine, "Software\\Velmark\\Probe\\Sub", "A", "x"),
      testing::KeyEntry(ChangeKind::KeyDeleted, RegRoot::LocalMachine, "Software\\Velmark\\Probe"),
      Value(RegRoot::LocalMachine, "Software\\Velmark\\ProbeKept", "", "y"),
      testing::ValueEntry(RegRoot::CurrentUser, "Software\\Gstarsoft\\GstarCAD\\R24\\Profiles\\Default\\General",
                          "Count", RegType::Dword, "", 3),
      testing::ValueEntry(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Path", RegType::ExpandSz, "%TEMP%"),
  });
  // An empty value name is shown as @, a Dword as its plain number, and %TEMP% is left unexpanded.
  EXPECT_EQ(ShownValues(record),
            (std::vector<std::string>{
                "HKEY_CURRENT_USER\\Software\\Gstarsoft\\GstarCAD\\R24\\Profiles\\Default\\General: Count = dword:3",
                "HKEY_LOCAL_MACHINE\\Software\\Velmark\\ProbeKept: @ = \"y\"",
                "HKEY_LOCAL_MACHINE\\Software\\Velmark\\tvk17: Dir = \"" + std::string(kProduct) + "\"",
                "HKEY_LOCAL_MACHINE\\Software\\Velmark\\tvk17: Path = \"%TEMP%\"",
                "HKEY_LOCAL_MACHINE\\Software\\Velmark\\tvk17: Ver = \"17.25.04.2\"",
            }));
  EXPECT_EQ(record.writtenFiles, std::vector<std::string>{});
}

// The short report: counts, then each value and file, the shortcut, the
// log and the exit code.
TEST_F(RunRecordTest, TheReportListsTheRecordInItsOrder) {
  // Filled by hand rather than through Collect, so a failure here points at the printing and not
  // at the reading of a journal.
  RunRecord record;
  record.target = std::string(kProduct);
  record.installed = {{10, std::string(kProduct) + "TvkV17.exe"}};
  record.values = {{RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Ver", RegType::Sz, "17.25.04.2", 0}};
  record.writtenFiles = {std::string(kProduct) + "tvk.ini"};
  record.shortcut = "C:\\users\\u\\Desktop\\T.lnk";
  std::ostringstream out;
  PrintReport(out, record, 0, "instalacja zakończona pomyślnie", "/tmp/t.log");
  // The installed file appears only in its count, whereas the value and the written file are also
  // printed, each indented by two spaces.
  EXPECT_EQ(out.str(), "Folder docelowy: " + std::string(kProduct) +
                           "\nZainstalowane pliki: 1\nZapisane wartości rejestru: 1\n"
                           "  HKEY_LOCAL_MACHINE\\Software\\Velmark\\tvk17: Ver = \"17.25.04.2\"\n"
                           "Zapisane pliki: 1\n  " + std::string(kProduct) + "tvk.ini\n"
                           "Skrót na pulpicie: C:\\users\\u\\Desktop\\T.lnk\nDziennik: /tmp/t.log\n"
                           "Kod wyjścia: 0 (instalacja zakończona pomyślnie)\n");
}

}  // namespace
}  // namespace tvk
