// The uninstall entry writer with every field and with the required ones
// missing.
#include <set>
#include <string>
#include <vector>

#include "registration/uninstall_entry.h"
#include "registration_fixture.h"

namespace tvk::testing {
namespace {

constexpr auto kHklm = platform::RegRoot::LocalMachine;
constexpr const char* kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The last segment of this key is the name passed to WriteUninstallInfo, so a test that passes
// another name must read back another key.
const std::string kEntry = std::string(kUninstall) + "\\Produkt";

// Values() gives a key that is absent the marker "<no entry>" and a key without values an empty
// set, so a test can tell "never created" from "created but left empty".
class UninstallEntryTest : public RegistrationTest {
 protected:
  // The registry lists values by name (as Wine keeps them), so the order
  // of the writes shows only where a write fails half-way (below).
  std::set<std::string> Values() {
    auto opened = reg().OpenReadOnly(kHklm, kEntry);
    if (!opened) return {"<no entry>"};
    auto names = opened.key->ValueNames();
    return {names.begin(), names.end()};
  }
};

TEST_F(UninstallEntryTest, EveryGivenFieldInOrder) {
  TDodajUsunInfo info;
  // Entry i here belongs to entry i of fields below. Both hold 18 entries in the same order; a new
  // field needs its name and its pointer at the same position, or the texts land in the wrong
  // members.
  std::vector<std::string> texts = {
      "LogFile", "RegOwner", "RegCompany", "HelpTelephone", "HelpLink", "Readme", "ModifyPath",
      "UninstallPath", "ProductID", "InstallSource", "InstallLocation", "URLInfoAbout",
      "URLUpdateInfo", "Comments", "Publisher", "Contact", "DisplayVersion", "DisplayIcon"};
  std::string* fields[] = {&info.LogFile, &info.RegOwner, &info.RegCompany, &info.HelpTelephone,
                           &info.HelpLink, &info.Readme, &info.ModifyPath, &info.UninstallPath,
                           &info.ProductID, &info.InstallSource, &info.InstallLocation,
                           &info.URLInfoAbout, &info.URLUpdateInfo, &info.Comments,
                           &info.Publisher, &info.Contact, &info.DisplayVersion,
                           &info.DisplayIcon};
  // The text is built from the value's name ("Comments" becomes "Comments text"), so a value
  // written under another field's name shows when it is read back.
  for (std::size_t i = 0; i < texts.size(); ++i) *fields[i] = texts[i] + " text";
  info.UninstallString = "C:\\U.exe";
  info.DisplayName = "Produkt";
  info.Language = 1045;
  info.NoRepair = 1;
  info.VersionMajor = 17;
  // Zero is a value of its own: NoRemove must still appear among the written names and read back
  // as 0.
  info.NoRemove = 0;
  ASSERT_TRUE(WriteUninstallInfo("Produkt", info));
  EXPECT_EQ(Values(), (std::set<std::string>{
                          "DisplayName", "UninstallString", "DisplayIcon", "DisplayVersion",
                          "Contact", "Publisher", "Comments", "URLUpdateInfo", "URLInfoAbout",
                          "InstallLocation", "InstallSource", "ProductID", "UninstallPath",
                          "ModifyPath", "Readme", "HelpLink", "HelpTelephone", "RegCompany",
                          "RegOwner", "LogFile", "VersionMajor", "NoRemove", "NoRepair",
                          "Language"}));
  auto key = reg().OpenReadOnly(kHklm, kEntry).key;
  EXPECT_EQ(key->ReadString("Comments"), "Comments text");
  EXPECT_EQ(key->ReadDword("Language"), 1045u);
  EXPECT_EQ(key->ReadDword("NoRemove"), 0u);
  EXPECT_EQ(key->ValueType("VersionMajor"), platform::RegType::Dword);
}

// Registry key names ignore case, so "produkt" meets the entry stored as "Produkt". The writer
// then returns false, and UninstallString is not added beside the old DisplayName.
TEST_F(UninstallEntryTest, ExistingEntryIsNotTouched) {
  Set(kHklm, kEntry, "DisplayName", "old");
  TDodajUsunInfo info;
  info.DisplayName = "Produkt";
  info.UninstallString = "C:\\U.exe";
  EXPECT_FALSE(WriteUninstallInfo("produkt", info));
  EXPECT_EQ(Values(), std::set<std::string>{"DisplayName"});
}

TEST_F(UninstallEntryTest, RequiredFieldsMissing) {
  const struct {
    const char* displayName;
    const char* uninstallString;
    const char* error;
    // The names left in the key after the exception. DisplayName is written before UninstallString
    // is checked, so the second case leaves it behind, while the first leaves a key with no
    // values.
    std::set<std::string> left;
  } cases[] = {
      {"", "C:\\U.exe", "Pole \"DisplayName\" musi zawierać nazwę aplikacji.", {}},
      {"Produkt", "", "Pole \"UninstallString\" musi zawierać ścieżkę do pliku instalatora.",
       {"DisplayName"}},
  };
  for (const auto& c : cases) {
    // Each case needs the key gone: the one before leaves it in place, and WriteUninstallInfo
    // would return false for an existing entry instead of throwing.
    reg().DeleteKeyTree(kHklm, kEntry);
    TDodajUsunInfo info;
    info.DisplayName = c.displayName;
    info.UninstallString = c.uninstallString;
    try {
      WriteUninstallInfo("Produkt", info);
      // Reached when nothing was thrown. The failure is not fatal, so the values left are still
      // compared and the next case runs.
      ADD_FAILURE() << c.error;
    } catch (const platform::RegistryError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_EQ(Values(), c.left) << c.error;
  }
}

}  // namespace
}  // namespace tvk::testing
