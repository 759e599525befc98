// Partner demo programs: detection by their DirectCAD INI files and the
// setups run in order, each to its end (through a stand-in for wine that
// records its calls).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/files.h"
#include "registration/registration.h"
#include "registration/riza.h"
#include "registration_fixture.h"
#include "support/launcher.h"
#include "testkit/recording_progress.h"

namespace tvk::testing {
namespace {

// Checks how installed demo programs are found and how the others are set up. FindRizAApp goes
// through the INI files in kApps and returns the program path of the newest match, or an empty
// string; InstallRizADemos skips a demo that has such an INI file. No real setup runs:
// DemoSetupTest puts shell scripts at the front of PATH, and the tests read back the log that
// these write.
constexpr const char* kApps = "C:\\ProgramData\\RizA\\DirectCAD\\Apps\\";
constexpr std::int64_t kSecond = 1'000'000'000;

TEST(FileBaseName, CutsTheExtension) {
  const struct {
    const char* name;
    const char* base;
  } cases[] = {
      {"VozeRureru.ini", "VozeRureru"}, {"a.b.ini", "a.b"}, {"noext", "noext"},
      {".ini", ""},                     {"x.ini.ini", "x"},  {"trailing.", "trailing"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileBaseName(c.name), c.base) << c.name;
}

class RizATest : public RegistrationTest {
 protected:
  // An application file, written `age` seconds before a fixed moment.
  void App(const std::string& file, const std::string& body, int age = 0) {
    prefix.WriteFile(kApps + file, body);
    // SetTimes takes nanoseconds since 1970; the result is about 1.7e18 and fits in 64 signed
    // bits. Access and write time are equal, which the date test relies on.
    const std::int64_t t = (1'700'000'000 - age) * kSecond;
    prefix.SetTimes(kApps + file, {t, t});
  }
};

// The first three files match vozerureru without regard to case. c.ini is the newest, but its
// program does not exist, so b.ini (10 s old) wins over a.ini (20 s old). A file without shortname
// goes by its base name, and notes.txt is ignored for its extension despite a matching shortname.
TEST_F(RizATest, FindsInstalledApplications) {
  prefix.WriteFile("C:\\RizA\\Voze.exe", "MZ");
  prefix.WriteFile("C:\\RizA\\Voze2.exe", "MZ");
  prefix.WriteFile("C:\\RizA\\Rad.exe", "MZ");
  App("a.ini", "[App]\r\npath=C:\\RizA\\Voze.exe\r\nshortname=VOZErureru\r\n", 20);
  App("b.ini", "[App]\r\npath=C:\\RizA\\Voze2.exe\r\nshortname=vozerureru\r\n", 10);
  App("c.ini", "[App]\r\npath=C:\\RizA\\Deleted.exe\r\nshortname=vozerureru\r\n", 0);
  App("rad2evo.ini", "[app]\r\nPATH=C:\\RizA\\Rad.exe\r\n", 0);
  App("other.ini", "[App]\r\npath=C:\\RizA\\Rad.exe\r\n", 0);
  App("notes.txt", "[App]\r\npath=C:\\RizA\\Rad.exe\r\nshortname=notes\r\n", 0);
  EXPECT_EQ(FindRizAApp("vozerureru"), "C:\\RizA\\Voze2.exe");  // newest INI file wins
  EXPECT_EQ(FindRizAApp("rad2evo"), "C:\\RizA\\Rad.exe");      // name of the INI file
  EXPECT_EQ(FindRizAApp("notes"), "");
  EXPECT_EQ(FindRizAApp("missing"), "");
}

// A later match has to be strictly newer to replace an earlier one. A.ini comes first although
// b.ini was created before it, so creation order does not decide.
TEST_F(RizATest, EqualTimesKeepTheFirstFound) {
  prefix.WriteFile("C:\\RizA\\A.exe", "MZ");
  prefix.WriteFile("C:\\RizA\\B.exe", "MZ");
  App("b.ini", "[App]\r\npath=C:\\RizA\\B.exe\r\nshortname=x\r\n", 5);
  App("A.ini", "[App]\r\npath=C:\\RizA\\A.exe\r\nshortname=x\r\n", 5);
  EXPECT_EQ(FindRizAApp("X"), "C:\\RizA\\A.exe");
}

TEST_F(RizATest, NoAppsFolder) { EXPECT_EQ(FindRizAApp("vozerureru"), ""); }

TEST_F(RizATest, FileDatesInLocalTimeByTheBias) {
  App("t.ini", "", 0);
  auto key = reg().OpenOrCreate(platform::RegRoot::LocalMachine,
                                "System\\CurrentControlSet\\Control\\TimeZoneInformation");
  // Bias is UTC minus local time in minutes, so -60 puts local time one hour ahead; the cast keeps
  // its two's complement bits in the DWORD. 25569 is the day number of 1970-01-01 counted from
  // 1899-12-30, which makes the expected date about 45244.9676.
  key.key->WriteDword("Bias", static_cast<std::uint32_t>(-60));  // UTC+1
  FileDates dates;
  ASSERT_TRUE(GetFileDates(std::string(kApps) + "t.ini", dates));
  // 1'700'000'000 s after 1970-01-01 is day 19675.925925..., plus one hour.
  EXPECT_DOUBLE_EQ(dates.lastWrite, 25569.0 + 1'700'000'000.0 / 86400.0 + 1.0 / 24.0);
  EXPECT_DOUBLE_EQ(dates.lastAccess, dates.lastWrite);
  EXPECT_FALSE(GetFileDates("C:\\nothing.ini", dates));
}

// A stand-in for wine and wineserver on PATH: records each program's name
// and arguments, before and after its "work".
class DemoSetupTest : public RizATest {
 protected:
  DemoSetupTest() {
    bin = prefix.dir() / "fakebin";
    log = prefix.dir() / "runs.log";
    std::filesystem::create_directories(bin);
    // The setup's path arrives as $1 and its four options as $2 to $5. Begin and end are separate
    // lines, so a second setup started before the first had finished could show up between them.
    std::ofstream(bin / "wine") << "#!/bin/sh\n"
                                << "echo \"begin $(basename \"$1\") $2 $3 $4 $5\" >> '" << log.string() << "'\n"
                                << "echo \"end $(basename \"$1\")\" >> '" << log.string() << "'\n";
    std::ofstream(bin / "wineserver") << "#!/bin/sh\nexit 0\n";
    for (const char* f : {"wine", "wineserver"}) {
      std::filesystem::permissions(bin / f, std::filesystem::perms::owner_all);
    }
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    prefix.WriteFile("C:\\Nosnik\\_RizA\\VozeRureru_setup.exe", "MZ");
    prefix.WriteFile("C:\\Nosnik\\_RizA\\Rad2Evo_setup.exe", "MZ");
  }
  ~DemoSetupTest() override { setenv("PATH", oldPath.c_str(), 1); }
  std::string Runs() {
    // A log that was never created reads as an empty string, which is how the tests see that
    // nothing was started.
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path bin, log;
  std::string oldPath;
};

TEST_F(DemoSetupTest, BothSetupsRunInOrderEachToItsEnd) {
  InstallRizADemos(ctx, "C:\\Nosnik\\", true, true);
  EXPECT_EQ(Runs(),
            "begin VozeRureru_setup.exe /SP- /SILENT /NOICONS /LANG=Polski\n"
            "end VozeRureru_setup.exe\n"
            "begin Rad2Evo_setup.exe /SP- /SILENT /NOICONS /LANG=Polski\n"
            "end Rad2Evo_setup.exe\n");
  EXPECT_EQ(progress.events, (std::vector<std::string>{"action Instaluje program VozeRureru...",
                                                       "action Instaluje program Rad2Evo..."}));
}

TEST_F(DemoSetupTest, InstalledOrUntickedDemosAreSkipped) {
  prefix.WriteFile("C:\\RizA\\Voze.exe", "MZ");
  // With no shortname the file is matched by its base name. The first call below finds this demo
  // installed and the second has both unticked; the third, with Rad2Evo ticked, starts a setup.
  App("VozeRureru.ini", "[App]\r\npath=C:\\RizA\\Voze.exe\r\n");
  InstallRizADemos(ctx, "C:\\Nosnik\\", true, false);
  InstallRizADemos(ctx, "C:\\Nosnik\\", false, false);
  EXPECT_EQ(Runs(), "");
  EXPECT_TRUE(progress.events.empty());
  InstallRizADemos(ctx, "C:\\Nosnik\\", true, true);
  EXPECT_EQ(Runs(),
            "begin Rad2Evo_setup.exe /SP- /SILENT /NOICONS /LANG=Polski\nend Rad2Evo_setup.exe\n");
}

// Rad2Evo's setup is still there, yet the log stays empty: the error for the first setup ends the
// call before the second one is reached.
TEST_F(DemoSetupTest, MissingSetupRaises) {
  platform::DeleteFile("C:\\Nosnik\\_RizA\\VozeRureru_setup.exe");
  EXPECT_THROW(InstallRizADemos(ctx, "C:\\Nosnik\\", true, true), EExecuteError);
  EXPECT_EQ(Runs(), "");
}

}  // namespace
}  // namespace tvk::testing
