// Starting programs through Wine and showing the medium's documents.
#include "support/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "support/helpers.h"
#include "testkit/fake_ui.h"
#include "testkit/real_wine.h"
#include "testkit/temp_prefix.h"

namespace tvk {
namespace {

namespace fs = std::filesystem;
using testing::FakeUi;
using testing::TempDir;
using testing::TempPrefix;

// Tests RunAndWait with small shell scripts in place of Wine, and once with real Wine, then
// ShowDocument with a user interface that only records. The script tests point PATH at a temporary
// folder, so the launcher can find nothing but what the test put there. A script leaves its
// observations in a log file in that same folder, and the test compares the log's text with what
// it expects. The registry hive is shared with the started program, so one test reads it before
// and after the runs.
std::string ReadHostFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stream is a temporary, so the file is closed at the end of this statement. A script still
// open for writing could not be executed. The permissions then add the execute bit, which a newly
// created file lacks.
void WriteScript(const fs::path& p, const std::string& body) {
  std::ofstream(p) << "#!/bin/sh\n" << body;
  fs::permissions(p, fs::perms::owner_all);
}

// Sets PATH for one test and restores it afterwards.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("PATH")) old_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    // An unset PATH is removed again rather than restored as an empty string, which is a different
    // state.
    if (old_) setenv("PATH", old_->c_str(), 1); else unsetenv("PATH");
  }
 private:
  std::optional<std::string> old_;
};

class RunAndWaitTest : public ::testing::Test {
 protected:
  // A `wine` and a `wineserver` that record how they were started (only
  // shell built-ins: PATH holds nothing else). The program writes a value
  // into the machine hive the first time it runs, as a Wine program's
  // server saves it.
  void InstallFakeWine() {
    // The log is rewritten on each start, so it holds the latest run alone: the prefix line, then
    // one bracketed line for each argument. The "ran" file limits the hive change to the first
    // run. Exit code 7 makes each run end with a failure status, which RunAndWait is expected not
    // to raise as an error.
    WriteScript(bin_.path() / "wine",
                "{ echo \"WINEPREFIX=$WINEPREFIX\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; }"
                " > '" + (bin_.path() / "wine.log").string() + "'\n"
                "[ -e '" + (bin_.path() / "ran").string() + "' ] || {\n"
                "  printf '\\n[Software\\\\\\\\Demo] 1700000000\\n\"Installed\"=\"tak\"\\n' >> \"$WINEPREFIX/system.reg\"\n"
                "  : > '" + (bin_.path() / "ran").string() + "'\n}\nexit 7\n");
    // The log comes into being on any start, so its absence shows that no wineserver was called.
    WriteScript(bin_.path() / "wineserver",
                "echo \"$*\" > '" + (bin_.path() / "wineserver.log").string() + "'\n");
  }
  // Joins the message and the code, as in "Failed to execute program.  Error Code 2|2", so one
  // comparison covers both. Exceptions of another type pass through and fail the test.
  std::string ExpectExecuteError(std::string_view program, std::string_view params) {
    try {
      RunAndWait(program, params);
    } catch (const EExecuteError& e) {
      return e.what() + std::string("|") + std::to_string(e.code());
    }
    return "no error";
  }

  TempPrefix prefix_;
  TempDir bin_;
};

TEST_F(RunAndWaitTest, AMissingProgramRaisesCodeTwo) {
  InstallFakeWine();
  ScopedPath path(bin_.path().string());
  for (std::string_view program : {"C:\\_RizA\\VozeRureru_setup.exe", "_RizA\\nothing.exe",
                                   "C:\\windows\\system32\\nothing.exe"}) {
    EXPECT_EQ(ExpectExecuteError(program, "/SILENT"), "Failed to execute program.  Error Code 2|2")
        << program;
  }
  // The script would have created this log on any start, so the missing file is detected before
  // Wine is tried.
  EXPECT_FALSE(fs::exists(bin_.path() / "wine.log"));
}

TEST_F(RunAndWaitTest, WithoutWineAProgramCannotRun) {
  // The program file must exist, otherwise the error would be code 2 for a missing file instead of
  // 193.
  prefix_.WriteFile("C:\\_RizA\\Rad2Evo_setup.exe", "MZ");
  ScopedPath path(bin_.path().string());  // an empty folder: no wine
  EXPECT_EQ(ExpectExecuteError("C:\\_RizA\\Rad2Evo_setup.exe", ""),
            "Failed to execute program.  Error Code 193|193");
}

TEST_F(RunAndWaitTest, StartsTheProgramThroughWineInThePrefixAndWaits) {
  InstallFakeWine();
  prefix_.WriteFile("C:\\_RizA\\Rad2Evo_setup.exe", "MZ");
  ScopedPath path(bin_.path().string());
  // Loads the hive before the program runs.
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\Demo", "Installed"), "");

  struct Row { std::string params; std::vector<std::string> args; };
  // The third row covers the quoting rules. Two backslashes before a quote give one backslash and
  // open a quoted part, so the first argument is a\b c. One backslash before a quote gives a plain
  // quote, as in d"e. Backslashes not followed by a quote stay, as in f\g.
  const Row rows[] = {
      {"/SP- /SILENT /NOICONS /LANG=Polski", {"/SP-", "/SILENT", "/NOICONS", "/LANG=Polski"}},
      {"  \"/DIR=C:\\Program Files\\Demo\"\t/X ", {"/DIR=C:\\Program Files\\Demo", "/X"}},
      {"a\\\\\"b c\" d\\\"e f\\g", {"a\\b c", "d\"e", "f\\g"}},
      {"", {}},
  };
  // Only the first of the four runs changes the hive, so the value read after the loop has also
  // survived the three later runs.
  for (const Row& row : rows) {
    // The spelling differs in case from the file written above, while the log must show the path
    // as it is on disk.
    RunAndWait("c:\\_riza\\RAD2EVO_SETUP.EXE", row.params);
    std::string expected = "WINEPREFIX=" + prefix_.dir().string() + "\n[" +
                           prefix_.Host("C:\\_RizA\\Rad2Evo_setup.exe").string() + "]\n";
    for (const auto& a : row.args) expected += "[" + a + "]\n";
    EXPECT_EQ(ReadHostFile(bin_.path() / "wine.log"), expected) << row.params;
  }
  // No wineserver runs on the prefix: nothing else is waited for.
  EXPECT_FALSE(fs::exists(bin_.path() / "wineserver.log"));
  // What the program wrote into the hive is seen, not overwritten.
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "Software\\Demo", "Installed"), "tak");
}

// The zone pinned for the installer's own time conversions stays its own:
// a started program sees TZ as the installer was given it.
TEST_F(RunAndWaitTest, AStartedProgramSeesTheTimeZoneTheInstallerWasGiven) {
  // The form without a colon prints "unset" only when TZ is missing; an empty TZ would print an
  // empty line.
  WriteScript(bin_.path() / "wine", "echo \"${TZ-unset}\" > '" + (bin_.path() / "tz.log").string() + "'\n");
  prefix_.WriteFile("C:\\_RizA\\Rad2Evo_setup.exe", "MZ");
  ScopedPath path(bin_.path().string());
  const char* old = std::getenv("TZ");
  // A copy is kept because the loop changes TZ, after which the pointer from getenv may no longer
  // be valid.
  const std::optional<std::string> given = old ? std::optional<std::string>(old) : std::nullopt;

  struct Row { std::optional<std::string> tz; std::string own; std::string child; };
  // The second row gives the same value that pinning would choose, and the child must still see
  // it, so comparing values is not enough to tell a pinned zone from a given one. The last row
  // repeats the first after UTC, to show that no earlier zone is remembered.
  const Row rows[] = {
      {std::nullopt, ":/etc/localtime", "unset\n"},
      {":/etc/localtime", ":/etc/localtime", ":/etc/localtime\n"},
      {"UTC", "UTC", "UTC\n"},
      {std::nullopt, ":/etc/localtime", "unset\n"},
  };
  for (const Row& row : rows) {
    if (row.tz) setenv("TZ", row.tz->c_str(), 1); else unsetenv("TZ");
    // Pinning has to follow the change of TZ and precede the start, since it is here that the
    // given value is taken in.
    PinLocalTimeZone();
    const char* own = std::getenv("TZ");
    EXPECT_EQ(own ? std::string(own) : "unset", row.own) << row.tz.value_or("unset");
    RunAndWait("C:\\_RizA\\Rad2Evo_setup.exe", "");
    EXPECT_EQ(ReadHostFile(bin_.path() / "tz.log"), row.child) << row.tz.value_or("unset");
  }
  if (given) setenv("TZ", given->c_str(), 1); else unsetenv("TZ");
  // Makes the C library read the restored TZ again, so later tests do not convert times with the
  // last row's zone.
  tzset();
}

TEST_F(RunAndWaitTest, ARelativeProgramIsFoundFromTheCurrentFolder) {
  InstallFakeWine();
  prefix_.WriteFile("C:\\medium\\_RizA\\VozeRureru_setup.exe", "MZ");
  ScopedPath path(bin_.path().string());
  const fs::path old = fs::current_path();
  // The host's current folder is moved into the prefix, so the relative name resolves to
  // C:\medium\_RizA, and the log must show the full host path.
  fs::current_path(prefix_.Host("C:\\medium"));
  RunAndWait("_RizA\\VozeRureru_setup.exe", "/SILENT");
  fs::current_path(old);
  EXPECT_EQ(ReadHostFile(bin_.path() / "wine.log"),
            "WINEPREFIX=" + prefix_.dir().string() + "\n[" +
                prefix_.Host("C:\\medium\\_RizA\\VozeRureru_setup.exe").string() + "]\n[/SILENT]\n");
}

// A real Windows program in a real prefix made by wineboot. Another Wine
// program of the prefix keeps running meanwhile (waiting for a key): the
// call returns when its own program has ended, not when the other ends.
TEST(RunAndWaitRealWineTest, RunsCmdAndWaitsForItAlone) {
  TVK_REQUIRE_REAL_WINE();
  TempDir temp;
  const fs::path prefix = temp.path() / "prefix";
  ASSERT_EQ(testing::MakeRealWinePrefix(prefix), "");
  // Declared after the temporary folder and so destroyed before it: Wine's processes are ended
  // while their prefix still exists, even when an assertion leaves the test early.
  struct Cleanup {
    fs::path prefix;
    ~Cleanup() { testing::KillRealWine(prefix); }
  } cleanup{prefix};
  platform::ScopedMachine machine(platform::Machine::Open(prefix));
  // Opened for writing, so the pipe is the standard input of pause, which keeps waiting until the
  // test sends a line.
  FILE* other = ::popen((testing::WineEnv(prefix) + "wine cmd /c pause >/dev/null 2>&1").c_str(), "w");
  ASSERT_NE(other, nullptr);
  const fs::path marker = platform::HostPath("C:\\tvk_run_marker.txt");
  // The file is there when the call returns.
  RunAndWait("C:\\windows\\system32\\cmd.exe", "/c echo gotowe> C:\\tvk_run_marker.txt");
  // cmd ends the line with CR LF. The command has no space before the redirection, because echo
  // would write that too.
  EXPECT_EQ(ReadHostFile(marker), "gotowe\r\n");
  // The key press that lets the other program finish, so that pclose can collect it.
  std::fputs("\n", other);
  ::pclose(other);
}

class ShowDocumentTest : public ::testing::Test {
 protected:
  // ui_ must stay declared before session_, since members are built in declaration order and the
  // session is given ui_. The source folder ends in a backslash, and the documents are looked for
  // there.
  ShowDocumentTest() : session_(ui_) { session_.st.sSourceDir = "C:\\medium\\"; }
  TempPrefix prefix_;
  FakeUi ui_;
  Session session_;
};

TEST_F(ShowDocumentTest, AMissingDocumentIsReportedByItsFileName) {
  struct Row { std::string caption, file, text; };
  // The third row has a subfolder, and only the last part of its path may appear in the message.
  const Row rows[] = {
      {"Instalacja", "Instalacja programu.pdf", "Nie odnaleziony plik \"Instalacja programu.pdf\"!"},
      {"Historia", "Czytaj aktualizacje.pdf", "Nie odnaleziony plik \"Czytaj aktualizacje.pdf\"!"},
      {"Historia", "docs\\Zmiany.pdf", "Nie odnaleziony plik \"Zmiany.pdf\"!"},
  };
  for (const Row& r : rows) ShowDocument(session_, r.caption, r.file);
  // Stops the test on a wrong count, as the loop below indexes three messages.
  ASSERT_EQ(ui_.messages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ui_.messages[i].text, rows[i].text);
    EXPECT_EQ(ui_.messages[i].type, MsgType::Error);
    EXPECT_EQ(ui_.messages[i].buttons, MsgButtons::Ok);
  }
  EXPECT_TRUE(ui_.pdfsShown.empty());
}

TEST_F(ShowDocumentTest, EachCallShowsItsOwnViewer) {
  prefix_.WriteFile("C:\\medium\\Instalacja programu.pdf", "%PDF-1.4\n");
  prefix_.WriteFile("C:\\medium\\Czytaj aktualizacje.pdf", "%PDF-1.4\n");
  ShowDocument(session_, "Instalacja", "Instalacja programu.pdf");
  ShowDocument(session_, "Historia", "Czytaj aktualizacje.pdf");
  // Repeats the first document: it must be shown again, not skipped as already seen.
  ShowDocument(session_, "Instalacja", "Instalacja programu.pdf");
  using P = std::pair<std::string, std::string>;
  const std::string guide = prefix_.Host("C:\\medium\\Instalacja programu.pdf").string();
  EXPECT_EQ(ui_.pdfsShown, (std::vector<P>{
                               {"Instalacja", guide},
                               {"Historia", prefix_.Host("C:\\medium\\Czytaj aktualizacje.pdf").string()},
                               {"Instalacja", guide}}));
  EXPECT_TRUE(ui_.messages.empty());
}

}  // namespace
}  // namespace tvk
