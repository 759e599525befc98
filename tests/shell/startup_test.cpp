/*
 * Starts the installer's wizard against a test machine and a recording user interface, then checks
 * what it shows and how it may end. Start creates the form, which reads the registry, the
 * arguments and the medium and probes for write access, so registry values, medium files and
 * faults have to be set up before it. Later clicks and mouse events work on the same form, and the
 * recorded messages, moves and addresses show their effect. A failed probe leads to the rights
 * page instead of the environment page and marks the wizard as ended.
 */
#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "resources/strings/common.h"
#include "resources/strings/shell.h"
#include "shell/layout.h"
#include "shell/unattended.h"
#include "shell/wizard_exit.h"
#include "shell/wizard_fixture.h"
#include "testkit/faults.h"

namespace tvk {
namespace {

using platform::RegRoot;
using testing::WizardTest;

TEST_F(WizardTest, CreationSetsTheInitialState) {
  // Set before Start because the company field takes its text from this value when the form is
  // created.
  m_.Set(RegRoot::CurrentUser, "Software\\Microsoft\\MS Setup (ACME)\\User info", "DefCompany",
         "Pracownia Żółw");
  Start();
  EXPECT_EQ(main_.page(), kPageSrodowisko);
  // -1 stands for no release chosen yet, so an index of 0 would already count as a choice.
  EXPECT_EQ(st().ChosenTag(kAutoCAD), -1);
  EXPECT_EQ(st().ChosenTag(kAutoCADLT), -1);
  EXPECT_EQ(st().ChosenTag(kBricsCAD), -1);
  EXPECT_EQ(st().ChosenTag(kGstarCAD), -1);
  EXPECT_EQ(st().ChosenTag(kZwCAD), -1);
  EXPECT_EQ(st().LtAddOn, -1);
  EXPECT_EQ(st().Srodowisko, 0);
  EXPECT_EQ(st().SysDir, "C:\\windows\\system32");
  // The medium is known here by its host path, while the wizard keeps the Windows form, so the
  // path is converted before comparing.
  EXPECT_EQ(st().sSourceDir, platform::WindowsPath(m_.MediumHost()).value());
  EXPECT_EQ(st().sCadDir, "");
  EXPECT_EQ(C("eFirma").caption, "Pracownia Żółw");
  EXPECT_EQ(C("LabelAppTile").caption, " Tervo_K V17 Instalator (x64) - wydanie: 17.25.04.2");
  EXPECT_EQ(C("cbDudodiz").caption, "DUDODIZ (zainstalowany)");
  EXPECT_FALSE(C("cbDudodiz").enabled);
  EXPECT_FALSE(C("cbDudodiz").checked);
  EXPECT_FALSE(C("bInstalujMimo").visible);
  EXPECT_FALSE(C("rbAcFull").enabled);
  EXPECT_FALSE(C("rbBrics").enabled);
  EXPECT_TRUE(C("rbGstar").enabled);
  EXPECT_FALSE(NextShown());
  EXPECT_FALSE(PrevShown());
  EXPECT_FALSE(st().normalnyKoniec);
  EXPECT_FALSE(st().instalujMimoTo);
  EXPECT_TRUE(ui_.messages.empty());
}

// The number and the button are expected separately because they can disagree: "9" is kept as 9
// though no button is checked, and "abc" gives 0 like "0" does but checks nothing.
struct ArgsCase {
  const char* title;
  std::vector<std::string> args;
  int srodowisko;
  const char* checked;  // "" none
};

class StartupArgsTest : public WizardTest, public ::testing::WithParamInterface<ArgsCase> {};

TEST_P(StartupArgsTest, FirstArgumentPreselectsTheEnvironment) {
  const ArgsCase& c = GetParam();
  Start(c.args);
  EXPECT_EQ(st().Srodowisko, c.srodowisko);
  std::string checked;
  // Names of checked buttons are joined, so two buttons checked at once give a text that matches
  // no row.
  for (const char* rb : {"rbAcFull", "rbAcLT", "rbBrics", "rbGstar", "rbZwCAD"}) {
    if (C(rb).checked) checked += rb;
  }
  EXPECT_EQ(checked, c.checked);
  // Going on depends on a checked button and not on the number: with "4" the environment is 4, but
  // Next stays hidden.
  EXPECT_EQ(NextShown(), !checked.empty());
  EXPECT_FALSE(PrevShown());
  EXPECT_EQ(main_.page(), kPageSrodowisko);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupArgsTest,
    ::testing::Values(ArgsCase{"None", {}, 0, ""},
                      // A disabled button is checked all the same.
                      ArgsCase{"Zero", {"0"}, 0, "rbAcFull"},
                      ArgsCase{"Empty", {""}, 0, "rbAcFull"},
                      ArgsCase{"One", {"1"}, 1, "rbAcLT"},
                      ArgsCase{"Two", {"2"}, 2, "rbBrics"},
                      ArgsCase{"Three", {"3", "ignored"}, 3, "rbGstar"},
                      ArgsCase{"Four", {"4"}, 4, ""},
                      ArgsCase{"Nine", {"9"}, 9, ""},
                      ArgsCase{"Letters", {"abc"}, 0, ""}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) { return info.param.title; });

TEST_F(WizardTest, AUserChoiceOverwritesAnUnofferedPreselection) {
  Start({"9"});
  main_.Click("rbGstar");
  EXPECT_EQ(st().Srodowisko, kGstarCAD);
  EXPECT_TRUE(NextShown());
}

TEST_F(WizardTest, CbPonownieFollowsAnEarlierInstallation) {
  // Creation happens once for a form, so each round builds its own machine, interface and form
  // instead of using those of the fixture.
  for (bool earlier : {false, true}) {
    testing::CadMachine machine;
    if (earlier) machine.Set(RegRoot::LocalMachine, "Software\\Velmark\\Tvk17", "Ver", "17.25.04.2");
    testing::FakeUi ui;
    TfMain main(ui, ShellSettings::Defaults());
    main.FormCreate({}, machine.MediumDir());
    EXPECT_EQ(main.form()["cbPonownie"].visible, earlier);
    // On a first installation the box is hidden yet checked; after an earlier one it is shown and
    // unchecked. Code that reads the check mark must not take it for a user's choice while the box
    // is hidden.
    EXPECT_EQ(main.form()["cbPonownie"].checked, !earlier);
    EXPECT_EQ(main.st().jestTervo, earlier);
  }
}

TEST_F(WizardTest, WithoutWriteAccessToTheMachineRegistryTheWizardStops) {
  // The fault must be in place before Start, as the probe runs during creation.
  tvk::testing::Faults(m_.machine()).SetHiveReadOnly(RegRoot::LocalMachine);
  Start({"3"});
  EXPECT_EQ(main_.page(), kPageUprawnienia);
  EXPECT_EQ(C("LabelAdmistr").caption, text::kNoWriteAccess);
  EXPECT_TRUE(st().normalnyKoniec);
  EXPECT_FALSE(NextShown());
  EXPECT_FALSE(PrevShown());
  // The argument is still taken over although the wizard has stopped, so the number alone does not
  // mean that the environment page was reached.
  EXPECT_EQ(st().Srodowisko, kGstarCAD);
  // Close ends the program without a question.
  main_.Click("CloseButton");
  EXPECT_TRUE(ui_.terminated);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(WizardTest, WithoutWriteAccessToTheSystemFolderTheWizardStops) {
  tvk::testing::Faults(m_.machine()).SetFolderReadOnly("C:\\windows\\system32");
  Start();
  EXPECT_EQ(main_.page(), kPageUprawnienia);
  EXPECT_TRUE(st().normalnyKoniec);
  EXPECT_FALSE(NextShown());
  // The key was created before the folder was tried.
  EXPECT_TRUE(m_.machine().registry().KeyExists(RegRoot::LocalMachine, "Software\\Velmark"));
}

TEST_F(WizardTest, WriteAccessProbeLeavesTheKeyAndNoFile) {
  Start();
  EXPECT_EQ(main_.page(), kPageSrodowisko);
  EXPECT_TRUE(m_.machine().registry().KeyExists(RegRoot::LocalMachine, "Software\\Velmark"));
  // The probe writes this file to test the folder and has to delete it again, whereas the key it
  // creates is meant to stay.
  EXPECT_FALSE(platform::PathExists("C:\\windows\\system32\\xjtvk.txt"));
  EXPECT_FALSE(main_.ProbeWriteAccess(""));
  EXPECT_TRUE(main_.ProbeWriteAccess("C:\\windows"));
}

// A full disk at the write-access probe is no want of rights: the page says
// the disk is full and names what could not be written, and closing the
// wizard there ends it as a failed installation.
TEST_F(WizardTest, AFullDiskAtTheProbeIsNamedNotTakenForMissingRights) {
  // No byte may be written while the form is created. The limit is lifted right after, so it
  // affects nothing but creation.
  tvk::testing::Faults(m_.machine()).SetWriteBudget(0);
  Start({"3"});
  tvk::testing::Faults(m_.machine()).SetWriteBudget(std::nullopt);
  EXPECT_EQ(main_.page(), kPageUprawnienia);
  // The message names the host file of the registry, not a Windows path, so the expected text is
  // built from the machine's folder.
  const std::string hive = (m_.machine().dir() / "system.reg").string();
  EXPECT_EQ(C("LabelAdmistr").caption,
            "Instalator nie może kontynuować pracy, ponieważ na dysku jest za mało miejsca!\r\r"
            "Nie można zapisać pliku rejestru " + hive + ": Na dysku jest za mało miejsca.\r\r"
            "Należy zwolnić miejsce na dysku i ponownie uruchomić instalator.");
  EXPECT_TRUE(st().normalnyKoniec);
  EXPECT_FALSE(NextShown());
  // The page is the same as for missing rights, so the exit code has to come from the cause and
  // not from the page alone.
  EXPECT_EQ(WizardExitCode(main_), kExitFailed);
}

// Whatever the umask, the probe file is made writable and so never
// outlives the probe, and the probe succeeds.
TEST_F(WizardTest, TheProbeFileNeverOutlivesTheProbeWhateverTheUmask) {
  // 0222 takes the write bits from new files, so one asked for with mode 0666 would get 0444. The
  // umask belongs to the whole process, so the old one is restored straight after Start, before a
  // check can end the test.
  const mode_t mask = umask(0222);
  Start();
  umask(mask);
  EXPECT_EQ(main_.page(), kPageSrodowisko);
  EXPECT_FALSE(platform::PathExists("C:\\windows\\system32\\xjtvk.txt"));
}

TEST_F(WizardTest, CloseAsksUnlessTheWizardHasEnded) {
  Start();
  // Answers are used in order: the first click on Close gets No and the wizard goes on, the second
  // gets Yes.
  ui_.answers = {MsgResult::No, MsgResult::Yes};
  main_.Click("CloseButton");
  EXPECT_FALSE(ui_.terminated);
  // Stops the test if no message came, as the lines below read the first one.
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].text, "Czy na pewno zakończyć działanie instalatora ?");
  EXPECT_EQ(ui_.messages[0].type, MsgType::Confirmation);
  EXPECT_EQ(ui_.messages[0].buttons, MsgButtons::YesNo);
  main_.Click("CloseButton");
  EXPECT_TRUE(ui_.terminated);
  EXPECT_TRUE(main_.session().terminated);
  // Nothing runs after the end.
  main_.Click("rbGstar");
  EXPECT_FALSE(C("rbGstar").checked);
}

struct DragCase {
  float downX, downY, moveX, moveY;
  int dx, dy;
};

TEST_F(WizardTest, DraggingTheTitleBarMovesTheWindowByTheRoundedOffset) {
  // The last row covers offsets that are not halves: 1.0 - 1.25 = -0.25 becomes 0, and 8.5 - 7.75
  // = 0.75 becomes 1.
  const DragCase cases[] = {
      {10, 10, 25, 4, 15, -6},
      // Halves round to the even neighbour.
      {0, 0, 2.5f, -2.5f, 2, -2},
      {0, 0, 3.5f, 0.5f, 4, 0},
      {1.25f, 7.75f, 1.0f, 8.5f, 0, 1}};
  for (const DragCase& c : cases) {
    // The recorded offsets add up over calls, so they are cleared before each case.
    ui_.movedX = ui_.movedY = 0;
    main_.AppBarMouseDown(c.downX, c.downY);
    EXPECT_TRUE(ui_.handCursor);
    EXPECT_TRUE(st().Mouse_Cl);
    main_.AppBarMouseMove(c.moveX, c.moveY);
    EXPECT_EQ(ui_.movedX, c.dx);
    EXPECT_EQ(ui_.movedY, c.dy);
    // The grab point stays: the same pointer position moves the same again.
    main_.AppBarMouseMove(c.moveX, c.moveY);
    EXPECT_EQ(ui_.movedX, 2 * c.dx);
    main_.AppBarMouseUp();
    EXPECT_FALSE(ui_.handCursor);
    EXPECT_FALSE(st().Mouse_Cl);
    // With the button released a move must be ignored; were it not, the extra 100 would show in
    // movedX.
    main_.AppBarMouseMove(c.moveX + 100, c.moveY);
    EXPECT_EQ(ui_.movedX, 2 * c.dx);
  }
}

TEST_F(WizardTest, HelpShowsTheInstallationGuideOfTheMedium) {
  m_.MediumFile("Instalacja programu.pdf");
  Start();
  main_.Click("bHelp");
  ASSERT_EQ(ui_.pdfsShown.size(), 1u);
  EXPECT_EQ(ui_.pdfsShown[0].first, "Instalacja");
  // The handler passes a host path to the viewer, so it is turned back into the Windows name for
  // the comparison.
  EXPECT_EQ(platform::WindowsPath(ui_.pdfsShown[0].second).value(),
            m_.MediumDir() + "Instalacja programu.pdf");
}

TEST_F(WizardTest, AnExceptionInAHandlerIsShownAndTheWizardStays) {
  // The key has to exist for the fault to matter: it is found, but reading it fails while the form
  // is created.
  m_.Set(RegRoot::LocalMachine, "Software\\Velmark\\Tvk17", "Firma", "X");
  tvk::testing::Faults(m_.machine()).SetKeyFault(RegRoot::LocalMachine, "Software\\Velmark\\Tvk17",
                                    tvk::testing::KeyFault::Unreadable);
  Start();
  // Exactly one message: the failure is reported once, and creation still ends on the first page.
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].type, MsgType::Error);
  EXPECT_EQ(ui_.messages[0].buttons, MsgButtons::Ok);
  EXPECT_EQ(ui_.messages[0].text, text::kRegistryAccessDenied);
  EXPECT_EQ(main_.page(), kPageSrodowisko);
  EXPECT_FALSE(ui_.terminated);
}

// Environment variables belong to the whole process, so they are cleared first to test the
// defaults and again after use to keep later tests unaffected.
TEST(ShellSettings, DefaultsAndHostOverrides) {
  ::unsetenv("TVK_WEB_URL");
  ::unsetenv("TVK_AUTHOR");
  EXPECT_EQ(ShellSettings::FromEnvironment().webUrl, text::kDefaultWebUrl);
  EXPECT_EQ(ShellSettings::FromEnvironment().authorCredit, text::kDefaultAuthorCredit);
  ::setenv("TVK_WEB_URL", "https://example.test/tvk", 1);
  ::setenv("TVK_AUTHOR", "Autor: Jan Testowy", 1);
  // The settings are read once into this object; clearing the variables below must not change it.
  const ShellSettings s = ShellSettings::FromEnvironment();
  ::unsetenv("TVK_WEB_URL");
  ::unsetenv("TVK_AUTHOR");
  EXPECT_EQ(s.webUrl, "https://example.test/tvk");
  EXPECT_EQ(s.authorCredit, "Autor: Jan Testowy");

  testing::FakeUi ui;
  // The captions are filled by the constructor already, since FormCreate is not called here.
  TfMain main(ui, s);
  EXPECT_EQ(main.form()["lWeb"].caption, "https://example.test/tvk");
  EXPECT_EQ(main.form()["Label5"].caption,
            std::string(text::kDudodizDescription) + "\rAutor: Jan Testowy");
}

TEST_F(WizardTest, TheWebLabelOpensItsAddress) {
  Start();
  main_.Click("lWeb");
  // Comparing the whole list shows that one click opens the address once and nothing else.
  EXPECT_EQ(ui_.urls, std::vector<std::string>{std::string(text::kDefaultWebUrl)});
  EXPECT_EQ(main_.page(), kPageSrodowisko);
}

}  // namespace
}  // namespace tvk
