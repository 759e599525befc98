// Values written by this registry read back by Wine itself (`wine reg`),
// values written by Wine read back and kept by this registry, and a
// wineserver that starts meanwhile, on one prefix made by wineboot.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "testkit/faults.h"
#include "platform/registry/hive.h"
#include "platform/prefix/machine.h"
#include "platform/registry/registry.h"
#include "platform/registry/wineserver.h"
#include "resources/strings/registry.h"
#include "hive_testing.h"
#include "testkit/real_wine.h"
#include "testkit/hive_values.h"

namespace tvk::platform {
namespace {

using hive_testing::ScratchDir;

// One wineboot-made prefix for all tests of the program (making one takes
// about a minute); each test uses keys of its own and ends every Wine
// process of the prefix when it ends.
class WineReadsOurValues : public ::testing::Test {
 protected:
  void SetUp() override {
    TVK_REQUIRE_REAL_WINE();
    if (!prefix_) {
      prefix_ = std::make_unique<ScratchDir>();
      made_ = tvk::testing::MakeRealWinePrefix(prefix_->path());
    }
    ASSERT_EQ(made_, "");
  }
  void TearDown() override {
    if (prefix_) tvk::testing::KillRealWine(prefix_->path());
  }
  static std::string Env() { return tvk::testing::WineEnv(prefix_->path()); }
  static std::string Shell(const std::string& command, int* status = nullptr) {
    return tvk::testing::RealWineShell(command, status);
  }
  static std::string Wine(const std::string& args) { return Shell(Env() + "wine " + args + " 2>/dev/null"); }
  static std::string Query(const std::string& key) {
    return Shell(Env() + "wine reg query '" + key + "' 2>/dev/null | tr -d '\\r'");
  }
  static std::string Dir() { return prefix_->str(); }

  static inline std::unique_ptr<ScratchDir> prefix_;
  static inline std::string made_;
};

TEST_F(WineReadsOurValues, RegQueryAndExportSeeWhatWeWrote) {
  const std::string unicode = "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84";
  {
    Registry reg(Dir());
    RegKey k = *reg.OpenOrCreate(RegRoot::LocalMachine, "\\Software\\Tervo\\").key;
    k.WriteString("Name", "Tervo K \"V17\" C:\\x");
    k.WriteDword("Count", 42);
    tvk::testing::WriteExpandString(reg, RegRoot::LocalMachine, "Software\\Tervo", "Dir", "%ProgramFiles%\\Tervo");
    k.WriteString("Unicode", unicode);
    reg.OpenOrCreate(RegRoot::CurrentUser, "Software\\Tervo\\Sub").key->WriteString("", "def");
  }
  // A server kept alive for the queries; the registry sees it running.
  Shell(Env() + "wineserver -p30");
  EXPECT_EQ(Wine("reg query 'HKLM\\Software\\Tervo' /v Name"),
            "\r\nHKEY_LOCAL_MACHINE\\Software\\Tervo\r\n    Name    REG_SZ    Tervo K \"V17\" C:\\x\r\n\r\n");
  EXPECT_EQ(Wine("reg query 'HKLM\\Software\\Tervo' /v Count"),
            "\r\nHKEY_LOCAL_MACHINE\\Software\\Tervo\r\n    Count    REG_DWORD    0x2a\r\n\r\n");
  EXPECT_EQ(Wine("reg query 'HKLM\\Software\\Tervo' /v Dir"),
            "\r\nHKEY_LOCAL_MACHINE\\Software\\Tervo\r\n    Dir    REG_EXPAND_SZ    %ProgramFiles%\\Tervo\r\n\r\n");
  EXPECT_EQ(Wine("reg query 'HKCU\\Software\\Tervo\\Sub' /ve"),
            "\r\nHKEY_CURRENT_USER\\Software\\Tervo\\Sub\r\n    (Default)    REG_SZ    def\r\n\r\n");
  Wine("reg export 'HKLM\\Software\\Tervo' 'Z:" + Dir() + "/export.reg' /y");
  const std::string exported = prefix_->Read("export.reg");
  std::u16string units;
  for (std::size_t i = 2; i + 1 < exported.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(exported[i]) |
                                          (static_cast<unsigned char>(exported[i + 1]) << 8)));
  EXPECT_NE(hive::Utf16To8(units).find("\r\n\"Unicode\"=\"" + unicode + "\"\r\n"), std::string::npos)
      << hive::Utf16To8(units);

  // Wine writes too; while its server runs, our registry refuses to.
  Wine("reg add 'HKCU\\Software\\Tervo' /v FromWine /t REG_SZ /d 'z Wine' /f");
  Wine("reg add 'HKCU\\Software\\Tervo' /v Number /t REG_DWORD /d 7 /f");
  EXPECT_TRUE(RunningWineserver(prefix_->path()).has_value());
  {
    Registry reg(Dir());
    EXPECT_THROW(reg.OpenOrCreate(RegRoot::CurrentUser, "Software\\Refused"), RegistryError);
  }
  Shell(Env() + "wineserver -k; " + Env() + "wineserver -w");
  EXPECT_FALSE(RunningWineserver(prefix_->path()).has_value());

  Registry reg(Dir());
  RegKey user = *reg.OpenReadOnly(RegRoot::CurrentUser, "Software\\Tervo").key;
  EXPECT_EQ(user.ReadString("FromWine"), "z Wine");
  EXPECT_EQ(user.ReadDword("Number"), 7u);
  EXPECT_FALSE(reg.KeyExists(RegRoot::CurrentUser, "Software\\Refused"));
  RegKey machine = *reg.OpenReadOnly(RegRoot::LocalMachine, "Software\\Tervo").key;
  EXPECT_EQ(machine.ReadString("Unicode"), unicode);
  EXPECT_EQ(machine.ReadDword("Count"), 42u);
}

// The installer has read the registry; Wine then writes into both hives
// and its server saves them; the installer's writes that follow keep what
// Wine wrote, and Wine sees both.
TEST_F(WineReadsOurValues, ValuesWineWroteMeanwhileAreKept) {
  Registry reg(Dir());
  RegKey ours = *reg.OpenOrCreate(RegRoot::CurrentUser, "Software\\TervoLive").key;
  RegKey oursMachine = *reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\TervoLive").key;
  ours.WriteString("Early", "1");
  EXPECT_FALSE(reg.KeyExists(RegRoot::CurrentUser, "Software\\TervoLive\\Wine"));

  Wine("reg add 'HKCU\\Software\\TervoLive\\Wine' /v User /t REG_SZ /d 'z Wine HKCU' /f");
  Wine("reg add 'HKLM\\Software\\TervoLive' /v Machine /t REG_DWORD /d 11 /f");
  Shell(Env() + "timeout 60 wineserver -w");
  ASSERT_FALSE(RunningWineserver(prefix_->path()).has_value());

  // Read again because the files changed; then written on top of them.
  EXPECT_EQ(reg.OpenReadOnly(RegRoot::CurrentUser, "Software\\TervoLive\\Wine").key->ReadString("User"),
            "z Wine HKCU");
  ours.WriteString("Late", "2");
  oursMachine.WriteString("Ours", "tak");
  reg.Flush();

  EXPECT_EQ(Query("HKCU\\Software\\TervoLive"),
            "\nHKEY_CURRENT_USER\\Software\\TervoLive\n"
            "    Early    REG_SZ    1\n"
            "    Late    REG_SZ    2\n\n"
            "HKEY_CURRENT_USER\\Software\\TervoLive\\Wine\n");
  EXPECT_EQ(Query("HKCU\\Software\\TervoLive\\Wine"),
            "\nHKEY_CURRENT_USER\\Software\\TervoLive\\Wine\n    User    REG_SZ    z Wine HKCU\n\n");
  EXPECT_EQ(Query("HKLM\\Software\\TervoLive"),
            "\nHKEY_LOCAL_MACHINE\\Software\\TervoLive\n"
            "    Machine    REG_DWORD    0xb\n"
            "    Ours    REG_SZ    tak\n\n");
}

// A Wine program started after the installer read the registry: the next
// write fails with the message naming the cause, and the hive file keeps
// every byte.
TEST_F(WineReadsOurValues, AWineserverStartedMeanwhileFailsTheNextWrite) {
  Registry reg(Dir());
  RegKey key = *reg.OpenOrCreate(RegRoot::CurrentUser, "Software\\TervoServer").key;
  key.WriteString("Before", "1");
  const std::string before = prefix_->Read("user.reg");

  int status = -1;
  Shell(Env() + "wineserver -p30", &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(RunningWineserver(prefix_->path()).has_value());
  try {
    key.WriteString("After", "2");
    ADD_FAILURE() << "written while a wineserver runs";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.what(), std::string(text::kWineProgramRunning) + Dir());
  }
  EXPECT_EQ(reg.OpenOrCreate(RegRoot::CurrentUser, "Software\\TervoServer").status, RegOpen::Ok)
      << "an existing key opens";
  EXPECT_EQ(prefix_->Read("user.reg"), before);
}

// While a save holds the server's lock, a wineserver that starts exits at
// once (status 2) and none runs; once the lock is released one starts.
TEST_F(WineReadsOurValues, NoWineserverStartsWhileTheGuardIsHeld) {
  int status = -1;
  {
    WineserverStartGuard guard(prefix_->path());
    ASSERT_FALSE(guard.serverRunning());
    Shell(Env() + "timeout 60 wineserver -p0", &status);
    EXPECT_EQ(status, 2);
  }
  EXPECT_FALSE(RunningWineserver(prefix_->path()).has_value());
  Shell(Env() + "timeout 60 wineserver -p30", &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(RunningWineserver(prefix_->path()).has_value());
  WineserverStartGuard blocked(prefix_->path());
  EXPECT_TRUE(blocked.serverRunning());
}

}  // namespace
}  // namespace tvk::platform
