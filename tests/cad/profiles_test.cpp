// CAD profile settings against registries built in the tests.
#include <optional>
#include <string>
#include <vector>

#include "cad/cad.h"
#include "platform/prefix/machine.h"
#include "cad_fixture.h"
#include "support/product.h"
#include "support/cad_program.h"

namespace tvk::testing {
namespace {

constexpr const char* kAcadKey = "Software\\Autodesk\\AutoCAD\\R24.3\\ACAD-7101:415";
// The General key of the profile that AcadSupportPath names as current. Its name contains blanks
// and angle brackets, which must pass through unchanged.
constexpr const char* kAcadGeneral =
    "Software\\Autodesk\\AutoCAD\\R24.3\\ACAD-7101:415\\Profiles\\<<Nienazwany profil>>\\General";

class ProfileTest : public CadTest {
 protected:
  platform::Registry& reg() { return prefix.machine().registry(); }
  // Creates the key when it is missing. An empty name addresses the key's default value, which is
  // how the current AutoCAD profile is stored.
  void Set(const std::string& key, const std::string& name, const std::string& value) {
    reg().OpenOrCreate(platform::RegRoot::CurrentUser, key).key->WriteString(name, value);
  }
  void CreateKey(const std::string& key) {
    ASSERT_TRUE(reg().OpenOrCreate(platform::RegRoot::CurrentUser, key));
  }
  // Gives nullopt for a missing key as well as for a missing value, so a test that must tell them
  // apart has to ask KeyExists.
  std::optional<std::string> Get(const std::string& key, const std::string& name) {
    auto opened = reg().OpenReadOnly(platform::RegRoot::CurrentUser, key);
    if (!opened) return std::nullopt;
    return opened.key->ReadString(name);
  }
  std::optional<std::uint32_t> GetDword(const std::string& key, const std::string& name) {
    auto opened = reg().OpenReadOnly(platform::RegRoot::CurrentUser, key);
    if (!opened) return std::nullopt;
    return opened.key->ReadDword(name);
  }
};

// A support path list before and after the step (nullopt: no value).
struct ListCase {
  const char* what;
  // An empty string is a stored but empty list, which is a different start from nullopt although
  // both lead to the same result.
  std::optional<std::string> before;
  std::string after;
};

TEST_F(ProfileTest, AcadSupportPath) {
  // The folder goes to the front, followed by a semicolon even when nothing comes after it. It
  // counts as present only if the whole path matches, ignoring letter case and a closing
  // backslash; the same last folder under C:\Other is not enough.
  const ListCase cases[] = {
      {"missing", std::nullopt, "C:\\CAD\\TervoK V17;"},
      {"empty", "", "C:\\CAD\\TervoK V17;"},
      {"other folders", "C:\\X;D:\\Y", "C:\\CAD\\TervoK V17;C:\\X;D:\\Y"},
      {"folder in other case", "C:\\X;c:\\cad\\tervok v17;D:\\Y", "C:\\X;c:\\cad\\tervok v17;D:\\Y"},
      {"folder with trailing backslash", "C:\\CAD\\TervoK V17\\", "C:\\CAD\\TervoK V17\\"},
      {"another product folder", "C:\\Other\\TervoK V17", "C:\\CAD\\TervoK V17;C:\\Other\\TervoK V17"},
  };
  // The step is given only the product key and finds the profile through this default value, then
  // works on that profile's General key.
  Set(std::string(kAcadKey) + "\\Profiles", "", "<<Nienazwany profil>>");
  for (const auto& c : cases) {
    prefix.machine().registry().DeleteKeyTree(platform::RegRoot::CurrentUser, kAcadGeneral);
    // The key is made anew without the value, so that "missing" means a profile that exists but
    // has no list yet.
    CreateKey(kAcadGeneral);
    if (c.before) Set(kAcadGeneral, "ACAD", *c.before);
    AddAcadSupportPath(ctx, kAcadKey, kProductDir);
    EXPECT_EQ(Get(kAcadGeneral, "ACAD"), c.after) << c.what;
  }
  AddAcadSupportPath(ctx, kAcadKey, kProductDir);  // a second installation changes nothing
  EXPECT_EQ(Get(kAcadGeneral, "ACAD"), "C:\\CAD\\TervoK V17;C:\\Other\\TervoK V17");
}

TEST_F(ProfileTest, AcadWorkspaceFrom2011) {
  for (int tag : {7, 8, 12, 13, 21}) {
    // Reset for each tag, or the name written for tag 8 would still be there for the later ones.
    // Tag 7 is AutoCAD 2010 and keeps the user's workspace; 8 is 2011, the first to be switched.
    Set(kAcadGeneral, "WSCURRENT", "Rysowanie 2D");
    SetAcadWorkspace(ctx, ReleaseOf(kAutoCAD, tag), kAcadGeneral);
    EXPECT_EQ(Get(kAcadGeneral, "WSCURRENT"),
              tag > 7 ? "AutoCAD - wersja standardowa" : "Rysowanie 2D")
        << tag;
  }
}

// The profiles below one language set and the one that has to be picked. The workspace name
// follows the language of the set and not the profile.
struct GstarCase {
  const char* what;
  int tag;
  const char* set;  // "pl-pl", "en-WW" or "" (none)
  std::vector<std::string> profiles;
  std::string chosen;  // "" when nothing is written
  const char* workspace;
};

TEST_F(ProfileTest, GstarProfileChoice) {
  // Tervo_K V15 wins in any letter case, even over Alfa, which sorts before it. Without it the
  // first name is taken ignoring case: beta comes before Gamma, whereas a plain byte comparison
  // would put Gamma first.
  const GstarCase cases[] = {
      {"Polish set, Tervo_K V15 among others", 14, "pl-pl", {"Zeta", "Tervo_K V15", "Alfa"},
       "Tervo_K V15", "GstarCAD Klasyczny"},
      {"Polish set, name in other case", 14, "pl-pl", {"TERVO_K v15", "Alfa", "Zeta"},
       "TERVO_K v15", "GstarCAD Klasyczny"},
      {"Polish set without it: alphabetically first", 14, "pl-pl", {"Zeta", "beta", "Gamma"},
       "beta", "GstarCAD Klasyczny"},
      {"English set", 14, "en-WW", {"<<Unnamed Profile>>"}, "<<Unnamed Profile>>",
       "GstarCAD Classic"},
      {"GstarCAD 2020 uses R20", 10, "pl-pl", {"P"}, "P", "GstarCAD Klasyczny"},
      {"GstarCAD 2017 uses R17.0", 7, "pl-pl", {"P"}, "P", "GstarCAD Klasyczny"},
      {"GstarCAD 8 uses R13.0", 4, "en-WW", {"P"}, "P", "GstarCAD Classic"},
      {"no profile set", 14, "", {}, "", ""},
      {"empty profile set", 14, "pl-pl", {}, "", ""},
  };
  for (const GstarCase& c : cases) {
    // Removes the sets of all releases, because the cases use different release keys and a
    // leftover set could be found again.
    reg().DeleteKeyTree(platform::RegRoot::CurrentUser, "Software\\Gstarsoft");
    const std::string set = "Software\\Gstarsoft\\GstarCAD\\" + ReleaseOf(kGstarCAD, c.tag).ReleaseKey() +
                            "\\" + c.set + "\\Profiles";
    // Created apart from the profiles, so that a set without any profile can exist. With no set at
    // all, the path built above is not used.
    if (*c.set) CreateKey(set);
    for (const std::string& p : c.profiles) CreateKey(set + "\\" + p);
    const std::string found = SetGstarProfile(ReleaseOf(kGstarCAD, c.tag));
    if (c.chosen.empty()) {
      // The empty key is the sign for "no profile" that a caller can hand straight to
      // AddGstarSupportPath, which then skips its step.
      EXPECT_EQ(found, "") << c.what;
      continue;
    }
    const std::string key = set + "\\" + c.chosen;
    EXPECT_EQ(found, key) << c.what;
    EXPECT_EQ(Get(key, "WorkspaceNameAtProfileSave"), c.workspace) << c.what;
    // Goes into the Config key below the profile as a number, while the workspace name is text in
    // the profile key itself.
    EXPECT_EQ(GetDword(key + "\\Config", "ACADLSPASDOC"), 1u) << c.what;
    for (const std::string& p : c.profiles) {
      if (p == c.chosen) continue;
      // The profiles that were not chosen must stay as the user left them.
      EXPECT_EQ(Get(set + "\\" + p, "WorkspaceNameAtProfileSave"), std::nullopt) << c.what;
    }
  }
}

TEST_F(ProfileTest, GstarReleaseKeys) {
  EXPECT_EQ(ReleaseOf(kGstarCAD, 10).ReleaseKey(), "R20");
  EXPECT_EQ(ReleaseOf(kGstarCAD, 7).ReleaseKey(), "R17.0");
  CreateKey("Software\\Gstarsoft\\GstarCAD\\R20\\pl-pl\\Profiles\\P");
  EXPECT_EQ(SetGstarProfile(ReleaseOf(kGstarCAD, 10)), "Software\\Gstarsoft\\GstarCAD\\R20\\pl-pl\\Profiles\\P");
}

TEST_F(ProfileTest, GstarSupportPath) {
  const std::string profile = "Software\\Gstarsoft\\GstarCAD\\R24\\pl-pl\\Profiles\\P";
  const std::string general = profile + "\\General";
  // Here the folder counts as present when its last part, TervoK V17, occurs in the list in
  // exactly this letter case. D:\Gstar\TervoK V17 therefore blocks the entry, while the right path
  // in lower case does not. The AutoCAD step decides both the other way round.
  const ListCase cases[] = {
      {"missing", std::nullopt, "C:\\CAD\\TervoK V17;"},
      {"other folders", "C:\\X", "C:\\CAD\\TervoK V17;C:\\X"},
      {"folder name only in lower case", "c:\\cad\\tervok v17", "C:\\CAD\\TervoK V17;c:\\cad\\tervok v17"},
      {"the folder name in another CAD", "D:\\Gstar\\TervoK V17;C:\\X", "D:\\Gstar\\TervoK V17;C:\\X"},
  };
  for (const auto& c : cases) {
    reg().DeleteKeyTree(platform::RegRoot::CurrentUser, general);
    CreateKey(general);
    if (c.before) Set(general, "GCAD", *c.before);
    AddGstarSupportPath(ctx, profile, kProductDir);
    EXPECT_EQ(Get(general, "GCAD"), c.after) << c.what;
  }
  reg().DeleteKeyTree(platform::RegRoot::CurrentUser, general);
  AddGstarSupportPath(ctx, "", kProductDir);
  // The key was deleted just before, so finding it again would mean that the call without a
  // profile had written after all.
  EXPECT_FALSE(reg().KeyExists(platform::RegRoot::CurrentUser, general));
}

// Without a product key or a current profile the AutoCAD steps have no
// profile to write to: they write nothing (no value lands in a key of an
// empty name or in the root of HKEY_CURRENT_USER) and say so in the log.
TEST_F(ProfileTest, EmptyProfileKeysSkipTheStepsWithALogLine) {
  const Release acad2024 = ReleaseOf(kAutoCAD, 21);
  CreateKey(std::string(kAcadKey) + "\\Profiles");  // no current profile named
  AddAcadSupportPath(ctx, kAcadKey, kProductDir);
  AddAcadSupportPath(ctx, "", kProductDir);
  // The doubled backslash marks the place of the missing profile name. DiscoverProfilePaths builds
  // a key of this form when no current profile is stored, so the step has to recognise it and not
  // only an empty string.
  SetAcadWorkspace(ctx, acad2024, std::string(kAcadKey) + "\\Profiles\\\\General");
  SetAcadWorkspace(ctx, acad2024, "");
  AddGstarSupportPath(ctx, "", kProductDir);
  // One line for each of the five calls, in their order. The AutoCAD lines quote the key that
  // could not be used, which tells a missing profile name from a missing product key.
  EXPECT_EQ(ui.notes, (std::vector<std::string>{
                          "Pominięto ustawienia profilu AutoCAD: brak klucza profilu (\"" +
                              std::string(kAcadKey) + "\\Profiles\")",
                          "Pominięto ustawienia profilu AutoCAD: brak klucza profilu (\"\")",
                          "Pominięto ustawienia profilu AutoCAD: brak klucza profilu (\"" +
                              std::string(kAcadKey) + "\\Profiles\\\\General\")",
                          "Pominięto ustawienia profilu AutoCAD: brak klucza profilu (\"\")",
                          "Pominięto ścieżkę wyszukiwania GstarCAD: nie znaleziono profilu"}));
  // The two keys a write could have ended up in: the first if the empty profile name were dropped
  // from the path, the second if the product key were.
  EXPECT_FALSE(reg().KeyExists(platform::RegRoot::CurrentUser, std::string(kAcadKey) + "\\Profiles\\General"));
  EXPECT_FALSE(reg().KeyExists(platform::RegRoot::CurrentUser, "Profiles"));
}

}  // namespace
}  // namespace tvk::testing
