// Medium file names that the machine's ANSI code page cannot hold are found,
// copied and extracted under their real names; only their records in
// "Uninstall.dat" are ANSI, with '?' for what the code page lacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/archive.h"
#include "install/copy_engine.h"
#include "install/install_fixture.h"
#include "platform/text/codepage.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTarget = "C:\\dst";

struct NameCase {
  std::string name;           // test name
  int codePage;               // the machine's ACP
  std::string file;           // real name (UTF-8)
  std::string recordedBytes;  // the record's text bytes in "Uninstall.dat"
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

std::vector<NameCase> NameCases() {
  return {
      {"LSlashIn1252", 1252, "Blok \xc5\x81.dwg", "C:\\dst\\Blok ?.dwg"},
      {"EOgonekIn1252", 1252, "Podr\xc4\x99" "cznik.pdf", "C:\\dst\\Podr?cznik.pdf"},
      {"EAcuteIn1252", 1252, "Caf\xc3\xa9.txt", "C:\\dst\\Caf\xe9.txt"},
      {"CjkIn1252", 1252, "\xe6\x97\xa5\xe6\x9c\xac.txt", "C:\\dst\\??.txt"},
      {"LSlashIn1250", 1250, "Blok \xc5\x81.dwg", "C:\\dst\\Blok \xa3.dwg"},
  };
}

class UnicodeNamesTest : public InstallTest, public ::testing::WithParamInterface<NameCase> {
 protected:
  void SetUp() override {
    PrepareFileSet();
    platform::CreateDirectory(kTarget);
    auto key = prefix.machine().registry().OpenOrCreate(platform::RegRoot::LocalMachine,
                                                        "System\\CurrentControlSet\\Control\\Nls\\CodePage");
    ASSERT_TRUE(key.key);
    key.key->WriteString("ACP", std::to_string(GetParam().codePage));
    ASSERT_EQ(platform::AnsiCodePage(), GetParam().codePage);
  }

  // The raw text bytes of every record after the first (the product folder).
  std::vector<std::string> RecordedBytes() const {
    const std::string bytes = prefix.ReadFile(std::string(kProductDir) + "Uninstall.dat");
    std::vector<std::string> out;
    for (const UninstallRecord& r : DecodeUninstallLog(bytes, UninstallText::Stored)) out.push_back(r.path);
    out.erase(out.begin());
    return out;
  }

  // The names in the target folder, as the host stores them.
  std::vector<std::string> TargetNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(prefix.Host(kTarget))) names.push_back(e.path().filename().string());
    return names;
  }
};

TEST_P(UnicodeNamesTest, AFolderCopyInstallsTheRealName) {
  const NameCase& c = GetParam();
  prefix.WriteFile("C:\\src\\" + c.file, "content of " + c.file);
  ASSERT_TRUE(CopyFolderFiles(run, "C:\\src", kTarget, 10));
  EXPECT_EQ(TargetNames(), std::vector<std::string>{c.file});
  EXPECT_EQ(prefix.ReadFile(std::string(kTarget) + "\\" + c.file), "content of " + c.file);
  EXPECT_EQ(RecordedBytes(), std::vector<std::string>{c.recordedBytes});
  EXPECT_EQ(run.filesCopied, 1);
  EXPECT_TRUE(ui.messages.empty());
}

TEST_P(UnicodeNamesTest, AnArchiveEntryIsExtractedUnderTheRealName) {
  const NameCase& c = GetParam();
  const char* archive = "C:\\medium\\_ark\\_ark.zxt";
  fs::create_directories(prefix.Host("C:\\medium\\_ark"));
  WriteZip(prefix.Host(archive), {{c.file, "packed " + c.file}});
  ASSERT_TRUE(ExtractArchive(run, archive, kTarget, 12));
  EXPECT_EQ(TargetNames(), std::vector<std::string>{c.file});
  EXPECT_EQ(prefix.ReadFile(std::string(kTarget) + "\\" + c.file), "packed " + c.file);
  EXPECT_EQ(RecordedBytes(), std::vector<std::string>{c.recordedBytes});
  EXPECT_TRUE(ui.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, UnicodeNamesTest, ::testing::ValuesIn(NameCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tvk::testing
