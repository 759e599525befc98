// Files addressed as (folder resolved once, name): the same entries, results,
// errors and faults as through their full Windows paths; copying the rest
// of an open file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/text/codepage.h"
#include "platform/prefix/machine.h"
#include "testkit/temp_prefix.h"
#include "testkit/faults.h"

namespace tvk::platform {
namespace {
namespace fs = std::filesystem;

class ResolvedFolderTest : public ::testing::Test {
 protected:
  // The stored names mix upper and lower case so that the lookups below can differ from them in
  // case. No C:\Brak is made, and the tests use it as the missing folder.
  void SetUp() override {
    prefix_.WriteFile("C:\\Dane\\Plik.TXT", "plik");
    prefix_.WriteFile("C:\\Dane\\Podfolder\\w.txt", "w");
    prefix_.WriteFile("C:\\Inny\\a.txt", "a");
  }
  void Write(const char* windows, const std::string& bytes) { prefix_.WriteFile(windows, bytes); }
  tvk::testing::TempPrefix prefix_;
};

// Returns the text of the IoError that f throws. When f throws none, the fixed answer matches no
// expected message, so the comparison in the caller fails; an exception of another type passes
// through and fails the test by itself.
std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const IoError& e) {
    return e.what();
  }
  return "no IoError";
}

// Resolving the full path serves as the reference: each of the 8 folders is paired with each of
// the 11 names, and the lookup by name must agree in result, error, host path and attributes.
// Folders that are missing, on an unknown drive or really a file are included, because building a
// ResolvedFolder on them must work too.
TEST_F(ResolvedFolderTest, NamesResolveAsTheirFullPathsDo) {
  for (const char* folderPath : {"C:\\Dane", "c:\\DANE\\", "C:/dane/", "C:\\Dane\\..\\Dane", "C:\\Brak\\",
                                 "Q:\\Dane", "C:\\", "C:\\Dane\\Plik.TXT"}) {
    const ResolvedFolder folder(folderPath);
    for (const char* name : {"Plik.TXT", "plik.txt", "PODFOLDER", "brak.txt", "podfolder\\W.TXT",
                             "..\\Inny\\A.txt", "plik.txt.", "plik.txt  ", ".", "a*b", "Dane"}) {
      const std::string full = folder.PathOf(name);
      std::uint32_t wholeError = 0;
      std::uint32_t nameError = 0;
      const auto whole = detail::Resolve(full, wholeError);
      const auto byName = folder.Find(name, nameError);
      // An assertion, not an expectation, because the lines below dereference both results once
      // the full path has resolved.
      ASSERT_EQ(byName.has_value(), whole.has_value()) << full;
      if (!whole) {
        EXPECT_EQ(nameError, wholeError) << full;
        continue;
      }
      EXPECT_EQ(byName->host, whole->host) << full;
      EXPECT_EQ(byName->windows, whole->windows) << full;
      EXPECT_EQ(byName->found, whole->found) << full;
      EXPECT_EQ(byName->isDriveRoot, whole->isDriveRoot) << full;
      // The last error is cleared before each of the two calls, so that a value left by an earlier
      // call cannot pass for one set by this call.
      SetLastError(0);
      const std::uint32_t attributes = GetFileAttributes(full);
      const std::uint32_t wholeLastError = LastError();
      SetLastError(0);
      EXPECT_EQ(GetFileAttributes(folder, name), attributes) << full;
      EXPECT_EQ(LastError(), wholeLastError) << full;
    }
  }
}

// The error depends on which part is missing. If the parent exists and is a folder, the file is
// not found; if an earlier part is missing or is a file, the path is not found. So "brak.txt" in
// C:\Dane gives the first, while "brak\x.txt" in the same folder gives the second, since "brak" is
// then an earlier part.
TEST_F(ResolvedFolderTest, AttributesOfMissingEntriesSayWhatIsMissing) {
  struct Row {
    const char* folder;
    const char* name;
    std::uint32_t error;
  };
  const Row rows[] = {
      {"C:\\Dane", "brak.txt", kErrorFileNotFound},
      {"C:\\DANE\\podfolder", "brak.txt", kErrorFileNotFound},
      {"C:\\Brak", "x.txt", kErrorPathNotFound},
      {"C:\\Brak\\Dalej", "x.txt", kErrorPathNotFound},
      {"C:\\Dane\\Plik.TXT", "x.txt", kErrorPathNotFound},  // below a file
      {"C:\\Dane", "brak\\x.txt", kErrorPathNotFound},
  };
  for (const Row& row : rows) {
    for (bool byName : {true, false}) {
      SetLastError(0);
      const ResolvedFolder folder(row.folder);
      const std::uint32_t attributes =
          byName ? GetFileAttributes(folder, row.name) : GetFileAttributes(folder.PathOf(row.name));
      EXPECT_EQ(attributes, kInvalidAttributes) << folder.PathOf(row.name);
      EXPECT_EQ(LastError(), row.error) << folder.PathOf(row.name) << (byName ? " by name" : " in full");
    }
  }
}

TEST_F(ResolvedFolderTest, PathOfJoinsTheFolderAsGivenWithTheName) {
  // The folder's text is kept as given, in case and in slashes, and a backslash is added unless it
  // already ends in one. A closing forward slash does not count as one, so "C:/Dane/" gives
  // "C:/Dane/\x.txt".
  EXPECT_EQ(ResolvedFolder("c:\\DANE").PathOf("x.txt"), "c:\\DANE\\x.txt");
  EXPECT_EQ(ResolvedFolder("C:\\Dane\\").PathOf("x.txt"), "C:\\Dane\\x.txt");
  EXPECT_EQ(ResolvedFolder("C:\\Dane\\").path(), "C:\\Dane\\");
  EXPECT_EQ(ResolvedFolder("C:/Dane/").PathOf("x.txt"), "C:/Dane/\\x.txt");
}

TEST_F(ResolvedFolderTest, FilesOpenAndCreateThroughTheFolderWithoutRegardToCase) {
  const ResolvedFolder folder("C:\\DANE");
  {
    File f = File::CreateAlways(folder, "PLIK.txt");  // the existing "Plik.TXT", truncated
    EXPECT_EQ(f.path(), "C:\\DANE\\PLIK.txt");
    f.Write("nowy");
  }
  File r = File::OpenRead(folder, "plik.TXT");
  char buffer[16];
  // Read puts no terminator after the bytes, so the string takes its length from the returned
  // count.
  EXPECT_EQ(std::string(buffer, r.Read(buffer, sizeof buffer)), "nowy");
  // The unnamed File is destroyed at the end of this statement, so the file is closed before the
  // next line reads it.
  File::CreateAlways(folder, "Nowy.txt").Write("n");
  // A new name is found at once by a differently cased lookup.
  EXPECT_EQ(prefix_.ReadFile("C:\\dane\\NOWY.TXT"), "n");
  // The count also shows that creating "PLIK.txt" reused Plik.TXT: a second file differing only in
  // case would make it 6.
  EXPECT_EQ(ListDirectory("C:\\Dane")->size(), 5u);  // ".", "..", Nowy.txt, Plik.TXT, Podfolder
}

TEST_F(ResolvedFolderTest, AFolderMadeAfterItWasResolvedIsFoundByEachName) {
  // Building the object for a missing folder does not fail; the error appears when a file is
  // created through it. Once the folder exists, the same object must find it, even though its host
  // name differs in case.
  const ResolvedFolder folder("C:\\Pozniej\\Dalej");
  EXPECT_EQ(Message([&] { File::CreateAlways(folder, "a.txt"); }),
            "Nie można utworzyć pliku \"C:\\Pozniej\\Dalej\\a.txt\". Nie można odnaleźć określonej ścieżki.");
  fs::create_directories(prefix_.dir() / "drive_c" / "POZNIEJ" / "dalej");
  File::CreateAlways(folder, "a.txt").Write("a");
  EXPECT_EQ(fs::file_size(prefix_.dir() / "drive_c" / "POZNIEJ" / "dalej" / "a.txt"), 1u);
}

TEST_F(ResolvedFolderTest, ErrorsAndFaultsNameTheFullPath) {
  const ResolvedFolder folder("C:\\Dane\\");
  // A fault set after the folder was resolved hits the one file it names.
  tvk::testing::Faults(prefix_.machine()).SetFolderReadOnly("C:\\dane\\zablokowany.txt");
  EXPECT_EQ(Message([&] { File::CreateAlways(folder, "ZABLOKOWANY.txt"); }),
            "Nie można utworzyć pliku \"C:\\Dane\\ZABLOKOWANY.txt\". Odmowa dostępu.");
  // Another file in the same folder can still be created, so the fault is tied to the one name and
  // not to the folder.
  File::CreateAlways(folder, "wolny.txt").Write("ok");
  EXPECT_EQ(Message([&] { File::OpenRead(folder, "brak.txt"); }),
            "Nie można otworzyć pliku \"C:\\Dane\\brak.txt\". Nie można odnaleźć określonego pliku.");
  // The last error is still set after the exception has been caught, so callers may read it as
  // well as the message.
  EXPECT_EQ(LastError(), kErrorFileNotFound);
  EXPECT_EQ(Message([&] { File::OpenRead(folder, "Podfolder"); }),
            "Nie można otworzyć pliku \"C:\\Dane\\Podfolder\". Odmowa dostępu.");
  EXPECT_EQ(Message([&] { File::CreateAlways(folder, "a?b"); }),
            "Nie można utworzyć pliku \"C:\\Dane\\a?b\". Nazwa pliku, nazwa katalogu lub składnia etykiety woluminu "
            "jest niepoprawna.");
  EXPECT_EQ(Message([] { File::OpenRead(ResolvedFolder("Q:\\x"), "a.txt"); }),
            "Nie można otworzyć pliku \"Q:\\x\\a.txt\". Nie można odnaleźć określonej ścieżki.");
  ASSERT_TRUE(SetFileAttributes("C:\\Dane\\wolny.txt", kAttrReadOnly));
  EXPECT_EQ(Message([&] { File::CreateAlways(folder, "Wolny.txt"); }),
            "Nie można utworzyć pliku \"C:\\Dane\\Wolny.txt\". Odmowa dostępu.");
  // Only the read-only attribute was set above, yet archive is reported with it. The comparison is
  // exact, so a change in either bit fails here.
  EXPECT_EQ(GetFileAttributes(folder, "WOLNY.TXT"), kAttrReadOnly | kAttrArchive);
}

// The copy starts at the source's current position and goes to the target's current position. For
// "after a read", 4 of the 10 bytes "0123456789" are consumed first, so only "456789" arrives; for
// "after a write", "head:" stays in front of "tail".
TEST_F(ResolvedFolderTest, CopyFromWritesTheRestOfTheSource) {
  struct Row {
    const char* label;
    std::string source;
    std::size_t skipped;  // read before the copy
    std::string target;   // written before the copy
    std::string want;
  };
  // 3 << 20 is 3145728 bytes, enough that a copy working in smaller blocks has to go round its
  // loop many times.
  const std::string big(3u << 20, 'b');
  const Row rows[] = {
      {"whole", "zawartość", 0, "", "zawartość"},
      {"after a read", "0123456789", 4, "", "456789"},
      {"after a write", "tail", 0, "head:", "head:tail"},
      {"empty source", "", 0, "x", "x"},
      {"read to the end", "abc", 3, "", ""},
      {"several megabytes", big, 0, "", big},
  };
  for (const Row& row : rows) {
    Write("C:\\Dane\\zrodlo.bin", row.source);
    File in = File::OpenRead("C:\\Dane\\zrodlo.bin");
    // Bounds the `skipped` column: a row may skip at most 16 bytes unless this buffer grows.
    char skip[16];
    ASSERT_EQ(in.Read(skip, row.skipped), row.skipped) << row.label;
    File out = File::CreateAlways("C:\\Dane\\cel.bin");
    out.Write(row.target);
    out.CopyFrom(in);
    out.Close();
    const std::string copied = prefix_.ReadFile("C:\\Dane\\cel.bin");
    EXPECT_EQ(copied.size(), row.want.size()) << row.label;
    // Compared inside EXPECT_TRUE so that a failure prints the first 40 bytes and not several
    // megabytes.
    EXPECT_TRUE(copied == row.want) << row.label << ": " << copied.substr(0, 40);
  }
}

// A pipe is no file of a folder: opening it through the folder is refused
// at once, without a writer and without waiting for one.
TEST_F(ResolvedFolderTest, OpeningAPipeIsRefusedWithoutWaiting) {
  ASSERT_TRUE(CreateDirectory("C:\\Dane\\Potoki"));
  const fs::path pipe = prefix_.Host("C:\\Dane\\Potoki") / "potok";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  // Caught here and not through Message, because the error code is checked as well as the text.
  try {
    File::OpenRead(ResolvedFolder("C:\\dane\\potoki"), "POTOK");
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kErrorCantAccessFile);
    EXPECT_STREQ(e.what(), "Nie można otworzyć pliku \"C:\\dane\\potoki\\POTOK\". System nie może uzyskać dostępu do pliku.");
  }
}

// Files under /proc report a size of 0 though they have content. A copy that trusted the reported
// size would write nothing, so it has to read until the end of the file.
TEST_F(ResolvedFolderTest, CopyFromAFileThatShowsSizeZeroReadsItToItsEnd) {
  std::ifstream probe("/proc/self/status");
  if (!probe) GTEST_SKIP() << "no /proc";
  File in = File::OpenRead("Z:\\proc\\self\\status");
  File out = File::CreateAlways("C:\\Dane\\status.txt");
  out.CopyFrom(in);
  out.Close();
  // Only the start is compared, since the rest describes the running process and can change
  // between two reads.
  EXPECT_TRUE(prefix_.ReadFile("C:\\Dane\\status.txt").starts_with("Name:\t")) << prefix_.ReadFile("C:\\Dane\\status.txt");
}

TEST_F(ResolvedFolderTest, CopyFromAfterWrittenBytesAndOntoAFullDisk) {
  Write("C:\\Dane\\zrodlo.bin", "0123456789");
  {
    File in = File::OpenRead("C:\\Dane\\zrodlo.bin");
    File out = File::CreateAlways("C:\\Dane\\log.txt");
    out.Write("start:");
    out.CopyFrom(in);  // goes on where the written bytes end
  }
  EXPECT_EQ(prefix_.ReadFile("C:\\Dane\\log.txt"), "start:0123456789");
  // The budget is 4 bytes and the source has 10, so the copy fails part way with the disk-full
  // message and leaves "0123". It is set after the first copy, which must not be limited.
  tvk::testing::Faults(prefix_.machine()).SetWriteBudget(4);
  File in = File::OpenRead("C:\\Dane\\zrodlo.bin");
  File out = File::CreateAlways("C:\\Dane\\cel.bin");
  EXPECT_EQ(Message([&] { out.CopyFrom(in); }),
            "Nie można zapisać pliku \"C:\\Dane\\cel.bin\". Na dysku jest za mało miejsca.");
  out.Close();
  tvk::testing::Faults(prefix_.machine()).SetWriteBudget(std::nullopt);
  EXPECT_EQ(prefix_.ReadFile("C:\\Dane\\cel.bin"), "0123");  // what fitted is written
}

// The folder made again is a different directory on the host. An object that held on to the
// removed one would put b.txt where no path leads.
TEST_F(ResolvedFolderTest, AFolderMadeAgainAfterItWasResolvedGetsTheNewFiles) {
  const ResolvedFolder folder("C:\\Inny");
  fs::remove_all(prefix_.Host("C:\\Inny"));
  fs::create_directories(prefix_.dir() / "drive_c" / "Inny");
  File::CreateAlways(folder, "b.txt").Write("b");
  EXPECT_EQ(prefix_.ReadFile("C:\\Inny\\b.txt"), "b");
  File r = File::OpenRead(folder, "B.TXT");
  char buffer[4];
  EXPECT_EQ(std::string(buffer, r.Read(buffer, sizeof buffer)), "b");
}

TEST_F(ResolvedFolderTest, AStepReadsTheDriveLinksOnceAndTheNextReadsThemAgain) {
  fs::create_directories(prefix_.dir() / "drive_d" / "Dane");
  fs::create_directories(prefix_.dir() / "drive_e" / "Dane");
  const fs::path link = prefix_.dir() / "dosdevices" / "d:";
  // A relative link target counts from the folder holding the link, here dosdevices, hence the
  // leading "..".
  fs::create_directory_symlink("../drive_d", link);
  {
    // While this object lives, the drive link is read once: D: still leads to drive_d after the
    // link has been pointed at drive_e, and a differently cased path gets the same answer. The
    // inner block ends its life, and the next lookup sees drive_e.
    const StepFacts step;
    EXPECT_EQ(HostPath("D:\\Dane"), prefix_.dir() / "drive_d" / "Dane");
    fs::remove(link);
    fs::create_directory_symlink("../drive_e", link);
    EXPECT_EQ(HostPath("d:\\dane"), prefix_.dir() / "drive_d" / "Dane");
  }
  EXPECT_EQ(HostPath("D:\\Dane"), prefix_.dir() / "drive_e" / "Dane");
}

// Names are ordered without regard to case, so A.txt comes before b.txt although it was written
// second. A link takes the kind of its target: do_c counts as a folder, do_b does not. The
// dangling link "wiszacy" is still listed, as no folder.
TEST_F(ResolvedFolderTest, FolderEntriesComeInListingOrderWithTheirKind) {
  Write("C:\\Lista\\b.txt", "b");
  Write("C:\\Lista\\A.txt", "a");
  Write("C:\\Lista\\c\\w.txt", "w");
  const fs::path host = prefix_.Host("C:\\Lista");
  fs::create_directory_symlink("c", host / "do_c");
  fs::create_symlink("b.txt", host / "do_b");
  fs::create_symlink("brak", host / "wiszacy");
  const auto entries = ListFolderEntries("C:\\LISTA");
  ASSERT_TRUE(entries.has_value());
  std::vector<std::pair<std::string, bool>> got;
  for (const FolderEntry& e : *entries) got.emplace_back(e.name, e.folder);
  const std::vector<std::pair<std::string, bool>> want = {
      {"A.txt", false}, {"b.txt", false}, {"c", true}, {"do_b", false}, {"do_c", true}, {"wiszacy", false}};
  EXPECT_EQ(got, want);
  // The same names and kinds as the full listing gives.
  std::vector<std::pair<std::string, bool>> listed;
  const auto full = ListDirectory("C:\\Lista");
  ASSERT_TRUE(full.has_value());
  for (const FindData& d : *full) {
    // The full listing includes the two dot entries and ListFolderEntries leaves them out, so they
    // are dropped before comparing.
    if (d.name != "." && d.name != "..") listed.emplace_back(d.name, (d.attributes & kAttrDirectory) != 0);
  }
  EXPECT_EQ(listed, want);
  EXPECT_FALSE(ListFolderEntries("C:\\Brak").has_value());
  // Here the missing folder is itself the last part of the path, so the file is not found;
  // GetFileAttributes on a name below the same folder says that the path is not found.
  EXPECT_EQ(LastError(), kErrorFileNotFound);  // as ListDirectory says it
  EXPECT_FALSE(ListFolderEntries("C:\\Brak\\Dalej").has_value());
  EXPECT_EQ(LastError(), kErrorPathNotFound);
}

// Each row is copied, and moved as from a folder of the caller's own: only
// a regular file under a name new in the target is moved (its source is
// gone); everything else is what the copy makes of it, the source kept.
TEST_F(ResolvedFolderTest, EntryCopiesTakeTheirFactsFromTheOpenFiles) {
  struct Row {
    const char* label;
    const char* name;
    std::function<void(const fs::path& src, const fs::path& dst)> prepare;  // a plain source unless it makes one
    EntryCopy::Outcome outcome;
    std::vector<std::string> targetNames;  // the target folder afterwards
    const char* targetBytes;               // of the entry `name` there; nullptr: none
  };
  // Makes a prepare step that writes the source file. The returned lambda keeps the pointer and
  // not the text, so `name` has to outlive the rows, as a string literal does.
  const auto plain = [this](const char* name) {
    return [this, name](const fs::path&, const fs::path&) { Write((std::string("C:\\Zrodlo\\") + name).c_str(), "zrodlo"); };
  };
  const Row rows[] = {
      {"new file", "nowy.txt", plain("nowy.txt"), EntryCopy::Copied, {"nowy.txt"}, "zrodlo"},
      {"over a case variant", "wariant.txt",
       [&](const fs::path& s, const fs::path& d) {
         plain("wariant.txt")(s, d);
         // The existing entry keeps its spelling: copying wariant.txt replaces the bytes of
         // WARIANT.TXT and adds no second name.
         Write("C:\\Cel\\WARIANT.TXT", "stary");
       },
       EntryCopy::Copied, {"WARIANT.TXT"}, "zrodlo"},
      {"over a read-only target", "ro.txt",
       [&](const fs::path& s, const fs::path& d) {
         plain("ro.txt")(s, d);
         Write("C:\\Cel\\ro.txt", "stary");
         // The read-only target is replaced all the same, and the result must no longer be
         // read-only, as the attribute check at the end of the loop demands.
         ASSERT_TRUE(SetFileAttributes("C:\\Cel\\ro.txt", kAttrReadOnly));
       },
       EntryCopy::Copied, {"ro.txt"}, "zrodlo"},
      {"a link inside", "w_srodku.txt",
       [](const fs::path& s, const fs::path&) { fs::create_symlink("inny.txt", s / "w_srodku.txt"); },
       EntryCopy::Copied, {"w_srodku.txt"}, "inny"},
      {"a link that leaves", "wychodzi.txt",
       [&](const fs::path& s, const fs::path&) {
         // The link leads to C:\Inny, outside the fenced source folder, so the outcome is
         // LinkLeaves and nothing appears in the target. That is an outcome and not an error: the
         // error field stays at success.
         fs::create_symlink(prefix_.Host("C:\\Inny\\a.txt"), s / "wychodzi.txt");
       },
       EntryCopy::LinkLeaves, {}, nullptr},
      {"the source itself", "sam.txt",
       [&](const fs::path& s, const fs::path& d) {
         plain("sam.txt")(s, d);
         // The target entry is a link back to the source, so writing through it would overwrite
         // the file being read. SameFile is reported and the bytes stay "zrodlo".
         fs::create_symlink(s / "sam.txt", d / "sam.txt");
       },
       EntryCopy::SameFile, {"sam.txt"}, "zrodlo"},
  };
  const fs::path src = prefix_.Host("C:\\Zrodlo");
  const fs::path dst = prefix_.Host("C:\\Cel");
  for (const bool move : {false, true})
  for (const Row& row : rows) {
    SCOPED_TRACE(move ? "moved" : "copied");
    // Both folders are made afresh for each row, because a move may have taken the source and an
    // earlier row may have left a target. Writing inny.txt next brings the source folder back and
    // supplies the file that the inside link points to.
    fs::remove_all(src);
    fs::remove_all(dst);
    Write("C:\\Zrodlo\\inny.txt", "inny");
    fs::create_directories(dst);
    row.prepare(src, dst);
    const ResolvedFolder from("C:\\Zrodlo");
    const ResolvedFolder to("C:\\Cel");
    const LinkFence fence(from, "C:\\Zrodlo\\");
    const EntryCopy copy =
        move ? MoveFolderEntry(from, fence, to, row.name) : CopyFolderEntry(from, fence, to, row.name);
    EXPECT_EQ(copy.outcome, row.outcome) << row.label;
    // The row is recognised by its label, so renaming "new file" in the table means changing it
    // here too.
    const bool sourceGone = move && std::string_view(row.label) == "new file";
    // symlink_status looks at the entry itself, so a source link counts as kept even if its target
    // were gone.
    EXPECT_EQ(fs::exists(fs::symlink_status(src / row.name)), !sourceGone) << row.label;
    EXPECT_EQ(copy.error, kErrorSuccess) << row.label;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dst)) names.push_back(e.path().filename().string());
    // No sorting is needed here, since each row expects at most one name.
    EXPECT_EQ(names, row.targetNames) << row.label;
    if (row.targetBytes != nullptr) {
      EXPECT_EQ(prefix_.ReadFile(to.PathOf(row.name)), row.targetBytes) << row.label;
      EXPECT_EQ(GetFileAttributes(to, row.name) & kAttrReadOnly, 0u) << row.label;
    }
  }
}

TEST_F(ResolvedFolderTest, AnEntryThatIsNoRegularFileIsNeverRead) {
  fs::create_directories(prefix_.Host("C:\\Cel"));
  ASSERT_EQ(mkfifo((prefix_.Host("C:\\Dane") / "rura").c_str(), 0644), 0);
  const ResolvedFolder from("C:\\Dane");
  const ResolvedFolder to("C:\\Cel");
  const LinkFence fence(from, "C:\\Dane\\");
  EXPECT_EQ(Message([&] { CopyFolderEntry(from, fence, to, "rura"); }),
            "Nie można otworzyć pliku \"C:\\Dane\\rura\". " + SystemErrorMessage(kErrorCantAccessFile));
  EXPECT_EQ(Message([&] { CopyFolderEntry(from, fence, to, "Podfolder"); }),
            "Nie można otworzyć pliku \"C:\\Dane\\Podfolder\". Odmowa dostępu.");
  // Both refusals come before anything is created in the target, so no empty file is left there.
  EXPECT_TRUE(fs::is_empty(prefix_.Host("C:\\Cel")));
}

// A default ACL of the folder `host` that gives its owner, group and
// others `perms` each (r 4, w 2, x 1), in the kernel's binary form.
bool SetDefaultAcl(const fs::path& host, std::uint16_t perms) {
  // The length is given explicitly because the header contains zero bytes, which would otherwise
  // end the string early.
  std::string acl("\x02\0\0\0", 4);
  for (const std::uint16_t tag : {0x01, 0x04, 0x20}) {  // owner, group, others
    // Each entry takes 8 bytes: tag and permissions of 2 bytes each, then a 4-byte id that these
    // three kinds of entry do not use. With the 4-byte header the value is 28 bytes long.
    const std::uint16_t entry[2] = {tag, perms};
    acl.append(reinterpret_cast<const char*>(entry), sizeof entry);
    acl.append("\xff\xff\xff\xff", 4);
  }
  // False where the file system takes no such attribute; the caller then stops the test.
  return setxattr(host.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
}

// A file made in a held folder is never read-only, whatever takes its
// owner's write permission (the umask, or a default ACL that replaces the
// umask); its mode is asked only then. A copy keeps its source's privacy.
TEST_F(ResolvedFolderTest, NewFilesKeepTheirOwnersWritePermission) {
  struct Row {
    const char* label;
    mode_t umask;
    int defaultAcl;  // permissions of each entry; -1: none
    bool keeps;      // NewFilesKeepOwnerWrite
    mode_t created;  // a file made by CreateAlways
    mode_t shared;   // a copy of a 0644 source
    mode_t secret;   // a copy of a 0600 source
  };
  // With umask 027 a new file gets 0666 & ~027 = 0640, and nothing needs repair. With umask 0222
  // it would get 0444, so the owner's write bit is put back, giving 0644; a copy of a 0600 source
  // goes from 0400 back to 0600. With the rwx ACL the umask does not apply and a new file has
  // 0666, yet `keeps` is false there too.
  const Row rows[] = {
      {"umask 022", 022, -1, true, 0644, 0644, 0600},
      {"umask 027", 027, -1, true, 0640, 0640, 0600},
      {"umask 0222", 0222, -1, false, 0644, 0644, 0600},
      {"default ACL r-x", 022, 5, false, 0644, 0644, 0600},
      {"default ACL rwx", 0222, 7, false, 0666, 0644, 0600},
  };
  Write("C:\\Zrodlo\\wspolny.txt", "wspolny");
  Write("C:\\Zrodlo\\tajny.txt", "tajny");
  // The modes are set explicitly, since the umask the tests were started with would otherwise
  // decide them.
  ASSERT_EQ(chmod(prefix_.Host("C:\\Zrodlo\\wspolny.txt").c_str(), 0644), 0);
  ASSERT_EQ(chmod(prefix_.Host("C:\\Zrodlo\\tajny.txt").c_str(), 0600), 0);
  const fs::path dst = prefix_.Host("C:\\Cel");
  for (const Row& row : rows) {
    // Making the target again also drops the default ACL that an earlier row put on it.
    fs::remove_all(dst);
    fs::create_directories(dst);
    if (row.defaultAcl >= 0) {
      ASSERT_TRUE(SetDefaultAcl(dst, static_cast<std::uint16_t>(row.defaultAcl))) << row.label;
    }
    // The umask belongs to the whole process. It is changed before the folders are resolved, stays
    // in force for every create, copy and move below, and is put back before the results are
    // compared.
    const mode_t mask = umask(row.umask);
    const ResolvedFolder from("C:\\Zrodlo");
    const ResolvedFolder to("C:\\Cel");
    const LinkFence fence(from, "C:\\Zrodlo\\");
    const bool keeps = to.NewFilesKeepOwnerWrite();
    File::CreateAlways(to, "nowy.txt").Write("n");
    const EntryCopy shared = CopyFolderEntry(from, fence, to, "wspolny.txt");
    const EntryCopy secret = CopyFolderEntry(from, fence, to, "tajny.txt");
    // Moved files made under the same umask get the modes of the copies,
    // whether they are renamed or (where the mode would differ) copied.
    Write("C:\\Zrodlo\\w2.txt", "w");
    Write("C:\\Zrodlo\\t2.txt", "t");
    // The mode an ordinary new file would have under this umask: 0640 for 027, but 0444 for 0222.
    // In the latter case the source is itself read-only, and the moved file must still end up as
    // 0644.
    ASSERT_EQ(chmod(prefix_.Host("C:\\Zrodlo\\w2.txt").c_str(), 0666 & ~row.umask), 0);
    ASSERT_EQ(chmod(prefix_.Host("C:\\Zrodlo\\t2.txt").c_str(), 0600), 0);
    const EntryCopy movedShared = MoveFolderEntry(from, fence, to, "w2.txt");
    const EntryCopy movedSecret = MoveFolderEntry(from, fence, to, "t2.txt");
    umask(mask);
    EXPECT_EQ(movedShared.outcome, EntryCopy::Copied) << row.label;
    EXPECT_EQ(movedSecret.outcome, EntryCopy::Copied) << row.label;
    EXPECT_EQ(keeps, row.keeps) << row.label;
    EXPECT_EQ(shared.outcome, EntryCopy::Copied) << row.label;
    EXPECT_EQ(secret.outcome, EntryCopy::Copied) << row.label;
    // The moved files are checked against the same columns as the copies, so a move and a copy
    // must give the same mode.
    for (const auto& [name, mode] : {std::pair{"nowy.txt", row.created}, std::pair{"wspolny.txt", row.shared},
                                     std::pair{"tajny.txt", row.secret}, std::pair{"w2.txt", row.shared},
                                     std::pair{"t2.txt", row.secret}}) {
      struct stat st;
      ASSERT_EQ(stat((dst / name).c_str(), &st), 0) << row.label << " " << name;
      // The mask removes the file type bits and leaves the permission bits together with set-uid,
      // set-gid and sticky.
      EXPECT_EQ(st.st_mode & 07777, mode) << row.label << " " << name;
    }
  }
}

}  // namespace
}  // namespace tvk::platform
