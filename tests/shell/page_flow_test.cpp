/*
 * Drives the wizard's main form through its pages by clicking controls by name, then checks the
 * page reached, the controls' state and the values kept in the shared state that st() returns. The
 * tests cover the version comparison on leaving the environment page, the walk forward to the
 * ready page and back, the choice of folder, the special cases of AutoCAD LT and ZwCAD, and the
 * abort and finish buttons. The registry and files a test needs are set up before Start, and the
 * answers to dialogs are queued in the fake UI before the click that asks for them.
 */
#include <gtest/gtest.h>

#include "resources/strings/shell.h"
#include "shell/wizard_fixture.h"

namespace tvk {
namespace {

using platform::RegRoot;
using testing::WizardTest;

// This form, with its trailing backslash, is what the folder label shows; sCadDir holds the plain
// one. File names can be appended to it directly.
constexpr const char* kGstarDir = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\";
// The same folder as it travels (see PlainFolder).
constexpr const char* kGstarPlain = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024";

// The title becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct VersionCase {
  const char* title;
  const char* installed;  // nullptr: no earlier installation
  bool warning;
};

class VersionWarningTest : public WizardTest, public ::testing::WithParamInterface<VersionCase> {};

// The argument "3" chooses GstarCAD at the start, so Next can be clicked at once. A newer
// installed version leads to the warning page, where normalnyKoniec is already true; otherwise the
// wizard moves on to the releases and the flag stays false.
TEST_P(VersionWarningTest, NextOnPageZeroComparesTheInstalledVersion) {
  const VersionCase& c = GetParam();
  // With nullptr the value is not written at all, which is a different case from "Empty", where it
  // exists but holds no text.
  if (c.installed) m_.Set(RegRoot::LocalMachine, "Software\\Velmark\\Tvk17", "Ver", c.installed);
  Start({"3"});
  main_.Click("bNext");
  if (!c.warning) {
    EXPECT_EQ(main_.page(), kPageWersja);
    EXPECT_FALSE(st().normalnyKoniec);
    return;
  }
  EXPECT_EQ(main_.page(), kPageWarning);
  EXPECT_EQ(C("LabelWersja").caption, st().OpisWersji);
  // c.installed can be joined to the text here because the case without an earlier installation
  // expects no warning and has returned above.
  EXPECT_EQ(st().OpisWersji,
            std::string("Ostrzeżenie!\rAktualnie, zainstalowana wersja programu [") + c.installed +
                "] jest nowsza od tej, która ma być instalowana [17.25.04.2].\r\rNacisnąć "
                "przycisk [Instaluj] - aby instalować program ponownie, albo przycisk [x] - aby "
                "zakończyć pracę instalatora.");
  EXPECT_TRUE(C("bInstalujMimo").visible);
  EXPECT_TRUE(st().normalnyKoniec);
  EXPECT_FALSE(NextShown());
  EXPECT_FALSE(PrevShown());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionWarningTest,
    ::testing::Values(VersionCase{"NoEarlierInstallation", nullptr, false},
                      VersionCase{"Equal", "17.25.04.2", false},
                      VersionCase{"Newer", "17.26.01.1", true},
                      // Digits compared as whole numbers: 17311 < 1725042.
                      VersionCase{"FewerDigits", "17.3.1.1", false},
                      VersionCase{"LeadingLetter", "v17.30.01.1", true},
                      VersionCase{"Beyond32Bits", "99.99.99.99.99", false},
                      VersionCase{"NoDigits", "wersja", false},
                      VersionCase{"Empty", "", false}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.title; });

// The newer version stays in the registry, so a second Next would meet the same warning if
// instalujMimoTo were not set. Closing from the release page then ends the program without a
// question, as the empty message list shows.
TEST_F(WizardTest, InstallAnywayReturnsToPageZeroAndSkipsTheComparison) {
  m_.Set(RegRoot::LocalMachine, "Software\\Velmark\\Tvk17", "Ver", "17.26.01.1");
  Start({"3"});
  main_.Click("bNext");
  ASSERT_EQ(main_.page(), kPageWarning);
  main_.Click("bInstalujMimo");
  EXPECT_EQ(main_.page(), kPageSrodowisko);
  EXPECT_TRUE(NextShown());
  EXPECT_FALSE(PrevShown());
  EXPECT_FALSE(C("bInstalujMimo").visible);
  EXPECT_TRUE(st().instalujMimoTo);
  main_.Click("BtnNext");
  EXPECT_EQ(main_.page(), kPageWersja);
  main_.Click("CloseButton");
  EXPECT_TRUE(ui_.terminated);
  EXPECT_TRUE(ui_.messages.empty());
}

// Follows one complete choice and checks after each step which buttons the page offers. Next stays
// hidden on the release page until a release is picked, while the owner page shows it at once,
// since a folder with the program was found and the company name comes from the registry.
TEST_F(WizardTest, GstarCAD2024FromEnvironmentToReadyPage) {
  m_.InstallGstar2024();
  m_.Set(RegRoot::CurrentUser, "Software\\Microsoft\\MS Setup (ACME)\\User info", "DefCompany",
         "Biuro Łąka");
  Start();
  main_.Click("rbGstar");
  EXPECT_EQ(st().Srodowisko, kGstarCAD);
  ASSERT_TRUE(NextShown());

  main_.Click("bNext");
  EXPECT_EQ(main_.page(), kPageWersja);
  EXPECT_EQ(C("tcWersja").position, kGstarCAD);
  EXPECT_EQ(C("gbWersja").caption, " GstarCAD ");
  EXPECT_TRUE(C("rbGstar2024").enabled);
  // Only the 2024 release was installed on this machine, so its neighbour must stay disabled.
  EXPECT_FALSE(C("rbGstar2023").enabled);
  EXPECT_FALSE(NextShown());
  EXPECT_TRUE(PrevShown());
  main_.Click("rbGstar2024");
  EXPECT_EQ(st().ChosenTag(kGstarCAD), 14);
  EXPECT_TRUE(NextShown());

  main_.Click("BtnNext");
  EXPECT_EQ(main_.page(), kPageOwner);
  EXPECT_EQ(C("gbFolder").caption, " Folder programu GstarCAD ");
  // The state keeps the folder without its trailing backslash, while the label below shows it with
  // one.
  EXPECT_EQ(st().sCadDir, kGstarPlain);
  EXPECT_EQ(C("LabelFolder").caption, kGstarDir);
  EXPECT_EQ(C("LabelFolderLast").caption, std::string(kGstarDir) + "TervoK V17");
  EXPECT_EQ(C("Label12").caption,
            "Instalator odszukał program GstarCAD w poniższym folderze i tam zainstaluje program "
            "Tervo_K V17. Instalacja w tym folderze, wybierz przycisk [->] (zalecane). Instalacja "
            "w innym folderze, wybierz przycisk [Przeglądaj] i wskaż inny folder.");
  EXPECT_EQ(C("Label12").fontStyle, 0);
  EXPECT_EQ(C("Label12").fontColor, 0xFF000000u);
  // The support folder is found in the user's profile, not below the program folder.
  EXPECT_EQ(st().sSupportDir,
            "C:\\users\\tester\\AppData\\Roaming\\Gstarsoft\\GstarCAD\\R24\\pl-PL\\Support");
  EXPECT_TRUE(NextShown());

  main_.EditChanged("eFirma", "Firma Nowa Sp. z o.o.");
  main_.Click("bNext");
  EXPECT_EQ(main_.page(), kPageReady);
  EXPECT_EQ(st().sOwner, "Firma Nowa Sp. z o.o.");
  EXPECT_EQ(C("LabelFirma").caption, "Firma Nowa Sp. z o.o.");
  EXPECT_TRUE(NextShown());
  EXPECT_TRUE(PrevShown());
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(WizardTest, OwnerEmptiedHidesNextAndRetypedShowsIt) {
  ToOwnerPage();
  main_.EditChanged("eFirma", "Jan");
  ASSERT_TRUE(NextShown());
  main_.EditChanged("eFirma", "");
  EXPECT_FALSE(NextShown());
  main_.EditChanged("eFirma", "J");
  EXPECT_TRUE(NextShown());
}

// The field already holds "Jan" from DefCompany, so reporting the same text must not run the
// change handler. The wizard is still on the environment page, where Next belongs to the chosen
// program and not to the owner field.
TEST_F(WizardTest, AnUnchangedOwnerTextRaisesNoChange) {
  m_.Set(RegRoot::CurrentUser, "Software\\Microsoft\\MS Setup (ACME)\\User info", "DefCompany",
         "Jan");
  Start();
  main_.Click("rbGstar");
  ASSERT_TRUE(NextShown());
  main_.EditChanged("eFirma", "Jan");  // a window mirroring the field
  EXPECT_TRUE(NextShown());
  EXPECT_EQ(main_.page(), kPageSrodowisko);
}

// The cut applies to the stored owner and to the label on the ready page: 300 letters go in and
// 255 come out of both.
TEST_F(WizardTest, OwnerIsStoredCutTo255Characters) {
  ToOwnerPage();
  main_.EditChanged("eFirma", std::string(300, 'a'));
  main_.Click("bNext");
  EXPECT_EQ(st().sOwner, std::string(255, 'a'));
  EXPECT_EQ(C("LabelFirma").caption, std::string(255, 'a'));
}

// Goes back from the ready page to page 0 and forward again. Next must be visible on every page on
// the way back, because the earlier choices still stand, and Prev disappears just on page 0, which
// is what expected > 0 expresses.
TEST_F(WizardTest, BackAndNextKeepTagsAndOwner) {
  ToOwnerPage();
  main_.EditChanged("eFirma", "Właściciel");
  main_.Click("bNext");
  ASSERT_EQ(main_.page(), kPageReady);

  const int expectPage[] = {kPageOwner, kPageWersja, kPageSrodowisko};
  for (int expected : expectPage) {
    main_.Click("bPrev");
    EXPECT_EQ(main_.page(), expected);
    EXPECT_TRUE(NextShown());
    EXPECT_EQ(PrevShown(), expected > 0);
  }
  EXPECT_EQ(st().ChosenTag(kGstarCAD), 14);
  EXPECT_EQ(st().Srodowisko, kGstarCAD);
  EXPECT_EQ(C("eFirma").caption, "Właściciel");
  EXPECT_TRUE(C("rbGstar").checked);
  EXPECT_TRUE(C("rbGstar2024").checked);

  main_.Click("bNext");  // page 1: Next at once, the Tag is kept
  EXPECT_EQ(main_.page(), kPageWersja);
  EXPECT_TRUE(NextShown());
  main_.Click("bNext");
  EXPECT_EQ(main_.page(), kPageOwner);
  EXPECT_TRUE(NextShown());
  EXPECT_EQ(C("eFirma").caption, "Właściciel");
}

// An empty optional stands for a cancelled dialog. The final check that the queue is empty proves
// that the dialog was really opened and its answer used up.
TEST_F(WizardTest, BrowseCancelledChangesNothing) {
  ToOwnerPage();
  main_.EditChanged("eFirma", "Jan");
  ASSERT_TRUE(NextShown());
  ui_.folderAnswers = {std::nullopt};
  main_.Click("BtnPrzegl");
  EXPECT_EQ(st().sCadDir, kGstarPlain);
  EXPECT_EQ(C("LabelFolder").caption, kGstarDir);
  EXPECT_TRUE(NextShown());
  EXPECT_TRUE(ui_.folderAnswers.empty());
}

// However the dialog gives the folder, the page shows it with one trailing
// backslash and the product folder inside it; a drive root keeps its own.
TEST_F(WizardTest, BrowsedFolderFormsShowTheSameFolder) {
  // The stored folder loses a trailing backslash except at a drive root: "C:\Inny\" becomes
  // "C:\Inny", but "Z:\" stays as it is. "Z:" is also stored unchanged, yet shown as "Z:\", so the
  // product folder comes out the same for both.
  struct Case {
    const char* chosen;
    const char* plain;
    const char* shown;
    const char* product;
  };
  const Case cases[] = {
      {"C:\\Inny", "C:\\Inny", "C:\\Inny\\", "C:\\Inny\\TervoK V17"},
      {"C:\\Inny\\", "C:\\Inny", "C:\\Inny\\", "C:\\Inny\\TervoK V17"},
      {"Z:\\", "Z:\\", "Z:\\", "Z:\\TervoK V17"},
      {"Z:", "Z:", "Z:\\", "Z:\\TervoK V17"},
  };
  ToOwnerPage();
  for (const Case& c : cases) {
    ui_.folderAnswers = {std::string(c.chosen)};
    main_.Click("BtnPrzegl");
    EXPECT_EQ(st().sCadDir, c.plain) << c.chosen;
    EXPECT_EQ(C("LabelFolder").caption, c.shown) << c.chosen;
    EXPECT_EQ(C("LabelFolderLast").caption, c.product) << c.chosen;
    EXPECT_EQ(st().plan.targetFolder, c.product) << c.chosen;
  }
}

// The chosen folder is accepted and shown although gcad.exe is not in it; the note changes its
// text, weight and colour instead. Next was visible before and stays so, which is why the owner is
// typed first.
TEST_F(WizardTest, BrowseToAFolderWithoutTheProgramTurnsTheNoteRed) {
  ToOwnerPage();
  main_.EditChanged("eFirma", "Jan");
  ASSERT_TRUE(NextShown());
  ui_.folderAnswers = {std::string("C:\\Inny")};
  main_.Click("BtnPrzegl");
  EXPECT_EQ(st().sCadDir, "C:\\Inny");
  EXPECT_EQ(C("LabelFolder").caption, "C:\\Inny\\");
  EXPECT_EQ(C("LabelFolderLast").caption, "C:\\Inny\\TervoK V17");
  EXPECT_EQ(C("Label12").caption,
            "Program instalacyjny nie odnalazł programu GstarCAD. Wybierz przycisk [Przeglądaj] "
            "aby zlokalizować program GstarCAD.");
  EXPECT_EQ(C("Label12").fontStyle, static_cast<std::uint8_t>(FontStyle::Bold));
  EXPECT_EQ(C("Label12").fontColor, 0x0000FFu);
  EXPECT_TRUE(NextShown());  // keeps the visibility it had
  // Profile discovery with an empty product key finds nothing for GstarCAD.
  EXPECT_EQ(st().sSupportDir, "");
  EXPECT_EQ(st().sTemplateDir, "");
}

// Finding gcad.exe in the chosen folder shows Next by itself, without a look at the owner field.
// The empty owner hides Next beforehand, so the change can be seen.
TEST_F(WizardTest, BrowseToAFolderWithTheProgramShowsNextEvenWithoutOwner) {
  ToOwnerPage();
  main_.EditChanged("eFirma", "");
  ASSERT_FALSE(NextShown());
  m_.CadProgram("C:\\Gstar Kopia", "gcad.exe");
  ui_.folderAnswers = {std::string("C:\\Gstar Kopia")};
  main_.Click("BtnPrzegl");
  EXPECT_EQ(st().sCadDir, "C:\\Gstar Kopia");
  EXPECT_EQ(C("Label12").fontStyle, 0);
  EXPECT_TRUE(NextShown());
}

// Going through the release page again repeats the search for the program, and its result
// overwrites the folder picked by hand.
TEST_F(WizardTest, BackToReleasesAndNextAgainReplacesTheBrowsedFolder) {
  ToOwnerPage();
  ui_.folderAnswers = {std::string("C:\\Inny")};
  main_.Click("BtnPrzegl");
  main_.Click("bPrev");
  main_.Click("bNext");
  EXPECT_EQ(st().sCadDir, kGstarPlain);
  EXPECT_EQ(C("LabelFolder").caption, kGstarDir);
}

TEST_F(WizardTest, CadProgramMissingKeepsNextHiddenOnPageTwo) {
  m_.InstallGstar2024();
  // The registration stays and just the program file goes, so the release can still be chosen but
  // the search on the owner page fails.
  platform::DeleteFile(std::string(kGstarDir) + "gcad.exe");
  Start({"3"});
  main_.Click("bNext");
  main_.Click("rbGstar2024");
  main_.Click("bNext");
  EXPECT_EQ(main_.page(), kPageOwner);
  EXPECT_EQ(C("Label12").fontColor, 0x0000FFu);
  EXPECT_FALSE(NextShown());
}

// Next on the environment page shows that environment's release tab with
// its program's name as the group caption.
TEST_F(WizardTest, ReleasePageShowsTheChosenEnvironmentsTabAndName) {
  const struct {
    const char* argument;
    int environment;
    const char* caption;
  } rows[] = {{"0", kAutoCAD, " AutoCAD "},     {"1", kAutoCADLT, " AutoCAD LT "},
              {"2", kBricsCAD, " Bricscad "},   {"3", kGstarCAD, " GstarCAD "},
              {"4", kZwCAD, " ZwCAD "}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.caption);
    Start({row.argument});
    // rbZwCAD is hidden and disabled, and Click ignores such controls, so the button is set
    // through Check, which still raises its handler.
    if (row.environment == kZwCAD) {
      // ZwCAD is chosen on the page, as its own test shows.
      main_.Click("rbGstar");
      main_.Check("rbZwCAD", true);
    }
    main_.Click("bNext");
    ASSERT_EQ(main_.page(), kPageWersja);
    EXPECT_EQ(C("tcWersja").position, row.environment);
    EXPECT_EQ(C("gbWersja").caption, row.caption);
  }
}

// Picking a release overrides the add-on chosen before it: rbExtender first sets LtAddOn to 0,
// then rbLT2012 sets it to 1, ticks rbToolkit and disables rbExtender. No program folder is found
// here, and the caption says AutoCAD without LT.
TEST_F(WizardTest, AutoCADLTReleaseAlwaysSelectsTheToolkit) {
  Start({"1"});
  main_.Click("bNext");
  EXPECT_EQ(main_.page(), kPageWersja);
  EXPECT_FALSE(NextShown());  // no handler runs for AutoCAD LT on entry
  main_.Click("rbExtender");
  EXPECT_EQ(st().LtAddOn, 0);
  EXPECT_FALSE(NextShown());  // no release yet
  main_.Click("rbLT2012");
  EXPECT_EQ(st().ChosenTag(kAutoCADLT), 7);
  EXPECT_EQ(st().LtAddOn, 1);
  EXPECT_FALSE(C("rbExtender").enabled);
  EXPECT_FALSE(C("rbExtender").checked);
  EXPECT_TRUE(C("rbToolkit").checked);
  EXPECT_TRUE(NextShown());
  main_.Click("bNext");
  EXPECT_EQ(main_.page(), kPageOwner);
  EXPECT_EQ(st().sCadDir, "");
  EXPECT_EQ(C("gbFolder").caption, " Folder programu AutoCAD ");
}

// The click on the release leaves the chosen tag at -1, so Next stays hidden and the wizard cannot
// go past the release page for ZwCAD.
TEST_F(WizardTest, ZwCADReleaseNeverShowsNext) {
  Start({"4"});
  main_.Click("rbGstar");  // the user's choice...
  main_.Check("rbZwCAD", true);  // ...and a programmatic one raise the same handler
  EXPECT_EQ(st().Srodowisko, kZwCAD);
  main_.Click("bNext");
  main_.Click("rbZwCAD2017");
  EXPECT_EQ(st().ChosenTag(kZwCAD), -1);
  EXPECT_FALSE(NextShown());
}

// The handler is called directly, so the test does not depend on the button being visible. The two
// queued answers are used in order: Yes requests the stop, and a later No withdraws it.
TEST_F(WizardTest, AbortButtonFollowsTheLastAnswer) {
  Start();
  ui_.answers = {MsgResult::Yes, MsgResult::No};
  main_.bCopyBrakClick("bCopyBrak");
  EXPECT_TRUE(main_.stop().requested());
  EXPECT_EQ(ui_.messages.back().text, "Przerwać instalację programu?");
  EXPECT_EQ(ui_.messages.back().buttons, MsgButtons::YesNo);
  main_.bCopyBrakClick("bCopyBrak");
  EXPECT_FALSE(main_.stop().requested());
}

// The history file is on the medium in both halves, so the tick in cbShowNews alone decides
// whether it is shown.
TEST_F(WizardTest, FinishShowsTheHistoryOnlyWhenAsked) {
  m_.MediumFile("Czytaj aktualizacje.pdf");
  Start();
  main_.ShowPage(kPageFinish);
  main_.Click("cbShowNews");
  EXPECT_TRUE(C("cbShowNews").checked);
  main_.Click("bFinish");
  ASSERT_EQ(ui_.pdfsShown.size(), 1u);
  EXPECT_EQ(ui_.pdfsShown[0].first, "Historia");
  EXPECT_TRUE(ui_.terminated);

  // A second form with its own fake UI starts with an empty record; the first one already holds a
  // shown document and the terminated flag.
  testing::FakeUi ui;
  TfMain quiet(ui, ShellSettings::Defaults());
  quiet.FormCreate({}, m_.MediumDir());
  quiet.ShowPage(kPageFinish);
  quiet.Click("bFinish");
  EXPECT_TRUE(ui.pdfsShown.empty());
  EXPECT_TRUE(ui.terminated);
}

// Click behaves like a real mouse: a hidden bNext does not turn the page and a disabled rbAcFull
// does not become checked. Other tests rely on this when they treat a successful click as proof
// that the control was usable.
TEST_F(WizardTest, ClicksOnHiddenOrDisabledControlsAreIgnored) {
  Start();
  main_.Click("bNext");  // hidden on page 0 before a choice
  EXPECT_EQ(main_.page(), kPageSrodowisko);
  main_.Click("rbAcFull");  // disabled
  EXPECT_FALSE(C("rbAcFull").checked);
  EXPECT_FALSE(NextShown());
}

}  // namespace
}  // namespace tvk
