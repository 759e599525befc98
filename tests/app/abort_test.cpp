// SIGTERM at each step of an unattended run: the program stops itself at a
// chosen file write (its test hook TVK_TEST_STOP_AT_WRITE), the test sends
// the signal while it stands still and lets it go on. Every run ends as
// aborted (exit 5), its log lists what was installed, and nothing of a
// later step is made.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "setup_fixture.h"
#include "testkit/medium.h"

namespace tvk::testing {
namespace {

constexpr std::string_view kGstarProduct = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17";

struct AbortStep {
  std::string name;
  std::string stopAt;  // text of the Windows path of the write where the program stops
  bool recordWritten;  // the product's registry record was written before the signal
};

void PrintTo(const AbortStep& c, std::ostream* os) { *os << c.name; }

std::vector<AbortStep> AbortSteps() {
  return {
      {"UninstallDat", "\\Uninstall.dat", false},
      {"CopyingAFolder", "\\" + MediumFileName("_exe", 1), false},
      {"UnpackingAnArchive", "\\VelmarkTmp\\", false},
      {"SingleFile", "\\TvkV17.exe", false},
      {"Loader", "\\gcad.lsp", false},
      {"Shortcut", ".lnk", false},
      {"SettingsFile", "\\TervoK V17\\tvk.ini", true},
  };
}

class AbortAtStepTest : public SetupTest, public ::testing::WithParamInterface<AbortStep> {};

TEST_P(AbortAtStepTest, SignalEndsTheRunWithFive) {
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
  EXPECT_EQ(r.exitCode, 5) << r.log;
  EXPECT_NE(r.log.find("Otrzymano sygnał 15: przerwanie instalacji programu\n"), std::string::npos) << r.log;
  EXPECT_TRUE(r.log.ends_with("Wynik: Instalacja została przerwana: Błąd podczas kopiowania plików. "
                              "Instalacja zostanie przerwana! (kod wyjścia 5)\n")) << r.log;
  // The log and the installed files agree: every file of the installation
  // log is there and named in the run's log and report.
  const std::string bytes = ReadWindowsFile(std::string(kGstarProduct) + "\\Uninstall.dat");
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
  EXPECT_NE(r.out.find("Kod wyjścia: 5 ("), std::string::npos) << r.out;
  if (!c.recordWritten) {
    EXPECT_EQ(Reg(platform::RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Ver"), "<missing>");
  }
  if (c.name != "Shortcut" && c.name != "SettingsFile") {
    EXPECT_EQ(r.out.find("Skrót na pulpicie: C:"), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, AbortAtStepTest, ::testing::ValuesIn(AbortSteps()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tvk::testing
