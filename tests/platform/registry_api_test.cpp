// The registry interface on a scratch prefix: key texts, opening and
// creating, enumeration, typed reads and writes, times of changed keys and
// the immediate save of every change.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testkit/faults.h"
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"
#include "hive_testing.h"
#include "testkit/hive_values.h"

namespace tvk::platform {
namespace {

using tvk::testing::FaultModel;
using tvk::testing::Faults;

using hive_testing::ScratchDir;

// Starting content of the machine hive, which several tests compare byte for byte with the file.
// Its order is deliberately not the enumeration order: Tvk16 stands before Tvk15 and the default
// value @ comes last, while the registry lists Tvk15 and the default value first. The key line and
// #time give the same moment: (1700000000 + 11644473600) * 10^7 is 0x1da1747c66d0000, in units of
// 100 ns since 1601.
const std::string kSystem =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n"
    "\n[Software\\\\Velmark\\\\Tvk16] 1700000000\n#time=1da1747c66d0000\n"
    "\"Blob\"=hex(b):01,00,00,00,00,00,00,00\n\"Firma\"=\"Biuro \\x17c\"\n\"Multi\"=str(7):\"a\\0b\\0\"\n"
    "\"Path\"=str(2):\"%ProgramFiles%\\\\Tervo\"\n\"Ver\"=\"16.1\"\n@=\"domy\\x15b\\x6c\\x6e\\x79\"\n"
    "\n[Software\\\\Velmark\\\\Tvk15] 1700000000\n#time=1da1747c66d0000\n\"Count\"=dword:00000007\n";
// The header lines matter as much as the key: one test expects them unchanged after a write,
// another expects the same header in a hive created from nothing.
const std::string kUser =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n"
    "\n[Environment] 1700000000\n#time=1da1747c66d0000\n\"TEMP\"=str(2):\"%USERPROFILE%\\\\Temp\"\n";

class RegistryApi : public ::testing::Test {
 protected:
  // Members are initialised before this body runs, so reg_ already exists when the two hives are
  // written. It finds them because files are looked at on use.
  RegistryApi() {
    dir_.Write("system.reg", kSystem);
    dir_.Write("user.reg", kUser);
  }
  // Parses the file apart from reg_, so a check made through it proves what was saved and not what
  // reg_ holds in memory.
  hive::Hive OnDisk(const std::string& file) { return hive::ParseHive(dir_.Read(file), 0); }
  // The key as the file holds it now. Every reading is kept for the whole
  // test, so that a key returned earlier stays valid after later readings.
  const hive::Key* DiskKey(const std::string& file, const std::string& path) {
    // Each hive sits behind its own pointer: when the vector grows only the pointers move, and
    // keys handed out earlier keep their address.
    disk_.push_back(std::make_unique<hive::Hive>(OnDisk(file)));
    const hive::Key* k = &disk_.back()->root;
    for (const auto& n : hive::SplitKeyPath(path)) {
      k = k->FindSubkey(n);
      // The first missing component ends the walk with null, so a test can ask for an absent key
      // without failing on the way.
      if (!k) return nullptr;
    }
    return k;
  }

  ScratchDir dir_;
  // Takes its folder from dir_, so it must stay declared after it.
  Registry reg_{dir_.str()};
  FaultModel* faults_ = &Faults(reg_);
  std::vector<std::unique_ptr<hive::Hive>> disk_;
};

TEST_F(RegistryApi, KeyTextsNameTheSameKey) {
  // One leading or two, doubled in the middle, trailing: extra backslashes are dropped and case is
  // ignored, so all four texts reach the same key.
  for (const char* text : {"Software\\Velmark\\Tvk16", "\\Software\\Velmark\\Tvk16", "software\\\\VELMARK\\tvk16",
                           "\\\\Software\\Velmark\\\\Tvk16\\"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(reg_.KeyExists(RegRoot::LocalMachine, text));
    RegOpenResult r = reg_.OpenReadOnly(RegRoot::LocalMachine, text);
    ASSERT_EQ(r.status, RegOpen::Ok);
    EXPECT_FALSE(r.key->writable());
    EXPECT_EQ(r.key->ReadString("Ver"), "16.1");
  }
  // path() returns the normalised text, with single separators and none at either end.
  EXPECT_EQ(reg_.OpenReadOnly(RegRoot::LocalMachine, "\\Software\\\\Velmark\\").key->path(), "Software\\Velmark");
  EXPECT_FALSE(reg_.KeyExists(RegRoot::LocalMachine, "Software\\Velmark\\Tvk17"));
  EXPECT_EQ(reg_.OpenReadOnly(RegRoot::LocalMachine, "Software\\Velmark\\Tvk17").status, RegOpen::NotFound);
  // Each root has its own file, so a key of the machine hive does not show up under the user root.
  EXPECT_FALSE(reg_.KeyExists(RegRoot::CurrentUser, "Software\\Velmark"));
  EXPECT_TRUE(reg_.KeyExists(RegRoot::CurrentUser, "ENVIRONMENT"));
}

TEST_F(RegistryApi, ReadsEveryStringKindAndRefusesOtherTypes) {
  RegKey k = *reg_.OpenReadOnly(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16").key;
  // The file's escape \x17c is U+017C, which comes back as the UTF-8 bytes c5 bc.
  EXPECT_EQ(k.ReadString("firma"), "Biuro \xc5\xbc");
  // The empty name stands for the default value, written as @ in the file.
  EXPECT_EQ(k.ReadString(""), "domy\xc5\x9blny");
  EXPECT_EQ(k.ReadString("Path"), "%ProgramFiles%\\Tervo");  // not expanded
  EXPECT_EQ(k.ValueType("Path"), RegType::ExpandSz);
  // A missing value is an empty optional, whereas a value of another type throws. Callers can
  // therefore tell "not set" from "set to something else".
  EXPECT_EQ(k.ReadString("Missing"), std::nullopt);
  EXPECT_THROW(k.ReadString("Blob"), RegistryError);
  EXPECT_THROW(k.ReadString("Multi"), RegistryError);
  EXPECT_THROW(k.ReadDword("Ver"), RegistryError);
  EXPECT_EQ(k.ValueNames(), (std::vector<std::string>{"", "Blob", "Firma", "Multi", "Path", "Ver"}));
  RegKey k15 = *reg_.OpenReadOnly(RegRoot::LocalMachine, "Software\\Velmark\\Tvk15").key;
  EXPECT_EQ(k15.ReadDword("COUNT"), 7u);
  EXPECT_EQ(k15.ReadDword("Other"), std::nullopt);
  EXPECT_EQ(reg_.OpenReadOnly(RegRoot::LocalMachine, "Software\\Velmark").key->SubKeyNames(),
            (std::vector<std::string>{"Tvk15", "Tvk16"}));
}

TEST_F(RegistryApi, CreatedKeysEnumerateInWineOrderKeepingTheirSpelling) {
  // The expected order compares character by character with letters in lower case: "10" precedes
  // "9" because '1' < '9', "_under" precedes "a" because 0x5f < 0x61, and "a-b" precedes "ab"
  // because '-' < 'b'. '{' (0x7b) follows 'z', and the non-ASCII name comes last. Folding to upper
  // case would put "_under" after the letters.
  for (const char* name : {"Zed", "{x}", "_under", "B", "ab", "a-b", "10", "9", "1", "\xc3\x84ra", "a"}) {
    ASSERT_EQ(reg_.OpenOrCreate(RegRoot::CurrentUser, std::string("Software\\Order\\") + name).status, RegOpen::Ok);
  }
  // Opening an existing key in another spelling neither adds a second key nor renames the first,
  // so the list below still holds a single "Zed".
  ASSERT_EQ(reg_.OpenOrCreate(RegRoot::CurrentUser, "software\\order\\ZED").status, RegOpen::Ok);
  const std::vector<std::string> expected = {"1", "10", "9", "_under", "a", "a-b", "ab", "B", "Zed", "{x}", "\xc3\x84ra"};
  EXPECT_EQ(reg_.OpenReadOnly(RegRoot::CurrentUser, "Software\\Order").key->SubKeyNames(), expected);
  // The same order on disk, read back by a fresh registry.
  Registry again(dir_.str());
  EXPECT_EQ(again.OpenReadOnly(RegRoot::CurrentUser, "SOFTWARE\\ORDER").key->SubKeyNames(), expected);
}

TEST_F(RegistryApi, WritesAreOnDiskWhenTheCallReturns) {
  RegOpenResult r = reg_.OpenOrCreate(RegRoot::LocalMachine, "\\Software\\Velmark\\Tvk17\\");
  ASSERT_EQ(r.status, RegOpen::Ok);
  EXPECT_TRUE(r.key->writable());
  EXPECT_EQ(r.key->path(), "Software\\Velmark\\Tvk17");
  // Creating the key is itself a saved change, before any value is written.
  ASSERT_NE(DiskKey("system.reg", "Software\\Velmark\\Tvk17"), nullptr);

  // The letters "ad" are written as \x61\x64 because a C++ hex escape takes every hex digit that
  // follows, and \x82ad would be one character.
  r.key->WriteString("Firma", "Zak\xc5\x82\x61\x64 \"A\"");
  r.key->WriteDword("Count", 0xDEADBEEF);
  tvk::testing::WriteExpandString(reg_, RegRoot::LocalMachine, "Software\\Velmark\\Tvk17", "Dir", "%APPDATA%\\Tervo");
  r.key->WriteString("", "default");
  const std::string text = dir_.Read("system.reg");
  // One unbroken run of lines, so it also checks the order: default first, then Count, Dir, Firma,
  // although Firma was written first. The escape has four digits, \x0142, because the next letter
  // 'a' is a hex digit too and would otherwise be read as part of it.
  EXPECT_NE(text.find("\n@=\"default\"\n\"Count\"=dword:deadbeef\n\"Dir\"=str(2):\"%APPDATA%\\\\Tervo\"\n"
                      "\"Firma\"=\"Zak\\x0142ad \\\"A\\\"\"\n"),
            std::string::npos) << text;
  // A write of another type replaces the value, whatever its type was.
  RegKey k16 = *reg_.OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16").key;
  k16.WriteDword("Ver", 17);
  // Type 4 is REG_DWORD. The value was a string before, and the lookup ignores case on disk as
  // well.
  EXPECT_EQ(DiskKey("system.reg", "Software\\Velmark\\Tvk16")->FindValue(u"ver")->type, 4u);
  k16.DeleteValue("FIRMA");
  EXPECT_EQ(DiskKey("system.reg", "Software\\Velmark\\Tvk16")->FindValue(u"Firma"), nullptr);
  EXPECT_EQ(k16.ReadString("Firma"), std::nullopt);
}

TEST_F(RegistryApi, ChangedKeysGetNewTimesOthersKeepTheirs) {
  // Taken before and after the write, these two times bracket the one the registry must stamp on
  // the key.
  const std::uint64_t before = hive::FileTimeNow();
  RegKey k16 = *reg_.OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16").key;
  EXPECT_EQ(DiskKey("system.reg", "Software\\Velmark\\Tvk16")->modified, 0x1da1747c66d0000ULL);  // opening changes nothing
  k16.WriteString("Ver", "17.25.04.2");
  const std::uint64_t after = hive::FileTimeNow();
  const hive::Key* changed = DiskKey("system.reg", "Software\\Velmark\\Tvk16");
  EXPECT_GE(changed->modified, before);
  EXPECT_LE(changed->modified, after);
  EXPECT_EQ(DiskKey("system.reg", "Software\\Velmark\\Tvk15")->modified, 0x1da1747c66d0000ULL);
  // The key line carries the same time in seconds.
  const std::string text = dir_.Read("system.reg");
  // The seconds are derived from the time on disk and not from the clock, so the check can't fail
  // when a second passes in between.
  const std::string line = "[Software\\\\Velmark\\\\Tvk16] " + std::to_string(hive::FileTimeToUnixSeconds(changed->modified)) + "\n";
  EXPECT_NE(text.find(line), std::string::npos) << text;
  // A new sub-key changes its parent's time.
  reg_.OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Tvk15\\Sub");
  // Only the new sub-key was added and no value of Tvk15 changed, yet its time moves on.
  EXPECT_GE(DiskKey("system.reg", "Software\\Velmark\\Tvk15")->modified, before);
}

TEST_F(RegistryApi, UnchangedHiveIsNotRewrittenAndOtherContentSurvives) {
  RegKey k = *reg_.OpenOrCreate(RegRoot::CurrentUser, "Environment").key;
  // Opening an existing key for writing is no change, and below a write to the user hive leaves
  // the machine hive's file alone.
  EXPECT_EQ(dir_.Read("system.reg"), kSystem);
  k.WriteString("TMP", "x");
  EXPECT_EQ(dir_.Read("system.reg"), kSystem);
  const std::string user = dir_.Read("user.reg");
  // The search text stops before the seconds, which the write has just changed. Everything ahead
  // of it must equal the original header.
  const std::size_t block = user.find("\n[Environment] ");
  ASSERT_NE(block, std::string::npos);
  EXPECT_EQ(user.substr(0, block), kUser.substr(0, kUser.find("\n[Environment] ")));
  EXPECT_NE(user.find("\"TEMP\"=str(2):\"%USERPROFILE%\\\\Temp\"\n\"TMP\"=\"x\"\n"), std::string::npos);
}

TEST_F(RegistryApi, DeleteKeyTreeRemovesEverythingBelow) {
  reg_.OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16\\A\\B");
  EXPECT_TRUE(reg_.DeleteKeyTree(RegRoot::LocalMachine, "software\\velmark\\TVK16"));
  EXPECT_FALSE(reg_.KeyExists(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16\\A"));
  EXPECT_EQ(DiskKey("system.reg", "Software\\Velmark\\Tvk16"), nullptr);
  EXPECT_NE(DiskKey("system.reg", "Software\\Velmark\\Tvk15"), nullptr);
  // Nothing is left to delete, which is reported as false and not as an error.
  EXPECT_FALSE(reg_.DeleteKeyTree(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16"));
  // An empty path names the root itself, which is never deleted as a tree.
  EXPECT_FALSE(reg_.DeleteKeyTree(RegRoot::LocalMachine, ""));
}

TEST_F(RegistryApi, MissingHiveStartsEmptyAndIsWrittenOnFirstChange) {
  std::filesystem::remove(dir_.path() / "user.reg");
  // Asking about a key in a missing hive gives a plain "no" and must not create the file.
  EXPECT_FALSE(reg_.KeyExists(RegRoot::CurrentUser, "Environment"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "user.reg"));
  reg_.OpenOrCreate(RegRoot::CurrentUser, "Software\\Tervo").key->WriteDword("x", 1);
  const std::string text = dir_.Read("user.reg");
  // Cuts at the first key block. The blank line inside the header is followed by '#', so it does
  // not match.
  EXPECT_EQ(text.substr(0, text.find("\n\n[")),
            "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64");
}

TEST_F(RegistryApi, OutsideChangesAreSeenWithoutInvalidate) {
  // This first lookup makes reg_ read the hive, so the next one passes only if the changed file is
  // noticed.
  EXPECT_FALSE(reg_.KeyExists(RegRoot::CurrentUser, "Outside"));
  dir_.Write("user.reg", kUser + "\n[Outside] 1700000000\n");
  EXPECT_TRUE(reg_.KeyExists(RegRoot::CurrentUser, "Outside"));
}

TEST_F(RegistryApi, HivePathsAndRootNames) {
  EXPECT_EQ(reg_.HivePath(RegRoot::LocalMachine), dir_.str() + "/system.reg");
  EXPECT_EQ(reg_.HivePath(RegRoot::CurrentUser), dir_.str() + "/user.reg");
  EXPECT_EQ(RootName(RegRoot::LocalMachine), "HKEY_LOCAL_MACHINE");
  EXPECT_EQ(RootName(RegRoot::CurrentUser), "HKEY_CURRENT_USER");
}

}  // namespace
}  // namespace tvk::platform
