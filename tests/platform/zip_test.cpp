// The ZIP reader: counting, streaming extraction with folders, and refusing
// damaged archives and entries that would land outside the target.
#include "platform/formats/zip.h"
#include "platform/formats/zip_reason.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/registry/change_journal.h"
#include "testkit/temp_prefix.h"
#include "tools/sample/medium.h"
#include "testkit/faults.h"

namespace tvk::platform {
namespace {

namespace fs = std::filesystem;
using testing::WriteZip;
using testing::ZipEntrySpec;

std::vector<std::string> TreeOf(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.push_back(fs::relative(e.path(), root).generic_string() + (e.is_directory() ? "/" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteHost(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ZipTest : public ::testing::Test {
 protected:
  // The archive lives in C:\media, the extraction target is C:\out\in.
  fs::path ArchiveHost() const { return prefix.Host("C:\\media\\a.zxt"); }
  fs::path OutHost() const { return prefix.Host("C:\\out"); }
  void SetUp() override { fs::create_directories(prefix.Host("C:\\out\\in")); }

  testing::TempPrefix prefix;
  const std::string archive = "C:\\media\\a.zxt";
  const std::string target = "C:\\out\\in";
};

TEST_F(ZipTest, CountsFolderAndFileEntries) {
  WriteZip(ArchiveHost(), {{"dir", "", true}, {"dir/a.txt", "A"}, {"b.txt", "BB"}});
  EXPECT_EQ(ZipEntryCount(archive), 3u);
}

TEST_F(ZipTest, ExtractsFilesAndFoldersByteForByte) {
  const std::string big = testing::MediumFileContent("big", 3 * 1024 * 1024 + 17);
  for (bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "deflated" : "stored");
    fs::remove_all(OutHost() / "in");
    fs::create_directories(OutHost() / "in");
    WriteZip(ArchiveHost(),
             {{"top.txt", "top"},
              {"empty.txt", ""},
              {"sub/", "", true},
              {"sub/deeper/c.bin", big},
              {"win\\style.txt", "backslashes"},
              {"./dot/x.txt", "dot"},
              {"za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87.txt", "pl"}},
             compress);
    ZipExtractAll(archive, target);
    EXPECT_EQ(TreeOf(OutHost() / "in"),
              (std::vector<std::string>{"dot/", "dot/x.txt", "empty.txt", "sub/", "sub/deeper/",
                                        "sub/deeper/c.bin", "top.txt", "win/", "win/style.txt",
                                        "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87.txt"}));
    EXPECT_EQ(ReadHost(OutHost() / "in/top.txt"), "top");
    EXPECT_EQ(ReadHost(OutHost() / "in/empty.txt"), "");
    EXPECT_EQ(ReadHost(OutHost() / "in/sub/deeper/c.bin"), big);
    EXPECT_EQ(ReadHost(OutHost() / "in/win/style.txt"), "backslashes");
  }
}

TEST_F(ZipTest, NamesWithoutTheUtf8FlagAreCp437) {
  ZipEntrySpec dos{"\x81" "ber.txt", "dos"};  // 0x81 is u with diaeresis in CP437
  dos.cp437 = true;
  WriteZip(ArchiveHost(), {dos, {"\xc5\xbc\xc3\xb3\xc5\x82w.txt", "utf8"}});
  ZipExtractAll(archive, target);
  EXPECT_EQ(TreeOf(OutHost() / "in"), (std::vector<std::string>{"\xc3\xbc" "ber.txt", "\xc5\xbc\xc3\xb3\xc5\x82w.txt"}));
  EXPECT_EQ(ReadHost(OutHost() / "in" / "\xc3\xbc" "ber.txt"), "dos");
}

struct HostileCase {
  const char* label;
  ZipEntrySpec entry;
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.label << " \"" << c.entry.name.substr(0, 40) << "\"";
}

// An entry `levels` folders deep ("a/a/.../f.txt").
std::string DeepEntryName(int levels) {
  std::string name;
  for (int i = 0; i < levels; ++i) name += "a/";
  return name + "f.txt";
}

class ZipHostileTest : public ZipTest, public ::testing::WithParamInterface<HostileCase> {};

// A harmless entry comes first: nothing at all may be written, neither it
// nor anything outside the target.
TEST_P(ZipHostileTest, RefusesTheArchiveAndWritesNothing) {
  WriteZip(ArchiveHost(), {{"fine.txt", "fine"}, GetParam().entry});
  const auto driveBefore = TreeOf(prefix.Host("C:\\"));
  EXPECT_THROW(ZipExtractAll(archive, target), ZipError);
  EXPECT_EQ(TreeOf(OutHost()), std::vector<std::string>{"in/"});
  EXPECT_EQ(TreeOf(prefix.Host("C:\\")), driveBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ZipHostileTest,
    ::testing::Values(HostileCase{"parent", {"../x.txt", "evil"}},
                      HostileCase{"nested_parent", {"a/../../x.txt", "evil"}},
                      HostileCase{"backslash_parent", {"..\\x.txt", "evil"}},
                      HostileCase{"mixed_parent", {"a\\..\\..\\x.txt", "evil"}},
                      HostileCase{"absolute", {"/x.txt", "evil"}},
                      HostileCase{"absolute_backslash", {"\\x.txt", "evil"}},
                      HostileCase{"drive", {"C:\\x.txt", "evil"}},
                      HostileCase{"drive_relative", {"C:x.txt", "evil"}},
                      HostileCase{"symlink", {"link", "/etc/passwd", false, true}},
                      HostileCase{"symlink_parent", {"up", "..", false, true}},
                      HostileCase{"bomb", {"bomb.bin", std::string(20u << 20, '\0')}},
                      HostileCase{"deep", {DeepEntryName(2000), "deep"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Flips one byte of the stored content `marker` inside the archive file.
void CorruptStoredContent(const fs::path& file, std::string_view marker) {
  std::string bytes = ReadHost(file);
  const auto at = bytes.find(marker);
  ASSERT_NE(at, std::string::npos);
  bytes[at] ^= 0x20;
  WriteHost(file, bytes);
}

TEST_F(ZipTest, DamagedArchivesAreErrors) {
  const std::string content = "UNIQUE-CONTENT-" + std::string(4000, 'q');
  struct Case {
    const char* label;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"crc", [&] {
         WriteZip(ArchiveHost(), {{"a.txt", content}}, false);
         CorruptStoredContent(ArchiveHost(), "UNIQUE-CONTENT-");
       }},
      {"truncated", [&] {
         WriteZip(ArchiveHost(), {{"a.txt", content}}, false);
         const std::string bytes = ReadHost(ArchiveHost());
         WriteHost(ArchiveHost(), bytes.substr(0, bytes.size() / 2));
       }},
      {"not_a_zip", [&] { WriteHost(ArchiveHost(), "This is plain text, not an archive.\r\n"); }},
      {"empty_file", [&] { WriteHost(ArchiveHost(), ""); }},
      {"missing", [&] { fs::remove(ArchiveHost()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.make();
    EXPECT_THROW(ZipExtractAll(archive, target), ZipError);
  }
}

// An entry whose stored name holds a control character or a NUL (which
// libzip would show as a CP437 picture or a blank) is refused before
// anything is written, with the system's text of an invalid name, as a
// folder file of that name is.
TEST_F(ZipTest, EntriesWithControlCharactersInTheirNamesAreRefused) {
  struct Case {
    const char* label;
    std::string stored;  // the name's bytes in the archive
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"control_character", std::string("a\x01" "b.dat"), "a\\x01b.dat"},
      {"nul", std::string("a\0b.dat", 7), "a\\x00b.dat"},
      {"tab_in_folder", std::string("dir\t/b.dat"), "dir\\x09/b.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Written with a stand-in of the same length, then given its bytes in
    // the local header and the central directory alike.
    std::string standIn = c.stored;
    for (char& ch : standIn) {
      if (static_cast<unsigned char>(ch) < 0x20) ch = 'Q';
    }
    WriteZip(ArchiveHost(), {{"first.txt", "abc"}, {standIn, "zly", false, false, true}});
    std::string bytes = ReadHost(ArchiveHost());
    for (std::size_t at = bytes.find(standIn); at != std::string::npos; at = bytes.find(standIn, at + 1)) {
      bytes.replace(at, standIn.size(), c.stored);
    }
    WriteHost(ArchiveHost(), bytes);
    try {
      ZipExtractAll(archive, target);
      ADD_FAILURE() << "no error";
    } catch (const ZipError& e) {
      EXPECT_EQ(std::string(e.what()), "Archiwum \"C:\\media\\a.zxt\" jest uszkodzone: pozycja \"" + c.shown +
                                           "\": Nazwa pliku, nazwa katalogu lub sk\xc5\x82" "adnia etykiety "
                                           "woluminu jest niepoprawna.");
    }
    EXPECT_EQ(TreeOf(OutHost()), std::vector<std::string>{"in/"});
  }
}

TEST_F(ZipTest, CountingAFileThatIsNotAZipIsAnError) {
  WriteHost(ArchiveHost(), "MZ this is a program, not an archive");
  try {
    ZipEntryCount(archive);
    FAIL() << "no error";
  } catch (const ZipError& e) {
    EXPECT_EQ(std::string(e.what()), "Archiwum \"C:\\media\\a.zxt\" jest uszkodzone: to nie jest plik ZIP");
    EXPECT_EQ(e.code(), kErrorInvalidData);
  }
}

// An archive is checked whole (every local header against the directory)
// when it is counted; unpacking it does not check an unchanged file again.
// One changed in place after the count, to the same size, is checked anew:
// a local header that no longer matches the directory is refused, which
// reading the entries alone would not notice.
TEST_F(ZipTest, AnArchiveChangedAfterItWasCountedIsCheckedAgain) {
  WriteZip(ArchiveHost(), {{"a.txt", "AAAA"}, {"b.txt", "BBBB"}}, false);
  ASSERT_EQ(ZipEntryCount(archive), 2u);
  std::string bytes = ReadHost(ArchiveHost());
  ASSERT_EQ(bytes.substr(30, 5), "a.txt");  // the first local header's name
  bytes[30] = 'x';
  WriteHost(ArchiveHost(), bytes);
  try {
    ZipExtractAll(archive, target);
    FAIL() << "no error";
  } catch (const ZipError& e) {
    EXPECT_EQ(std::string(e.what()), "Archiwum \"C:\\media\\a.zxt\" jest uszkodzone: archiwum jest niespójne");
  }
  EXPECT_EQ(TreeOf(OutHost() / "in"), std::vector<std::string>{});
  // Made whole again, it is counted and unpacked.
  bytes[30] = 'a';
  WriteHost(ArchiveHost(), bytes);
  ASSERT_EQ(ZipEntryCount(archive), 2u);
  ZipExtractAll(archive, target);
  EXPECT_EQ(TreeOf(OutHost() / "in"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// libzip's reasons in Polish, with the system's text where a system call
// failed; a code without a text of its own is named by its number.
TEST(ZipReasonTest, LibzipErrorsAreWordedInPolish) {
  struct Row {
    int code;
    int system;
    const char* text;
  };
  const std::vector<Row> rows = {
      {ZIP_ER_INCONS, 0, "archiwum jest niespójne"},
      {ZIP_ER_EOF, 0, "plik kończy się przedwcześnie"},
      {ZIP_ER_NOZIP, 0, "to nie jest plik ZIP"},
      {ZIP_ER_READ, EACCES, "błąd odczytu: Odmowa dostępu."},
      {ZIP_ER_INUSE, 0, "błąd czytnika ZIP (kod 29)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, row.code, row.system);
    EXPECT_EQ(ZipReason(&error), row.text);
    zip_error_fini(&error);
  }
}

// Each limit refuses the archive before anything is written, naming the
// archive, the entry and the reason.
TEST_F(ZipTest, LimitsRefuseWithEntryAndReason) {
  struct Case {
    const char* label;
    std::vector<ZipEntrySpec> entries;
    std::optional<std::uint64_t> budget;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"bomb", {{"small.txt", "abc"}, {"bomba.bin", std::string(5u << 20, 'z')}}, std::nullopt,
       "Archiwum \"C:\\media\\a.zxt\" jest uszkodzone: pozycja rozpakowuje się do rozmiaru "
       "niewspółmiernego z archiwum: bomba.bin"},
      {"too_deep", {{"small.txt", "abc"}, {DeepEntryName(2000), "deep"}}, std::nullopt,
       "Archiwum \"C:\\media\\a.zxt\" jest uszkodzone: ścieżka pozycji jest za długa: " +
           DeepEntryName(2000)},
      {"257_levels", {{"small.txt", "abc"}, {DeepEntryName(256), "deep"}}, std::nullopt,
       "Archiwum \"C:\\media\\a.zxt\" jest uszkodzone: ścieżka pozycji jest za długa: " +
           DeepEntryName(256)},
      {"too_long", {{"small.txt", "abc"}, {std::string(200, 'n') + "/" + std::string(4000, 'x'), "long"}},
       std::nullopt,
       "Archiwum \"C:\\media\\a.zxt\" jest uszkodzone: ścieżka pozycji jest za długa: " +
           std::string(200, 'n') + "/" + std::string(4000, 'x')},
      {"no_room", {{"a.bin", std::string(3000, 'a')}, {"b.bin", std::string(3000, 'b')}}, 5000,
       "Nie można rozpakować archiwum \"C:\\media\\a.zxt\": potrzeba 6000 bajtów, a w "
       "folderze \"C:\\out\\in\" wolnych jest 5000. Na dysku jest za mało miejsca."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteZip(ArchiveHost(), c.entries);
    tvk::testing::Faults(prefix.machine()).SetWriteBudget(c.budget);
    try {
      ZipExtractAll(archive, target);
      ADD_FAILURE() << "no error";
    } catch (const ZipError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    tvk::testing::Faults(prefix.machine()).SetWriteBudget(std::nullopt);
    EXPECT_EQ(TreeOf(OutHost()), std::vector<std::string>{"in/"});
  }
}

// An entry 256 folders deep is unpacked, folder by folder.
TEST_F(ZipTest, ADeepEntryWithinTheLimitIsUnpacked) {
  WriteZip(ArchiveHost(), {{DeepEntryName(255), "deep"}});
  ASSERT_TRUE(ZipExtractAll(archive, target));
  fs::path file = OutHost() / "in";
  for (int i = 0; i < 255; ++i) file /= "a";
  EXPECT_EQ(ReadHost(file / "f.txt"), "deep");
}

// A disk that fills up while unpacking (the space was there when it
// started) names the full disk and the file being written.
TEST_F(ZipTest, AFullDiskIsAnError) {
  WriteZip(ArchiveHost(), {{"a.bin", std::string(100000, 'a')}});
  tvk::testing::Faults(prefix.machine()).SetWriteObserver([&](std::string_view) {
    tvk::testing::Faults(prefix.machine()).SetWriteBudget(1000);
  });
  try {
    ZipExtractAll(archive, target);
    ADD_FAILURE() << "no error";
  } catch (const ZipError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Nie można rozpakować archiwum \"C:\\media\\a.zxt\": Nie można zapisać pliku "
              "\"C:\\out\\in\\a.bin\". Na dysku jest za mało miejsca.");
  }
  tvk::testing::Faults(prefix.machine()).Clear();
}

// Gives the entry `name` the compression method `method` in its local
// header and in the central directory.
void SetMethod(const fs::path& file, std::string_view name, std::uint16_t method) {
  std::string bytes = ReadHost(file);
  const auto at16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
    const bool local = bytes.compare(at, 4, "PK\x03\x04") == 0;
    const bool central = bytes.compare(at, 4, "PK\x01\x02") == 0;
    if (!local && !central) continue;
    const std::size_t nameAt = at + (local ? 30 : 46);
    if (bytes.compare(nameAt, at16(at + (local ? 26 : 28)), name) != 0) continue;
    const std::size_t methodAt = at + (local ? 8 : 10);
    bytes[methodAt] = static_cast<char>(method & 0xFF);
    bytes[methodAt + 1] = static_cast<char>(method >> 8);
  }
  WriteHost(file, bytes);
}

// A rehearsal reads no entry's data, yet an entry libzip cannot read (a
// compression method it lacks) fails it where and as the extraction fails.
TEST_F(ZipTest, ARehearsalFailsOnAnEntryLibzipCannotReadAsTheExtractionDoes) {
  WriteZip(ArchiveHost(), {{"a.txt", "AAAA"}, {"b.txt", "BBBB"}, {"c.txt", "CCCC"}}, false);
  SetMethod(ArchiveHost(), "b.txt", 14);  // LZMA, which this libzip does not inflate
  const auto failure = [&](std::string_view folder) {
    try {
      ZipExtractAll(archive, folder);
    } catch (const ZipError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  const std::string extracted = failure(target);
  EXPECT_EQ(extracted, "Archiwum \"C:\\media\\a.zxt\" jest uszkodzone: nieobsługiwana metoda kompresji");
  EXPECT_EQ(TreeOf(OutHost()), (std::vector<std::string>{"in/", "in/a.txt"}));
  fs::remove(OutHost() / "in" / "a.txt");
  testing::TempDir upper;
  prefix.machine().Rehearse(upper.path());
  // Into a folder the rehearsal made (its files are noted, not written) and
  // into one of the machine (its files are written into the overlay).
  ASSERT_TRUE(CreateDirectory("C:\\out\\nowy"));
  EXPECT_EQ(failure("C:\\out\\nowy"), extracted);
  EXPECT_EQ(failure(target), extracted);
  // A noted file reads as a hole of the size the directory declares.
  const std::pair<const char*, std::string> files[] = {{"C:\\out\\nowy", std::string(4, '\0')},
                                                        {"C:\\out\\in", "AAAA"}};
  for (const auto& [folder, bytes] : files) {
    const auto listed = ListFolderEntries(folder);
    ASSERT_TRUE(listed) << folder;
    ASSERT_EQ(listed->size(), 1u) << folder;
    EXPECT_EQ(listed->front().name, "a.txt");
    EXPECT_EQ(ReadFileBytes(std::string(folder) + "\\a.txt"), bytes) << folder;
  }
  EXPECT_EQ(TreeOf(OutHost()), (std::vector<std::string>{"in/"}));
}

// Asked before each entry, a cancel stops the unpacking: false, and what
// was unpacked stays.
TEST_F(ZipTest, CancelStopsBeforeTheNextEntry) {
  WriteZip(ArchiveHost(), {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
  int asked = 0;
  EXPECT_FALSE(ZipExtractAll(archive, target, [&] { return ++asked == 2; }));
  EXPECT_EQ(TreeOf(OutHost() / "in"), std::vector<std::string>{"a.txt"});
}


// An archive of many entries is read ahead of the writing, in batches: each
// file is written whole, in the archive's order, with the digest of its
// bytes; the first damaged entry (after several batches) stops the
// extraction there with the same text and leaves what came before; a cancel
// stops it before the entry where it is asked, however far the reading got.
class ZipAheadTest : public ZipTest {
 protected:
  static constexpr int kEntries = 90;  // about 1.8 MB: several batches
  static std::string NameOf(int i) { return (i % 2 == 0 ? "a/plik_" : "b/plik_") + std::to_string(i) + ".dat"; }
  static std::string ContentOf(int i) {
    return "UNIQUE-" + std::to_string(1000 + i) + "-" + testing::MediumFileContent(std::to_string(i), 20000);
  }
  void WriteArchive(bool compress) {
    std::vector<ZipEntrySpec> entries = {{"a/", "", true}};
    for (int i = 0; i < kEntries; ++i) entries.push_back({NameOf(i), ContentOf(i)});
    WriteZip(ArchiveHost(), entries, compress);
  }
  // The files extracted, in the order the journal noted their creation.
  std::vector<std::string> CreatedInOrder(const ChangeRecording& recording) const {
    std::vector<std::string> out;
    for (const Change& c : recording.changes()) {
      if (c.kind == ChangeKind::FileWritten) out.push_back(fs::relative(c.path, OutHost() / "in").generic_string());
    }
    return out;
  }
  ChangeJournal& journal() { return prefix.machine().journal(); }
};

TEST_F(ZipAheadTest, ManyEntriesAreWrittenInOrderWithTheirDigests) {
  for (bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "deflated" : "stored");
    fs::remove_all(OutHost() / "in");
    fs::create_directories(OutHost() / "in");
    WriteArchive(compress);
    const ChangeRecording recording(journal(), KeepBefore::Yes);
    ASSERT_TRUE(ZipExtractAll(archive, target));
    std::vector<std::string> expected;
    for (int i = 0; i < kEntries; ++i) {
      expected.push_back(NameOf(i));
      const fs::path host = OutHost() / "in" / NameOf(i);
      ASSERT_EQ(ReadHost(host), ContentOf(i)) << i;
      EXPECT_EQ(recording.content(host.string()), (ContentDigest{Sha256Of(ContentOf(i)), ContentOf(i).size()})) << i;
    }
    EXPECT_EQ(CreatedInOrder(recording), expected);
  }
}

TEST_F(ZipAheadTest, TheFirstDamagedEntryStopsTheExtractionThere) {
  WriteArchive(false);
  CorruptStoredContent(ArchiveHost(), "UNIQUE-" + std::to_string(1000 + 70));
  const ChangeRecording recording(journal(), KeepBefore::Yes);
  try {
    ZipExtractAll(archive, target);
    ADD_FAILURE() << "no error";
  } catch (const ZipError& e) {
    EXPECT_EQ(std::string(e.what()), "Archiwum \"C:\\media\\a.zxt\" jest uszkodzone: błędna suma kontrolna (CRC)");
  }
  // The damaged entry's file was made and written before its check failed,
  // and has no digest; nothing after it was made.
  const std::vector<std::string> created = CreatedInOrder(recording);
  ASSERT_EQ(created.size(), 71u);
  EXPECT_EQ(created.back(), NameOf(70));
  EXPECT_EQ(recording.content((OutHost() / "in" / NameOf(70)).string()), std::nullopt);
  EXPECT_EQ(ReadHost(OutHost() / "in" / NameOf(69)), ContentOf(69));
  EXPECT_FALSE(fs::exists(OutHost() / "in" / NameOf(71)));
}

TEST_F(ZipAheadTest, ACancelStopsBeforeTheEntryWhereItIsAsked) {
  WriteArchive(true);
  int asked = 0;
  // Asked before the folder entry and each file: the 62nd question comes
  // before the 61st file.
  EXPECT_FALSE(ZipExtractAll(archive, target, [&] { return ++asked == 62; }));
  EXPECT_EQ(asked, 62);
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(OutHost() / "in")) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 60);
  EXPECT_EQ(ReadHost(OutHost() / "in" / NameOf(59)), ContentOf(59));
  EXPECT_FALSE(fs::exists(OutHost() / "in" / NameOf(60)));
}

}  // namespace
}  // namespace tvk::platform
