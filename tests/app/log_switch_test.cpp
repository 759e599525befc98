// The /LOG switch is checked before anything happens: a log may not replace
// a registry file of the machine prefix or a file that is not a log of
// ours, and a log that cannot be written fails an otherwise good run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "setup_fixture.h"

namespace tvk::testing {
namespace {

constexpr std::string_view kHeader = "Dziennik instalatora Tervo_K V17 (tervok-setup)\n";
constexpr std::string_view kGstarProduct = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17";

struct RefusedCase {
  std::string name;
  // Prepares the file system; returns the /LOG value. `root` is a scratch
  // folder, `prefix` the machine prefix.
  std::string (*prepare)(const fs::path& root, const fs::path& prefix);
  // The message after "tervok-setup: ", with %s for the /LOG value.
  std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const std::string kHiveMessage = "Dziennik nie może zastąpić pliku rejestru prefiksu maszyny: %s";

std::vector<RefusedCase> RefusedCases() {
  return {
      {"Empty", [](const fs::path&, const fs::path&) { return std::string(); },
       "Przełącznik /LOG wymaga nazwy pliku dziennika"},
      {"MachineHive", [](const fs::path&, const fs::path& prefix) { return (prefix / "system.reg").string(); },
       kHiveMessage},
      {"UserHiveThroughDotDot",
       [](const fs::path&, const fs::path& prefix) { return (prefix / "drive_c" / ".." / "user.reg").string(); },
       kHiveMessage},
      {"HiveNameInOtherCase",
       [](const fs::path&, const fs::path& prefix) { return (prefix / "UserDef.REG").string(); }, kHiveMessage},
      {"LinkToHive",
       [](const fs::path& root, const fs::path& prefix) {
         fs::create_symlink(prefix / "system.reg", root / "link.log");
         return (root / "link.log").string();
       },
       kHiveMessage},
      {"LinkToMissingHive",
       [](const fs::path& root, const fs::path& prefix) {
         fs::create_symlink(prefix / "userdef.reg", root / "dangling.log");
         fs::remove(prefix / "userdef.reg");
         return (root / "dangling.log").string();
       },
       kHiveMessage},
      {"HardLinkOfHive",
       [](const fs::path& root, const fs::path& prefix) {
         fs::create_hard_link(prefix / "user.reg", root / "hard.log");
         return (root / "hard.log").string();
       },
       kHiveMessage},
      {"PrefixThroughLink",
       [](const fs::path& root, const fs::path& prefix) {
         fs::create_directory_symlink(prefix, root / "prefix-link");
         return (root / "prefix-link" / "system.reg").string();
       },
       kHiveMessage},
      {"FileOfSomeoneElse",
       [](const fs::path& root, const fs::path&) {
         std::ofstream(root / "notes.txt") << "ważne notatki\n";
         return (root / "notes.txt").string();
       },
       "Plik %s istnieje i nie jest dziennikiem instalatora; nie zostanie zastąpiony"},
      {"HeaderNotOnTheFirstLine",
       [](const fs::path& root, const fs::path&) {
         std::ofstream(root / "other.log") << "wstęp\n" << kHeader;
         return (root / "other.log").string();
       },
       "Plik %s istnieje i nie jest dziennikiem instalatora; nie zostanie zastąpiony"},
      {"Folder", [](const fs::path& root, const fs::path&) { return root.string(); },
       "Nie można utworzyć dziennika: %s: Odmowa dostępu."},
      {"PipeWithoutReader",
       [](const fs::path& root, const fs::path&) {
         mkfifo((root / "pipe").c_str(), 0644);
         return (root / "pipe").string();
       },
       "Nie można utworzyć dziennika: %s: Odmowa dostępu."},
      {"MissingFolder", [](const fs::path& root, const fs::path&) { return (root / "no" / "run.log").string(); },
       "Nie można utworzyć dziennika: %s: Nie można odnaleźć określonej ścieżki."},
  };
}

class LogRefusedTest : public SetupTest, public ::testing::WithParamInterface<RefusedCase> {};

// Refused with exit code 1 before anything is read or written: the named
// file, the hives and the machine are as they were, and no log exists.
TEST_P(LogRefusedTest, EndsWithOneAndTouchesNothing) {
  const RefusedCase& c = GetParam();
  const fs::path scratch = root_.path() / "scratch";
  fs::create_directories(scratch);
  const std::string given = c.prepare(scratch, prefixDir_);
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(scratch))
    if (entry.is_regular_file()) before[entry.path().string()] = ReadHostFile(entry.path());
  for (const char* hive : {"system.reg", "user.reg", "userdef.reg"})
    if (fs::exists(prefixDir_ / hive)) before[hive] = ReadHostFile(prefixDir_ / hive);
  logSwitch_ = "/LOG=" + given;
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024"});
  std::string message = c.message;
  if (const std::size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, given);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "tervok-setup: " + message + "\n");
  EXPECT_EQ(r.out, "");
  for (const auto& [name, bytes] : before) {
    const fs::path path = name.find('/') == std::string::npos ? prefixDir_ / name : fs::path(name);
    EXPECT_EQ(ReadHostFile(path), bytes) << name;
  }
  EXPECT_FALSE(fs::exists(root_.path() / "run.log"));
  EXPECT_FALSE(Exists(kGstarProduct));
}

INSTANTIATE_TEST_SUITE_P(Cases, LogRefusedTest, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return info.param.name; });

// A previous log, an empty file and a device are written; the log starts
// with its header, whatever was in the file before is gone.
TEST_F(SetupTest, PreviousLogAndEmptyFileAreReplaced) {
  for (const std::string& before : {std::string(kHeader) + "Wynik: stary wpis (kod wyjścia 0)\n", std::string()}) {
    SCOPED_TRACE(before);
    { std::ofstream(root_.path() / "run.log", std::ios::binary | std::ios::trunc) << before; }
    const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2023"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(r.log.starts_with(std::string(kHeader) + "Instalacja bez kreatora: tervok-setup 3 /VERYSILENT "
                                                         "/RELEASE=2023 /MEDIUM="))
        << r.log;
    EXPECT_EQ(r.log.find("stary wpis"), std::string::npos);
    EXPECT_TRUE(r.log.ends_with("(kod wyjścia 3)\n")) << r.log;
  }
  logSwitch_ = "/LOG=/dev/null";
  EXPECT_EQ(Run({"3", "/VERYSILENT", "/RELEASE=2023"}).exitCode, 3);
}

// A log that cannot be written (a full disk, here /dev/full) is said on
// standard error, and a run that would have ended with 0 ends with 4;
// another outcome keeps its code.
TEST_F(SetupTest, LogWriteFailureTurnsSuccessIntoFour) {
  struct Row {
    std::vector<std::string> args;
    int exitCode;
  };
  logSwitch_ = "/LOG=/dev/full";
  for (const Row& row : {Row{{"3", "/VERYSILENT", "/RELEASE=2024"}, 4}, Row{{"3", "/VERYSILENT", "/RELEASE=2023"}, 3}}) {
    SCOPED_TRACE(row.exitCode);
    const SetupResult r = Run(row.args);
    EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
    EXPECT_TRUE(r.err.ends_with("tervok-setup: Nie można zapisać dziennika /dev/full: Na dysku jest za mało miejsca.\n"))
        << r.err;
  }
  // The installation itself went through.
  EXPECT_NE(Reg(platform::RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Ver"), "<missing>");
}

}  // namespace
}  // namespace tvk::testing
