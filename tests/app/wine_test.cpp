// An unattended installation into a real Wine prefix, read back by Wine's
// own registry tool. Wine is slow to start: one test only; without Wine it
// is skipped, and fails under CI.
#include <gtest/gtest.h>

#include "setup_fixture.h"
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

}  // namespace
}  // namespace tvk::testing
