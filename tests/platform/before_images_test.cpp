// Before-images in the change journal: while a recording keeps them, each
// change says what was there before it, taken where the change is made, and
// each file written has the digest of its content; without such a recording
// nothing of it is kept.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "platform/registry/change_journal.h"
#include "testkit/journal_entries.h"
#include "testkit/temp_prefix.h"

namespace tvk::platform {
namespace {

constexpr const char* kShaAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kShaNowy = "5606f358625b86940e882af0086a86beb1781943900a0919cf75eab3aa0c7de1";
constexpr const char* kShaDrugi = "79d5c721829457ab596a3adf323094139d3649c1bb9acdee66671f2bfca34e25";

class BeforeImagesTest : public ::testing::Test {
 protected:
  ChangeJournal& journal() { return prefix_.machine().journal(); }
  std::string Host(std::string_view windows) { return prefix_.Host(windows).string(); }
  tvk::testing::TempPrefix prefix_;
};

// A file's content as the rows give it: its digest's hexadecimal digits.
struct HexContent {
  std::string sha256;
  std::uint64_t size = 0;
  bool operator==(const HexContent&) const = default;
};

struct FileRow {
  const char* label;
  std::function<void()> op;
  const char* path;            // the file the last entry names (Windows path)
  Before before;               // the before-image of the first entry of that file
  const char* previous;        // its bytes
  std::optional<HexContent> content;  // the digest after the operation
};

TEST_F(BeforeImagesTest, FileWritePointsGiveThePreviousBytesOrAbsenceAndTheNewContent) {
  prefix_.WriteFile("C:\\Dane\\stary.txt", "stary");
  prefix_.WriteFile("C:\\Dane\\drugi.txt", "drugi");
  prefix_.WriteFile("C:\\Dane\\dopisany.txt", "pocz");
  prefix_.WriteFile("C:\\Dane\\usuwany.txt", "usuwany");
  prefix_.WriteFile("C:\\Zrodlo\\abc.txt", "abc");
  prefix_.WriteFile("C:\\Dane\\Folder\\a.txt", "a");
  const std::vector<FileRow> rows = {
      {"new file written in pieces",
       [] {
         File f = File::CreateAlways("C:\\Dane\\nowy.txt");
         f.Write("ab");
         f.Write("c");
         f.Close();
       },
       "C:\\Dane\\nowy.txt", Before::Absent, "", HexContent{kShaAbc, 3}},
      {"existing file replaced whole", [] { WriteFileAtomic("c:\\dane\\STARY.txt", "nowy"); },
       "C:\\Dane\\stary.txt", Before::Present, "stary", HexContent{kShaNowy, 4}},
      {"new copy", [] { CopyFile("C:\\Dane\\drugi.txt", "C:\\Dane\\kopia.txt", false); },
       "C:\\Dane\\kopia.txt", Before::Absent, "", HexContent{kShaDrugi, 5}},
      {"copy over an existing file", [] { CopyFile("C:\\Zrodlo\\abc.txt", "C:\\Dane\\drugi.txt", false); },
       "C:\\Dane\\drugi.txt", Before::Present, "drugi", HexContent{kShaAbc, 3}},
      {"file copied from a folder",
       [] {
         const ResolvedFolder from("C:\\Zrodlo");
         const ResolvedFolder to("C:\\Dane");
         const LinkFence fence(from, "C:\\Zrodlo");
         ASSERT_EQ(CopyFolderEntry(from, fence, to, "abc.txt").outcome, EntryCopy::Copied);
       },
       "C:\\Dane\\abc.txt", Before::Absent, "", HexContent{kShaAbc, 3}},
      {"file copied with the file class",
       [] {
         File in = File::OpenRead("C:\\Zrodlo\\abc.txt");
         File out = File::CreateAlways("C:\\Dane\\przez_klase.txt");
         out.CopyFrom(in);
         out.Close();
       },
       "C:\\Dane\\przez_klase.txt", Before::Absent, "", HexContent{kShaAbc, 3}},
      {"file written twice keeps the first image and the last content",
       [] {
         WriteFileAtomic("C:\\Dane\\stary.txt", "drugi");
         WriteFileAtomic("C:\\Dane\\stary.txt", "abc");
       },
       "C:\\Dane\\stary.txt", Before::Present, "stary", HexContent{kShaAbc, 3}},
      {"file cut back after a write is left to be read",
       [] {
         File f = File::CreateAlways("C:\\Dane\\dopisany.txt");
         f.Write("abcdef");
         f.TruncateTo(3);
         f.Close();
       },
       "C:\\Dane\\dopisany.txt", Before::Present, "pocz", std::nullopt},
      {"file removed", [] { DeleteFile("C:\\Dane\\usuwany.txt"); },
       "C:\\Dane\\usuwany.txt", Before::Present, "usuwany", std::nullopt},
      {"folder created", [] { CreateDirectory("C:\\Dane\\Nowy"); },
       "C:\\Dane\\Nowy", Before::Absent, "", std::nullopt},
  };
  for (const FileRow& row : rows) {
    SCOPED_TRACE(row.label);
    if (std::string_view(row.label).starts_with("file written twice")) prefix_.WriteFile("C:\\Dane\\stary.txt", "stary");
    const ChangeRecording recording(journal(), KeepBefore::Yes);
    row.op();
    const std::vector<Change> changes = recording.changes();
    ASSERT_FALSE(changes.empty());
    const std::string host = Host(row.path);
    EXPECT_EQ(changes.back().path, host);
    const Change& first = changes.front();
    EXPECT_EQ(first.path, host);
    EXPECT_EQ(first.before, row.before);
    EXPECT_EQ(first.beforeData, row.previous);
    for (std::size_t i = 1; i < changes.size(); ++i) EXPECT_EQ(changes[i].before, Before::NotTaken) << i;
    const std::optional<ContentDigest> content = recording.content(host);
    EXPECT_EQ(content ? std::optional<HexContent>(HexContent{HexOf(content->sha256), content->size}) : std::nullopt,
              row.content);
  }
}

// The digests of a folder copy taken beside it on a worker are each in place
// once the copy is drained, and once its owner is gone whichever way it
// goes: after all its files, cut short by an exception, or with too few
// files to wake a worker.
TEST_F(BeforeImagesTest, DigestsTakenBesideAFolderCopyAreAllInPlaceWhenItEnds) {
  constexpr int kFiles = 150;  // more than two batches
  const auto content = [](int i) { return "plik " + std::to_string(i) + std::string(static_cast<std::size_t>(i) * 37, 'x'); };
  for (int i = 0; i < kFiles; ++i) prefix_.WriteFile("C:\\Zrodlo\\f" + std::to_string(i) + ".txt", content(i));
  struct Row {
    const char* label;
    int copied;
    bool drain;   // Drain while the object lives, and look there
    bool thrown;  // an exception leaves the scope after the copies
  };
  const std::vector<Row> rows = {
      {"drained", kFiles, true, false},
      {"cut short by an exception", 100, false, true},
      {"a few files", 3, false, false},
  };
  int target = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string to = "C:\\Cel" + std::to_string(++target);
    ASSERT_TRUE(CreateDirectory(to));
    const ChangeRecording recording(journal(), KeepBefore::Yes);
    const auto expectAll = [&] {
      for (int i = 0; i < row.copied; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        EXPECT_EQ(recording.content(Host(to + "\\" + name)), (ContentDigest{Sha256Of(content(i)), content(i).size()}))
            << name;
      }
    };
    try {
      const ResolvedFolder from("C:\\Zrodlo");
      const ResolvedFolder into(to);
      const LinkFence fence(from, "C:\\Zrodlo");
      CopyDigests digests;
      for (int i = 0; i < row.copied; ++i) {
        ASSERT_EQ(CopyFolderEntry(from, fence, into, "f" + std::to_string(i) + ".txt", &digests).outcome,
                  EntryCopy::Copied);
      }
      if (row.drain) {
        digests.Drain();
        expectAll();
      }
      if (row.thrown) throw std::runtime_error("przerwane");
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(row.thrown) << e.what();
    }
    expectAll();
  }
}

TEST_F(BeforeImagesTest, RegistryChangesGiveThePreviousValueOrItsAbsence) {
  Registry& reg = prefix_.machine().registry();
  reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Firma").key->WriteString("Stara", "ab");
  reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Firma").key->WriteDword("Liczba", 0x01020304);
  const ChangeRecording recording(journal(), KeepBefore::Yes);
  RegKey key = *reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Firma\\Nowy").key;
  key.WriteString("Nowa", "x");
  RegKey firma = *reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Firma").key;
  firma.WriteString("stara", "cd");
  firma.DeleteValue("Liczba");
  const std::vector<Change> changes = recording.changes();
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[0].kind, ChangeKind::KeyCreated);
  EXPECT_EQ(changes[0].before, Before::Absent);
  EXPECT_EQ(changes[1].kind, ChangeKind::ValueWritten);
  EXPECT_EQ(changes[1].before, Before::Absent);
  EXPECT_EQ(changes[2].name, "Stara");
  EXPECT_EQ(changes[2].before, Before::Present);
  EXPECT_EQ(changes[2].beforeType, RegType::Sz);
  EXPECT_EQ(changes[2].beforeData, std::string("a\0b\0\0\0", 6));
  EXPECT_EQ(changes[3].kind, ChangeKind::ValueDeleted);
  EXPECT_EQ(changes[3].before, Before::Present);
  EXPECT_EQ(changes[3].beforeType, RegType::Dword);
  EXPECT_EQ(changes[3].beforeData, "\x04\x03\x02\x01");
}

// A recording without before-images (a report's, a test's) keeps none,
// and a later one that keeps them starts afresh: the first change of a
// file in it is imaged again.
TEST_F(BeforeImagesTest, OnlyARecordingThatAsksKeepsThemAndEachStartsAfresh) {
  prefix_.WriteFile("C:\\Dane\\plik.txt", "pierwszy");
  {
    const ChangeRecording plain(journal());
    WriteFileAtomic("C:\\Dane\\plik.txt", "drugi");
    prefix_.machine().registry().OpenOrCreate(RegRoot::LocalMachine, "Software\\F").key->WriteString("a", "b");
    for (const Change& c : plain.changes()) {
      EXPECT_EQ(c.before, Before::NotTaken);
      EXPECT_EQ(c.beforeData, "");
    }
    EXPECT_EQ(plain.content(Host("C:\\Dane\\plik.txt")), std::nullopt);
  }
  for (const char* expected : {"drugi", "abc"}) {
    const ChangeRecording recording(journal(), KeepBefore::Yes);
    WriteFileAtomic("C:\\Dane\\plik.txt", "abc");
    ASSERT_EQ(recording.size(), 1u);
    EXPECT_EQ(recording.changes()[0].beforeData, expected);
  }
}

}  // namespace
}  // namespace tvk::platform
