// An unattended installation on a machine whose ANSI code page (1252, as
// `wineboot` under LANG=C.UTF-8 makes it) lacks letters of the medium's
// Polish file names: the files are installed under their real names, and
// only their records in "Uninstall.dat" hold the ANSI form.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/text/codepage.h"
#include "testkit/outside_readers.h"
#include "setup_fixture.h"

namespace tvk::testing {
namespace {

using platform::RegRoot;

const std::string kBlock = "Blok \xc5\x81.dwg";                   // Blok Ł.dwg
const std::string kManual = "Podr\xc4\x99" "cznik.pdf";          // Podręcznik.pdf
const std::string kBlockAnsi = "Blok ?.dwg";
const std::string kManualAnsi = "Podr?cznik.pdf";

class UnicodeNamesSetupTest : public SetupTest {
 protected:
  // A medium with both names in a plain folder and in an archive.
  void AddPolishNames() {
    const fs::path medium = CopyMedium();
    for (const std::string& name : {kBlock, kManual}) {
      std::ofstream(medium / "Dokumentacja" / name, std::ios::binary) << "plik " << name;
    }
    std::vector<ZipEntrySpec> entries;
    for (int i = 1; i <= 2; ++i) {
      const std::string name = MediumFileName("_dwg\\_dwg.zxt", i);
      entries.push_back({name, MediumFileContent(name, 300)});
    }
    entries.push_back({kBlock, "archiwum " + kBlock});
    entries.push_back({kManual, "archiwum " + kManual});
    WriteZip(medium / "_dwg" / "_dwg.zxt", entries);
  }
  // The files were installed under their real names, and their records in
  // "Uninstall.dat" hold the ANSI (1252) form of each path.
  void ExpectRealNamesInstalled(const SetupResult& r) {
    const std::string product = std::string(kSampleGstarFolder) + "\\TervoK V17\\";
    // Each record whose name the code page could not hold: its ANSI bytes
    // in the log, its file under the real name with the medium's content.
    std::map<std::string, int> seen;
    for (const std::string& bytes : RecordBytes(ReadWindowsFile(product + "Uninstall.dat"))) {
      for (const auto& [ansi, real] : {std::pair{kBlockAnsi, kBlock}, std::pair{kManualAnsi, kManual}}) {
        if (!bytes.ends_with("\\" + ansi)) continue;
        const std::string path = bytes.substr(0, bytes.size() - ansi.size()) + real;
        ++seen[real];
        EXPECT_EQ(bytes, platform::ToAnsi(path, 1252));
        const std::string content = ReadWindowsFile(path);
        EXPECT_TRUE(content == "plik " + real || content == "archiwum " + real) << path << ": " << content;
        EXPECT_NE(r.log.find("]: " + path + "\n"), std::string::npos) << path;
        EXPECT_EQ(r.log.find("Zapisany plik: " + path + "\n"), std::string::npos) << path;
      }
    }
    EXPECT_EQ(seen[kBlock], 2) << r.log;
    EXPECT_EQ(seen[kManual], 2) << r.log;
    // The run's own log and report name the real files; no file of an ANSI
    // name was made.
    EXPECT_EQ(r.log.find(kBlockAnsi), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find(kManualAnsi), std::string::npos) << r.log;
    for (const auto& e : fs::recursive_directory_iterator(Host(product))) {
      EXPECT_EQ(e.path().filename().string().find('?'), std::string::npos) << e.path();
    }
  }

  void SetCodePage(const std::string& acp) {
    auto key = machine().registry().OpenOrCreate(RegRoot::LocalMachine,
                                                 "System\\CurrentControlSet\\Control\\Nls\\CodePage");
    ASSERT_TRUE(key.key);
    key.key->WriteString("ACP", acp);
  }
  // The raw text bytes of the records of an "Uninstall.dat".
  static std::vector<std::string> RecordBytes(const std::string& log) {
    std::vector<std::string> out;
    for (const UninstallRecord& r : DecodeUninstallLog(log, UninstallText::Stored)) out.push_back(r.path);
    return out;
  }
};

TEST_F(UnicodeNamesSetupTest, FilesTheCodePageCannotNameAreInstalledUnderTheirRealNames) {
  AddPolishNames();
  SetCodePage("1252");
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024", "/OWNER=Biuro Łódź"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  EXPECT_EQ(r.err, "");
  ExpectRealNamesInstalled(r);
  // The owner is ANSI text: what 1252 lacks became '?'.
  EXPECT_EQ(Reg(RegRoot::LocalMachine, "Software\\Velmark\\tvk17", "Firma"), "Biuro ?\xc3\xb3" "d?");
}

// The same on a real Wine prefix made by `wineboot` under LANG=C.UTF-8,
// which gives it the ANSI code page 1252.
class WineUnicodeNamesTest : public UnicodeNamesSetupTest {
 protected:
  void SetUp() override {
    if (CommandOutput("command -v wine wineboot wineserver 2>/dev/null").empty()) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "wine is not installed";
      GTEST_SKIP() << "wine is not installed: the check on a C.UTF-8 Wine prefix is skipped";
    }
    prefixDir_ = root_.path() / "wine-prefix";
    wine_ = "WINEPREFIX='" + prefixDir_.string() +
            "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' LANG=C.UTF-8 LC_ALL=C.UTF-8 ";
    CommandOutput(wine_ + "timeout -s KILL 180 wineboot -i >/dev/null 2>&1; " + wine_ +
                  "timeout -s KILL 60 wineserver -w");
    ASSERT_TRUE(fs::exists(prefixDir_ / "system.reg")) << "wineboot made no prefix";
    machine_ = std::make_unique<platform::ScopedMachine>(platform::Machine::Open(prefixDir_));
    MakeSampleMachine();
  }
  void TearDown() override {
    if (!wine_.empty()) CommandOutput(wine_ + "wineserver -k >/dev/null 2>&1; " + wine_ + "timeout -s KILL 60 wineserver -w");
  }
  std::string wine_;
};

TEST_F(WineUnicodeNamesTest, APrefixMadeUnderCUtf8InstallsPolishNames) {
  ASSERT_EQ(platform::AnsiCodePage(), 1252);
  AddPolishNames();
  const SetupResult r = Run({"3", "/VERYSILENT", "/RELEASE=2024"});
  ASSERT_EQ(r.exitCode, 0) << r.err << r.log;
  ExpectRealNamesInstalled(r);
}

}  // namespace
}  // namespace tvk::testing
