// SIGTERM at each stretch of an unattended run: the program stops itself at
// a chosen file write (its test hook TVK_TEST_STOP_AT_WRITE), the test sends
// the signal while it stands still and lets it go on. What the run leaves
// follows the installation driver's failure table:
// - during the required files the run ends with the copy failure box and
//   exit code 5, and nothing after the file set is made;
// - during the further files their folder copies are cut short (the log
//   names each), and the run completes the installation with exit code 5;
// - once the files are in place nothing stops: the run completes with exit
//   code 0 and a log line saying when the request came.
// In every case the log and the installed files agree.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "setup_fixture.h"
#include "tools/sample/medium.h"

namespace tvk::testing {
namespace {

constexpr std::string_view kGstarProduct = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17";
constexpr std::string_view kEntry =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tervo_K V17 GstarCAD 2024 x64";
const std::string kCopyFailedOutcome =
    "Wynik: Instalacja została przerwana: Błąd podczas kopiowania plików. Instalacja zostanie przerwana! "
    "(kod wyjścia 5)\n";
const std::string kCutShortLine = "Przerwano na żądanie kopiowanie plików z \"";
const std::string kCutShortOutcome =
    "Wynik: Instalacja została przerwana podczas kopiowania plików dodatkowych: nie skopiowano wszystkich "
    "plików z \"";
const std::string kCutShortOutcomeTail =
    ". Mimo to instalacja została dokończona: pozostałe pliki, integracja z programem CAD i rejestracja "
    "(wpis dezinstalacji, rekord produktu, tvk.ini) (kod wyjścia 5)\n";
const std::string kAfterFilesLine =
    "Otrzymano sygnał 15, gdy pliki były już na miejscu: niczego nie przerwano, instalacja została "
    "dokończona\n";

// Where the request arrives, as the failure table tells the stretches apart.
enum class Stretch { RequiredFiles, FurtherFiles, FilesInPlace };

struct AbortStep {
  std::string name;
  std::string stopAt;  // text of the Windows path of the write where the program stops
  Stretch stretch;
  int cutShort;  // folder copies the log names as cut short
};

void PrintTo(const AbortStep& c, std::ostream* os) { *os << c.name; }

std::vector<AbortStep> AbortSteps() {
  return {
      {"UninstallDat", "\\Uninstall.dat", Stretch::RequiredFiles, 0},
      {"CopyingAFolder", "\\" + MediumFileName("_exe", 1), Stretch::RequiredFiles, 0},
      {"UnpackingAnArchive", "\\VelmarkTmp\\", Stretch::RequiredFiles, 0},
      {"CadTemplateFolder", "\\pl-PL\\Template\\", Stretch::FurtherFiles, 4},
      {"SingleFile", "\\TvkV17.exe", Stretch::FurtherFiles, 3},
      {"Loader", "\\gcad.lsp", Stretch::FilesInPlace, 0},
      {"Shortcut", ".lnk", Stretch::FilesInPlace, 0},
      {"SettingsFile", "\\TervoK V17\\tvk.ini", Stretch::FilesInPlace, 0},
  };
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class AbortAtStepTest : public SetupTest, public ::testing::WithParamInterface<AbortStep> {};

TEST_P(AbortAtStepTest, SignalEndsTheRunAsTheFailureTableSays) {
  const AbortStep& c = GetParam();
  environment_["TVK_TEST_STOP_AT_WRITE"] = c.stopAt;
  bool signalled = false;
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024"}, [&](pid_t pid) {
    siginfo_t info{};
    // Waits until the program stands still at the write, or ends without
    // reaching it (then it is left for the fixture to collect).
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) return;
    if (info.si_code != CLD_STOPPED) return;
    signalled = kill(pid, SIGTERM) == 0;
    kill(pid, SIGCONT);
  });
  ASSERT_TRUE(signalled) << r.log;
  const std::string product(kGstarProduct);
  const bool completed = c.stretch != Stretch::RequiredFiles;
  EXPECT_EQ(r.exitCode, c.stretch == Stretch::FilesInPlace ? 0 : 5) << r.log;
  EXPECT_EQ(Count(r.log, kCutShortLine), c.cutShort) << r.log;
  switch (c.stretch) {
    case Stretch::RequiredFiles:
      EXPECT_NE(r.log.find("Otrzymano sygnał 15: przerwanie instalacji programu\n"), std::string::npos) << r.log;
      EXPECT_NE(r.log.find("[Komunikat] Błąd podczas kopiowania plików. Instalacja zostanie przerwana!\n"),
                std::string::npos) << r.log;
      EXPECT_TRUE(r.log.ends_with(kCopyFailedOutcome)) << r.log;
      break;
    case Stretch::FurtherFiles:
      EXPECT_NE(r.log.find("Otrzymano sygnał 15: przerwanie instalacji programu\n"), std::string::npos) << r.log;
      EXPECT_EQ(r.log.find("Błąd podczas kopiowania plików"), std::string::npos) << r.log;
      EXPECT_NE(r.log.find("\n" + kCutShortOutcome), std::string::npos) << r.log;
      EXPECT_TRUE(r.log.ends_with(kCutShortOutcomeTail)) << r.log;
      // Single files are still copied.
      for (const char* file : {"\\TvkV17.exe", "\\Uninstall.exe", "\\XCRun.dll"}) {
        EXPECT_TRUE(Exists(product + file)) << file;
      }
      break;
    case Stretch::FilesInPlace:
      EXPECT_EQ(r.log.find("przerwanie instalacji programu"), std::string::npos) << r.log;
      EXPECT_NE(r.log.find(kAfterFilesLine), std::string::npos) << r.log;
      EXPECT_TRUE(r.log.ends_with("Wynik: instalacja zakończona pomyślnie (kod wyjścia 0)\n")) << r.log;
      break;
  }
  // The state left: all of the records, or none of them.
  EXPECT_EQ(Reg(platform::RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Ver") != "<missing>", completed);
  EXPECT_EQ(Exists(product + "\\tvk.ini"), completed);
  EXPECT_EQ(Reg(platform::RegRoot::LocalMachine, kEntry, "DisplayName") != "<missing>", completed);
  EXPECT_EQ(Exists(product + "\\gcad.lsp"), completed);
  EXPECT_EQ(r.out.find("Skrót na pulpicie: C:") != std::string::npos, completed) << r.out;
  // The log and the installed files agree: every file of the installation
  // log is there and named in the run's log and report.
  const std::string bytes = ReadWindowsFile(product + "\\Uninstall.dat");
  EXPECT_EQ(bytes.size() % 260, 0u);
  int installed = 0;
  for (const auto& [kind, path] : DecodeUninstallLog(bytes)) {
    if (kind < 10) continue;
    ++installed;
    EXPECT_TRUE(Exists(path)) << path;
    EXPECT_NE(r.log.find("Zainstalowany plik [" + std::to_string(kind) + "]: " + path + "\n"),
              std::string::npos) << path;
  }
  EXPECT_NE(r.out.find("Zainstalowane pliki: " + std::to_string(installed) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Kod wyjścia: " + std::to_string(r.exitCode) + " ("), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Steps, AbortAtStepTest, ::testing::ValuesIn(AbortSteps()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tvk::testing
