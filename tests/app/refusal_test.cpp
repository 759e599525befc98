// Unattended runs that cannot install or end early: the exit code, the
// reason in the log and on standard error, and what is (not) left behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "setup_fixture.h"

namespace tvk::testing {
namespace {

// Drives unattended runs that stop before a complete installation and checks their exit code,
// their reason and what they leave on the machine. Runs stopped by their arguments or by the
// chosen CAD program share one table and one test body. The other tests first block a file, damage
// the medium or a hive, or hold a lock, and then start the run. Hives that must survive are read
// before the run and compared byte for byte after it.
constexpr std::string_view kGstarProduct = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17";

// The exit code is checked twice, as the code of the process and as the number printed in the last
// line of the log.
struct NotReadyCase {
  std::string name;
  std::vector<std::string> args;
  int exitCode;
  std::string reason;  // the last line of the log, before " (kod wyjścia N)"
};

void PrintTo(const NotReadyCase& c, std::ostream* os) { *os << c.name; }

// Rows with code 1 lack a usable environment number or the /RELEASE switch; rows with code 3 have
// both and fail on the environment, release, owner or CAD folder. A given folder is reported with
// a backslash added, so "/DIR=Q:\nic" appears as "Q:\nic\", while a folder that is not known stays
// "".
std::vector<NotReadyCase> NotReadyCases() {
  return {
      {"ReleaseNotInstalled", {"3", "/VERYSILENT", "/RELEASE=2023"}, 3,
       "Wersji \"2023\" środowiska GstarCAD nie można wybrać (nie została odnaleziona)"},
      {"NoSuchRelease", {"3", "/VERYSILENT", "/RELEASE=1999"}, 3,
       "Środowisko GstarCAD nie ma wersji \"1999\""},
      {"HiddenRelease", {"3", "/VERYSILENT", "/RELEASE=8"}, 3,
       "Wersji \"8\" środowiska GstarCAD nie można wybrać (nie została odnaleziona)"},
      {"ZwCadHasNoRelease", {"4", "/VERYSILENT", "/RELEASE=2017"}, 3,
       "Nie można wybrać środowiska ZwCAD"},
      {"EmptyOwner", {"3", "/VERYSILENT", "/RELEASE=2024", "/OWNER="}, 3,
       "Właściciel programu nie może być pusty"},
      {"WrongDir", {"3", "/VERYSILENT", "/RELEASE=2024", "/DIR=C:\\windows"}, 3,
       "Brak programu CAD w folderze \"C:\\windows\\\": Program instalacyjny nie odnalazł "
       "programu GstarCAD. Wybierz przycisk [Przeglądaj] aby zlokalizować program GstarCAD."},
      {"LtWithoutDir", {"1", "/VERYSILENT", "/RELEASE=2015"}, 3,
       "Brak programu CAD w folderze \"\": Program instalacyjny nie odnalazł programu "
       "AutoCAD LT. Wybierz przycisk [Przeglądaj] aby zlokalizować program AutoCAD LT."},
      {"NoEnvironment", {"/VERYSILENT", "/RELEASE=2024"}, 1,
       "Instalacja bez kreatora wymaga numeru środowiska (0-4) jako pierwszego argumentu"},
      {"EnvironmentOutOfRange", {"9", "/SILENT", "/RELEASE=2024"}, 1,
       "Instalacja bez kreatora wymaga numeru środowiska (0-4) jako pierwszego argumentu"},
      {"NoRelease", {"3", "/VERYSILENT"}, 1, "Instalacja bez kreatora wymaga przełącznika /RELEASE"},
      {"DirOutsideEveryDrive", {"3", "/VERYSILENT", "/RELEASE=2024", "/DIR=Q:\\nic"}, 3,
       "Brak programu CAD w folderze \"Q:\\nic\\\": Program instalacyjny nie odnalazł "
       "programu GstarCAD. Wybierz przycisk [Przeglądaj] aby zlokalizować program GstarCAD."},
  };
}

class NotReadyTest : public SetupTest, public ::testing::WithParamInterface<NotReadyCase> {};

TEST_P(NotReadyTest, StopsBeforeInstallingWithItsReason) {
  const NotReadyCase& c = GetParam();
  const SetupResult r = Run(c.args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.log;
  EXPECT_TRUE(r.log.ends_with("Wynik: " + c.reason + " (kod wyjścia " + std::to_string(c.exitCode) +
                              ")\n")) << r.log;
  EXPECT_TRUE(r.err.ends_with("tervok-setup: " + c.reason + "\n")) << r.err;
  // A run refused later, at the installation lock, does print a summary with "Zainstalowane pliki:
  // 0"; empty output shows that this one ended before that point.
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(Exists(std::string(kGstarProduct)));
  EXPECT_EQ(Reg(platform::RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Ver"), "<missing>");
}

// The row's name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NotReadyTest, ::testing::ValuesIn(NotReadyCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(SetupTest, BadSwitchAndHelp) {
  const SetupResult bad = Run({"3", "/VERYSILENT", "/RELEASE=2024", "/BACKUP=MAYBE"});
  EXPECT_EQ(bad.exitCode, 1);
  // Compared as a whole, not by its end: the message must be the only text on standard error.
  EXPECT_EQ(bad.err, "tervok-setup: Nieprawidłowa wartość /BACKUP: MAYBE (dozwolone: YES, NO, CANCEL)\n");
  // Help needs no environment number, although an unattended run without one ends with 1.
  const SetupResult help = Run({"/?"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("Tervo_K V17 Instalator (x64) - wydanie: 17.25.04.2\n"));
  EXPECT_NE(help.out.find("  /BACKUP=YES|NO|CANCEL\n"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("5 instalacja została przerwana.\n"), std::string::npos);
}

// As root no folder is closed to writing; a folder in place of the probe
// file keeps the write-access probe from creating it all the same.
TEST_F(SetupTest, NoWriteAccessStopsOnTheRightsPage) {
  fs::create_directories(Host("C:\\windows\\system32") / "xjtvk.txt");
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024"});
  EXPECT_EQ(r.exitCode, 3);
  // The text spans the line break on purpose: the result must follow the page title directly, with
  // no further page or box between them.
  EXPECT_NE(r.log.find("Strona 6 \"Uprawnienia\"\nWynik: Brak uprawnień (strona \"Uprawnienia\"): "
                       "Instalator nie może kontynuować pracy ponieważ nie jest zapewniony "
                       "odpowiedni poziom uprawnień!\n"),
            std::string::npos) << r.log;
  EXPECT_FALSE(Exists(std::string(kGstarProduct)));
}

TEST_F(SetupTest, DamagedArchiveFailsWithFour) {
  const fs::path medium = CopyMedium();
  {
    // The inner block closes the stream, so the bytes are on disk before the run opens the
    // archive.
    std::ofstream damaged(medium / "_ark" / "_ark.zxt", std::ios::binary | std::ios::trunc);
    damaged << "to nie jest archiwum ZIP";
  }
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024"});
  EXPECT_EQ(r.exitCode, 4) << r.log;
  EXPECT_NE(r.log.find("_ark.zxt"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("(kod wyjścia 4)\n"), std::string::npos) << r.log;
  EXPECT_EQ(Reg(platform::RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Ver"), "<missing>");
  // Unlike the runs of the table above, this one got far enough to print its closing summary.
  EXPECT_NE(r.out.find("Kod wyjścia: 4 ("), std::string::npos) << r.out;
}

TEST_F(SetupTest, UnparsableHiveIsRefusedAndLeftUntouched) {
  // The header is valid, but the key line has no closing bracket and the value has no data. Only
  // this hive is damaged; the intact one is compared as well, so a run that saved just that one
  // would fail the test.
  const std::string broken = "WINEREGISTRY Version 2\n[Software\\\\Broken\n\"x\"=\n";
  { std::ofstream(prefixDir_ / "user.reg", std::ios::binary | std::ios::trunc) << broken; }
  const std::string systemHive = ReadHostFile(prefixDir_ / "system.reg");
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024"});
  EXPECT_EQ(r.exitCode, 1) << r.log;
  EXPECT_NE(r.log.find("Wynik: Prefiks maszyny nie może być użyty: "), std::string::npos) << r.log;
  EXPECT_EQ(ReadHostFile(prefixDir_ / "user.reg"), broken);
  EXPECT_EQ(ReadHostFile(prefixDir_ / "system.reg"), systemHive);
}

TEST_F(SetupTest, RunningWineserverIsRefused) {
  struct stat st {};
  ASSERT_EQ(stat(prefixDir_.c_str(), &st), 0);
  char name[64];
  // Wine names its server folder after the device and inode of the prefix, in hex without padding:
  // device 2051 and inode 1310 give "server-803-51e". Two 64-bit numbers take at most 32 digits,
  // so the name fits the buffer.
  std::snprintf(name, sizeof name, "server-%lx-%lx", static_cast<unsigned long>(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  const fs::path server = fs::path("/tmp/.wine-" + std::to_string(getuid())) / name;
  fs::create_directories(server);
  const int fd = open((server / "lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // Zero-initialised, so the range starts at byte 0; with the length 1 it covers just the first
  // byte, which may be locked even in an empty file. Such a lock belongs to this process and is
  // not inherited by a child, so the setup program meets it as a lock held by someone else.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = 1;
  ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
  const std::string systemHive = ReadHostFile(prefixDir_ / "system.reg");
  const std::string userHive = ReadHostFile(prefixDir_ / "user.reg");
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024"});
  // Closing the descriptor drops the lock, so it must stay open until the run has ended.
  close(fd);
  fs::remove_all(server);
  EXPECT_EQ(r.exitCode, 1) << r.log;
  EXPECT_NE(r.log.find("Wynik: Prefiks maszyny nie może być użyty: "), std::string::npos) << r.log;
  EXPECT_EQ(ReadHostFile(prefixDir_ / "system.reg"), systemHive);
  EXPECT_EQ(ReadHostFile(prefixDir_ / "user.reg"), userHive);
}

}  // namespace
}  // namespace tvk::testing
