// The command line from the user's seat: the wizard started with arguments
// it does not know opens all the same, naming them once on standard error;
// an unattended run refuses them.
#include <signal.h>

#include "setup_fixture.h"

namespace tvk::testing {
namespace {

constexpr std::string_view kGstarProduct = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17";

TEST_F(SetupTest, WizardOpensDespiteArgumentsItDoesNotKnow) {
  WithOffscreenDisplay();
  windowLimitSeconds_ = 120;
  bool opened = false;
  const SetupResult r = Run({"3", "4", "/X", "/SUPPRESSMSGBOXES"}, [&](pid_t pid) {
    opened = WaitForText(root_.path() / "run.log", "Strona 0 \"Srodowisko\"\n", pid, 60000);
    kill(pid, SIGKILL);  // the window would wait for a person
  });
  EXPECT_TRUE(opened) << r.err << r.log;
  // One line names what was ignored (the toolkit may add notes of its own).
  const std::string note = "tervok-setup: Pominięto nieznane argumenty: 4 /X\n";
  EXPECT_TRUE(r.err.starts_with(note)) << r.err;
  EXPECT_EQ(r.err.find("Pominięto", note.size()), std::string::npos) << r.err;
  EXPECT_TRUE(r.log.starts_with(
      "Dziennik instalatora Tervo_K V17 (tervok-setup)\nKreator instalacji: tervok-setup 3 4 /X /SUPPRESSMSGBOXES /MEDIUM=")) << r.log;
}

// With an environment and /RELEASE the window passes the environment page
// by itself once it has been shown, before it handles anything else: the
// signal sent when page 0 is logged finds it on the release page.
TEST_F(SetupTest, WizardWithAReleaseOpensOnTheReleasePage) {
  WithOffscreenDisplay();
  windowLimitSeconds_ = 120;
  bool opened = false;
  const SetupResult r = Run({"3", "/RELEASE=2024"}, [&](pid_t pid) {
    opened = WaitForText(root_.path() / "run.log", "Strona 0 \"Srodowisko\"\n", pid, 60000);
    kill(pid, SIGTERM);
  });
  ASSERT_TRUE(opened) << r.err << r.log;
  EXPECT_TRUE(r.log.ends_with("Strona 0 \"Srodowisko\"\nStrona 1 \"Wersja\"\nOtrzymano sygnał 15: przerwanie "
                              "instalacji programu\nWynik: Przerwano sygnałem 15 przed rozpoczęciem instalacji (kod "
                              "wyjścia 5)\n"))
      << r.log;
  EXPECT_EQ(r.exitCode, 5) << r.err << r.log;
}

struct SignalCase {
  const char* name;
  int signal;
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class WizardSignalTest : public SetupTest, public ::testing::WithParamInterface<SignalCase> {};

// SIGTERM or SIGINT to the wizard before the installation: as in an
// unattended run, the log notes the signal and the outcome, and the program
// ends with exit code 5.
TEST_P(WizardSignalTest, EndsWithFiveAndAnOutcomeLine) {
  const SignalCase& c = GetParam();
  WithOffscreenDisplay();
  windowLimitSeconds_ = 120;
  bool opened = false;
  const SetupResult r = Run({"3"}, [&](pid_t pid) {
    opened = WaitForText(root_.path() / "run.log", "Strona 0 \"Srodowisko\"\n", pid, 60000);
    kill(pid, c.signal);
  });
  ASSERT_TRUE(opened) << r.err << r.log;
  EXPECT_EQ(r.exitCode, 5) << r.err << r.log;
  const std::string number = std::to_string(c.signal);
  EXPECT_TRUE(r.log.ends_with("Strona 0 \"Srodowisko\"\nOtrzymano sygnał " + number +
                              ": przerwanie instalacji programu\nWynik: Przerwano sygnałem " + number +
                              " przed rozpoczęciem instalacji (kod wyjścia 5)\n"))
      << r.log;
}

INSTANTIATE_TEST_SUITE_P(Signals, WizardSignalTest,
                         ::testing::Values(SignalCase{"Sigterm", SIGTERM}, SignalCase{"Sigint", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedArgumentTest : public SetupTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedArgumentTest, UnattendedRunEndsWithOne) {
  const RefusedCase& c = GetParam();
  const SetupResult r = Run(c.args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "tervok-setup: " + c.error + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(Exists(std::string(kGstarProduct)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedArgumentTest,
    ::testing::Values(RefusedCase{"UnknownSwitch", {"3", "/X", "/VERYSILENT", "/RELEASE=2024"}, "Nieznany przełącznik: /X"},
                      RefusedCase{"FurtherArgument", {"3", "4", "/SILENT", "/RELEASE=2024"}, "Nadmiarowy argument: 4"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvk::testing
