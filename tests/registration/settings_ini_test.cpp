// The product's settings file "tvk.ini": keys per environment, in order,
// edited in place in an existing file.
#include <string>

#include "platform/files/files.h"
#include "registration/registration.h"
#include "registration_fixture.h"

namespace tvk::testing {
namespace {

// Calls WriteSettingsIni and checks the resulting bytes of tvk.ini. The tests fill plan and
// folders, which the fixtures hold, and Write adds the release and the toolkit flag before the
// call. A new file gets its keys in a fixed order, while an existing one is edited in place, so
// its old content decides where a key ends up. A file that cannot be written raises IoError.
constexpr const char* kIni = "C:\\CAD\\TervoK V17\\tvk.ini";

class SettingsIniTest : public RegistrationTest {
 protected:
  SettingsIniTest() {
    // Puts the product folder in place, since WriteSettingsIni raises when the folder is missing.
    prefix.WriteFile(std::string(kProductDir) + "TvkV17.exe", "MZ");
    plan.cadFolder = "C:\\CAD\\";
    plan.cadLocale = "plk";
    folders.data = "C:\\ProgramData\\TervoK V17";
    folders.common = "C:\\Program Files\\Common Files\\TervoK";
  }
  void Write(const Release& release, bool toolkit) {
    plan.release = release;
    plan.toolkit = toolkit;
    WriteSettingsIni(plan, folders);
  }
};

struct IniCase {
  const char* what;
  int environment;
  int tag;  // the environment's Tag
  bool toolkit;
  const char* extra;  // the environment's line, "" for none
};

// The extra line stands between CurrVer and Data. Its value follows from the Tag, as AutoCAD 13
// gives 2016 and GstarCAD 14 gives 2024; a Tag of -1 or one that no button has leaves the line
// out, and so does GstarCAD 8. For AutoCAD LT, toolkit picks CADSTA over Extender.
TEST_F(SettingsIniTest, KeysPerEnvironment) {
  const IniCase cases[] = {
      {"AutoCAD 2016", kAutoCAD, 13, false, "AcadVer=2016\r\n"},
      {"AutoCAD 2024", kAutoCAD, 21, false, "AcadVer=2024\r\n"},
      {"AutoCAD LT with CADSTA Max", kAutoCADLT, 10, true, "LT=CADSTA\r\n"},
      {"AutoCAD LT with LT-Extender", kAutoCADLT, 10, false, "LT=Extender\r\n"},
      {"BricsCAD V13", kBricsCAD, 4, false, "Brics=V13\r\n"},
      {"BricsCAD V25", kBricsCAD, 16, false, "Brics=V25\r\n"},
      {"BricsCAD Tag no button has", kBricsCAD, 1, false, ""},
      {"BricsCAD without Tag", kBricsCAD, -1, false, ""},
      {"GstarCAD 2024", kGstarCAD, 14, false, "Gstar=2024\r\n"},
      {"GstarCAD 2015", kGstarCAD, 5, false, "Gstar=2015\r\n"},
      {"GstarCAD 8", kGstarCAD, 4, false, ""},
      {"ZwCAD Tag 0", kZwCAD, 0, false, "ZwCAD=2017\r\n"},
      {"ZwCAD without Tag", kZwCAD, -1, false, ""},
  };
  for (const IniCase& c : cases) {
    // An old file would be edited, so the preceding case's AcadVer or Brics line would stay in it.
    platform::DeleteFile(kIni);
    Write(ReleaseOf(c.environment, c.tag), c.toolkit);
    EXPECT_EQ(prefix.ReadFile(kIni),
              std::string("[Tervo_K]\r\nAcadPath=C:\\CAD\\\r\nAcadLocale=plk\r\nPlatform=x64\r\n"
                          "CurrVer=17.25.04.2\r\n") +
                  c.extra +
                  "Data=C:\\ProgramData\\TervoK V17\r\n"
                  "Common=C:\\Program Files\\Common Files\\TervoK\r\n")
        << c.what;
  }
}

// Section and key names match without regard to case and keep their spelling, so "acadpath =" only
// gets a new value. AcadVer=2016 stays because no key is removed. The missing AcadLocale, Platform
// and Gstar go after the section's last key, ahead of its closing comment.
TEST_F(SettingsIniTest, ExistingFileKeepsOtherSectionsAndStaleKeys) {
  // An AutoCAD installation used the folder before; now GstarCAD reuses it.
  prefix.WriteFile(kIni,
                   "; ustawienia\r\n[Uzytkownik]\r\nJezyk=PL\r\n\r\n"
                   "[TERVO_K]\r\nacadpath = C:\\Old\\\r\nAcadVer=2016\r\nCurrVer=17.24.01.1\r\n"
                   "Data=D:\\Dane\r\nCommon=D:\\Wspolne\r\n; koniec\r\n\r\n[Inne]\r\nx=1");
  Write(ReleaseOf(kGstarCAD, 14), false);
  EXPECT_EQ(prefix.ReadFile(kIni),
            "; ustawienia\r\n[Uzytkownik]\r\nJezyk=PL\r\n\r\n"
            "[TERVO_K]\r\nacadpath =C:\\CAD\\\r\nAcadVer=2016\r\nCurrVer=17.25.04.2\r\n"
            "Data=C:\\ProgramData\\TervoK V17\r\nCommon=C:\\Program Files\\Common Files\\TervoK\r\n"
            "AcadLocale=plk\r\nPlatform=x64\r\nGstar=2024\r\n; koniec\r\n\r\n[Inne]\r\nx=1");
}

TEST_F(SettingsIniTest, FoldersInTheAnsiCodePage) {
  plan.cadFolder = "C:\\Programy\\Gstar Łódź\\";
  Write(ReleaseOf(kGstarCAD, 4), false);
  const std::string text = prefix.ReadFile(kIni);
  // Łódź in Windows-1250. The d is written as \x64 because a plain d after \xF3 would be read as
  // one more hex digit.
  EXPECT_NE(text.find("AcadPath=C:\\Programy\\Gstar \xA3\xF3\x64\x9F\\\r\n"), std::string::npos)
      << text;
}

TEST_F(SettingsIniTest, WriteFailureIsRaisedAndTheFileKept) {
  prefix.WriteFile(kIni, "[Tervo_K]\r\nAcadPath=x\r\n");
  ASSERT_TRUE(platform::SetFileAttributes(kIni, platform::kAttrReadOnly));
  try {
    Write(ReleaseOf(kGstarCAD, 14), false);
    ADD_FAILURE() << "no error for a read-only tvk.ini";
  } catch (const platform::IoError& e) {
    EXPECT_EQ(e.code(), platform::kErrorAccessDenied);
  }
  EXPECT_EQ(prefix.ReadFile(kIni), "[Tervo_K]\r\nAcadPath=x\r\n");

  // A missing product folder is an error too; it is not created on the way.
  folders.product = "C:\\Missing\\TervoK V17\\";
  EXPECT_THROW(Write(ReleaseOf(kGstarCAD, 14), false), platform::IoError);
}

}  // namespace
}  // namespace tvk::testing
