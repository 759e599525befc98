/*
 * Checks which release buttons the installer offers for the CAD programs found in a test registry,
 * and whether a chosen folder holds the program's executable. Registry keys and medium folders are
 * set up first; Scan then reads the roots into the session's state, asks for the button verdicts
 * and copies them to the form, where Enabled looks them up. The executable tests skip the scan and
 * work on the state's folder and environment alone.
 */
#include "discovery/releases.h"

#include <gtest/gtest.h>

#include "testkit/cad_machine.h"
#include "testkit/faults.h"
#include "support/session.h"
#include "testkit/fake_ui.h"

namespace tvk {
namespace {

using tvk::testing::KeyFault;

using platform::RegRoot;

class ReleasesTest : public ::testing::Test {
 protected:
  // The form's controls are made on first use, enabled, as the form design
  // has the release buttons.
  ReleasesTest() : s_(ui_) {
    // The GstarCAD verdicts depend on folders of the medium, so the state has to point at the test
    // medium before a scan.
    s_.st.sSourceDir = m_.MediumDir();
  }
  // Names of the enabled buttons among `names`.
  std::vector<std::string> Enabled(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& n : names) {
      // A button that the scan gave no verdict for is made here and counts as enabled. An empty
      // result therefore proves that the scan disabled every name asked for.
      if (s_.form[n].enabled) out.push_back(n);
    }
    return out;
  }
  // Both ends are included: "rb", 2007, 2024 gives 18 names.
  static std::vector<std::string> Buttons(const char* prefix, int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) out.push_back(prefix + std::to_string(i));
    return out;
  }
  // The scan's verdicts set on the form's buttons, as the release page
  // shows them.
  void Scan(int environment) {
    // Has to come before the scan, which takes the installed releases from the lists filled here.
    ReadEnvironmentRoots(s_.st);
    for (const ReleaseButtonState& button : ScanReleaseButtons(s_.st, *ProgramOf(environment))) {
      s_.form[button.name].enabled = button.enabled;
    }
  }

  // The order of these members matters: s_ is built with ui_, so ui_ has to be declared before it.
  testing::CadMachine m_;
  testing::FakeUi ui_;
  Session s_;
};

TEST_F(ReleasesTest, EnvironmentRootsFillTheLists) {
  m_.Key(RegRoot::LocalMachine, "Software\\Autodesk\\AutoCAD\\R24.3");
  m_.Key(RegRoot::LocalMachine, "Software\\Autodesk\\AutoCAD\\R18.1");
  m_.Key(RegRoot::LocalMachine, "Software\\Bricsys\\Bricscad\\V20x64");
  m_.Key(RegRoot::LocalMachine, "Software\\Gstarsoft\\GstarCAD\\R24");
  ReadEnvironmentRoots(s_.st);
  // R24.3 was created first, yet R18.1 is expected first: the list does not follow the order of
  // creation.
  EXPECT_EQ(s_.st.releaseLists[kAutoCAD], (std::vector<std::string>{"R18.1", "R24.3"}));
  EXPECT_EQ(s_.st.releaseLists[kBricsCAD], (std::vector<std::string>{"V20x64"}));
  EXPECT_EQ(s_.st.releaseLists[kGstarCAD], (std::vector<std::string>{"R24"}));
}

// The fault stays with its own program: AutoCAD's list is empty and its buttons are disabled,
// while GstarCAD's list is still filled.
TEST_F(ReleasesTest, AnUnreadableRootLeavesItsListEmptyWithoutMessage) {
  m_.Key(RegRoot::LocalMachine, "Software\\Autodesk\\AutoCAD\\R24.3");
  m_.Key(RegRoot::LocalMachine, "Software\\Gstarsoft\\GstarCAD\\R24");
  tvk::testing::Faults(m_.machine()).SetKeyFault(RegRoot::LocalMachine, "Software\\Autodesk\\AutoCAD",
                                    tvk::testing::KeyFault::Unreadable);
  Scan(kAutoCAD);
  EXPECT_TRUE(s_.st.releaseLists[kAutoCAD].empty());
  EXPECT_EQ(s_.st.releaseLists[kGstarCAD], (std::vector<std::string>{"R24"}));
  EXPECT_TRUE(Enabled(Buttons("rb", 2007, 2024)).empty());
  EXPECT_TRUE(ui_.messages.empty());
}

// R18.1 stands for rb2011 and R24.3 for rb2024; the other 16 buttons in the range must be
// disabled.
TEST_F(ReleasesTest, AutoCADEnablesExactlyTheListedReleases) {
  m_.Key(RegRoot::LocalMachine, "Software\\Autodesk\\AutoCAD\\R18.1");
  m_.Key(RegRoot::LocalMachine, "Software\\Autodesk\\AutoCAD\\r24.3");  // lower-case r counts
  Scan(kAutoCAD);
  EXPECT_EQ(Enabled(Buttons("rb", 2007, 2024)), (std::vector<std::string>{"rb2011", "rb2024"}));
}

TEST_F(ReleasesTest, AutoCADWithoutAnyKeyEnablesNothing) {
  Scan(kAutoCAD);
  EXPECT_TRUE(Enabled(Buttons("rb", 2007, 2024)).empty());
}

TEST_F(ReleasesTest, BricscadEnablesTheListedVersions) {
  m_.Key(RegRoot::LocalMachine, "SOFTWARE\\Bricsys\\Bricscad\\V13x64");
  m_.Key(RegRoot::LocalMachine, "SOFTWARE\\Bricsys\\Bricscad\\V20x64");
  m_.Key(RegRoot::LocalMachine, "SOFTWARE\\Bricsys\\Bricscad\\V21");  // not the x64 name
  Scan(kBricsCAD);
  EXPECT_EQ(Enabled(Buttons("rbBrics", 13, 25)),
            (std::vector<std::string>{"rbBrics13", "rbBrics20"}));
}

TEST_F(ReleasesTest, AutoCADLTAndZwCADKeepTheirButtons) {
  s_.form["rbLT2010"].enabled = false;  // a state the scan must not touch
  Scan(kAutoCADLT);
  // Ten names are asked for and rbLT2010 was disabled by hand, so nine remain. The count would
  // change if the scan enabled that one or disabled another.
  EXPECT_EQ(Enabled(Buttons("rbLT", 2007, 2016)).size(), 9u);
  Scan(kZwCAD);
  EXPECT_TRUE(s_.form["rbZwCAD2017"].enabled);
}

struct GstarCase {
  const char* title;
  // The four conditions for GstarCAD 2024: the R24 key in both registry roots, and on the medium
  // its own folder and the shared one.
  bool machineKey, userKey, releaseFolder, sharedFolder;
  bool enabled;
};

class GstarReleaseTest : public ReleasesTest, public ::testing::WithParamInterface<GstarCase> {};

TEST_P(GstarReleaseTest, NeedsMachineUserAndMediumFolders) {
  const GstarCase& c = GetParam();
  if (c.machineKey) m_.Key(RegRoot::LocalMachine, "Software\\Gstarsoft\\GstarCAD\\R24");
  if (c.userKey) m_.Key(RegRoot::CurrentUser, "Software\\Gstarsoft\\GstarCAD\\R24");
  if (c.releaseFolder) m_.MediumFolder("x64/_acxG24");
  if (c.sharedFolder) m_.MediumFolder("x64/_dllG20");
  Scan(kGstarCAD);
  EXPECT_EQ(Enabled(Buttons("rbGstar", 2015, 2025)),
            c.enabled ? std::vector<std::string>{"rbGstar2024"} : std::vector<std::string>{});
  // The question for a single release has to agree with the button that the scan has just set.
  EXPECT_EQ(ReleaseAvailableForUser(s_.st, ReleaseOf(kGstarCAD, 14)), c.enabled);
}

// Each failing case lacks exactly one condition, so none of the four can be dropped unnoticed.
INSTANTIATE_TEST_SUITE_P(
    Cases, GstarReleaseTest,
    ::testing::Values(GstarCase{"AllPresent", true, true, true, true, true},
                      GstarCase{"UserKeyMissing", true, false, true, true, false},
                      GstarCase{"MachineKeyMissing", false, true, true, true, false},
                      GstarCase{"ReleaseFolderMissing", true, true, false, true, false},
                      GstarCase{"SharedFolderMissing", true, true, true, false, false}),
    [](const ::testing::TestParamInfo<GstarCase>& info) { return info.param.title; });

// All five releases have both keys, but only R23 has its own folder on the medium. The shared
// _dllG20 alone does not enable the others, not even R20.
TEST_F(ReleasesTest, Gstar2023WithItsFoldersLeavesOlderReleasesDisabled) {
  for (const char* year : {"R17", "R19", "R20", "R21", "R23"}) {
    m_.Key(RegRoot::LocalMachine, std::string("Software\\Gstarsoft\\GstarCAD\\") + year);
    m_.Key(RegRoot::CurrentUser, std::string("Software\\Gstarsoft\\GstarCAD\\") + year);
  }
  m_.MediumFolder("x64/_acxG23");
  m_.MediumFolder("x64/_dllG20");
  Scan(kGstarCAD);
  EXPECT_EQ(Enabled(Buttons("rbGstar", 2015, 2025)), (std::vector<std::string>{"rbGstar2023"}));
  EXPECT_TRUE(s_.form["rbGstar8"].enabled);  // not changed by the scan
}

// No GstarCAD key exists here, so the scan disables rbGstar2024; the choice made earlier must
// survive that.
TEST_F(ReleasesTest, ScanKeepsChosenTagsAndChecks) {
  s_.st.chosenTags[kGstarCAD] = 14;
  s_.form["rbGstar2024"].checked = true;
  Scan(kGstarCAD);
  EXPECT_EQ(s_.st.ChosenTag(kGstarCAD), 14);
  EXPECT_TRUE(s_.form["rbGstar2024"].checked);
}

struct ExeCase {
  int environment;
  const char* exe;
};

TEST_F(ReleasesTest, CadExecutableExistsLooksForTheEnvironmentsProgram) {
  const ExeCase cases[] = {{kAutoCAD, "acad.exe"}, {kAutoCADLT, "acadlt.exe"},
                           {kBricsCAD, "bricscad.exe"}, {kGstarCAD, "gcad.exe"},
                           {kZwCAD, "ZWCAD.exe"}};
  for (const ExeCase& c : cases) {
    // One folder for each program, so that an executable made for an earlier case cannot satisfy a
    // later one.
    const std::string folder = std::string("C:\\Program Files\\Cad") + std::to_string(c.environment);
    m_.CadProgram(folder, c.exe);
    s_.st.sCadDir = folder + "\\";
    // Every folder is tried with all five environments, 25 checks in all, and only the matching
    // one may be found.
    for (int environment = 0; environment <= 4; ++environment) {
      s_.st.Srodowisko = environment;
      EXPECT_EQ(CadExecutableExists(s_.st), environment == c.environment) << c.exe << environment;
    }
  }
  // An unknown environment gives false, although sCadDir still names the folder with ZWCAD.exe
  // from the last case.
  s_.st.Srodowisko = 9;
  EXPECT_FALSE(CadExecutableExists(s_.st));
}

// Neither folder may raise an error: an empty path and a drive that is not there both count as "no
// program".
TEST_F(ReleasesTest, CadExecutableExistsIsFalseForAnEmptyOrUnreachableFolder) {
  s_.st.Srodowisko = kGstarCAD;
  s_.st.sCadDir = "";
  EXPECT_FALSE(CadExecutableExists(s_.st));
  s_.st.sCadDir = "Q:\\nowhere\\";
  EXPECT_FALSE(CadExecutableExists(s_.st));
}

}  // namespace
}  // namespace tvk
