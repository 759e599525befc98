// Attributes as Wine keeps them: write bits and user.DOSATTRIB; listings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "testkit/temp_prefix.h"

namespace tvk::platform {
namespace {
namespace fs = std::filesystem;

std::string DosAttrib(const fs::path& host) {
  char buf[64];
  const ssize_t n = getxattr(host.c_str(), "user.DOSATTRIB", buf, sizeof buf);
  return n < 0 ? "<none>" : std::string(buf, static_cast<std::size_t>(n));
}

class AttributesTest : public ::testing::Test {
 protected:
  tvk::testing::TempPrefix prefix_;
};

TEST_F(AttributesTest, SetAndReadBack) {
  prefix_.WriteFile("C:\\Dane\\plik.txt", "x");
  const fs::path host = prefix_.Host("C:\\Dane\\plik.txt");
  // The mode is fixed here so that the modes expected below don't depend on the umask.
  fs::permissions(host, fs::perms(0644));
  struct Case {
    std::uint32_t set;
    std::uint32_t read;
    const char* xattr;
    unsigned mode;
  };
  // The rows run in order on one file, so each also has to undo the row before it. Read-only lives
  // in the mode alone: 0644 without its write bits is 0444. Hidden (0x2) and system (0x4) live in
  // the attribute, together 0x6. The fourth row therefore shows the attribute going away, and the
  // last one the write bits coming back. Archive is read back for this file although no row sets
  // it.
  const Case cases[] = {
      {kAttrHidden, kAttrArchive | kAttrHidden, "0x2", 0644},
      {kAttrSystem, kAttrArchive | kAttrSystem, "0x4", 0644},
      {kAttrHidden | kAttrSystem | kAttrReadOnly, kAttrArchive | kAttrHidden | kAttrSystem | kAttrReadOnly,
       "0x6", 0444},
      {kAttrReadOnly, kAttrArchive | kAttrReadOnly, "<none>", 0444},
      {kAttrNormal, kAttrArchive, "<none>", 0644},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetFileAttributes("c:\\dane\\PLIK.TXT", c.set)) << c.set;
    EXPECT_EQ(GetFileAttributes("C:\\Dane\\plik.txt"), c.read) << c.set;
    EXPECT_EQ(DosAttrib(host), c.xattr) << c.set;
    EXPECT_EQ(static_cast<unsigned>(fs::status(host).permissions()), c.mode) << c.set;
  }
}

TEST_F(AttributesTest, ReadsWhatWineWrote) {
  prefix_.WriteFile("C:\\Dane\\a.txt", "x");
  const fs::path host = prefix_.Host("C:\\Dane\\a.txt");
  struct Case {
    std::string xattr;
    // The bits expected besides archive, which every row reads back. For "0x27" the mask 0x6 drops
    // 0x20 and 0x1 and leaves 0x6; "0x20" masked the same way leaves nothing.
    std::uint32_t bits;
  };
  // Only the Samba-3 text form counts, masked to hidden and system.
  const Case cases[] = {{"0x2", kAttrHidden}, {"0x6", kAttrHidden | kAttrSystem}, {"0x27", kAttrHidden | kAttrSystem},
                        {"0x20", 0}, {std::string("\x02\x00", 2), 0}, {"2", 0}};
  for (const Case& c : cases) {
    // The length is passed explicitly because one value contains a zero byte. Flags of 0 create
    // the attribute or replace it, so each row overwrites the last.
    ASSERT_EQ(setxattr(host.c_str(), "user.DOSATTRIB", c.xattr.data(), c.xattr.size(), 0), 0);
    EXPECT_EQ(GetFileAttributes("C:\\Dane\\a.txt"), kAttrArchive | c.bits) << c.xattr;
  }
  // With the attribute removed, only the mode can decide the answer: 0400 has no write bit at all.
  fs::permissions(host, fs::perms(0400));
  removexattr(host.c_str(), "user.DOSATTRIB");
  EXPECT_EQ(GetFileAttributes("C:\\Dane\\a.txt"), kAttrArchive | kAttrReadOnly);
  fs::permissions(host, fs::perms(0200));  // any write bit: not read-only
  EXPECT_EQ(GetFileAttributes("C:\\Dane\\a.txt"), kAttrArchive);
}

TEST_F(AttributesTest, DotNamesAreHiddenAndFoldersIgnoreReadOnly) {
  prefix_.WriteFile("C:\\Dane\\.ukryty", "x");
  ASSERT_TRUE(CreateDirectory("C:\\Dane\\Folder"));
  EXPECT_EQ(GetFileAttributes("C:\\Dane\\.ukryty"), kAttrArchive | kAttrHidden);
  // The call succeeds, yet the folder still reads as a plain directory: read-only is not reported
  // for folders.
  ASSERT_TRUE(SetFileAttributes("C:\\Dane\\Folder", kAttrReadOnly));
  EXPECT_EQ(GetFileAttributes("C:\\Dane\\Folder"), kAttrDirectory);
  EXPECT_EQ(GetFileAttributes("C:\\"), kAttrDirectory);
  // The two errors differ by what is missing. The last name missing from an existing folder gives
  // "file not found"; a missing folder on the way gives "path not found".
  EXPECT_EQ(GetFileAttributes("C:\\Dane\\brak"), kInvalidAttributes);
  EXPECT_EQ(LastError(), kErrorFileNotFound);
  EXPECT_FALSE(SetFileAttributes("C:\\Brak\\x", kAttrHidden));
  EXPECT_EQ(LastError(), kErrorPathNotFound);
  EXPECT_TRUE(FileExists("C:\\DANE\\.UKRYTY"));
  EXPECT_FALSE(FileExists("C:\\Dane\\Folder"));
  EXPECT_TRUE(DirectoryExists("C:\\Dane\\folder\\"));
  EXPECT_FALSE(DirectoryExists("C:\\Dane\\.ukryty"));
  EXPECT_TRUE(PathExists("C:\\Dane"));
  EXPECT_FALSE(PathExists("C:\\Dane\\brak"));
}

// The value is rewritten through one open key, and each following call must already obey it, so a
// setting remembered from an earlier call would fail here. "Y", "true" and "1" show dot files as
// ordinary ones; "n" and an empty value keep them hidden.
TEST_F(AttributesTest, ShowDotFilesTurnsTheDotRuleOff) {
  prefix_.WriteFile("C:\\Dane\\.ukryty", "x");
  RegKey wine = *prefix_.machine().registry().OpenOrCreate(RegRoot::CurrentUser, "Software\\Wine").key;
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"Y", kAttrArchive}, {"true", kAttrArchive}, {"1", kAttrArchive},
      {"n", kAttrArchive | kAttrHidden}, {"", kAttrArchive | kAttrHidden}};
  for (const auto& [value, attributes] : cases) {
    wine.WriteString("ShowDotFiles", value);
    EXPECT_EQ(GetFileAttributes("C:\\Dane\\.ukryty"), attributes) << value;
    // Entries 0 and 1 are "." and "..", so the only file of the folder is at index 2.
    EXPECT_EQ(ListDirectory("C:\\Dane")->at(2).attributes, attributes) << value;
  }
}

TEST_F(AttributesTest, ListingIsSortedWithoutRegardToCase) {
  for (const char* name : {"b.txt", "A.txt", "Ćma.txt", "cma.txt", "_x.txt", ".dot"}) {
    prefix_.WriteFile(std::string("C:\\Lista\\") + name, "12345");
  }
  ASSERT_TRUE(CreateDirectory("C:\\Lista\\Sub"));
  prefix_.SetTimes("C:\\Lista\\b.txt", {1'500'000'000'000'000'000, 1'500'000'000'000'000'000});
  const auto entries = ListDirectory("c:\\lista");
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const FindData& e : *entries) names.push_back(e.name);
  // The order is the one lower-cased names give: "_" (0x5F) sorts before "a" (0x61), while
  // upper-casing would put it after "A". "Ćma.txt" comes after the ASCII names, and the folder is
  // sorted among the files.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", ".dot", "_x.txt", "A.txt", "b.txt", "cma.txt",
                                             "Sub", "Ćma.txt"}));
  EXPECT_EQ((*entries)[0].attributes, kAttrDirectory);
  EXPECT_EQ((*entries)[2].attributes, kAttrArchive | kAttrHidden);
  // Index 5 is b.txt with its five bytes "12345", and index 7 is the folder Sub, whose size is
  // given as 0.
  EXPECT_EQ((*entries)[5].size, 5u);
  EXPECT_EQ((*entries)[5].lastWriteUnixNs, 1'500'000'000'000'000'000);
  EXPECT_EQ((*entries)[7].attributes, kAttrDirectory);
  EXPECT_EQ((*entries)[7].size, 0u);

  const auto root = ListDirectory("C:\\");
  ASSERT_TRUE(root);
  EXPECT_NE(root->front().name, ".");  // a drive root has no dot entries
  EXPECT_EQ(ListDirectory("C:\\Brak"), std::nullopt);
  EXPECT_EQ(LastError(), kErrorFileNotFound);
  EXPECT_EQ(ListDirectory("C:\\Lista\\b.txt"), std::nullopt);
  EXPECT_EQ(LastError(), kErrorDirectory);
}

}  // namespace
}  // namespace tvk::platform
