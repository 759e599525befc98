// A rehearsed machine: the file layer's changes go into the overlay, reads
// see it first, the registry changes in memory, and the prefix itself is
// never written. The journal names the machine's own paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/files/file_overlay.h"
#include "platform/files/files.h"
#include "platform/prefix/install_lock.h"
#include "platform/prefix/machine.h"
#include "platform/registry/change_journal.h"
#include "testkit/faults.h"
#include "testkit/journal_entries.h"
#include "testkit/temp_prefix.h"

namespace tvk::platform {
namespace {

namespace fs = std::filesystem;

// Every entry below `dir` with its mode, time and bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      what += " " + bytes.str();
    }
    out.emplace(entry.path().string(), what);
  }
  return out;
}

std::vector<std::string> Names(std::string_view folder) {
  std::vector<std::string> names;
  for (const FolderEntry& e : ListFolderEntries(folder).value_or(std::vector<FolderEntry>{})) names.push_back(e.name);
  return names;
}

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_.WriteFile("C:\\Dane\\stary.ini", "[a]\r\nb=1\r\n");
    prefix_.WriteFile("C:\\Dane\\drugi.txt", "drugi");
    prefix_.WriteFile("C:\\Dane\\Sub\\plik.txt", "w podfolderze");
    before_ = Snapshot(prefix_.dir());
    machine_ = Machine::Open(prefix_.dir());
    machine_->Rehearse(temp_.path());
    current_.emplace(machine_);
  }
  void TearDown() override {
    current_.reset();
    machine_.reset();
    // The overlay's folder goes with the machine; the prefix is as it was.
    EXPECT_TRUE(fs::is_empty(temp_.path()));
    EXPECT_EQ(Snapshot(prefix_.dir()), before_);
  }
  std::string Host(std::string_view windows) const { return prefix_.Host(windows).string(); }

  testing::TempPrefix prefix_;
  testing::TempDir temp_;
  std::map<std::string, std::string> before_;
  std::shared_ptr<Machine> machine_;
  std::optional<ScopedMachine> current_;
};

TEST_F(OverlayTest, WritesAreReadBackAndNotedUnderTheMachinesPaths) {
  const ChangeRecording recording(machine_->journal());
  ASSERT_TRUE(CreateDirectoryTree("C:\\Nowy\\Folder"));
  ASSERT_TRUE(WriteFileAtomic("C:\\nowy\\folder\\plik.txt", "treść"));
  ASSERT_TRUE(WriteFileAtomic("C:\\Dane\\stary.ini", "[a]\r\nb=2\r\n"));
  {
    File out = File::CreateAlways("C:\\Dane\\Sub\\nowy.dat");
    out.Write("abc");
  }
  EXPECT_EQ(ReadFileBytes("C:\\Nowy\\Folder\\plik.txt"), "treść");
  EXPECT_EQ(ReadFileBytes("C:\\Dane\\stary.ini"), "[a]\r\nb=2\r\n");
  EXPECT_EQ(ReadFileBytes("C:\\Dane\\Sub\\nowy.dat"), "abc");
  EXPECT_TRUE(DirectoryExists("C:\\Nowy\\Folder"));
  EXPECT_EQ(Names("C:\\Dane"), (std::vector<std::string>{"drugi.txt", "stary.ini", "Sub"}));
  EXPECT_EQ(Names("C:\\Dane\\Sub"), (std::vector<std::string>{"nowy.dat", "plik.txt"}));
  EXPECT_EQ(recording.changes(),
            (std::vector<Change>{testing::FileEntry(ChangeKind::FolderCreated, Host("C:\\Nowy")),
                                 testing::FileEntry(ChangeKind::FolderCreated, Host("C:\\Nowy\\Folder")),
                                 testing::FileEntry(ChangeKind::FileWritten, Host("C:\\Nowy\\Folder\\plik.txt")),
                                 testing::FileEntry(ChangeKind::FileWritten, Host("C:\\Dane\\stary.ini")),
                                 testing::FileEntry(ChangeKind::FileWritten, Host("C:\\Dane\\Sub\\nowy.dat"))}));
}

TEST_F(OverlayTest, RemovedAndRenamedEntriesAreGoneFromReads) {
  ASSERT_TRUE(DeleteFile("C:\\Dane\\drugi.txt"));
  ASSERT_TRUE(MoveFile("C:\\Dane\\Sub", "C:\\Dane\\Sub_"));
  EXPECT_FALSE(FileExists("C:\\Dane\\drugi.txt"));
  EXPECT_FALSE(PathExists("C:\\Dane\\Sub\\plik.txt"));
  EXPECT_EQ(ReadFileBytes("C:\\Dane\\Sub_\\plik.txt"), "w podfolderze");
  EXPECT_EQ(Names("C:\\Dane"), (std::vector<std::string>{"stary.ini", "Sub_"}));
  // A folder made again where one was removed holds nothing of the old one.
  ASSERT_TRUE(CreateDirectory("C:\\Dane\\Sub"));
  EXPECT_EQ(Names("C:\\Dane\\Sub"), std::vector<std::string>{});
  ASSERT_TRUE(DeleteTree("C:\\Dane"));
  EXPECT_FALSE(PathExists("C:\\Dane"));
}

// A folder of the machine lists as the machine holds it until the run
// changes something in it; an entry removed from it is then gone from its
// listing and its count.
TEST_F(OverlayTest, AFolderListsWithoutTheEntriesTheRunRemovedFromIt) {
  EXPECT_EQ(Names("C:\\Dane\\Sub"), std::vector<std::string>{"plik.txt"});
  EXPECT_EQ(CountDirectoryEntries("C:\\Dane\\Sub"), 1u);
  ASSERT_TRUE(DeleteFile("C:\\Dane\\Sub\\plik.txt"));
  EXPECT_EQ(Names("C:\\Dane\\Sub"), std::vector<std::string>{});
  EXPECT_EQ(CountDirectoryEntries("C:\\Dane\\Sub"), 0u);
  EXPECT_EQ(Names("C:\\Dane"), (std::vector<std::string>{"drugi.txt", "stary.ini", "Sub"}));
  EXPECT_EQ(CountDirectoryEntries("C:\\Dane"), 3u);
}

// A copy is a hole of the source's size: its room is counted, its bytes
// are not written.
TEST_F(OverlayTest, ACopyTakesItsRoomButNotItsBytes) {
  const std::string big(300000, 'x');
  {
    // The source lies outside the prefix's drive C:, on drive Z:.
    std::ofstream(temp_.path() / "zrodlo.bin", std::ios::binary) << big;
  }
  const std::string source = WindowsPath(temp_.path() / "zrodlo.bin").value();
  ASSERT_TRUE(CopyFile(source, "C:\\Dane\\kopia.bin", false));
  fs::remove(temp_.path() / "zrodlo.bin");
  EXPECT_EQ(ReadFileBytes("C:\\Dane\\kopia.bin"), std::string(big.size(), '\0'));
  const std::optional<std::vector<FindData>> listed = ListDirectory("C:\\Dane");
  ASSERT_TRUE(listed);
  std::uint64_t size = 0;
  for (const FindData& d : *listed) if (d.name == "kopia.bin") size = d.size;
  EXPECT_EQ(size, big.size());
  EXPECT_EQ(machine_->overlay()->bytesCounted(), big.size());
}

TEST_F(OverlayTest, AFullDiskRefusesTheWriteThatWouldNotFit) {
  testing::Faults(*machine_).SetWriteBudget(4);
  EXPECT_FALSE(WriteFileAtomic("C:\\Dane\\za_duzy.txt", "pięć bajtów"));
  EXPECT_EQ(LastError(), kErrorDiskFull);
  EXPECT_FALSE(FileExists("C:\\Dane\\za_duzy.txt"));
}

// A rehearsal's file written record by record, as the installation log is:
// its position counts every record written, the full disk refuses the same
// write as on the machine, and the file cut back to whole records reads
// back with every record before it.
TEST_F(OverlayTest, AFileWrittenRecordByRecordIsCutBackToWholeRecordsWhenTheDiskFills) {
  constexpr std::size_t kRecord = 260;
  constexpr std::size_t kFitting = 700;  // some 180 KiB: more than one piece of gathered writes
  testing::Faults(*machine_).SetWriteBudget(kFitting * kRecord + 100);
  File log = File::CreateAlways("C:\\Dane\\Uninstall.dat");
  std::string written;
  std::uint32_t error = 0;
  for (std::size_t i = 0; error == 0; ++i) {
    const std::string record(kRecord, static_cast<char>('a' + i % 26));
    try {
      log.Write(record);
      written += record;
      ASSERT_EQ(log.Tell(), written.size());
    } catch (const IoError& e) {
      error = e.code();
    }
  }
  EXPECT_EQ(error, kErrorDiskFull);
  EXPECT_EQ(written.size(), kFitting * kRecord);
  EXPECT_EQ(log.Tell(), kFitting * kRecord + 100);  // the part of the refused record that fitted
  log.TruncateTo(log.Tell() - log.Tell() % kRecord);
  log.Close();
  EXPECT_EQ(ReadFileBytes("C:\\Dane\\Uninstall.dat"), written);
}

TEST_F(OverlayTest, TheRegistryChangesInMemoryOnly) {
  const ChangeRecording recording(machine_->journal());
  RegOpenResult key = machine_->registry().OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Próba");
  ASSERT_TRUE(key);
  key.key->WriteString("Folder", "C:\\Nowy\\");
  machine_->registry().Flush();
  EXPECT_EQ(machine_->registry().OpenReadOnly(RegRoot::LocalMachine, "software\\velmark\\próba").key->ReadString("Folder"),
            "C:\\Nowy\\");
  // Two keys made, one value written; neither the hive nor the registry's
  // lock file was written (the snapshot at the end says so).
  EXPECT_EQ(recording.size(), 3u);
}

// A registry write whose save would not fit leaves the hive as the writes
// before it left it.
TEST_F(OverlayTest, ARegistryWriteThatWouldNotFitKeepsTheWritesBeforeIt) {
  RegOpenResult key = machine_->registry().OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Próba");
  ASSERT_TRUE(key);
  key.key->WriteString("Pierwsza", "1");
  key.key->WriteString("Druga", "2");
  testing::Faults(*machine_).SetWriteBudget(0);
  EXPECT_THROW(key.key->WriteString("Trzecia", "3"), RegistryError);
  testing::Faults(*machine_).SetWriteBudget(std::nullopt);
  const RegOpenResult read = machine_->registry().OpenReadOnly(RegRoot::LocalMachine, "Software\\Velmark\\Próba");
  ASSERT_TRUE(read);
  EXPECT_EQ(read.key->ReadString("Pierwsza"), "1");
  EXPECT_EQ(read.key->ReadString("Druga"), "2");
  EXPECT_EQ(read.key->ReadString("Trzecia"), std::nullopt);
  key.key->WriteString("Trzecia", "3");
  EXPECT_EQ(read.key->ReadString("Trzecia"), "3");
}

TEST_F(OverlayTest, TheInstallationLockIsAskedForWithoutItsFile) {
  InstallLock lock;
  std::string holder;
  EXPECT_EQ(lock.TryShare(prefix_.dir(), holder), InstallLock::Outcome::Taken);
  EXPECT_FALSE(fs::exists(InstallLockFile(prefix_.dir())));
  // Held by an installation: busy, named by its description; the file keeps it.
  InstallLock other;
  ASSERT_EQ(other.TryTake(prefix_.dir(), "inna instalacja", holder), InstallLock::Outcome::Taken);
  InstallLock asking;
  EXPECT_EQ(asking.TryShare(prefix_.dir(), holder), InstallLock::Outcome::Busy);
  EXPECT_EQ(holder, "inna instalacja");
  other.Release();
  fs::remove(InstallLockFile(prefix_.dir()));
}

}  // namespace
}  // namespace tvk::platform
