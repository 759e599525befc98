/*
 * Checks how the program folder, support folder, template folder and language of the chosen CAD
 * are worked out from registry values. The tests fill a throwaway registry, select the program
 * through Srodowisko and its entry in chosenTags, and then look at the fields of the installer
 * state. FindCadFolder comes first and yields the folder and a product key; DiscoverProfilePaths
 * takes that key and the stored folder and fills in the rest. The order matters because several
 * paths fall back to the program folder. Both work on one state, so the tests also cover what is
 * cleared and what survives from an earlier run.
 */
#include "discovery/folders.h"

#include <gtest/gtest.h>

#include "testkit/cad_machine.h"

namespace tvk {
namespace {

using platform::RegRoot;

// What %APPDATA% expands to on the test machine; the stored paths hold the reference, the expected
// ones this text.
constexpr const char* kAppData = "C:\\users\\tester\\AppData\\Roaming";

class FoldersTest : public ::testing::Test {
 protected:
  // FindCadFolder, then DiscoverProfilePaths, as the page flow runs them.
  std::string Discover() {
    std::string key;
    // Stored before the next call, which builds its fallback folders from sCadDir.
    st_.sCadDir = FindCadFolder(st_, key);
    DiscoverProfilePaths(st_, key);
    return key;
  }
  testing::CadMachine m_;
  InstallerState st_;
};

TEST_F(FoldersTest, AutoCAD2024TakesCurVerFromTheUserAndTheFolderFromTheMachine) {
  const std::string release = "Software\\Autodesk\\AutoCAD\\R24.3";
  const std::string product = release + "\\ACAD-7101:415";
  m_.Set(RegRoot::CurrentUser, release, "CurVer", "ACAD-7101:415");
  m_.Set(RegRoot::LocalMachine, product, "Location", "C:\\Program Files\\Autodesk\\AutoCAD 2024");
  m_.Set(RegRoot::LocalMachine, product, "LangAbbrev", "plk");
  // Ends in a backslash, and Support is appended after the variable has been expanded.
  m_.Set(RegRoot::CurrentUser, product, "RoamableRootFolder",
         "%APPDATA%\\Autodesk\\AutoCAD 2024\\R24.3\\plk\\");
  m_.Set(RegRoot::CurrentUser, product + "\\Profiles", "", "<<Unnamed Profile>>");
  // Of this list only the item with %APPDATA% remains, expanded; C:\x is dropped.
  m_.Set(RegRoot::CurrentUser, product + "\\Profiles\\<<Unnamed Profile>>\\General",
         "TemplatePath", "C:\\x;%APPDATA%\\Autodesk\\Template");
  // The machine's own value of the same name is not consulted.
  m_.Set(RegRoot::LocalMachine, release, "CurVer", "ACAD-0000:409");
  st_.Srodowisko = kAutoCAD;
  st_.chosenTags[kAutoCAD] = 21;

  const std::string key = Discover();
  // The AutoCAD and BricsCAD keys come back with a leading backslash, the GstarCAD key without one
  // but with a closing one.
  EXPECT_EQ(key, "\\" + product);
  EXPECT_EQ(st_.sAcadProductKey, "\\" + product);
  EXPECT_EQ(st_.sCadDir, "C:\\Program Files\\Autodesk\\AutoCAD 2024");
  EXPECT_EQ(st_.sSupportDir, std::string(kAppData) + "\\Autodesk\\AutoCAD 2024\\R24.3\\plk\\Support");
  EXPECT_EQ(st_.sAcadLocale, "plk");
  EXPECT_EQ(st_.sProfileGeneralKey, "\\" + product + "\\Profiles\\<<Unnamed Profile>>\\General");
  EXPECT_EQ(st_.sTemplateDir, std::string(kAppData) + "\\Autodesk\\Template");
}

TEST_F(FoldersTest, AutoCAD2012TakesTheFirstUserSubKeyAndAcadLocation) {
  const std::string release = "Software\\Autodesk\\AutoCAD\\R18.2";
  // Created in reverse order and without a CurVer value: 409 has to be taken because it sorts
  // before 415, not because it was there first.
  m_.Key(RegRoot::CurrentUser, release + "\\ACAD-A001:415");
  m_.Key(RegRoot::CurrentUser, release + "\\ACAD-A001:409");
  // This release keeps its folder under AcadLocation, where 2024 uses Location. The closing
  // backslash is removed from the result.
  m_.Set(RegRoot::LocalMachine, release + "\\ACAD-A001:409", "AcadLocation", "C:\\AutoCAD 2012\\");
  m_.Set(RegRoot::LocalMachine, release + "\\ACAD-A001:415", "AcadLocation", "C:\\Other");
  m_.Set(RegRoot::LocalMachine, release + "\\ACAD-A001:409", "LangAbbrev", "enuabcdefghij");
  st_.Srodowisko = kAutoCAD;
  st_.chosenTags[kAutoCAD] = 9;

  EXPECT_EQ(Discover(), "\\" + release + "\\ACAD-A001:409");
  EXPECT_EQ(st_.sCadDir, "C:\\AutoCAD 2012");
  // No RoamableRootFolder is stored, so the support folder is built from the program folder.
  EXPECT_EQ(st_.sSupportDir, "C:\\AutoCAD 2012\\\\Support");
  EXPECT_EQ(st_.sAcadLocale, "enuabcdefg");  // cut to 10 characters
}

TEST_F(FoldersTest, AutoCADWithoutCurVerKeepsTheEarlierProductKey) {
  st_.Srodowisko = kAutoCAD;
  st_.chosenTags[kAutoCAD] = 21;
  st_.sAcadProductKey = "earlier";
  // With no product found, the key stops at the release, and the later lookups below it find
  // nothing.
  EXPECT_EQ(Discover(), "\\Software\\Autodesk\\AutoCAD\\R24.3");
  EXPECT_EQ(st_.sCadDir, "");
  EXPECT_EQ(st_.sAcadProductKey, "earlier");
  EXPECT_EQ(st_.sSupportDir, "\\Support");
  EXPECT_EQ(st_.sAcadLocale, "");
  // The empty profile name leaves two backslashes in a row. SetAcadWorkspace skips its step for a
  // key like this.
  EXPECT_EQ(st_.sProfileGeneralKey, "\\Software\\Autodesk\\AutoCAD\\R24.3\\Profiles\\\\General");
  EXPECT_EQ(st_.sTemplateDir, "");
}

TEST_F(FoldersTest, NothingIsLookedUpForAutoCADLTZwCADOrATagOutsideTheTable) {
  struct Case { int environment, acad, brics, gstar; };
  // The tags of the other programs are valid in the first two rows and the last, so only the
  // environment can stop the lookup there. In the rows between, the chosen program's own tag is
  // out of range: 0 and 22 for AutoCAD, 17 for BricsCAD, 16 for GstarCAD.
  const Case cases[] = {{kAutoCADLT, 21, 8, 14}, {kZwCAD, 21, 8, 14}, {kAutoCAD, 0, -1, -1},
                        {kAutoCAD, 22, -1, -1},  {kBricsCAD, -1, 17, -1}, {kGstarCAD, -1, -1, 16},
                        {7, 21, 8, 14}};
  for (const Case& c : cases) {
    st_.Srodowisko = c.environment;
    st_.chosenTags[kAutoCAD] = c.acad;
    st_.chosenTags[kBricsCAD] = c.brics;
    st_.chosenTags[kGstarCAD] = c.gstar;
    // The key is an output that must be emptied as well; a key left over from another program
    // would send DiscoverProfilePaths to the wrong place.
    std::string key = "stale";
    EXPECT_EQ(FindCadFolder(st_, key), "") << c.environment;
    EXPECT_EQ(key, "") << c.environment;
  }
}

struct BricsCase {
  const char* title;
  int tag;
  const char* profileUsed;
  // nullptr stores no value and "" stores an empty one. Both have to lead to the template folder
  // below the program folder.
  const char* templatePath;  // stored "TemplatePath"
  const char* support;
  const char* templateDir;
};

class BricsFoldersTest : public FoldersTest, public ::testing::WithParamInterface<BricsCase> {};

TEST_P(BricsFoldersTest, ReadsTheProfilesConfiguration) {
  const BricsCase& c = GetParam();
  // The version is the tag plus 9: tag 16 gives V25x64, and its CURVER of 25.2 names the product
  // key below it.
  const std::string version = "SOFTWARE\\Bricsys\\Bricscad\\V" + std::to_string(c.tag + 9) + "x64";
  const std::string product = version + "\\" + std::to_string(c.tag + 9) + ".2";
  m_.Set(RegRoot::LocalMachine, version, "CURVER", std::to_string(c.tag + 9) + ".2");
  m_.Set(RegRoot::LocalMachine, product, "InstallDir", "C:\\Program Files\\Bricsys\\BricsCAD");
  m_.Set(RegRoot::CurrentUser, product + "\\Profiles", "CurProfile", "Mój");
  // Both profiles get a configuration with their own name in the path, so the support folder shows
  // which of them was read.
  for (const char* profile : {"Default", "Mój"}) {
    const std::string config = product + "\\Profiles\\" + profile + "\\Config";
    // Only the parent of this folder matters: the last part, PlotStyles, is replaced by Support.
    m_.Set(RegRoot::CurrentUser, config, "PlotStylePath",
           std::string("%APPDATA%\\Bricsys\\") + profile + "\\PlotStyles");
    if (c.templatePath) m_.Set(RegRoot::CurrentUser, config, "TemplatePath", c.templatePath);
  }
  st_.Srodowisko = kBricsCAD;
  st_.chosenTags[kBricsCAD] = c.tag;
  EXPECT_EQ(Discover(), "\\" + product);
  EXPECT_EQ(st_.sCadDir, "C:\\Program Files\\Bricsys\\BricsCAD");
  EXPECT_EQ(st_.sSupportDir, c.support);
  EXPECT_EQ(st_.sTemplateDir, c.templateDir);
  // No language is stored for BricsCAD here; enu is the fixed answer.
  EXPECT_EQ(st_.sAcadLocale, "enu");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BricsFoldersTest,
    ::testing::Values(
        // V16 and older use "Default" even when a current profile is named.
        BricsCase{"V16", 7, "Default", nullptr,
                  "C:\\users\\tester\\AppData\\Roaming\\Bricsys\\Default\\Support",
                  "C:\\Program Files\\Bricsys\\BricsCAD\\\\UserDataCache\\Templates"},
        BricsCase{"V17", 8, "Mój", "%USERPROFILE%\\Templates",
                  "C:\\users\\tester\\AppData\\Roaming\\Bricsys\\Mój\\Support",
                  "C:\\users\\tester\\Templates"},
        BricsCase{"V25", 16, "Mój", "",
                  "C:\\users\\tester\\AppData\\Roaming\\Bricsys\\Mój\\Support",
                  "C:\\Program Files\\Bricsys\\BricsCAD\\\\UserDataCache\\Templates"}),
    [](const ::testing::TestParamInfo<BricsCase>& info) { return info.param.title; });

TEST_F(FoldersTest, GstarCAD2024ReadsCurverFromTheMachineAndTheFolderFromTheUser) {
  m_.InstallGstar2024();
  st_.Srodowisko = kGstarCAD;
  st_.chosenTags[kGstarCAD] = 14;
  // The general key belongs to the AutoCAD steps, so a GstarCAD run has to leave this text alone.
  st_.sProfileGeneralKey = "unchanged";
  EXPECT_EQ(Discover(), "Software\\Gstarsoft\\GstarCAD\\R24\\");
  EXPECT_EQ(st_.sCadDir, "C:\\Program Files\\Gstarsoft\\GstarCAD 2024");
  EXPECT_EQ(st_.sTemplateDir, std::string(kAppData) + "\\Gstarsoft\\GstarCAD\\R24\\pl-PL\\Template");
  EXPECT_EQ(st_.sSupportDir, std::string(kAppData) + "\\Gstarsoft\\GstarCAD\\R24\\pl-PL\\Support");
  EXPECT_EQ(st_.sAcadLocale, "enu");
  EXPECT_EQ(st_.sProfileGeneralKey, "unchanged");
}

TEST_F(FoldersTest, GstarCADWithoutUserCurverUsesPolish) {
  const std::string key = "Software\\Gstarsoft\\GstarCAD\\R24";
  // The user's key has no CURVER at first, and the profile is found below pl-pl all the same.
  const std::string general = key + "\\pl-pl\\Profiles\\Default\\General";
  m_.Set(RegRoot::CurrentUser, general, "TemplatePath", "C:\\T");
  st_.Srodowisko = kGstarCAD;
  st_.chosenTags[kGstarCAD] = 14;
  Discover();
  EXPECT_EQ(st_.sTemplateDir, "C:\\T");
  // A user language without profiles below it finds nothing.
  m_.Set(RegRoot::CurrentUser, key, "CURVER", "en-US");
  // Runs on the same state on purpose: the C:\T of the first run must be cleared and not kept as a
  // result for en-US.
  Discover();
  EXPECT_EQ(st_.sTemplateDir, "");
  EXPECT_EQ(st_.sSupportDir, "");
}

TEST_F(FoldersTest, GstarCADSupportFolderIsTheMenuFilesFolder) {
  // The menu file is stored in a key named "General Configuration" beside General, hence the
  // suffix added in the loop.
  const std::string general = "Software\\Gstarsoft\\GstarCAD\\R24\\pl-pl\\Profiles\\P1\\General";
  // A second profile, created first, which has no menu file. The expected folders can only come
  // from P1, the first by name.
  m_.Key(RegRoot::CurrentUser, "Software\\Gstarsoft\\GstarCAD\\R24\\pl-pl\\Profiles\\P2");
  // The file name is cut off after expansion. A file in the root of a drive keeps the backslash,
  // since C: alone would not mean the root; a bare file name has no folder and gives an empty
  // text.
  const std::pair<const char*, const char*> cases[] = {
      {"%APPDATA%\\G\\Support\\gcad.cuix", "C:\\users\\tester\\AppData\\Roaming\\G\\Support"},
      {"C:\\gcad.cuix", "C:\\"},
      {"gcad.cuix", ""},
      {"", ""}};
  st_.Srodowisko = kGstarCAD;
  st_.chosenTags[kGstarCAD] = 14;
  for (const auto& [menu, support] : cases) {
    m_.Set(RegRoot::CurrentUser, general + " Configuration", "MenuFile", menu);
    Discover();
    EXPECT_EQ(st_.sSupportDir, support) << menu;
  }
}

TEST_F(FoldersTest, AnEmptyProductKeyLeavesOnlyTheFolderFallbacks) {
  // Set by hand because FindCadFolder is not called here. With its closing backslash the expected
  // paths hold two in a row, just as they do for a folder stored without one.
  st_.sCadDir = "D:\\Cad\\";
  st_.sProfileGeneralKey = "old";
  st_.chosenTags[kAutoCAD] = 21;
  st_.chosenTags[kBricsCAD] = 8;
  st_.chosenTags[kGstarCAD] = 14;
  // GstarCAD data is present, so the empty results further down come from the empty key and not
  // from an empty registry.
  m_.InstallGstar2024();

  // AutoCAD LT gets no folder from FindCadFolder, but its profile paths are worked out in the same
  // way as for AutoCAD.
  for (int environment : {kAutoCAD, kAutoCADLT}) {
    st_.Srodowisko = environment;
    DiscoverProfilePaths(st_, "");
    EXPECT_EQ(st_.sSupportDir, "D:\\Cad\\\\Support");
    EXPECT_EQ(st_.sAcadLocale, "");
    EXPECT_EQ(st_.sProfileGeneralKey, "\\Profiles\\\\General");
    EXPECT_EQ(st_.sTemplateDir, "");
  }
  st_.Srodowisko = kBricsCAD;
  DiscoverProfilePaths(st_, "");
  // The support folder of BricsCAD has no fallback to the program folder; only the template folder
  // has one.
  EXPECT_EQ(st_.sSupportDir, "");
  EXPECT_EQ(st_.sTemplateDir, "D:\\Cad\\\\UserDataCache\\Templates");
  EXPECT_EQ(st_.sAcadLocale, "enu");

  st_.Srodowisko = kGstarCAD;
  DiscoverProfilePaths(st_, "");
  EXPECT_EQ(st_.sSupportDir, "");
  EXPECT_EQ(st_.sTemplateDir, "");
  EXPECT_EQ(st_.sAcadLocale, "enu");
  // Still the text from the AutoCAD rounds: neither the BricsCAD nor the GstarCAD call has touched
  // it.
  EXPECT_EQ(st_.sProfileGeneralKey, "\\Profiles\\\\General");
}

}  // namespace
}  // namespace tvk
