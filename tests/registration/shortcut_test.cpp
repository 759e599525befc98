// The desktop shortcut (read back by lnkinfo and exiftool), its log record
// and the uninstall entry.
#include <set>
#include <string>

#include "platform/files/files.h"
#include "registration/registration.h"
#include "registration_fixture.h"
#include "support/uninstall_log.h"
#include "testkit/outside_readers.h"
#include "testkit/faults.h"

namespace tvk::testing {
namespace {

// Calls CreateDesktopShortcut and inspects its three results: the .lnk file on the desktop, a
// record in the uninstall log and an entry under the Uninstall key. The release's ShortcutName
// ties them together, as it names the link file, the entry's key and its DisplayName. The call
// returns the link's path, or an empty string when no link was made. The log record depends on the
// link, the uninstall entry does not.
constexpr auto kHkcu = platform::RegRoot::CurrentUser;
constexpr auto kHklm = platform::RegRoot::LocalMachine;
constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The release is looked up per environment: Tag 4 means AutoCAD 2007, Bricscad V13 or GstarCAD 8.
// These names become file and key names, so a changed one would give a reinstallation a second
// shortcut and a second entry.
TEST(ShortcutName, PerEnvironmentAndTag) {
  const struct {
    int environment, tag;
    const char* name;
  } cases[] = {
      {kAutoCAD, 21, "Tervo_K V17 AutoCAD 2024"},
      {kAutoCAD, 4, "Tervo_K V17 AutoCAD 2007"},
      {kAutoCADLT, 10, "Tervo_K V17 AutoCAD LT 2015"},
      {kBricsCAD, 16, "Tervo_K V17 Bricscad V25"},
      {kBricsCAD, 4, "Tervo_K V17 Bricscad V13"},
      {kGstarCAD, 4, "Tervo_K V17 GstarCAD 8 x64"},
      {kGstarCAD, 5, "Tervo_K V17 GstarCAD 2015 x64"},
      {kGstarCAD, 14, "Tervo_K V17 GstarCAD 2024 x64"},
      {kGstarCAD, 15, "Tervo_K V17 GstarCAD 2025 x64"},
      {kZwCAD, 0, "Tervo_K V17 ZwCAD 2017"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReleaseOf(c.environment, c.tag).ShortcutName(), c.name);
}

class ShortcutTest : public RegistrationTest {
 protected:
  ShortcutTest() {
    desktop = Get(kHkcu, kShellFolders, "Desktop").value_or("");
    prefix.WriteFile(std::string(kProductDir) + "TvkV17.exe", "MZ");
    log.Create(std::string(kProductDir) + "Uninstall.dat");
  }
  std::string Log() {
    // No test closes the log first, so a record has to reach the file as soon as it is added.
    return prefix.ReadFile(std::string(kProductDir) + "Uninstall.dat");
  }
  std::set<std::string> EntryValues(const std::string& name) {
    auto opened = reg().OpenReadOnly(kHklm, std::string(kUninstall) + "\\" + name);
    // The marker tells a missing key from an entry without values.
    if (!opened) return {"<no entry>"};
    auto names = opened.key->ValueNames();
    return {names.begin(), names.end()};
  }
  std::string Entry(const std::string& name, const char* value) {
    return Get(kHklm, std::string(kUninstall) + "\\" + name, value).value_or("<missing>");
  }
  std::string Shortcut(const Release& release) { return CreateDesktopShortcut(ctx, release, product, log); }
  std::string desktop;
  std::string product = kProductDir;
  UninstallLog log;
};

TEST_F(ShortcutTest, LinkLogRecordAndEntry) {
  ASSERT_FALSE(desktop.empty());
  const std::string made = Shortcut(ReleaseOf(kGstarCAD, 14));
  const std::string lnk = desktop + "\\Tervo_K V17 GstarCAD 2024 x64.lnk";
  EXPECT_EQ(made, lnk);
  // The prefix's own desktop, not the host's.
  const std::string host = prefix.Host(lnk).string();
  EXPECT_EQ(host.rfind(prefix.dir().string(), 0), 0u) << host;
  const std::string listing = LnkinfoListing(prefix.Host(lnk));
  EXPECT_EQ(ListingField(listing, "Local path"), "C:\\CAD\\TervoK V17\\TvkV17.exe") << listing;
  EXPECT_EQ(ListingField(listing, "Working directory"), "C:\\CAD\\TervoK V17") << listing;
  const std::string exif = ExiftoolListing(prefix.Host(lnk));
  EXPECT_EQ(ListingField(exif, "Local Base Path"), "C:\\CAD\\TervoK V17\\TvkV17.exe") << exif;
  EXPECT_EQ(ListingField(exif, "Working Directory"), "C:\\CAD\\TervoK V17") << exif;

  // Compared as a whole, so the log holds exactly one record.
  EXPECT_EQ(Log(), EncodeUninstallRecord(kLogShortcut, lnk));

  const std::string name = "Tervo_K V17 GstarCAD 2024 x64";
  EXPECT_EQ(EntryValues(name),
            (std::set<std::string>{"DisplayName", "UninstallString", "DisplayVersion", "Publisher"}));
  EXPECT_EQ(Entry(name, "DisplayName"), name);
  EXPECT_EQ(Entry(name, "UninstallString"), "C:\\CAD\\TervoK V17\\Uninstall.exe");
  EXPECT_EQ(Entry(name, "DisplayVersion"), "17.25.04.2");
  EXPECT_EQ(Entry(name, "Publisher"), "Velmark");
}

TEST_F(ShortcutTest, NonAsciiProductFolder) {
  // The two backslashes at the end must not reach the link: the target has one separator before
  // TvkV17.exe and the working directory ends without any. No program file is put in this folder,
  // so the link is made even without its target.
  product = "C:\\Programy\\Biuro Łódź\\TervoK V17\\\\";
  Shortcut(ReleaseOf(kBricsCAD, 16));
  const std::string listing =
      LnkinfoListing(prefix.Host(desktop + "\\Tervo_K V17 Bricscad V25.lnk"));
  EXPECT_EQ(ListingField(listing, "Local path"), "C:\\Programy\\Biuro Łódź\\TervoK V17\\TvkV17.exe")
      << listing;
  EXPECT_EQ(ListingField(listing, "Working directory"), "C:\\Programy\\Biuro Łódź\\TervoK V17")
      << listing;
}

// The second run replaces the damaged link and appends a second, identical log record. The version
// changed in between survives, which shows that an existing entry is kept and not rewritten.
TEST_F(ShortcutTest, ReinstallationKeepsTheFirstEntry) {
  const std::string name = "Tervo_K V17 AutoCAD 2024";
  Shortcut(ReleaseOf(kAutoCAD, 21));
  Set(kHklm, std::string(kUninstall) + "\\" + name, "DisplayVersion", "17.24.01.1");
  const std::string lnk = desktop + "\\" + name + ".lnk";
  prefix.WriteFile(lnk, "stale");
  Shortcut(ReleaseOf(kAutoCAD, 21));
  EXPECT_EQ(ListingField(LnkinfoListing(prefix.Host(lnk)), "Local path"),
            "C:\\CAD\\TervoK V17\\TvkV17.exe");
  EXPECT_EQ(Log(), EncodeUninstallRecord(kLogShortcut, lnk) + EncodeUninstallRecord(kLogShortcut, lnk));
  EXPECT_EQ(Entry(name, "DisplayVersion"), "17.24.01.1");
  EXPECT_EQ(EntryValues(name).size(), 4u);
}

TEST_F(ShortcutTest, SecondReleaseGetsItsOwnShortcutAndEntry) {
  Shortcut(ReleaseOf(kGstarCAD, 13));
  Shortcut(ReleaseOf(kGstarCAD, 14));
  for (const char* name : {"Tervo_K V17 GstarCAD 2023 x64", "Tervo_K V17 GstarCAD 2024 x64"}) {
    EXPECT_TRUE(platform::FileExists(desktop + "\\" + name + ".lnk")) << name;
    EXPECT_EQ(Entry(name, "DisplayName"), name);
  }
  // Records have a fixed size whatever the path's length, so the file size gives their number.
  EXPECT_EQ(Log().size(), 2 * kUninstallRecordSize);
}

TEST_F(ShortcutTest, WithoutDesktopFolderOnlyTheEntry) {
  reg().OpenOrCreate(kHkcu, kShellFolders).key->DeleteValue("Desktop");
  // Removed together with the registry value, so that neither source names a desktop.
  prefix.machine().OverrideEnv("Desktop", std::nullopt);
  EXPECT_EQ(Shortcut(ReleaseOf(kGstarCAD, 14)), "");
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Entry("Tervo_K V17 GstarCAD 2024 x64", "Publisher"), "Velmark");
}

// A shortcut that cannot be saved does not stop the step: no file, no log
// record and no shortcut path, a note with the system's reason, and the
// uninstall entry all the same.
TEST_F(ShortcutTest, ASaveThatFailsIsNotedAndTheEntryIsStillAdded) {
  ASSERT_FALSE(desktop.empty());
  // Only the desktop is locked and the product folder stays writable, so the empty log below means
  // that the record was held back, not that the log could not be written.
  tvk::testing::Faults(prefix.machine()).SetFolderReadOnly(desktop);
  EXPECT_EQ(Shortcut(ReleaseOf(kGstarCAD, 14)), "");
  const std::string lnk = desktop + "\\Tervo_K V17 GstarCAD 2024 x64.lnk";
  EXPECT_FALSE(platform::FileExists(lnk));
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(ui.notes, std::vector<std::string>{"Nie zapisano skrótu na pulpicie \"" + lnk + "\": " +
                                               platform::SystemErrorMessage(platform::kErrorAccessDenied) +
                                               " Instalacja jest kontynuowana bez skrótu."});
  EXPECT_EQ(Entry("Tervo_K V17 GstarCAD 2024 x64", "UninstallString"), "C:\\CAD\\TervoK V17\\Uninstall.exe");
}

TEST_F(ShortcutTest, UninstallKeyMissingOrNotWritable) {
  // Without the Uninstall key the entry is skipped without an error, and the key is not created.
  reg().DeleteKeyTree(kHklm, kUninstall);
  Shortcut(ReleaseOf(kGstarCAD, 14));
  EXPECT_FALSE(reg().KeyExists(kHklm, kUninstall));

  // The first half deleted the key, so it is made anew before the fault is set on it. A key that
  // is present but not writable raises, unlike a missing one.
  ASSERT_TRUE(reg().OpenOrCreate(kHklm, kUninstall));
  tvk::testing::Faults(prefix.machine()).SetKeyFault(kHklm, kUninstall, tvk::testing::KeyFault::ReadOnly);
  try {
    Shortcut(ReleaseOf(kGstarCAD, 14));
    ADD_FAILURE() << "no error without write access";
  } catch (const platform::RegistryError& e) {
    EXPECT_STREQ(e.what(), "Klucz informacji o instalacji nie może być stworzony lub otwarty.");
  }
}

}  // namespace
}  // namespace tvk::testing
