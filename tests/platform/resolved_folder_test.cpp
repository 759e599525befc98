// Files addressed as (folder resolved once, name): the same entries, results,
// errors and faults as through their full Windows paths; copying the rest
// of an open file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/prefix/machine.h"
#include "testkit/temp_prefix.h"
#include "testkit/faults.h"

namespace tvk::platform {
namespace {
namespace fs = std::filesystem;

class ResolvedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_.WriteFile("C:\\Dane\\Plik.TXT", "plik");
    prefix_.WriteFile("C:\\Dane\\Podfolder\\w.txt", "w");
    prefix_.WriteFile("C:\\Inny\\a.txt", "a");
  }
  void Write(const char* windows, const std::string& bytes) { prefix_.WriteFile(windows, bytes); }
  tvk::testing::TempPrefix prefix_;
};

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const IoError& e) {
    return e.what();
  }
  return "no IoError";
}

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
      ASSERT_EQ(byName.has_value(), whole.has_value()) << full;
      if (!whole) {
        EXPECT_EQ(nameError, wholeError) << full;
        continue;
      }
      EXPECT_EQ(byName->host, whole->host) << full;
      EXPECT_EQ(byName->windows, whole->windows) << full;
      EXPECT_EQ(byName->found, whole->found) << full;
      EXPECT_EQ(byName->isDriveRoot, whole->isDriveRoot) << full;
      SetLastError(0);
      const std::uint32_t attributes = GetFileAttributes(full);
      const std::uint32_t wholeLastError = LastError();
      SetLastError(0);
      EXPECT_EQ(GetFileAttributes(folder, name), attributes) << full;
      EXPECT_EQ(LastError(), wholeLastError) << full;
    }
  }
}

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
  EXPECT_EQ(std::string(buffer, r.Read(buffer, sizeof buffer)), "nowy");
  File::CreateAlways(folder, "Nowy.txt").Write("n");
  // A new name is found at once by a differently cased lookup.
  EXPECT_EQ(prefix_.ReadFile("C:\\dane\\NOWY.TXT"), "n");
  EXPECT_EQ(ListDirectory("C:\\Dane")->size(), 5u);  // ".", "..", Nowy.txt, Plik.TXT, Podfolder
}

TEST_F(ResolvedFolderTest, AFolderMadeAfterItWasResolvedIsFoundByEachName) {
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
  File::CreateAlways(folder, "wolny.txt").Write("ok");
  EXPECT_EQ(Message([&] { File::OpenRead(folder, "brak.txt"); }),
            "Nie można otworzyć pliku \"C:\\Dane\\brak.txt\". Nie można odnaleźć określonego pliku.");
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
  EXPECT_EQ(GetFileAttributes(folder, "WOLNY.TXT"), kAttrReadOnly | kAttrArchive);
}

TEST_F(ResolvedFolderTest, CopyFromWritesTheRestOfTheSource) {
  struct Row {
    const char* label;
    std::string source;
    std::size_t skipped;  // read before the copy
    std::string target;   // written before the copy
    std::string want;
  };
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
    char skip[16];
    ASSERT_EQ(in.Read(skip, row.skipped), row.skipped) << row.label;
    File out = File::CreateAlways("C:\\Dane\\cel.bin");
    out.Write(row.target);
    out.CopyFrom(in);
    out.Close();
    const std::string copied = prefix_.ReadFile("C:\\Dane\\cel.bin");
    EXPECT_EQ(copied.size(), row.want.size()) << row.label;
    EXPECT_TRUE(copied == row.want) << row.label << ": " << copied.substr(0, 40);
  }
}

// A pipe is no file of a folder: opening it through the folder is refused
// at once, without a writer and without waiting for one.
TEST_F(ResolvedFolderTest, OpeningAPipeIsRefusedWithoutWaiting) {
  ASSERT_TRUE(CreateDirectory("C:\\Dane\\Potoki"));
  const fs::path pipe = prefix_.Host("C:\\Dane\\Potoki") / "potok";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  try {
    File::OpenRead(ResolvedFolder("C:\\dane\\potoki"), "POTOK");
    ADD_FAILURE() << "no IoError";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), kErrorCantAccessFile);
    EXPECT_STREQ(e.what(), "Nie można otworzyć pliku \"C:\\dane\\potoki\\POTOK\". System nie może uzyskać dostępu do pliku.");
  }
}

TEST_F(ResolvedFolderTest, CopyFromAFileThatShowsSizeZeroReadsItToItsEnd) {
  std::ifstream probe("/proc/self/status");
  if (!probe) GTEST_SKIP() << "no /proc";
  File in = File::OpenRead("Z:\\proc\\self\\status");
  File out = File::CreateAlways("C:\\Dane\\status.txt");
  out.CopyFrom(in);
  out.Close();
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
  tvk::testing::Faults(prefix_.machine()).SetWriteBudget(4);
  File in = File::OpenRead("C:\\Dane\\zrodlo.bin");
  File out = File::CreateAlways("C:\\Dane\\cel.bin");
  EXPECT_EQ(Message([&] { out.CopyFrom(in); }),
            "Nie można zapisać pliku \"C:\\Dane\\cel.bin\". Na dysku jest za mało miejsca.");
  out.Close();
  tvk::testing::Faults(prefix_.machine()).SetWriteBudget(std::nullopt);
  EXPECT_EQ(prefix_.ReadFile("C:\\Dane\\cel.bin"), "0123");  // what fitted is written
}

}  // namespace
}  // namespace tvk::platform
