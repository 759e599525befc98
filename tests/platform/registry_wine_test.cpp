// Values written by this registry read back by Wine itself (`wine reg`),
// and values written by Wine read back by this registry, on a prefix made
// by wineboot.
#include <gtest/gtest.h>
#include <stdio.h>

#include <array>
#include <memory>
#include <string>

#include "platform/faults.h"
#include "platform/hive.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "hive_testing.h"

namespace tvk::platform {
namespace {

using hive_testing::ScratchDir;

// Output of a shell command (standard output only).
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

class WineReadsOurValues : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("for c in wine wineboot wineserver; do command -v $c; done | wc -l") != "3\n")
      GTEST_SKIP() << "wine (wine, wineboot, wineserver) is not installed";
    Shell(Env() + "wineboot --init >/dev/null 2>&1; " + Env() + "wineserver -w");
    ASSERT_TRUE(std::filesystem::exists(prefix_.path() / "system.reg")) << "wineboot made no prefix";
  }
  std::string Env() const {
    return "env -u DISPLAY WINEDEBUG=-all WINEPREFIX='" + prefix_.str() + "' ";
  }
  std::string Wine(const std::string& args) const { return Shell(Env() + "wine " + args + " 2>/dev/null"); }

  ScratchDir prefix_;
};

TEST_F(WineReadsOurValues, RegQueryAndExportSeeWhatWeWrote) {
  const std::string unicode = "Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85 ja\xc5\xba\xc5\x84";
  {
    Registry reg(prefix_.str(), std::make_shared<FaultModel>());
    RegKey k = *reg.OpenOrCreate(RegRoot::LocalMachine, "\\Software\\Tervo\\").key;
    k.WriteString("Name", "Tervo K \"V17\" C:\\x");
    k.WriteDword("Count", 42);
    k.WriteExpandString("Dir", "%ProgramFiles%\\Tervo");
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
  Wine("reg export 'HKLM\\Software\\Tervo' 'Z:" + prefix_.str() + "/export.reg' /y");
  const std::string exported = prefix_.Read("export.reg");
  std::u16string units;
  for (std::size_t i = 2; i + 1 < exported.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(exported[i]) |
                                          (static_cast<unsigned char>(exported[i + 1]) << 8)));
  EXPECT_NE(hive::Utf16To8(units).find("\r\n\"Unicode\"=\"" + unicode + "\"\r\n"), std::string::npos)
      << hive::Utf16To8(units);

  // Wine writes too; while its server runs, our registry refuses to.
  Wine("reg add 'HKCU\\Software\\Tervo' /v FromWine /t REG_SZ /d 'z Wine' /f");
  Wine("reg add 'HKCU\\Software\\Tervo' /v Number /t REG_DWORD /d 7 /f");
  EXPECT_TRUE(RunningWineserver(prefix_.path()).has_value());
  {
    Registry reg(prefix_.str(), std::make_shared<FaultModel>());
    EXPECT_THROW(reg.OpenOrCreate(RegRoot::CurrentUser, "Software\\Refused"), RegistryError);
  }
  Shell(Env() + "wineserver -k; " + Env() + "wineserver -w");
  EXPECT_FALSE(RunningWineserver(prefix_.path()).has_value());

  Registry reg(prefix_.str(), std::make_shared<FaultModel>());
  RegKey user = *reg.OpenReadOnly(RegRoot::CurrentUser, "Software\\Tervo").key;
  EXPECT_EQ(user.ReadString("FromWine"), "z Wine");
  EXPECT_EQ(user.ReadDword("Number"), 7u);
  EXPECT_FALSE(reg.KeyExists(RegRoot::CurrentUser, "Software\\Refused"));
  RegKey machine = *reg.OpenReadOnly(RegRoot::LocalMachine, "Software\\Tervo").key;
  EXPECT_EQ(machine.ReadString("Unicode"), unicode);
  EXPECT_EQ(machine.ReadDword("Count"), 42u);
}

}  // namespace
}  // namespace tvk::platform
