// File and folder operations on Windows paths: results and Win32 errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "testkit/temp_prefix.h"
#include "testkit/faults.h"

namespace tvk::platform {
namespace {

using tvk::testing::FaultModel;
namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  tvk::testing::TempPrefix prefix_;
  // Also makes the folders on the way: the tests write into C:\Dane without creating it first.
  void Write(const char* windows, const std::string& bytes) { prefix_.WriteFile(windows, bytes); }
  // Looks at the entry itself and doesn't follow a link, so a link whose target is missing still
  // counts as existing.
  bool HostExists(const char* windows) { return fs::exists(fs::symlink_status(prefix_.Host(windows))); }
};

// One row of a table. The operation is a plain function pointer, so its lambda can capture nothing
// and must name its files by literal Windows paths.
struct OpCase {
  const char* label;
  bool (*op)();
  bool result;
  std::uint32_t error;  // checked when the result is false
};

// Runs the rows in the order given, so a row may rely on what an earlier one did. The last error
// is cleared before each row; otherwise a code left by the previous one could pass for this one's.
// A failed check doesn't stop the rows after it.
template <std::size_t N>
void RunCases(const OpCase (&cases)[N]) {
  for (const OpCase& c : cases) {
    SetLastError(0);
    EXPECT_EQ(c.op(), c.result) << c.label;
    if (!c.result) {
      EXPECT_EQ(LastError(), c.error) << c.label;
    }
  }
}

TEST_F(FilesTest, OperationsReportWin32Errors) {
  Write("C:\\Dane\\plik.txt", "abc");
  Write("C:\\Dane\\cel.txt", "old");
  Write("C:\\Dane\\tylko.txt", "ro");
  // Without a write bit the file counts as read-only, which the "delete read-only" and "copy over
  // read-only" rows need.
  fs::permissions(prefix_.Host("C:\\Dane\\tylko.txt"), fs::perms::owner_read | fs::perms::group_read);
  // The order of the rows matters. "mkdir new" makes the folder that "delete a folder" and "copy a
  // folder" are refused on and that "rmdir ok" finally removes. cel.txt has to last through the
  // "move onto existing" and "copy fail if exists" rows, so it is deleted near the end.
  const OpCase cases[] = {
      {"mkdir new", [] { return CreateDirectory("C:\\Dane\\Nowy"); }, true, 0},
      {"mkdir existing", [] { return CreateDirectory("c:\\DANE"); }, false, kErrorAlreadyExists},
      {"mkdir without parent", [] { return CreateDirectory("C:\\Brak\\Nowy"); }, false, kErrorPathNotFound},
      {"mkdir on missing drive", [] { return CreateDirectory("Q:\\x"); }, false, kErrorPathNotFound},
      {"mkdir bad name", [] { return CreateDirectory("C:\\a*b"); }, false, kErrorInvalidName},
      {"tree", [] { return CreateDirectoryTree("C:\\A\\B\\C"); }, true, 0},
      {"tree existing", [] { return CreateDirectoryTree("C:\\windows\\SYSTEM32"); }, true, 0},
      {"tree over a file", [] { return CreateDirectoryTree("C:\\Dane\\plik.txt\\x"); }, false, kErrorAlreadyExists},
      {"rmdir not empty", [] { return RemoveDirectory("C:\\Dane"); }, false, kErrorDirNotEmpty},
      {"rmdir a file", [] { return RemoveDirectory("C:\\Dane\\plik.txt"); }, false, kErrorDirectory},
      {"rmdir missing", [] { return RemoveDirectory("C:\\Brak"); }, false, kErrorFileNotFound},
      {"delete missing", [] { return DeleteFile("C:\\Dane\\brak.txt"); }, false, kErrorFileNotFound},
      {"delete in missing folder", [] { return DeleteFile("C:\\Brak\\x.txt"); }, false, kErrorPathNotFound},
      {"delete a folder", [] { return DeleteFile("C:\\Dane\\Nowy"); }, false, kErrorAccessDenied},
      {"delete read-only", [] { return DeleteFile("C:\\Dane\\TYLKO.txt"); }, false, kErrorAccessDenied},
      {"move onto existing", [] { return MoveFile("C:\\Dane\\plik.txt", "C:\\Dane\\cel.txt"); }, false,
       kErrorAlreadyExists},
      {"move missing", [] { return MoveFile("C:\\Dane\\brak.txt", "C:\\Dane\\x.txt"); }, false,
       kErrorFileNotFound},
      {"move into missing folder", [] { return MoveFile("C:\\Dane\\plik.txt", "C:\\Brak\\x.txt"); }, false,
       kErrorPathNotFound},
      {"copy fail if exists", [] { return CopyFile("C:\\Dane\\plik.txt", "C:\\Dane\\cel.txt", true); }, false,
       kErrorFileExists},
      {"copy over read-only", [] { return CopyFile("C:\\Dane\\plik.txt", "C:\\Dane\\tylko.txt", false); },
       false, kErrorAccessDenied},
      {"copy missing source", [] { return CopyFile("C:\\Dane\\brak.txt", "C:\\Dane\\x.txt", false); }, false,
       kErrorFileNotFound},
      {"copy a folder", [] { return CopyFile("C:\\Dane\\Nowy", "C:\\Dane\\x.txt", false); }, false,
       kErrorAccessDenied},
      {"copy into missing folder", [] { return CopyFile("C:\\Dane\\plik.txt", "C:\\Brak\\x.txt", false); },
       false, kErrorPathNotFound},
      {"copy onto itself", [] { return CopyFile("C:\\Dane\\plik.txt", "C:\\DANE\\PLIK.TXT", false); }, false,
       kErrorSharingViolation},
      {"delete ok", [] { return DeleteFile("C:\\Dane\\CEL.TXT"); }, true, 0},
      {"rmdir ok", [] { return RemoveDirectory("C:\\dane\\nowy"); }, true, 0},
  };
  RunCases(cases);
  // Checked on the host path, so the new folders must have exactly the letter case they were asked
  // for.
  EXPECT_TRUE(fs::is_directory(prefix_.dir() / "drive_c/A/B/C"));
  EXPECT_FALSE(HostExists("C:\\Dane\\cel.txt"));
  // The refused copy of the file onto itself must not have emptied it first.
  EXPECT_EQ(prefix_.ReadFile("C:\\Dane\\plik.txt"), "abc");
}

TEST_F(FilesTest, MoveRenamesAndChangesLetterCase) {
  Write("C:\\Dane\\plik.txt", "abc");
  // Looked up without regard to case, the target is the source itself. It must not be refused as
  // an existing target, as a move onto another file is.
  ASSERT_TRUE(MoveFile("C:\\Dane\\plik.txt", "C:\\Dane\\Plik.TXT"));
  EXPECT_EQ(ListDirectory("C:\\Dane")->at(2).name, "Plik.TXT");
  ASSERT_TRUE(MoveFile("C:\\dane", "C:\\Nowe Dane"));
  EXPECT_EQ(prefix_.ReadFile("C:\\Nowe Dane\\Plik.TXT"), "abc");
  EXPECT_FALSE(PathExists("C:\\Dane"));
}

TEST_F(FilesTest, MoveToAnotherFileSystemCopiesFilesButNotFolders) {
  std::error_code ec;
  // The process id in the name keeps test processes running side by side out of each other's
  // folder.
  const fs::path shm = fs::path("/dev/shm") / ("tvk-move-" + std::to_string(::getpid()));
  if (!fs::create_directory(shm, ec)) GTEST_SKIP() << "no /dev/shm";
  struct stat a, b;
  // The test needs two file systems. On a single one a plain rename would succeed, and neither the
  // copying of the file nor the refusal of the folder would be tried.
  if (::stat(shm.c_str(), &a) != 0 || ::stat(prefix_.dir().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    fs::remove_all(shm, ec);
    GTEST_SKIP() << "/dev/shm is on the prefix's file system";
  }
  // A link named after the drive in dosdevices is what makes the folder reachable as R:.
  fs::create_directory_symlink(shm, prefix_.dir() / "dosdevices" / "r:");
  Write("C:\\Dane\\plik.txt", "abc");
  prefix_.SetTimes("C:\\Dane\\plik.txt", {1'600'000'000'000'000'000, 1'600'000'000'000'000'000});
  EXPECT_TRUE(MoveFile("C:\\Dane\\plik.txt", "R:\\plik.txt"));
  EXPECT_FALSE(PathExists("C:\\Dane\\plik.txt"));
  EXPECT_EQ(ReadFileBytes("R:\\plik.txt"), "abc");
  // The move has to make a new file on the other file system, so it must carry the modification
  // time over explicitly.
  EXPECT_EQ(GetFileTimes("R:\\plik.txt")->lastWriteUnixNs, 1'600'000'000'000'000'000);
  // A folder can't be renamed across file systems and is not copied instead: the move fails and
  // the folder stays where it was.
  EXPECT_FALSE(MoveFile("C:\\Dane", "R:\\Dane"));
  EXPECT_EQ(LastError(), kErrorNotSameDevice);
  EXPECT_TRUE(DirectoryExists("C:\\Dane"));
  // This folder lies outside the test's prefix, so it is removed by hand. The checks since its
  // creation don't end the test when they fail, so this line is still reached.
  fs::remove_all(shm, ec);
}

TEST_F(FilesTest, CopyKeepsDataTimesAndAttributes) {
  std::string big(3 << 20, '\0');
  // The second term makes neighbouring 4096-byte blocks differ: byte 0 is 0, while byte 4096 is
  // 28672 + 1, which is 1 as a byte. A block written twice in place of the next one would show.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  Write("C:\\Zrodlo\\duzy.bin", big);
  // Both times are whole multiples of 100 ns, the step of Windows file times, so they can be
  // compared exactly even after a conversion.
  const FileTimes times{1'600'000'000'123'456'700, 1'600'000'100'000'000'000};
  prefix_.SetTimes("C:\\Zrodlo\\duzy.bin", times);
  ASSERT_TRUE(SetFileAttributes("C:\\Zrodlo\\duzy.bin", kAttrReadOnly | kAttrHidden));
  Write("C:\\Cel\\duzy.bin", "old");

  ASSERT_TRUE(CopyFile("C:\\Zrodlo\\duzy.bin", "C:\\CEL\\DUZY.BIN", false));
  // The times are read before the contents are compared, since reading a file may move its access
  // time.
  const std::optional<FileTimes> copied = GetFileTimes("C:\\Cel\\duzy.bin");
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->lastWriteUnixNs, times.lastWriteUnixNs);
  EXPECT_EQ(copied->lastAccessUnixNs, times.lastAccessUnixNs);
  EXPECT_EQ(GetFileAttributes("C:\\Cel\\duzy.bin"), kAttrArchive | kAttrReadOnly | kAttrHidden);
  EXPECT_EQ(prefix_.ReadFile("C:\\Cel\\duzy.bin"), big);
  // No temporary file is left beside the target.
  EXPECT_EQ(ListDirectory("C:\\Cel")->size(), 3u);
}

TEST_F(FilesTest, DeleteTreeRemovesLinksNotTheirTargets) {
  const tvk::testing::TempDir outside;
  std::ofstream(outside.path() / "keep.txt") << "keep";
  Write("C:\\Drzewo\\a\\b\\plik.txt", "x");
  Write("C:\\Drzewo\\.ukryty", "x");
  // DeleteFile refuses a read-only file, but DeleteTree has to remove one it meets inside the
  // tree.
  fs::permissions(prefix_.Host("C:\\Drzewo\\a\\b\\plik.txt"), fs::perms::owner_read);
  // One link leads to a folder and one to a file, both outside the tree. Following the first while
  // deleting would empty the outside folder, keep.txt included.
  fs::create_directory_symlink(outside.path(), prefix_.Host("C:\\Drzewo\\a\\link"));
  fs::create_symlink(outside.path() / "keep.txt", prefix_.Host("C:\\Drzewo\\plik-link"));

  EXPECT_TRUE(DeleteTree("c:\\drzewo\\"));
  // Tested without following links and on the host path, so nothing at all may be left under the
  // old name.
  EXPECT_FALSE(fs::exists(fs::symlink_status(prefix_.dir() / "drive_c/Drzewo")));
  EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
  EXPECT_TRUE(DeleteTree("C:\\Drzewo"));  // nothing remains: still true
}

TEST_F(FilesTest, ReadOnlyFoldersOfTheFaultModelRefuseChanges) {
  Write("C:\\Chroniony\\plik.txt", "abc");
  Write("C:\\Wolny\\plik.txt", "abc");
  tvk::testing::Faults(prefix_.machine()).SetFolderReadOnly("C:\\Chroniony");
  // A change to a protected folder's entries is refused, and so is a change to a file in it. "move
  // out" fails because it takes an entry away from the folder; "copy out" succeeds because it only
  // reads there. The differing letter case in the "mkdir" row shows that the folder is matched
  // without regard to case.
  const OpCase cases[] = {
      {"mkdir", [] { return CreateDirectory("C:\\CHRONIONY\\Nowy"); }, false, kErrorAccessDenied},
      {"delete", [] { return DeleteFile("C:\\Chroniony\\plik.txt"); }, false, kErrorAccessDenied},
      {"copy in", [] { return CopyFile("C:\\Wolny\\plik.txt", "C:\\Chroniony\\x.txt", false); }, false,
       kErrorAccessDenied},
      {"move out", [] { return MoveFile("C:\\Chroniony\\plik.txt", "C:\\Wolny\\y.txt"); }, false,
       kErrorAccessDenied},
      {"attributes", [] { return SetFileAttributes("C:\\Chroniony\\plik.txt", kAttrHidden); }, false,
       kErrorAccessDenied},
      {"atomic write", [] { return WriteFileAtomic("C:\\Chroniony\\plik.txt", "new"); }, false,
       kErrorAccessDenied},
      {"tree", [] { return DeleteTree("C:\\Chroniony"); }, false, kErrorAccessDenied},
      {"copy out", [] { return CopyFile("C:\\Chroniony\\plik.txt", "C:\\Wolny\\z.txt", false); }, true, 0},
  };
  RunCases(cases);
  // The refused atomic write, move and tree deletion left the bytes as they were.
  EXPECT_EQ(prefix_.ReadFile("C:\\Chroniony\\plik.txt"), "abc");
  // A protected folder inside a tree survives its deletion; the rest goes.
  Write("C:\\Wolny\\Sub\\x.txt", "x");
  tvk::testing::Faults(prefix_.machine()).SetFolderReadOnly("C:\\wolny\\sub");
  // The deletion goes on past what it can't remove and still returns false at the end: the file
  // beside the protected folder is gone, the one inside it is kept.
  EXPECT_FALSE(DeleteTree("C:\\Wolny"));
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  EXPECT_TRUE(FileExists("C:\\Wolny\\Sub\\x.txt"));
  EXPECT_FALSE(FileExists("C:\\Wolny\\plik.txt"));
  try {
    File::CreateAlways("C:\\Chroniony\\nowy.txt");
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kErrorAccessDenied);
    // The message is made of the action, the path as the caller gave it and the system's text for
    // the code.
    EXPECT_STREQ(e.what(), "Nie można utworzyć pliku \"C:\\Chroniony\\nowy.txt\". Odmowa dostępu.");
  }
}

TEST_F(FilesTest, WriteBudgetMakesTheDiskFull) {
  Write("C:\\Dane\\zrodlo.bin", std::string(100, 'z'));
  Write("C:\\Dane\\cel.bin", "old");
  FaultModel& faults = tvk::testing::Faults(prefix_.machine());
  // Neither the copy of 100 bytes nor the later write of 50 fits into 10, so both fail part of the
  // way.
  faults.SetWriteBudget(10);
  EXPECT_FALSE(CopyFile("C:\\Dane\\zrodlo.bin", "C:\\Dane\\cel.bin", false));
  EXPECT_EQ(LastError(), kErrorDiskFull);
  EXPECT_EQ(prefix_.ReadFile("C:\\Dane\\cel.bin"), "old");  // the old target survives
  EXPECT_FALSE(WriteFileAtomic("C:\\Dane\\cel.bin", std::string(50, 'n')));
  EXPECT_EQ(LastError(), kErrorDiskFull);
  EXPECT_EQ(prefix_.ReadFile("C:\\Dane\\cel.bin"), "old");
  // The four entries are ".", "..", cel.bin and zrodlo.bin.
  EXPECT_EQ(ListDirectory("C:\\Dane")->size(), 4u);  // no temporary files left

  // Unlike the atomic write, a File leaves behind what fitted. "abc" uses 3 of the 4 bytes, so of
  // "defgh" only "d" is written before the exception, and the file ends up as "abcd".
  faults.SetWriteBudget(4);
  File f = File::CreateAlways("C:\\Dane\\log.dat");
  f.Write("abc");
  try {
    f.Write("defgh");
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kErrorDiskFull);
    EXPECT_STREQ(e.what(), "Nie można zapisać pliku \"C:\\Dane\\log.dat\". Na dysku jest za mało miejsca.");
  }
  f.Close();
  EXPECT_EQ(prefix_.ReadFile("C:\\Dane\\log.dat"), "abcd");
}

TEST_F(FilesTest, FileReadsWritesAndReplaces) {
  ASSERT_TRUE(CreateDirectory("C:\\Dane"));
  // The failure is reported twice: by the exception and by the last error, which is still set
  // after the throw.
  EXPECT_THROW(File::CreateAlways("C:\\Brak\\nowy.txt"), IoError);
  EXPECT_EQ(LastError(), kErrorPathNotFound);
  {
    File f = File::CreateAlways("C:\\Dane\\nowy.txt");
    // Longer than the text that replaces it, so a file that was not emptied on opening would show
    // a leftover tail. The end of the block closes the file.
    f.Write("stara treść, dłuższa niż nowa");
  }
  {
    // The same file found without regard to case, its old bytes gone;
    // writes follow one another.
    File f = File::CreateAlways("c:\\dane\\NOWY.txt");
    f.Write("Zażółć\r\n");
    f.Write("dalej");
  }
  EXPECT_EQ(ReadFileBytes("C:\\Dane\\nowy.txt"), "Zażółć\r\ndalej");
  File r = File::OpenRead("C:\\Dane\\nowy.txt");
  char buf[4];
  EXPECT_EQ(r.Read(buf, sizeof buf), 4u);
  // Read counts bytes, not letters: "Z" and "a" take one each and "ż" takes two (C5 BC), so four
  // bytes hold three letters.
  EXPECT_EQ(std::string(buf, 4), "Za\xC5\xBC");
  try {
    File::OpenRead("C:\\Dane\\brak.txt");
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kErrorFileNotFound);
    EXPECT_STREQ(e.what(), "Nie można otworzyć pliku \"C:\\Dane\\brak.txt\". Nie można odnaleźć określonego pliku.");
  }
  // Emptying an existing file is a change to it, so CreateAlways refuses one without write bits.
  fs::permissions(prefix_.Host("C:\\Dane\\nowy.txt"), fs::perms::owner_read);
  EXPECT_THROW(File::CreateAlways("C:\\Dane\\nowy.txt"), IoError);
  // ReadFileBytes doesn't throw for a missing file as File::OpenRead does; it returns nothing and
  // leaves the reason in the last error.
  EXPECT_EQ(ReadFileBytes("C:\\Dane\\brak.txt"), std::nullopt);
  EXPECT_EQ(LastError(), kErrorFileNotFound);
}

TEST_F(FilesTest, WriteFileAtomicReplacesAndKeepsTheMode) {
  Write("C:\\Dane\\a.ini", "old");
  // A mode that a new file would not normally get, so it can only have come from the replaced
  // file.
  fs::permissions(prefix_.Host("C:\\Dane\\a.ini"), fs::perms(0640));
  ASSERT_TRUE(WriteFileAtomic("C:\\DANE\\A.INI", "new"));
  EXPECT_EQ(prefix_.ReadFile("C:\\Dane\\a.ini"), "new");
  EXPECT_EQ(fs::status(prefix_.Host("C:\\Dane\\a.ini")).permissions(), fs::perms(0640));
  // Empty contents are a valid write and make an empty file.
  ASSERT_TRUE(WriteFileAtomic("C:\\Dane\\b.ini", ""));
  EXPECT_EQ(prefix_.ReadFile("C:\\Dane\\b.ini"), "");
  EXPECT_FALSE(WriteFileAtomic("C:\\Brak\\b.ini", "x"));
  EXPECT_EQ(LastError(), kErrorPathNotFound);
}

TEST_F(FilesTest, CountDirectoryEntriesCountsWhatListDirectoryLists) {
  Write("C:\\Lista\\a.txt", "a");
  Write("C:\\Lista\\.ukryty", "h");
  Write("C:\\Lista\\Sub\\b.txt", "b");
  // The link leads nowhere. It must still be counted, so the count can't depend on reaching an
  // entry's target.
  fs::create_symlink("brak", prefix_.Host("C:\\Lista") / "wiszacy");
  for (const char* folder : {"C:\\Lista", "c:\\LISTA\\", "C:\\Lista\\Sub", "C:\\", "C:\\windows"}) {
    const auto entries = ListDirectory(folder);
    ASSERT_TRUE(entries.has_value()) << folder;
    std::size_t real = 0;
    // The listing holds "." and ".." except at a drive root, while the count leaves them out; each
    // comparison adds 1 or 0.
    for (const FindData& e : *entries) real += e.name != "." && e.name != "..";
    EXPECT_EQ(CountDirectoryEntries(folder), real) << folder;
  }
  // The four are a.txt, .ukryty, Sub and wiszacy. The file inside Sub is not counted, as the count
  // doesn't go down into folders.
  EXPECT_EQ(CountDirectoryEntries("C:\\Lista"), 4u);
  struct Missing {
    const char* folder;
    std::uint32_t error;
  };
  // Both functions must fail alike: a missing last name, a missing folder on the way, a file in
  // place of a folder, and a drive that doesn't exist.
  for (const Missing& m : {Missing{"C:\\Brak", kErrorFileNotFound}, Missing{"C:\\Brak\\Dalej", kErrorPathNotFound},
                           Missing{"C:\\Lista\\a.txt", kErrorDirectory}, Missing{"Q:\\", kErrorPathNotFound}}) {
    SetLastError(0);
    EXPECT_EQ(CountDirectoryEntries(m.folder), std::nullopt) << m.folder;
    EXPECT_EQ(LastError(), m.error) << m.folder;
    EXPECT_EQ(ListDirectory(m.folder), std::nullopt) << m.folder;
    EXPECT_EQ(LastError(), m.error) << m.folder;
  }
}

// The process's file mode creation mask, read without changing it for
// longer than the two calls.
mode_t CurrentUmask() {
  // umask has no form that only reads: it returns the old mask while setting a new one, so the
  // second call puts the old one back. The mask belongs to the whole process, so a file made by
  // another thread between the calls would get 022.
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// Pipes, devices and sockets are no files: opening, reading or copying one
// is refused at once (it would wait for a writer, or never end), naming it.
TEST_F(FilesTest, SpecialFilesAreRefusedWithoutWaiting) {
  ASSERT_TRUE(CreateDirectory("C:\\Dane"));
  // Nobody writes to this pipe, so an ordinary open for reading would block and hang the test.
  ASSERT_EQ(mkfifo(prefix_.Host("C:\\Dane\\potok").c_str(), 0644), 0);
  // The entry is a link, so the refusal has to go by the type of its target. Read to the end,
  // /dev/zero would never finish.
  fs::create_symlink("/dev/zero", prefix_.Host("C:\\Dane\\zero"));
  for (const char* path : {"C:\\Dane\\potok", "C:\\Dane\\zero"}) {
    SCOPED_TRACE(path);
    try {
      File::OpenRead(path);
      ADD_FAILURE() << "no IoError";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), kErrorCantAccessFile);
      EXPECT_EQ(std::string(e.what()),
                "Nie można otworzyć pliku \"" + std::string(path) + "\". System nie może uzyskać dostępu do pliku.");
    }
    EXPECT_FALSE(CopyFile(path, "C:\\Dane\\kopia", false));
    EXPECT_EQ(LastError(), kErrorCantAccessFile);
    EXPECT_EQ(ReadFileBytes(path), std::nullopt);
    EXPECT_EQ(LastError(), kErrorCantAccessFile);
    EXPECT_THROW(File::CreateAlways(path), IoError);
  }
  // The copy must be refused before its target is made.
  EXPECT_FALSE(HostExists("C:\\Dane\\kopia"));
}

// A file made anew over an old one has the folder's default mode and no
// attribute of the old file; a link is written through and stays a link.
TEST_F(FilesTest, CreateAlwaysMakesANewFile) {
  Write("C:\\Dane\\stary.dat", "stara zawartość");
  ASSERT_TRUE(SetFileAttributes("C:\\Dane\\stary.dat", kAttrHidden | kAttrSystem));
  // Differs from the default mode, so a file that was merely emptied and reused would be noticed
  // below.
  fs::permissions(prefix_.Host("C:\\Dane\\stary.dat"), fs::perms(0600));
  // The temporary File is destroyed at the end of the statement, which closes it before the
  // contents are read.
  File::CreateAlways("C:\\Dane\\stary.dat").Write("nowa");
  EXPECT_EQ(prefix_.ReadFile("C:\\Dane\\stary.dat"), "nowa");
  EXPECT_EQ(GetFileAttributes("C:\\Dane\\stary.dat"), kAttrArchive);
  // With a umask of 022, for example, this is 0644.
  EXPECT_EQ(fs::status(prefix_.Host("C:\\Dane\\stary.dat")).permissions(), fs::perms(0666 & ~CurrentUmask()));

  Write("C:\\Inne\\cel.dat", "cel");
  ASSERT_TRUE(SetFileAttributes("C:\\Inne\\cel.dat", kAttrHidden));
  fs::create_symlink(prefix_.Host("C:\\Inne\\cel.dat"), prefix_.Host("C:\\Dane\\link.dat"));
  File::CreateAlways("C:\\Dane\\link.dat").Write("przez link");
  EXPECT_TRUE(fs::is_symlink(prefix_.Host("C:\\Dane\\link.dat")));
  EXPECT_EQ(prefix_.ReadFile("C:\\Inne\\cel.dat"), "przez link");
  // The hidden attribute was set on the link's target, and writing through the link clears it
  // there too.
  EXPECT_EQ(GetFileAttributes("C:\\Inne\\cel.dat"), kAttrArchive);
}

// The copy never carries the source's mode: the copy has the folder's
// default mode (without write bits only for a read-only source), less the
// group's and others' permissions that the source lacks.
TEST_F(FilesTest, CopyGivesTheFolderDefaultMode) {
  Write("C:\\Dane\\tajny.txt", "tajne");
  fs::permissions(prefix_.Host("C:\\Dane\\tajny.txt"), fs::perms(0604));
  ASSERT_TRUE(CopyFile("C:\\Dane\\tajny.txt", "C:\\Dane\\kopia.txt", false));
  // The source gives its group nothing, so 060 is taken away as well. With a umask of 022: 0666
  // becomes 0644, and less 060 that is 0604.
  EXPECT_EQ(fs::status(prefix_.Host("C:\\Dane\\kopia.txt")).permissions(), fs::perms(0666 & ~CurrentUmask() & ~060));
  Write("C:\\Dane\\program.exe", "MZ");
  // The execute bits are not carried over: with a umask of 022 the copy gets 0644.
  fs::permissions(prefix_.Host("C:\\Dane\\program.exe"), fs::perms(0777));
  ASSERT_TRUE(CopyFile("C:\\Dane\\program.exe", "C:\\Dane\\kopia.exe", false));
  EXPECT_EQ(fs::status(prefix_.Host("C:\\Dane\\kopia.exe")).permissions(), fs::perms(0666 & ~CurrentUmask()));
}

// Replacing a file that is a link replaces the file it leads to; the link
// stays (also when its target does not exist yet).
TEST_F(FilesTest, WriteFileAtomicReplacesTheTargetOfALink) {
  Write("C:\\Inne\\tvk.ini", "stary");
  ASSERT_TRUE(CreateDirectory("C:\\Dane"));
  // A relative target counts from the folder of the link, not from the current directory of the
  // process. The second link is absolute, and its target is made only by the write below.
  fs::create_symlink("../Inne/tvk.ini", prefix_.Host("C:\\Dane\\tvk.ini"));
  fs::create_symlink(prefix_.Host("C:\\Inne\\nowy.ini"), prefix_.Host("C:\\Dane\\nowy.ini"));
  ASSERT_TRUE(WriteFileAtomic("C:\\Dane\\tvk.ini", "nowy"));
  ASSERT_TRUE(WriteFileAtomic("C:\\Dane\\nowy.ini", "pierwszy"));
  EXPECT_TRUE(fs::is_symlink(prefix_.Host("C:\\Dane\\tvk.ini")));
  EXPECT_TRUE(fs::is_symlink(prefix_.Host("C:\\Dane\\nowy.ini")));
  EXPECT_EQ(prefix_.ReadFile("C:\\Inne\\tvk.ini"), "nowy");
  EXPECT_EQ(prefix_.ReadFile("C:\\Inne\\nowy.ini"), "pierwszy");
  EXPECT_EQ(ListDirectory("C:\\Dane")->size(), 4u);  // ".", "..", the two links
}

TEST_F(FilesTest, WhereFilesReallyAre) {
  const tvk::testing::TempDir outside;
  std::ofstream(outside.path() / "obcy.txt") << "obcy";
  Write("C:\\Nosnik\\a\\plik.txt", "plik");
  fs::create_symlink(outside.path() / "obcy.txt", prefix_.Host("C:\\Nosnik\\a\\obcy.txt"));
  fs::create_symlink("plik.txt", prefix_.Host("C:\\Nosnik\\a\\swoj.txt"));
  fs::create_symlink("../a/plik.txt", prefix_.Host("C:\\Nosnik\\a\\obok.txt"));
  fs::create_symlink("/nie/ma/takiego", prefix_.Host("C:\\Nosnik\\a\\wiszacy.txt"));
  fs::create_directory_symlink(outside.path(), prefix_.Host("C:\\Nosnik\\b"));
  fs::create_directory_symlink("a", prefix_.Host("C:\\Nosnik\\c"));
  // "leaves" is true when a link takes the path to a place outside the given folder. The same link
  // can be judged differently for different folders, and a link without a target is judged by
  // where it points.
  const struct {
    const char* path;
    const char* folder;
    bool leaves;
  } cases[] = {
      {"C:\\Nosnik\\a\\plik.txt", "C:\\Nosnik\\a", false},
      {"C:\\Nosnik\\a\\obcy.txt", "C:\\Nosnik\\a", true},
      {"C:\\Nosnik\\a\\obcy.txt", "C:\\Nosnik", true},
      {"C:\\Nosnik\\a\\swoj.txt", "C:\\Nosnik\\a", false},
      {"C:\\Nosnik\\a\\obok.txt", "C:\\Nosnik", false},
      {"C:\\Nosnik\\a\\wiszacy.txt", "C:\\Nosnik", true},
      {"C:\\Nosnik\\a\\obcy.txt", "C:\\Inny", false},  // not in the folder at all
      {"C:\\Nosnik\\b\\obcy.txt", "C:\\Nosnik", true},  // a folder that is a link out
      {"C:\\Nosnik\\c\\plik.txt", "C:\\Nosnik", false},  // a folder that is a link within
      {"c:\\nosnik\\A\\PLIK.TXT", "C:\\Nosnik", false},
      {"C:\\Nosnik\\a\\brak.txt", "C:\\Nosnik", false},  // nothing there
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinkLeavesFolder(c.path, c.folder), c.leaves) << c.path << " in " << c.folder;
    // A fence over the file's folder judges its entries the same way.
    const std::string_view path = c.path;
    // The cut falls just after the last backslash. In C:\Nosnik\a\plik.txt that backslash is at
    // index 11, so the cut is 12: the folder part keeps its trailing backslash and the rest is the
    // bare name.
    const std::size_t cut = path.rfind('\\') + 1;
    const ResolvedFolder folder(path.substr(0, cut));
    EXPECT_EQ(LinkFence(folder, c.folder).Leaves(path.substr(cut)), c.leaves) << "fence: " << c.path << " in " << c.folder;
  }
  EXPECT_TRUE(SameFile("C:\\Nosnik\\a\\swoj.txt", "c:\\nosnik\\A\\PLIK.TXT"));
  EXPECT_TRUE(SameFile("C:\\Nosnik\\a\\", "C:\\Nosnik\\a"));
  EXPECT_FALSE(SameFile("C:\\Nosnik\\a\\obcy.txt", "C:\\Nosnik\\a\\plik.txt"));
  // Two equal paths are still not the same file when nothing exists there.
  EXPECT_FALSE(SameFile("C:\\Nosnik\\brak", "C:\\Nosnik\\brak"));
  tvk::testing::Faults(prefix_.machine()).SetWriteBudget(1234);
  // Free space follows the write budget, so a check made before writing agrees with the writes
  // that come after it.
  EXPECT_EQ(FreeSpace("C:\\Nosnik"), 1234u);
  tvk::testing::Faults(prefix_.machine()).SetWriteBudget(std::nullopt);
  // Without a budget the real free space is reported. A failed query gives 0 here and fails the
  // check.
  EXPECT_GT(FreeSpace("C:\\Nosnik").value_or(0), 1234u);
}

// A failed append is undone by cutting the file back where it was.
// Whatever the umask, a file this program makes is not read-only, as a new
// file on Windows is not: it can be written again and deleted.
TEST_F(FilesTest, NewFilesAreNotReadOnlyWhateverTheUmask) {
  Write("C:\\Dane\\zrodlo.txt", "z");
  // This mask takes away every write bit: 0666 would become 0444, which reads back as read-only.
  const mode_t mask = umask(0222);
  File::CreateAlways("C:\\Dane\\nowy.txt").Write("a");
  const bool atomic = WriteFileAtomic("C:\\Dane\\atomowy.txt", "b");
  const bool copied = CopyFile("C:\\Dane\\zrodlo.txt", "C:\\Dane\\kopia.txt", false);
  // The mask is restored before anything is checked, so a failed check can't leave it set for
  // later tests. That is why the two results are kept in variables.
  umask(mask);
  EXPECT_TRUE(atomic);
  EXPECT_TRUE(copied);
  for (const char* f : {"C:\\Dane\\nowy.txt", "C:\\Dane\\atomowy.txt", "C:\\Dane\\kopia.txt"}) {
    EXPECT_EQ(GetFileAttributes(f) & kAttrReadOnly, 0u) << f;
  }
  // Writing again and deleting are the operations a read-only file would refuse.
  EXPECT_TRUE(WriteFileAtomic("C:\\Dane\\atomowy.txt", "c"));
  EXPECT_TRUE(DeleteFile("C:\\Dane\\nowy.txt"));
  EXPECT_TRUE(DeleteFile("C:\\Dane\\kopia.txt"));
}

TEST_F(FilesTest, TruncateToUndoesAPartialWrite) {
  File f = File::CreateAlways("C:\\log.dat");
  f.Write("całe");
  // "całe" takes 5 bytes, as "ł" needs two, so the position is 5.
  const std::uint64_t whole = f.Tell();
  // Counts from this call on, not from the start of the file: three more bytes ("nie") get through
  // and the file is 8 bytes long when the write throws.
  tvk::testing::Faults(prefix_.machine()).SetWriteBudget(3);
  EXPECT_THROW(f.Write("niedokończone"), IoError);
  tvk::testing::Faults(prefix_.machine()).SetWriteBudget(std::nullopt);
  // Both the length and the writing position must go back to 5. With the position left at 8, the
  // next write would leave a gap of zero bytes before the "!".
  f.TruncateTo(whole);
  f.Write("!");
  f.Close();
  EXPECT_EQ(prefix_.ReadFile("C:\\log.dat"), "całe!");
}

// Folder trees are made in one walk; a file on the way stops it.
TEST_F(FilesTest, CreateDirectoryTreeMakesEveryLevel) {
  std::string deep = "C:\\Gleboko";
  // The path grows to 10 + 300 * 2 = 610 characters, well past the 260 of the classic Windows
  // limit, so the walk can't rely on short paths.
  for (int i = 0; i < 300; ++i) deep += "\\p";
  ASSERT_TRUE(CreateDirectoryTree(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(CreateDirectoryTree(deep + "\\"));  // it exists: still true
  Write("C:\\Plik", "x");
  EXPECT_FALSE(CreateDirectoryTree("C:\\Plik\\a\\b"));
  EXPECT_EQ(LastError(), kErrorAlreadyExists);
  // The folder is marked by its path before it exists. Creating it is then refused at the first
  // level, and nothing may be left on the disk.
  tvk::testing::Faults(prefix_.machine()).SetFolderReadOnly("C:\\Chroniony");
  EXPECT_FALSE(CreateDirectoryTree("C:\\Chroniony\\a\\b"));
  EXPECT_EQ(LastError(), kErrorAccessDenied);
  EXPECT_FALSE(HostExists("C:\\Chroniony"));
}

// These are the texts that end the IoError messages checked above: the one for code 112, for
// example, closes the message of a write to a full disk. A changed wording therefore breaks those
// tests too.
TEST(SystemErrorMessageTest, PolishTexts) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {2, "Nie można odnaleźć określonego pliku."},
      {3, "Nie można odnaleźć określonej ścieżki."},
      {5, "Odmowa dostępu."},
      {32, "Proces nie może uzyskać dostępu do pliku, ponieważ jest on używany przez inny proces."},
      {80, "Plik istnieje."},
      {112, "Na dysku jest za mało miejsca."},
      {145, "Katalog nie jest pusty."},
      {183, "Nie można utworzyć pliku, który już istnieje."},
      {267, "Nazwa katalogu jest nieprawidłowa."},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(SystemErrorMessage(code), text) << code;
}

}  // namespace
}  // namespace tvk::platform
