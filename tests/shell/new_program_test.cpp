// A sixth CAD program, described in the test kit alone, is offered by the
// wizard as soon as its descriptor is in the table the wizard gets: its
// environment button, its release page and button, the command line's
// release name, and an unattended installation through every page.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "shell/layout.h"
#include "shell/unattended.h"
#include "support/helpers.h"
#include "testkit/temp_prefix.h"
#include "testkit/test_cad.h"
#include "tools/sample/sample.h"

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;

// The fake program file, the /DIR argument and the expected product paths all build on this
// folder, so they have to agree on it.
constexpr std::string_view kTestCadFolder = "C:\\TestCAD";

// The expected top of 161 continues the product's own column of environment buttons: rbZwCAD sits
// at 129 and the next step is 32. The hidden ZwCAD button therefore still holds its slot here,
// unlike a hidden release button.
TEST(NewProgramLayout, TheWizardOffersTheDescriptorsItIsGiven) {
  ShellSettings settings = ShellSettings::Defaults();
  settings.programs = ProgramsWithTestCad();
  Form form;
  BuildLayout(form, settings);
  const Control& button = form["rbTestCad"];
  EXPECT_EQ(button.parent, "gbSrod");
  EXPECT_EQ(button.caption, "TestCAD");
  EXPECT_EQ(button.top, 161);
  EXPECT_EQ(button.tabOrder, kTestCad);
  EXPECT_TRUE(button.visible);
  const Control& page = form["tsTestCAD"];
  EXPECT_EQ(page.parent, "tcWersja");
  EXPECT_EQ(page.tag, kTestCad);
  const Control& release = form["rbTestCad2031"];
  EXPECT_EQ(release.parent, "tsTestCAD");
  EXPECT_EQ(release.caption, "2031");
  EXPECT_EQ(release.tag, 3);
  EXPECT_EQ((std::vector<int>{release.left, release.top, release.width, release.height}),
            (std::vector<int>{40, 8, 90, 25}));
  // The function that names release buttons has to yield the name the layout used, or a release
  // given by its text could not be matched to its button.
  EXPECT_EQ(ReleaseButtonName(&TestCadProgram(), "2031"), "rbTestCad2031");

  // The product's own table has no such program.
  Form own;
  BuildLayout(own, ShellSettings::Defaults());
  EXPECT_FALSE(own.contains("rbTestCad"));
  EXPECT_FALSE(own.contains("rbTestCad2031"));
}

// The prefix as WINEPREFIX, the sample machine with TestCAD 2031
// registered and its program in kTestCadFolder, and a small sample medium.
class NewProgramRunTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so WINEPREFIX already points at the temporary
  // prefix when the sample machine is made. The checks use EXPECT because the ASSERT macros return
  // from the function and cannot be used in a constructor.
  NewProgramRunTest() {
    MakeSampleMachine();
    auto key = platform::Machine::Current().registry().OpenOrCreate(HKEY_LOCAL_MACHINE, kTestCadReleaseKey);
    EXPECT_TRUE(key);
    prefix_.WriteFile(std::string(kTestCadFolder) + "\\testcad.exe", "MZ");
    MediumOptions options;
    options.filesPerFolder = 2;
    options.filesPerArchive = 2;
    options.fileBytes = 300;
    MakeSampleMedium(folder_.path() / "medium", options);
  }
  // The body of a destructor runs before its members are destroyed, so the working directory is
  // back at start_ before the temporary folders go.
  ~NewProgramRunTest() override { fs::current_path(start_); }

  // Both tests use the same command line and differ just in the table of programs. Parsing accepts
  // environment 5 in either case; whether a program with that number exists is decided later, in
  // RunUnattended.
  int Run(std::span<const CadProgram> programs) {
    std::vector<std::string> args = {"5", "/VERYSILENT", "/RELEASE=2031", "/DIR=" + std::string(kTestCadFolder),
                                     "/MEDIUM=" + (folder_.path() / "medium").string(),
                                     "/LOG=" + (folder_.path() / "run.log").string()};
    const CommandLineResult parsed = ParseCommandLine(args);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    UnattendedRun run{parsed.line, args, folder_.path(), &out_, &err_, nullptr};
    run.programs = programs;
    return RunUnattended(run);
  }
  // Reads the log as raw bytes. If the run wrote no log, the result is an empty string and the
  // searches in the tests fail.
  std::string Log() const {
    std::ifstream in(folder_.path() / "run.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The order of declaration matters: winePrefix_ is built from prefix_, so it must come after it,
  // and it is destroyed before it.
  TempPrefix prefix_;
  TempDir folder_;
  const fs::path start_ = fs::current_path();
  ScopedWinePrefix winePrefix_{prefix_.dir()};
  std::ostringstream out_, err_;
};

TEST_F(NewProgramRunTest, InstallsUnattendedThroughEveryPage) {
  ASSERT_EQ(Run(ProgramsWithTestCad()), kExitInstalled) << err_.str() << Log();
  const std::string log = Log();
  // Each text starts with a space and ends with a line break, so it has to match the tail of a log
  // line whatever stands in front.
  for (const char* line : {" Strona 1 \"Wersja\"\n", " Wybrana wersja: 2031\n", " Strona 2 \"2\"\n",
                           " Strona 3 \"3\"\n", " Strona 7 \"Finish\"\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
  const std::string product = std::string(kTestCadFolder) + "\\TervoK V17\\";
  EXPECT_TRUE(platform::FileExists(product + "acaddoc.lsp"));
  EXPECT_NE(prefix_.ReadFile(product + "tvk.ini").find("\r\nTestCAD=2031\r\n"), std::string::npos);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE,
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tervo_K V17 TestCAD 2031",
                          "DisplayName"),
            "Tervo_K V17 TestCAD 2031");
  EXPECT_NE(out_.str().find("Kod wyjścia: 0 (instalacja zakończona pomyślnie)\n"), std::string::npos)
      << out_.str();
}

// The folder and its registration exist here too, so the refusal comes from the missing table
// entry alone. The log is still written, and its message names the range 0-4 of the product's own
// programs.
TEST_F(NewProgramRunTest, WithoutItsDescriptorTheEnvironmentIsRefused) {
  EXPECT_EQ(Run(CadPrograms()), kExitBadCommandLine);
  EXPECT_FALSE(platform::DirectoryExists(std::string(kTestCadFolder) + "\\TervoK V17"));
  EXPECT_NE(Log().find(" Instalacja bez kreatora wymaga numeru środowiska (0-4) jako pierwszego argumentu"),
            std::string::npos)
      << Log();
}

}  // namespace
}  // namespace tvk::testing
