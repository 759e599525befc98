// The run's JSON report: the document's exact layout, where the report may
// be written, and that writing replaces the file as a whole.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "shell/run_report.h"
#include "testkit/temp_prefix.h"

namespace tvk {
namespace {

namespace fs = std::filesystem;
using platform::RegRoot;
using platform::RegType;

// Binary mode keeps each byte as stored. A file that cannot be opened gives an empty text, not an
// error, so a comparison with expected content is what shows that the file exists.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The mode is left at its default, which the document shows as "install". Backups stay empty, and
// the installation and undone items stay unset, so one report covers filled, empty and null parts.
RunReport SmallReport() {
  RunReport report;
  report.environment = 3;
  report.environmentName = "GstarCAD";
  report.releaseGiven = "2024";
  report.releaseButton = "rbGstar2024";
  report.target = "C:\\GstarCAD\\TervoK V17\\";
  report.exitCode = 5;
  report.message = "Przerwano";
  // The epoch is a fixed instant, but its local text depends on the time zone of the machine, so
  // the layout test cuts it out before comparing.
  report.started = std::chrono::system_clock::time_point{};
  report.duration = std::chrono::milliseconds(1234);
  RunRecord record;
  record.target = report.target;
  record.installed = {{10, "C:\\GstarCAD\\TervoK V17\\a\xc5\x82.lsp"}};
  record.writtenFiles = {"C:\\GstarCAD\\TervoK V17\\gcad.lsp"};
  // Three awkward values: a text with a quote and a final backslash, both of which need escaping
  // and the latter of which would otherwise swallow the closing quote; the largest 32-bit number,
  // which would come out as -1 if handled as signed; and a binary value, whose data is written as
  // null.
  record.values = {{RegRoot::CurrentUser, "Software\\Velmark\\tvk17", "", RegType::Sz, "x\"y\\", 0},
                   {RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Licznik", RegType::Dword, "", 4294967295},
                   {RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Blob", RegType::Binary, "", 0}};
  record.shortcut = "C:\\users\\u\\Desktop\\T.lnk";
  report.record = record;
  // The fields are given as what, item and reason, but the document lists them as item, reason,
  // what because of the sorted keys.
  report.leftAsIs = {{"folderCopy", "\\_sym do C:\\GstarCAD\\TervoK V17\\sym", "abortRequested"}};
  report.log = "run.log";
  return report;
}

// The whole document, byte for byte: the keys, their order (Qt writes an
// object's keys sorted), the types of the data, the escapes and UTF-8.
TEST(RunReportDocument, IsExactlyTheDocumentedLayout) {
  std::string document = ReportDocument(SmallReport());
  // The start time is local; it is checked for its shape elsewhere.
  const std::size_t at = document.find("\"startedAt\": \"");
  // Has to stop the test here, since the offsets below would be computed from npos.
  ASSERT_NE(at, std::string::npos);
  // The searched text is 14 characters long: 11 for the quoted key, then colon, space and opening
  // quote. So at + 14 is the first character of the time, and the next quote ends it; the span
  // between them becomes "T".
  const std::size_t end = document.find('"', at + 14);
  document.replace(at + 14, end - at - 14, "T");
  // An empty list still takes two lines, with the closing bracket on its own line. The version is
  // joined in from ProductRelease, so a new release does not break this text.
  EXPECT_EQ(document,
            "{\n"
            "    \"backups\": [\n"
            "    ],\n"
            "    \"differences\": null,\n"
            "    \"durationMs\": 1234,\n"
            "    \"environment\": {\n"
            "        \"name\": \"GstarCAD\",\n"
            "        \"number\": 3\n"
            "    },\n"
            "    \"filesInstalled\": [\n"
            "        {\n"
            "            \"kind\": 10,\n"
            "            \"path\": \"C:\\\\GstarCAD\\\\TervoK V17\\\\a\xc5\x82.lsp\"\n"
            "        }\n"
            "    ],\n"
            "    \"filesWritten\": [\n"
            "        \"C:\\\\GstarCAD\\\\TervoK V17\\\\gcad.lsp\"\n"
            "    ],\n"
            "    \"installation\": null,\n"
            "    \"leftAsIs\": [\n"
            "        {\n"
            "            \"item\": \"\\\\_sym do C:\\\\GstarCAD\\\\TervoK V17\\\\sym\",\n"
            "            \"reason\": \"abortRequested\",\n"
            "            \"what\": \"folderCopy\"\n"
            "        }\n"
            "    ],\n"
            "    \"log\": \"run.log\",\n"
            "    \"mode\": \"install\",\n"
            "    \"outcome\": {\n"
            "        \"exitCode\": 5,\n"
            "        \"message\": \"Przerwano\",\n"
            "        \"result\": \"aborted\"\n"
            "    },\n"
            "    \"program\": {\n"
            "        \"name\": \"tervok-setup\",\n"
            "        \"version\": \"" + std::string(ProductRelease) + "\"\n"
            "    },\n"
            "    \"registryValues\": [\n"
            "        {\n"
            "            \"data\": \"x\\\"y\\\\\",\n"
            "            \"key\": \"Software\\\\Velmark\\\\tvk17\",\n"
            "            \"name\": \"\",\n"
            "            \"root\": \"HKEY_CURRENT_USER\",\n"
            "            \"type\": \"REG_SZ\"\n"
            "        },\n"
            "        {\n"
            "            \"data\": 4294967295,\n"
            "            \"key\": \"Software\\\\Velmark\\\\tvk17\",\n"
            "            \"name\": \"Licznik\",\n"
            "            \"root\": \"HKEY_LOCAL_MACHINE\",\n"
            "            \"type\": \"REG_DWORD\"\n"
            "        },\n"
            "        {\n"
            "            \"data\": null,\n"
            "            \"key\": \"Software\\\\Velmark\\\\tvk17\",\n"
            "            \"name\": \"Blob\",\n"
            "            \"root\": \"HKEY_LOCAL_MACHINE\",\n"
            "            \"type\": \"REG_BINARY\"\n"
            "        }\n"
            "    ],\n"
            "    \"release\": {\n"
            "        \"button\": \"rbGstar2024\",\n"
            "        \"given\": \"2024\"\n"
            "    },\n"
            "    \"schema\": \"tervok-report\",\n"
            "    \"schemaVersion\": 1,\n"
            "    \"shortcut\": \"C:\\\\users\\\\u\\\\Desktop\\\\T.lnk\",\n"
            "    \"startedAt\": \"T\",\n"
            "    \"targetFolder\": \"C:\\\\GstarCAD\\\\TervoK V17\\\\\",\n"
            "    \"undone\": null\n"
            "}\n");
}

// A run refused before it knew anything: the unknown parts are null or
// empty, never made up; control characters and bytes that are not UTF-8
// still give a valid document.
TEST(RunReportDocument, RefusedRunHasNullsAndEscapedTexts) {
  RunReport report;
  report.exitCode = 1;
  report.message = std::string("z\x01\xff") + "z";
  const std::string document = ReportDocument(report);
  // Only fragments are looked for, so this test does not depend on the parts of a default report
  // that are not named here.
  for (const char* expected :
       {"\"environment\": null", "\"release\": null", "\"targetFolder\": null", "\"shortcut\": null",
        "\"log\": null", "\"filesInstalled\": [\n    ]", "\"result\": \"refused\"",
        "\"message\": \"z\\u0001\xef\xbf\xbdz\""}) {
    EXPECT_NE(document.find(expected), std::string::npos) << expected << "\n" << document;
  }
}

TEST(RunReportResult, EachExitCodeHasItsWord) {
  // Without a second argument the words are those of an installation.
  const std::vector<std::pair<int, std::string_view>> rows = {
      {0, "installed"}, {1, "refused"}, {2, "cancelled"}, {3, "notReady"}, {4, "failed"}, {5, "aborted"}};
  for (const auto& [code, word] : rows) EXPECT_EQ(ResultOf(code), word) << code;
  // Code 0 is the one shared code whose word changes with the mode; 1 to 5 read the same in both
  // tables. Code 7 is checked for an uninstall alone.
  const std::vector<std::pair<int, std::string_view>> uninstall = {
      {0, "uninstalled"}, {1, "refused"}, {2, "cancelled"}, {3, "notReady"},
      {4, "failed"},      {5, "aborted"}, {7, "notFound"}};
  for (const auto& [code, word] : uninstall) EXPECT_EQ(ResultOf(code, "uninstall"), word) << code;
}

// An uninstall's document: its mode, the installation, what it undid and
// what it left, in the documented layout.
TEST(RunReportDocument, UninstallListsWhatItUndidAndLeft) {
  // The exit code is not set, so its default of 0 together with the mode has to yield
  // "uninstalled".
  RunReport report;
  report.mode = "uninstall";
  report.installation = "Tervo_K V17 GstarCAD 2024 x64";
  // Each entry is given as what and item, yet written with item first. The two entries are
  // expected in the order given.
  report.undone = {{"file", "C:\\P\\a.dat"}, {"value", "HKEY_CURRENT_USER\\Software\\X\\GCAD"}};
  report.leftAsIs = {{"folder", "C:\\P", "notEmpty"}};
  const std::string document = ReportDocument(report);
  for (const char* expected :
       {"\"mode\": \"uninstall\"", "\"installation\": \"Tervo_K V17 GstarCAD 2024 x64\"",
        "\"undone\": [\n        {\n            \"item\": \"C:\\\\P\\\\a.dat\",\n            \"what\": \"file\"\n        },\n"
        "        {\n            \"item\": \"HKEY_CURRENT_USER\\\\Software\\\\X\\\\GCAD\",\n            \"what\": \"value\"\n"
        "        }\n    ]",
        "\"reason\": \"notEmpty\"", "\"result\": \"uninstalled\""}) {
    EXPECT_NE(document.find(expected), std::string::npos) << expected << "\n" << document;
  }
}

// Each test gets its own temporary folder with a small machine prefix inside it. The prefix is
// passed to Check so that the registry files in it can be told apart from an ordinary report name.
class ReportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = dir_.path() / "prefix";
    fs::create_directories(prefix_);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be read back at once.
    std::ofstream(prefix_ / "system.reg") << "WINE REGISTRY Version 2\n";
  }
  testing::TempDir dir_;
  fs::path prefix_;
};

// One refused name: prepare sets up the obstacle, in the row's own folder or by pointing into the
// prefix, and returns the name to hand to Check.
struct RefusedReport {
  std::string name;
  std::function<std::string(const fs::path& root, const fs::path& prefix)> prepare;
  std::string message;  // %s: the name as given
};

TEST_F(ReportFileTest, RefusesWhatIsNotItsOwnAndKeepsIt) {
  // The refusals differ in what they rest on. User.REG does not exist in the prefix, so it is
  // refused by its name, compared without regard to case. The folder and the pipe are refused by
  // their type, and the last two files by their content.
  const std::vector<RefusedReport> rows = {
      {"Empty", [](const fs::path&, const fs::path&) { return std::string(); },
       "Przełącznik /REPORT wymaga nazwy pliku raportu"},
      {"Hive", [](const fs::path&, const fs::path& prefix) { return (prefix / "system.reg").string(); },
       "Raport nie może zastąpić pliku rejestru prefiksu maszyny: %s"},
      {"HiveThroughLink",
       [](const fs::path& root, const fs::path& prefix) {
         // The name r.json looks harmless; only following the link shows that it leads to the
         // hive.
         fs::create_symlink(prefix / "system.reg", root / "r.json");
         return (root / "r.json").string();
       },
       "Raport nie może zastąpić pliku rejestru prefiksu maszyny: %s"},
      {"HiveNameInOtherCase", [](const fs::path&, const fs::path& prefix) { return (prefix / "User.REG").string(); },
       "Raport nie może zastąpić pliku rejestru prefiksu maszyny: %s"},
      {"Folder", [](const fs::path& root, const fs::path&) { return root.string(); },
       "Raport %s nie może zastąpić czegoś, co nie jest plikiem"},
      {"Pipe",
       [](const fs::path& root, const fs::path&) {
         ::mkfifo((root / "p").c_str(), 0644);
         // Opening a pipe for reading normally waits for a writer, so Check has to look at the
         // type before it reads any content, or this row would hang.
         return (root / "p").string();
       },
       "Raport %s nie może zastąpić czegoś, co nie jest plikiem"},
      {"SomeoneElsesFile",
       [](const fs::path& root, const fs::path&) {
         // Valid JSON with a schema key, but with another value in it: having the key is not
         // enough.
         std::ofstream(root / "notes.json") << "{\"schema\": \"inne\"}";
         return (root / "notes.json").string();
       },
       "Plik %s istnieje i nie jest raportem instalatora; nie zostanie zastąpiony"},
      {"NotJson",
       [](const fs::path& root, const fs::path&) {
         // The right word without any JSON around it must not pass for an earlier report.
         std::ofstream(root / "notes.txt") << "tervok-report";
         return (root / "notes.txt").string();
       },
       "Plik %s istnieje i nie jest raportem instalatora; nie zostanie zastąpiony"},
  };
  for (const RefusedReport& row : rows) {
    SCOPED_TRACE(row.name);
    // A folder for each row keeps the links, pipes and files of one row out of the next.
    const fs::path root = dir_.path() / row.name;
    fs::create_directories(root);
    const std::string given = row.prepare(root, prefix_);
    const std::string hive = Read(prefix_ / "system.reg");
    ReportFile file;
    std::string message = row.message;
    // The row for the empty name has no %s, so its message is compared as it stands.
    if (const std::size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, given);
    EXPECT_EQ(file.Check(given, prefix_), message);
    // After a refusal no name is held, and the hive must still read as it did before the call.
    EXPECT_FALSE(file.named());
    EXPECT_EQ(Read(prefix_ / "system.reg"), hive);
  }
}

TEST_F(ReportFileTest, MissingFolderIsNamedWithTheSystemsText) {
  // The folder is never created. The message is expected to name the folder, not the report in it,
  // and to come from Check, before anything is written.
  ReportFile file;
  const fs::path folder = dir_.path() / "brak";
  EXPECT_EQ(file.Check((folder / "r.json").string(), prefix_),
            "Nie można zapisać raportu w folderze " + folder.string() +
                ": Nie można odnaleźć określonej ścieżki.");
}

// A new name, an empty file and an earlier report are replaced as a whole;
// no temporary file stays behind; a link is replaced at the file it names.
TEST_F(ReportFileTest, ReplacesTheFileAsAWhole) {
  const fs::path report = dir_.path() / "r.json";
  // Opening and closing the stream leaves a file of length zero, which holds no schema but is
  // still accepted for replacement.
  std::ofstream(dir_.path() / "empty.json");
  // A real document of a default report, so that Check recognises the file as an earlier report.
  std::ofstream(dir_.path() / "old.json") << ReportDocument(RunReport{});
  // The target is relative, so it counts from the folder of the link and not from the working
  // directory of the test.
  fs::create_symlink("old.json", dir_.path() / "link.json");
  // r.json does not exist yet, so the three paths cover a new name, an empty file and a link to a
  // report. old.json is reached only through the link.
  for (const fs::path& path : {report, dir_.path() / "empty.json", dir_.path() / "link.json"}) {
    SCOPED_TRACE(path.string());
    ReportFile file;
    ASSERT_EQ(file.Check(path.string(), prefix_), "");
    EXPECT_EQ(file.Write("{\"schema\": \"tervok-report\"}\n"), "");
    EXPECT_EQ(Read(path), "{\"schema\": \"tervok-report\"}\n");
  }
  // Had the link itself been replaced, the new text would sit in link.json as a plain file and
  // old.json would keep its former content.
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "link.json"));
  EXPECT_EQ(Read(dir_.path() / "old.json"), "{\"schema\": \"tervok-report\"}\n");
  std::vector<std::string> names;
  // The order of a directory listing is unspecified, hence the sort. Comparing the complete list
  // reveals a leftover temporary file whatever its name.
  for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty.json", "link.json", "old.json", "prefix", "r.json"}));
}

// A write that fails says why and leaves no temporary file: a folder gone
// since the check, and a name taken meanwhile by a folder that holds files
// (which stays as it was).
TEST_F(ReportFileTest, FailedWriteSaysWhyAndLeavesNothing) {
  const fs::path gone = dir_.path() / "gone";
  fs::create_directories(gone);
  ReportFile first;
  // The check must succeed while the folder is there; the folder is removed only afterwards, so
  // the failure falls to Write.
  ASSERT_EQ(first.Check((gone / "r.json").string(), prefix_), "");
  fs::remove_all(gone);
  EXPECT_EQ(first.Write("{}"), "Nie można zapisać raportu " + (gone / "r.json").string() +
                                   ": Nie można odnaleźć określonej ścieżki.");
  // Write must not create the missing folder again to make room for the report.
  EXPECT_FALSE(fs::exists(gone));

  const fs::path taken = dir_.path() / "taken.json";
  ReportFile second;
  // Nothing has this name yet, so the check passes and the folder made next comes as a surprise to
  // Write.
  ASSERT_EQ(second.Check(taken.string(), prefix_), "");
  fs::create_directories(taken);
  std::ofstream(taken / "kept") << "k";
  EXPECT_EQ(second.Write("{}"), "Nie można zapisać raportu " + taken.string() + ": Odmowa dostępu.");
  EXPECT_EQ(Read(taken / "kept"), "k");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // The folder "gone" is absent since it was removed above, and a temporary file left beside
  // taken.json would show up as a further name.
  EXPECT_EQ(names, (std::vector<std::string>{"prefix", "taken.json"}));
}

}  // namespace
}  // namespace tvk
