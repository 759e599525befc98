// Saving hives: byte-identical round trips of hives written by Wine, atomic
// replacement (a full disk or a process killed mid-save leaves the old or
// the new file, never a part), hives that do not parse and a running
// wineserver.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "testkit/faults.h"
#include "platform/registry/hive.h"
#include "platform/registry/hive_file.h"
#include "platform/prefix/machine.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_lock.h"
#include "resources/strings/registry.h"
#include "hive_testing.h"
#include "testkit/case_names.h"

namespace tvk::platform {
namespace {

using tvk::testing::FaultModel;
using tvk::testing::Faults;
using tvk::testing::FaultyRegistryWrites;

using hive_testing::ScratchDir;
using hive_testing::WineHive;

const std::string kUser =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n"
    "\n[Software\\\\Tervo] 1700000000\n#time=1da1747c66d0000\n\"Old\"=\"1\"\n";

TEST(WineHives, LoadAndSaveUnchangedIsByteIdentical) {
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    SCOPED_TRACE(name);
    const std::string text = WineHive(name);
    ASSERT_GT(text.size(), 1000u);
    hive::Hive h = hive::ParseHive(text, hive::FileTimeNow());
    EXPECT_EQ(h.arch, "win64");
    EXPECT_TRUE(hive::WriteHive(h) == text);
  }
}

TEST(WineHives, ContentOfAFreshPrefixIsUnderstood) {
  ScratchDir dir;
  dir.Write("system.reg", WineHive("system.reg"));
  dir.Write("user.reg", WineHive("user.reg"));
  Registry reg(dir.str());
  RegKey cv = *reg.OpenReadOnly(RegRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion").key;
  EXPECT_EQ(cv.ReadString("ProgramFilesDir"), "C:\\Program Files");
  EXPECT_EQ(reg.OpenReadOnly(RegRoot::LocalMachine, "System\\CurrentControlSet\\Control\\Nls\\CodePage")
                .key->ReadString("ACP"), "1252");
  RegKey usf = *reg.OpenReadOnly(RegRoot::CurrentUser,
                                 "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders").key;
  EXPECT_EQ(usf.ValueType("AppData"), RegType::ExpandSz);
  EXPECT_EQ(usf.ReadString("AppData"), "%USERPROFILE%\\AppData\\Roaming");
  // A change adds its block and leaves every other byte as Wine wrote it.
  reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Tervo").key->WriteString("Name", "x");
  std::string text = dir.Read("system.reg");
  const std::size_t at = text.find("\n[Software\\\\Tervo] ");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = text.find("\n\n", at + 1) + 1;  // the block and the blank line before it
  const std::string block = text.substr(at, end - at);
  EXPECT_EQ(block.substr(block.find('\n', block.find("#time=")) + 1), "\"Name\"=\"x\"\n") << block;
  text.erase(at, end - at);
  EXPECT_TRUE(text == WineHive("system.reg"));
}

class HiveSave : public ::testing::Test {
 protected:
  HiveSave() {
    dir_.Write("system.reg", "WINE REGISTRY Version 2\n");
    dir_.Write("user.reg", kUser);
  }
  std::string UserPath() const { return dir_.str() + "/user.reg"; }
  ScratchDir dir_;
  Registry reg_{dir_.str()};
  FaultModel* faults_ = &Faults(reg_);
};

// Each change fails on a full disk: the error names the hive, the file is
// untouched, no temporary file is left and memory is as before.
TEST_F(HiveSave, FullDiskLeavesOldHiveAndRollsBack) {
  RegKey key = *reg_.OpenOrCreate(RegRoot::CurrentUser, "Software\\Tervo").key;
  // The first write attempt makes the registry lock file; nothing else stays.
  const std::string listing = std::string(kRegistryLockName) + ";" + dir_.Listing();
  // The reason is the system's Polish text, as for every other failure.
  const std::string expectedError = std::string(text::kHiveNotSaved) + UserPath() + ": Na dysku jest za mało miejsca.";
  struct Change { const char* what; std::function<void()> run; std::function<bool()> unchanged; };
  const std::vector<Change> changes = {
      {"new value", [&] { key.WriteString("New", "v"); }, [&] { return !key.ValueExists("New"); }},
      {"replaced value", [&] { key.WriteDword("Old", 5); }, [&] { return key.ReadString("Old") == "1"; }},
      {"deleted value", [&] { key.DeleteValue("Old"); }, [&] { return key.ReadString("Old") == "1"; }},
      {"new keys", [&] { reg_.OpenOrCreate(RegRoot::CurrentUser, "Software\\A\\B"); },
       [&] { return !reg_.KeyExists(RegRoot::CurrentUser, "Software\\A"); }},
      {"deleted tree", [&] { reg_.DeleteKeyTree(RegRoot::CurrentUser, "Software\\Tervo"); },
       [&] { return key.ReadString("Old") == "1"; }}};
  for (std::uint64_t budget : std::vector<std::uint64_t>{0, 1, 100}) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(c.what) + ", budget " + std::to_string(budget));
      faults_->SetWriteBudget(budget);
      try {
        c.run();
        ADD_FAILURE() << "no error";
      } catch (const RegistryError& e) {
        EXPECT_EQ(e.what(), expectedError);
      }
      EXPECT_TRUE(c.unchanged());
      EXPECT_EQ(dir_.Read("user.reg"), kUser);
      EXPECT_EQ(dir_.Listing(), listing);
    }
  }
  faults_->SetWriteBudget(std::nullopt);
  key.WriteString("New", "v");
  EXPECT_NE(dir_.Read("user.reg").find("\"New\"=\"v\"\n"), std::string::npos);
}

// A process killed at any moment of saving leaves a complete hive: the old
// one or the new one.
TEST(HiveSaveKilled, KilledWriterLeavesACompleteHive) {
  ScratchDir dir;
  dir.Write("system.reg", WineHive("system.reg"));
  for (int round = 1; round <= 6; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      Registry reg(dir.str());
      RegKey key = *reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Tervo").key;
      for (std::uint32_t n = 1;; ++n) {
        if (n == static_cast<std::uint32_t>(round) && ::write(ready[1], "x", 1) != 1) ::_exit(2);
        key.WriteDword("Count", n);
      }
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    const std::string text = dir.Read("system.reg");
    hive::Hive h = hive::ParseHive(text, 0);
    EXPECT_TRUE(hive::WriteHive(h) == text) << "round " << round;
    const hive::Key* sw = h.root.FindSubkey(u"Software");
    ASSERT_NE(sw, nullptr);
    EXPECT_NE(sw->FindSubkey(u"Microsoft"), nullptr);
  }
  // The next save clears what the killed writers left behind.
  Registry reg(dir.str());
  reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Tervo").key->WriteDword("Count", 0);
  EXPECT_EQ(dir.Listing(), std::string(kRegistryLockName) + ";system.reg;");
}

// A writer that dies in the very middle of writing the new hive (the file
// size limit kills it with SIGXFSZ after `limit` bytes) leaves the old hive
// byte for byte; its partial temporary file is cleared by the next save.
TEST(HiveSaveKilled, DeathMidWriteLeavesTheOldHive) {
  const std::string old = WineHive("system.reg");
  for (rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{4096}, static_cast<rlim_t>(old.size() / 2)}) {
    SCOPED_TRACE(limit);
    ScratchDir dir;
    dir.Write("system.reg", old);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      struct rlimit rl{limit, limit};
      ::signal(SIGXFSZ, SIG_DFL);
      if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(2);
      Registry reg(dir.str());
      reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Tervo");
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_TRUE(dir.Read("system.reg") == old);
    const std::string lockEntry = std::string(kRegistryLockName) + ";";
    std::string listing = dir.Listing();
    ASSERT_EQ(listing.substr(0, lockEntry.size()), lockEntry);
    listing.erase(0, lockEntry.size());
    const std::string leftover = "system.reg.tmp-" + std::to_string(pid) + "-";
    ASSERT_EQ(listing.substr(0, 11 + leftover.size()), "system.reg;" + leftover);
    ASSERT_EQ(std::count(listing.begin(), listing.end(), ';'), 2);
    const std::string name = listing.substr(11, listing.size() - 12);
    EXPECT_EQ(std::filesystem::file_size(dir.path() / name), limit);
    Registry reg(dir.str());
    reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Tervo");
    EXPECT_EQ(dir.Listing(), std::string(kRegistryLockName) + ";system.reg;");
  }
}

// A process that saves a large hive and then ends normally leaves nothing
// but the hive (and the registry lock file) in the folder, both after a
// single save and after several in a row.
TEST(HiveSaveReplaced, ProgramEndingAfterLargeSavesLeavesOnlyTheHive) {
  const std::string big = [] {
    std::string text = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";
    for (int i = 0; text.size() < (6u << 20); ++i) {
      text += "\n[Software\\\\Tervo\\\\K" + std::to_string(100000 + i) + "] 1700000000\n#time=1da1747c66d0000\n";
      text += "\"Data\"=\"" + std::string(200, 'x') + "\"\n";
    }
    return text;
  }();
  for (int saves : {1, 3}) {
    SCOPED_TRACE(saves);
    ScratchDir dir;
    dir.Write("system.reg", big);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        Registry reg(dir.str());
        RegKey key = *reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Tervo").key;
        for (int n = 1; n <= saves; ++n) key.WriteDword("Count", static_cast<std::uint32_t>(n));
      } catch (...) {
        std::exit(3);
      }
      std::exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.Listing(), std::string(kRegistryLockName) + ";system.reg;");
    EXPECT_NE(dir.Read("system.reg").find("\"Count\"=dword:0000000" + std::to_string(saves) + "\n"),
              std::string::npos);
  }
}

TEST(HiveRead, WholeFilesMappedOrRead) {
  ScratchDir dir;
  const std::string wine = WineHive("system.reg");
  dir.Write("system.reg", wine);
  dir.Write("empty.reg", "");
  std::optional<FileText> text = hive::ReadHiveFile(dir.str() + "/system.reg");
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(*text == wine);
  // Replacing the file leaves the text that was read as it was.
  hive::Hive h = hive::ParseHive(*text, 0);
  hive::ReplaceHiveFile(dir.str() + "/system.reg", "WINE REGISTRY Version 2\n", RealRegistryWrites());
  EXPECT_TRUE(*text == wine);
  EXPECT_TRUE(hive::WriteHive(h) == wine);
  std::optional<FileText> empty = hive::ReadHiveFile(dir.str() + "/empty.reg");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->view(), "");
  EXPECT_FALSE(hive::ReadHiveFile(dir.str() + "/missing.reg").has_value());
  // A file whose size says nothing of its length is read until its end.
  std::optional<FileText> status = hive::ReadHiveFile("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->view().substr(0, 5), "Name:");
  EXPECT_NE(status->view().find("\nPid:\t" + std::to_string(::getpid()) + "\n"), std::string_view::npos);
}

// A hive of a few megabytes whose text is streamed in several pieces.
hive::Hive LargeHive() {
  hive::Hive h;
  h.relativeTo = "REGISTRY\\\\Machine";
  std::string blob(1000, '\0');
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7);
  for (int i = 0; i < 1500; ++i) {
    hive::Key* k = h.root.AddSubkey(u"Key" + hive::Utf8To16(std::to_string(i)), 0x1da1747c66d0000ULL);
    k->SetValue(hive::Value{u"Blob", 3, blob});
  }
  return h;
}

TEST(HiveStream, PiecesMakeTheWholeTextAndEndBeforeAKey) {
  const hive::Hive h = LargeHive();
  const std::string whole = hive::WriteHive(h);
  ASSERT_GT(whole.size(), 4000000u);
  std::string buffer;
  for (int round = 0; round < 2; ++round) {  // the second with the buffer of the first
    std::vector<std::string> pieces;
    hive::WriteHive(h, buffer, [&](std::string_view piece) { pieces.emplace_back(piece); });
    ASSERT_GE(pieces.size(), 4u);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) {
        EXPECT_EQ(pieces[i].substr(0, 2), "\n[") << i;
      }
      joined += pieces[i];
    }
    EXPECT_TRUE(joined == whole);
  }
}

TEST(HiveStream, FailureMidStreamLeavesTheOldFile) {
  const hive::Hive h = LargeHive();
  const std::string whole = hive::WriteHive(h);
  ScratchDir dir;
  dir.Write("system.reg", kUser);
  const std::string path = dir.str() + "/system.reg";
  const auto model = std::make_shared<FaultModel>();
  FaultModel& faults = *model;
  FaultyRegistryWrites writes(model, RealRegistryWrites());
  std::string buffer;
  auto produce = [&](const hive::ByteSink& sink) { hive::WriteHive(h, buffer, sink); };
  // A disk that fills up after one and a half pieces, and one that fills
  // up after the file was being flushed on the side (from 4 MiB on).
  for (std::uint64_t budget : {std::uint64_t{1536} * 1024, std::uint64_t{4300} * 1024}) {
    SCOPED_TRACE(budget);
    faults.SetWriteBudget(budget);
    try {
      hive::ReplaceHiveFile(path, produce, writes);
      ADD_FAILURE() << "no error";
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.what(), std::string(text::kHiveNotSaved) + path + ": Na dysku jest za mało miejsca.");
    }
    EXPECT_EQ(dir.Read("system.reg"), kUser);
    EXPECT_EQ(dir.Listing(), "system.reg;");
  }
  // A producer that fails after its first piece, and one that fails once
  // the file is being flushed on the side.
  faults.SetWriteBudget(std::nullopt);
  for (int pieces : {1, 6}) {
    SCOPED_TRACE(pieces);
    EXPECT_THROW(hive::ReplaceHiveFile(
                     path,
                     [&](const hive::ByteSink& sink) {
                       sink("WINE REGISTRY Version 2\n");
                       for (int i = 1; i < pieces; ++i) sink(std::string(1 << 20, '\n'));
                       throw std::runtime_error("stop");
                     },
                     writes),
                 std::runtime_error);
    EXPECT_EQ(dir.Read("system.reg"), kUser);
    EXPECT_EQ(dir.Listing(), "system.reg;");
  }
  // And the whole text when nothing fails.
  hive::ReplaceHiveFile(path, produce, writes);
  EXPECT_TRUE(dir.Read("system.reg") == whole);
}

TEST_F(HiveSave, KeepsModeAndFollowsSymlink) {
  ::chmod(UserPath().c_str(), 0640);
  reg_.OpenOrCreate(RegRoot::CurrentUser, "Software\\Tervo").key->WriteString("a", "b");
  struct stat st{};
  ASSERT_EQ(::stat(UserPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  std::filesystem::create_directory(dir_.path() / "real");
  std::filesystem::rename(dir_.path() / "user.reg", dir_.path() / "real" / "user.reg");
  std::filesystem::create_symlink("real/user.reg", dir_.path() / "user.reg");
  reg_.Invalidate();
  reg_.OpenOrCreate(RegRoot::CurrentUser, "Software\\Tervo").key->WriteString("c", "d");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "user.reg"));
  EXPECT_NE(dir_.Read("real/user.reg").find("\"c\"=\"d\"\n"), std::string::npos);
}

struct UnparsableCase {
  const char* name;
  std::string text;
};

class UnparsableHive : public ::testing::TestWithParam<UnparsableCase> {};

TEST_P(UnparsableHive, IsRefusedAndNeverWritten) {
  ScratchDir dir;
  dir.Write("system.reg", GetParam().text);
  dir.Write("user.reg", kUser);
  Registry reg(dir.str());
  const std::string prefix = std::string(text::kHiveInvalid) + dir.str() + "/system.reg, line ";
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Tervo");
      ADD_FAILURE() << "opened";
    } catch (const RegistryError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix);
    }
  }
  EXPECT_THROW(reg.KeyExists(RegRoot::LocalMachine, "Software"), RegistryError);
  EXPECT_EQ(dir.Read("system.reg"), GetParam().text);
  // The other hive is unaffected.
  reg.OpenOrCreate(RegRoot::CurrentUser, "Software\\Tervo").key->WriteString("x", "y");
  EXPECT_EQ(reg.OpenReadOnly(RegRoot::CurrentUser, "Software\\Tervo").key->ReadString("x"), "y");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UnparsableHive,
    ::testing::Values(UnparsableCase{"ByteOrderMark", "\xef\xbb\xbfWINE REGISTRY Version 2\n"},
                      UnparsableCase{"RegeditText", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n"},
                      UnparsableCase{"ContinuationAtEnd", "WINE REGISTRY Version 2\n\n[Software] 1\n\"a\"=hex:01,\\\n"},
                      UnparsableCase{"UnterminatedString", "WINE REGISTRY Version 2\n\n[Software] 1\n\"a\"=\"open\n"},
                      UnparsableCase{"NotARegistryLine", "WINE REGISTRY Version 2\n\n[Software] 1\nnot a registry line\n"}),
    tvk::testing::ByCaseName());

// A wineserver that runs on the prefix holds a write lock on its `lock`
// file; a child process plays the server here.
class FakeWineserver {
 public:
  explicit FakeWineserver(const std::filesystem::path& serverDir) : dir_(serverDir) {
    std::filesystem::create_directories(dir_);
    hive_testing::WriteBytes(dir_ / "lock", "");
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(stop_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(stop_[1]);
      int fd = ::open((dir_ / "lock").c_str(), O_RDWR);
      struct flock fl{};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = 1;
      if (fd < 0 || ::fcntl(fd, F_SETLKW, &fl) != 0) ::_exit(1);
      if (::write(ready[1], "x", 1) != 1) ::_exit(1);
      char c;
      while (::read(stop_[0], &c, 1) > 0) {}
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop_[0]);
    char c;
    running_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~FakeWineserver() { Stop(); std::filesystem::remove_all(dir_); }
  bool running() const { return running_; }
  void Stop() {
    if (pid_ <= 0) return;
    ::close(stop_[1]);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::filesystem::path dir_;
  int stop_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool running_ = false;
};

std::string ServerName(const std::filesystem::path& prefix) {
  struct stat st{};
  ::stat(prefix.c_str(), &st);
  char name[64];
  std::snprintf(name, sizeof name, "server-%lx-%lx", static_cast<unsigned long>(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  return name;
}

TEST_F(HiveSave, RunningWineserverIsRefused) {
  ScratchDir tmp;
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedTmp = oldTmp ? oldTmp : "";
  ::setenv("TMPDIR", tmp.str().c_str(), 1);
  dir_.Write("wineserver", "wine-Ab12Cd\n");
  const std::filesystem::path layouts[] = {
      std::filesystem::path("/tmp/.wine-" + std::to_string(::getuid())) / ServerName(dir_.path()),
      tmp.path() / "wine-Ab12Cd" / ServerName(dir_.path())};
  RegKey key = *reg_.OpenOrCreate(RegRoot::CurrentUser, "Software\\Tervo").key;
  for (const auto& serverDir : layouts) {
    SCOPED_TRACE(serverDir.string());
    const std::string before = dir_.Read("user.reg");
    FakeWineserver server(serverDir);
    ASSERT_TRUE(server.running());
    EXPECT_EQ(RunningWineserver(dir_.path()), serverDir);
    try {
      key.WriteString("Old", "2");
      ADD_FAILURE() << "written";
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.what(), std::string(text::kWineProgramRunning) + dir_.str());
    }
    EXPECT_EQ(key.ReadString("Old"), "1");
    EXPECT_EQ(dir_.Read("user.reg"), before);
    // A server that has ended leaves its lock file unlocked.
    server.Stop();
    EXPECT_EQ(RunningWineserver(dir_.path()), std::nullopt);
    key.WriteString("Old", "2");
    EXPECT_EQ(key.ReadString("Old"), "2");
    key.WriteString("Old", "1");
  }
  if (oldTmp) ::setenv("TMPDIR", savedTmp.c_str(), 1); else ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace tvk::platform
