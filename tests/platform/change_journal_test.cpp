// The machine's change journal: what the file layer and the registry note
// while a recording lives, in order, and what they leave out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/registry/change_journal.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "testkit/journal_entries.h"
#include "testkit/temp_prefix.h"
#include "testkit/faults.h"

namespace tvk::platform {

namespace {

using tvk::testing::FileEntry;
using tvk::testing::KeyEntry;
using tvk::testing::ValueEntry;

// Runs file and registry operations on a temporary prefix while a ChangeRecording is alive, then
// compares what the journal noted with a list of entries in order. Setup that must not show up is
// done before the recording starts. Two tests instead hand entries straight to the journal, to
// check how it stores them and how it numbers host paths. File entries are expected under host
// paths, which Host derives from Windows ones, and registry entries under a root, a key and a
// value name.
class ChangeJournalTest : public ::testing::Test {
 protected:
  ChangeJournal& journal() { return prefix_.machine().journal(); }
  std::string Host(std::string_view windows) { return prefix_.Host(windows).string(); }
  static Change Entry(ChangeKind kind, std::string host) { return FileEntry(kind, std::move(host)); }
  static Change Text(std::string key, std::string name, std::string text) {
    return ValueEntry(RegRoot::LocalMachine, std::move(key), std::move(name), RegType::Sz, std::move(text));
  }
  static std::vector<Change> Listed(const ChangeRecording& recording) {
    return tvk::testing::Listed(recording.changes());
  }
  // Takes the key out of the result without looking at the status, so it suits only keys that can
  // be opened. Missing keys are created on the way, and under a live recording that adds
  // KeyCreated entries of its own.
  RegKey Open(RegRoot root, std::string_view key) { return *prefix_.machine().registry().OpenOrCreate(root, key).key; }

  tvk::testing::TempPrefix prefix_;
};

// Every entry comes back exactly as noted, whatever its texts hold: the
// journal keeps the folder of a text once for all the texts in it.
TEST_F(ChangeJournalTest, EntriesComeBackAsNoted) {
  Change moved;
  moved.kind = ChangeKind::Moved;
  moved.path = "/p/drive_c/a/b";
  moved.target = "/p/drive_c/a/b_";
  Change record;
  record.kind = ChangeKind::LogRecord;
  record.path = "C:\\Program Files\\TervoK\\Uninstall.dat";
  record.text = "C:\\Program Files\\TervoK\\plik ąę.dat";
  record.number = 13;
  // The value name holds both kinds of slash, so splitting a text at its folder must not alter it
  // or mix it up with the key path.
  Change value = ValueEntry(RegRoot::CurrentUser, "Software\\Firma\\Klucz", "na/zwa\\x", RegType::Dword, "");
  // A negative number must come back with its sign.
  value.number = -1;
  // An empty value name, and a text that ends in mixed separators with no file name after them.
  Change text = Text("Software\\a", "", "C:\\x\\/\\");
  // Before-images of a few kilobytes wait outside the memory.
  Change replaced = Entry(ChangeKind::FileWritten, "/p/drive_c/a/plik.txt");
  replaced.before = Before::Present;
  // Appends "0", "1", "2" and so on, each followed by a zero byte, and stops at exactly 10000
  // bytes after 2221. The zero bytes require the data to be kept by length, and the running
  // numbers would reveal a piece that came back from the wrong place.
  for (int i = 0; replaced.beforeData.size() < 10000; ++i) replaced.beforeData += std::to_string(i) + '\0';
  Change small = replaced;
  // One byte short of 4096. In the list below it stands between two images of 10000 bytes, so
  // reading one entry back must not disturb the length or place of the next.
  small.beforeData.resize(4095);
  // Holds the awkward shapes as well: the root folder "/", a path without a folder, a default
  // Change and entries that repeat. Repeated entries must stay separate, which the size check
  // below relies on.
  const std::vector<Change> noted = {
      Entry(ChangeKind::FileWritten, "/p/drive_c/a/plik.txt"), Entry(ChangeKind::FileWritten, "/p/drive_c/a/inny.txt"),
      Entry(ChangeKind::FolderCreated, "/"), Entry(ChangeKind::Removed, "bez_folderu"), moved, record, record, value,
      text, Change{}, replaced, small, replaced};
  // Declared outside the block so that the entries are compared after both recordings have ended;
  // what was taken from a recording must not depend on it any longer.
  std::vector<Change> seen;
  {
    const ChangeRecording recording(journal());
    for (const Change& c : noted) journal().Note(c);
    EXPECT_EQ(recording.size(), noted.size());
    seen = recording.changes();
    // Starts when the outer recording already holds 13 entries, yet must list only the one noted
    // after it.
    const ChangeRecording inner(journal());
    journal().Note(moved);
    EXPECT_EQ(inner.changes(), std::vector<Change>{moved});
  }
  EXPECT_EQ(seen, noted);
  const ChangeRecording later(journal());
  EXPECT_EQ(later.size(), 0u);
}

// A file entry names its file by a number: one host path, one number; the
// number gives the path back and tells whether it lies inside a folder.
TEST_F(ChangeJournalTest, EachHostPathHasOneNumber) {
  const ChangeRecording recording(journal());
  // The tests below refer to these by index: 0 and 3 name the same path, 1 is the folder around
  // it, 2 is a registry entry, and 4 has a backslash inside a host file name.
  const std::vector<Change> noted = {
      Entry(ChangeKind::FileWritten, "/p/a/x"), Entry(ChangeKind::FolderCreated, "/p/a"),
      Text("Software\\a", "x", "y"), Entry(ChangeKind::Removed, "/p/a/x"),
      FileEntry(ChangeKind::Moved, "/p/b\\c", "/p/b\\c_")};
  for (const Change& c : noted) journal().Note(c);
  std::vector<ChangeRecording::Place> places;
  recording.ForEachPlaced([&](const Change& c, const ChangeRecording::Place& place) {
    // The number of places gathered so far is the index of the entry being visited, so this checks
    // the order of the walk too. The push_back has to come after it.
    EXPECT_EQ(c, noted[places.size()]);
    EXPECT_EQ(recording.At(place.at), c);
    places.push_back(place);
  });
  // Must stop the test on a mismatch, because the lines below index into places.
  ASSERT_EQ(places.size(), noted.size());
  EXPECT_EQ(places[0].file, places[3].file);
  EXPECT_NE(places[0].file, places[1].file);
  EXPECT_NE(places[0].file, places[4].file);
  EXPECT_EQ(recording.PathOf(places[0].file), "/p/a/x");
  EXPECT_EQ(recording.PathOf(places[4].file), "/p/b\\c");
  // Folders are written with a closing slash. Being inside counts at any depth: "/p/a/x" lies in
  // "/p/a/" and also in "/p/".
  const std::vector<std::pair<std::size_t, const char*>> inside = {{0, "/p/a/"}, {0, "/p/"}, {4, "/p/"}};
  for (const auto& [i, folder] : inside) EXPECT_TRUE(recording.Inside(places[i].file, folder)) << i << folder;
  // A folder is not inside itself, and a file is not a folder around itself. "/p/b\\c" is not in
  // "/p/b/" either, since a backslash is an ordinary character in a host file name.
  const std::vector<std::pair<std::size_t, const char*>> outside = {{1, "/p/a/"}, {4, "/p/b/"}, {0, "/p/a/x/"}};
  for (const auto& [i, folder] : outside) EXPECT_FALSE(recording.Inside(places[i].file, folder)) << i << folder;
}

struct Expected {
  // An empty target means that the entry has none; of the rows below only the rename gives one.
  Expected(ChangeKind k, const char* p, const char* t = "") : kind(k), path(p), target(t) {}
  ChangeKind kind;
  const char* path;  // Windows paths
  const char* target;
};

struct FileRow {
  const char* label;
  std::function<bool()> op;  // true when it did (or refused) what the row expects
  std::vector<Expected> expected;
};

// Each file operation notes its change once it succeeded; a refused one
// notes nothing.
TEST_F(ChangeJournalTest, FileOperationsNoteWhatTheyChanged) {
  // These writes come before any recording, so no row sees them. The protected file also has to
  // exist before its folder is made read-only.
  prefix_.WriteFile("C:\\Dane\\stary.txt", "stary");
  prefix_.WriteFile("C:\\Dane\\drugi.txt", "drugi");
  prefix_.WriteFile("C:\\Dane\\Drzewo\\a\\b.txt", "b");
  prefix_.WriteFile("C:\\Chroniony\\x.txt", "x");
  tvk::testing::Faults(prefix_.machine()).SetFolderReadOnly("C:\\Chroniony");
  using K = ChangeKind;
  // The rows run in order on one prefix and build on each other: "copy" makes kopia.txt, the
  // refused copy needs it to be there, "rename" moves it to przeniesiona.txt and "delete" removes
  // that. Moving or dropping a row can break later ones.
  const std::vector<FileRow> rows = {
      {"folder", [] { return CreateDirectory("C:\\Dane\\Nowy"); }, {{K::FolderCreated, "C:\\Dane\\Nowy"}}},
      {"folder that exists", [] { return !CreateDirectory("c:\\dane"); }, {}},
      {"folder tree, each level made",
       [] { return CreateDirectoryTree("C:\\Dane\\T1\\T2"); },
       {{K::FolderCreated, "C:\\Dane\\T1"}, {K::FolderCreated, "C:\\Dane\\T1\\T2"}}},
      {"new file",
       [] {
         // Creating the file and writing to it give one FileWritten entry together, not one each.
         platform::File f = platform::File::CreateAlways("C:\\Dane\\nowy.txt");
         f.Write("abc");
         return true;
       },
       {{K::FileWritten, "C:\\Dane\\nowy.txt"}}},
      {"file replaced, found without regard to case",
       [] { return WriteFileAtomic("c:\\DANE\\Stary.txt", "nowy"); },
       {{K::FileWritten, "C:\\Dane\\stary.txt"}}},
      {"copy", [] { return CopyFile("C:\\Dane\\drugi.txt", "C:\\Dane\\kopia.txt", false); },
       {{K::FileWritten, "C:\\Dane\\kopia.txt"}}},
      {"copy refused over an existing file",
       [] { return !CopyFile("C:\\Dane\\drugi.txt", "C:\\Dane\\kopia.txt", true); }, {}},
      {"rename", [] { return MoveFile("C:\\Dane\\kopia.txt", "C:\\Dane\\przeniesiona.txt"); },
       {{K::Moved, "C:\\Dane\\kopia.txt", "C:\\Dane\\przeniesiona.txt"}}},
      {"delete", [] { return DeleteFile("C:\\Dane\\przeniesiona.txt"); },
       {{K::Removed, "C:\\Dane\\przeniesiona.txt"}}},
      {"empty folder removed", [] { return RemoveDirectory("C:\\Dane\\Nowy"); }, {{K::Removed, "C:\\Dane\\Nowy"}}},
      {"tree removed as one", [] { return DeleteTree("C:\\Dane\\Drzewo"); }, {{K::Removed, "C:\\Dane\\Drzewo"}}},
      {"protected folder",
       [] { return !WriteFileAtomic("C:\\Chroniony\\x.txt", "y") && !DeleteFile("C:\\Chroniony\\x.txt"); },
       {}},
  };
  for (const FileRow& row : rows) {
    SCOPED_TRACE(row.label);
    // A new recording for each row, so that the list holds only what this row's operation noted.
    const ChangeRecording recording(journal());
    ASSERT_TRUE(row.op());
    std::vector<Change> expected;
    for (const Expected& e : row.expected) {
      // The expected path carries the spelling on disk: the row that writes to
      // "c:\\DANE\\Stary.txt" still expects the host path of "C:\\Dane\\stary.txt".
      expected.push_back(Entry(e.kind, Host(e.path)));
      if (*e.target != '\0') expected.back().target = Host(e.target);
    }
    EXPECT_EQ(Listed(recording), expected);
  }
}

TEST_F(ChangeJournalTest, AFileWrittenThroughALinkIsNamedByTheFileItReached) {
  prefix_.WriteFile("C:\\Dane\\cel.txt", "cel");
  // Made directly on the host, past the file layer, and before the recording starts.
  std::filesystem::create_symlink(prefix_.Host("C:\\Dane\\cel.txt"), prefix_.Host("C:\\Dane\\link.txt"));
  const ChangeRecording recording(journal());
  // The temporary File is destroyed at the end of this statement, so it is gone before the atomic
  // write below reaches the same file.
  platform::File::CreateAlways("C:\\Dane\\link.txt").Write("a");
  ASSERT_TRUE(WriteFileAtomic("C:\\Dane\\link.txt", "b"));
  const Change reached = Entry(ChangeKind::FileWritten, Host("C:\\Dane\\cel.txt"));
  // The plain write and the atomic one are both noted under cel.txt, and two equal entries in a
  // row are not merged.
  EXPECT_EQ(Listed(recording), (std::vector<Change>{reached, reached}));
}

TEST_F(ChangeJournalTest, RegistryNotesKeysCreatedAndValuesInTheSpellingTheHiveKeeps) {
  using R = RegRoot;
  // Fixes the spellings "Velmark" and "Firma" before the recording starts. The calls below use
  // other cases, and the entries must still show these.
  Open(R::LocalMachine, "Software\\Velmark").WriteString("Firma", "stara");
  const ChangeRecording recording(journal());
  // Two levels are missing here, so two KeyCreated entries are expected, the parent first. Velmark
  // already exists and gets none.
  RegKey key = Open(R::LocalMachine, "SOFTWARE\\velmark\\Tvk17\\Sub");
  key.WriteString("Dir", "C:\\Ą\\");
  key.WriteDword("Count", 7);
  // Opening a key that exists notes nothing, whatever case it is asked for in.
  RegKey velmark = Open(R::LocalMachine, "software\\VELMARK");
  velmark.WriteString("FIRMA", "nowa");
  velmark.DeleteValue("firma");
  velmark.DeleteValue("Brak");  // nothing to remove: nothing noted
  // The empty name is the key's default value.
  Open(R::CurrentUser, "Software\\Velmark").WriteString("", "domyślna");
  // Removing the tree is noted once, for its top key; Sub gets no entry of its own.
  ASSERT_TRUE(prefix_.machine().registry().DeleteKeyTree(R::LocalMachine, "software\\velmark\\tvk17"));

  const std::vector<Change> expected = {
      KeyEntry(ChangeKind::KeyCreated, R::LocalMachine, "Software\\Velmark\\Tvk17"),
      KeyEntry(ChangeKind::KeyCreated, R::LocalMachine, "Software\\Velmark\\Tvk17\\Sub"),
      Text("Software\\Velmark\\Tvk17\\Sub", "Dir", "C:\\Ą\\"),
      ValueEntry(R::LocalMachine, "Software\\Velmark\\Tvk17\\Sub", "Count", RegType::Dword, "", 7),
      Text("Software\\Velmark", "Firma", "nowa"),
      KeyEntry(ChangeKind::ValueDeleted, R::LocalMachine, "Software\\Velmark", "Firma"),
      KeyEntry(ChangeKind::KeyCreated, R::CurrentUser, "Software\\Velmark"),
      ValueEntry(R::CurrentUser, "Software\\Velmark", "", RegType::Sz, "domyślna"),
      KeyEntry(ChangeKind::KeyDeleted, R::LocalMachine, "Software\\Velmark\\Tvk17"),
  };
  EXPECT_EQ(Listed(recording), expected);
}

TEST_F(ChangeJournalTest, ARefusedRegistryWriteNotesNothing) {
  // Opened before the hive is made read-only, so it is the write through this key that gets
  // refused and not the opening.
  RegKey key = Open(RegRoot::LocalMachine, "Software\\Velmark");
  tvk::testing::Faults(prefix_.machine()).SetHiveReadOnly(RegRoot::LocalMachine);
  const ChangeRecording recording(journal());
  EXPECT_THROW(key.WriteString("Dir", "x"), RegistryError);
  // The two refusals are reported differently: a write through an open key throws, while
  // OpenOrCreate returns a status. Neither may leave an entry.
  EXPECT_EQ(prefix_.machine().registry().OpenOrCreate(RegRoot::LocalMachine, "Software\\Nowy").status,
            RegOpen::AccessDenied);
  EXPECT_EQ(Listed(recording), std::vector<Change>{});
}

// Nothing is kept without a recording, nothing outlives the last one, and
// a recording inside another sees only what happened since it began.
TEST_F(ChangeJournalTest, RecordingsNestAndKeepNothingAfterTheLastEnds) {
  ASSERT_TRUE(CreateDirectory("C:\\Przed"));
  EXPECT_FALSE(journal().recording());
  {
    const ChangeRecording outer(journal());
    ASSERT_TRUE(CreateDirectory("C:\\Zewn"));
    {
      const ChangeRecording inner(journal());
      ASSERT_TRUE(CreateDirectory("C:\\Wewn"));
      EXPECT_EQ(Listed(inner), (std::vector<Change>{Entry(ChangeKind::FolderCreated, Host("C:\\Wewn"))}));
    }
    // The end of the inner recording must not take entries away from the outer one, which lists
    // both folders in order.
    EXPECT_EQ(Listed(outer), (std::vector<Change>{Entry(ChangeKind::FolderCreated, Host("C:\\Zewn")),
                                                    Entry(ChangeKind::FolderCreated, Host("C:\\Wewn"))}));
  }
  EXPECT_FALSE(journal().recording());
  ASSERT_TRUE(CreateDirectory("C:\\Miedzy"));
  // Starts after "Miedzy" was created, so only "Po" may appear in it.
  const ChangeRecording later(journal());
  ASSERT_TRUE(CreateDirectory("C:\\Po"));
  EXPECT_EQ(Listed(later), (std::vector<Change>{Entry(ChangeKind::FolderCreated, Host("C:\\Po"))}));
}

}  // namespace
}  // namespace tvk::platform
