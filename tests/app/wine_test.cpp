// An unattended installation into a real Wine prefix, and its uninstall,
// read back by Wine's own registry tool. Wine is slow to start: each test
// makes one prefix; without Wine they are skipped, and fail under CI.
#include <gtest/gtest.h>

#include "setup_fixture.h"
#include "testkit/machine_snapshot.h"
#include "testkit/outside_readers.h"
#include "testkit/real_wine.h"

namespace tvk::testing {
namespace {

class WineSetupTest : public SetupTest {
 protected:
  void SetUp() override {
    TVK_REQUIRE_REAL_WINE();
    prefixDir_ = root_.path() / "prefix";
    wine_ = "WINEPREFIX='" + prefixDir_.string() + "' WINEDEBUG=-all ";
    CommandOutput(wine_ + "wineboot -i >/dev/null 2>&1; " + wine_ + "wineserver -w");
    ASSERT_TRUE(fs::exists(prefixDir_ / "system.reg")) << "wineboot made no prefix";
    machine_ = std::make_unique<platform::ScopedMachine>(platform::Machine::Open(prefixDir_));
    MakeSampleMachine();
    medium_ = SharedMedium();
  }
  void TearDown() override {
    if (!wine_.empty()) CommandOutput(wine_ + "wineserver -k >/dev/null 2>&1; " + wine_ + "wineserver -w");
  }
  std::string RegQuery(const std::string& key) {
    return CommandOutput(wine_ + "wine reg query '" + key + "' 2>/dev/null | tr -d '\\r'");
  }
  // Ends the wineserver a query started, so that the installer may write.
  void EndWine() { CommandOutput(wine_ + "wineserver -k >/dev/null 2>&1; " + wine_ + "wineserver -w"); }
  std::string wine_;
};

TEST_F(WineSetupTest, WineSeesTheProductRecordAndTheUninstallEntry) {
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024", "/OWNER=Biuro Wine"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  const std::string product = std::string(kSampleGstarFolder) + "\\TervoK V17\\";
  EXPECT_EQ(RegQuery("HKLM\\Software\\Velmark\\tvk17"),
            "\nHKEY_LOCAL_MACHINE\\Software\\Velmark\\tvk17\n"
            "    Dir    REG_SZ    " + product + "\n"
            "    Firma    REG_SZ    Biuro Wine\n"
            "    Ver    REG_SZ    17.25.04.2\n\n");
  const std::string entry =
      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tervo_K V17 GstarCAD 2024 x64";
  EXPECT_EQ(RegQuery(entry),
            "\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
            "Tervo_K V17 GstarCAD 2024 x64\n"
            "    DisplayName    REG_SZ    Tervo_K V17 GstarCAD 2024 x64\n"
            "    DisplayVersion    REG_SZ    17.25.04.2\n"
            "    Publisher    REG_SZ    Velmark\n"
            "    UninstallString    REG_SZ    " + product + "Uninstall.exe\n\n");
}

// Install, then /UNINSTALL: Wine's registry tool finds the profile as it
// was and neither the product record nor the uninstall entry, and the
// prefix's files and hives are as before.
TEST_F(WineSetupTest, UninstallLeavesThePrefixAsWineHadIt) {
  const std::string general = "HKCU\\Software\\Gstarsoft\\GstarCAD\\R24\\pl-PL\\Profiles\\Default\\General";
  const std::string profileBefore = RegQuery(general);
  ASSERT_NE(profileBefore.find("GCAD"), std::string::npos) << profileBefore;
  EndWine();
  // No Wine program runs from here until the second picture: what Wine
  // writes into its registry when it starts is not the installer's.
  const MachineSnapshot before = TakeSnapshot(prefixDir_, machine().registry());
  ASSERT_EQ(Run({"3", "/VERYSILENT", "/RELEASE=2024"}).exitCode, 0);
  ASSERT_TRUE(machine().registry().KeyExists(platform::RegRoot::LocalMachine, "Software\\Velmark\\tvk17"));
  const SetupResult r = Run({"/UNINSTALL", "/VERYSILENT"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  const MachineSnapshot after = TakeSnapshot(prefixDir_, machine().registry());
  EXPECT_EQ(Differences(before.files, after.files), std::vector<std::string>{});
  EXPECT_EQ(Differences(before.keys, after.keys), std::vector<std::string>{});
  EXPECT_EQ(RegQuery(general), profileBefore);
  const std::string missing = "reg: Unable to find the specified registry key\n";
  EXPECT_EQ(RegQuery("HKLM\\Software\\Velmark\\tvk17"), missing);
  EXPECT_EQ(RegQuery("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tervo_K V17 GstarCAD 2024 x64"),
            missing);
}

}  // namespace
}  // namespace tvk::testing
