// The registry as a live view of the hive files: changes other programs
// make are read before use and kept by our writes, unchanged files are not
// read again, and two writing processes lose nothing of each other's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "testkit/faults.h"
#include "platform/registry/hive.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_lock.h"
#include "hive_testing.h"

namespace tvk::platform {
namespace {

using hive_testing::ScratchDir;

const std::string kHeader =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";
const std::string kUser =
    kHeader + "\n[Environment] 1700000000\n#time=1da1747c66d0000\n\"TEMP\"=str(2):\"%USERPROFILE%\\\\Temp\"\n";
// What another program adds: a key with values of several kinds.
const std::string kForeign =
    "\n[Software\\\\Inny\\\\Program] 1700000000\n#time=1da1747c66d0000\n"
    "\"Liczba\"=dword:0000002a\n\"Lista\"=str(7):\"a\\0b\\0\"\n"
    "\"Tekst\"=\"Za\\x17c\\xf3\\x142\\x107 \\\"g\\x119\\x15bl\\x105\\\"\"\n";

class RegistryLive : public ::testing::Test {
 protected:
  RegistryLive() { dir_.Write("user.reg", kUser); }
  std::string Temp() {
    RegOpenResult r = reg_.OpenReadOnly(RegRoot::CurrentUser, "Environment");
    return r ? r.key->ReadString("TEMP").value_or("(none)") : "(no key)";
  }
  // As Wine saves a hive: a new file renamed over the old one.
  void ReplaceByRename(const std::string& text) {
    dir_.Write("user.reg.new", text);
    std::filesystem::rename(dir_.path() / "user.reg.new", dir_.path() / "user.reg");
  }

  ScratchDir dir_;
  Registry reg_{dir_.str()};
};

TEST_F(RegistryLive, AFileChangedByAnotherProgramIsReadAgain) {
  const std::string changed =
      kHeader + "\n[Environment] 1700000000\n#time=1da1747c66d0000\n\"TEMP\"=str(2):\"D:\\\\Tmp\"\n";
  struct Row {
    const char* how;
    std::function<void()> change;
    const char* temp;
  };
  const Row rows[] = {
      {"replaced by rename", [&] { ReplaceByRename(changed); }, "D:\\Tmp"},
      {"rewritten in place", [&] { dir_.Write("user.reg", changed + kForeign); }, "D:\\Tmp"},
      {"removed", [&] { std::filesystem::remove(dir_.path() / "user.reg"); }, "(no key)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    dir_.Write("user.reg", kUser);
    EXPECT_EQ(Temp(), "%USERPROFILE%\\Temp");
    row.change();
    EXPECT_EQ(Temp(), row.temp);
  }
}

TEST_F(RegistryLive, AFileWhoseStampIsUnchangedIsNotReadAgain) {
  EXPECT_EQ(Temp(), "%USERPROFILE%\\Temp");
  struct stat before{};
  ASSERT_EQ(::stat((dir_.path() / "user.reg").c_str(), &before), 0);
  // Same inode, same size, the modification time put back: only a parse
  // could see this change, and none is made.
  std::string same = kUser;
  same.replace(same.find("Temp"), 4, "Tomp");
  dir_.Write("user.reg", same);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_.path() / "user.reg").c_str(), times, 0), 0);
  EXPECT_EQ(Temp(), "%USERPROFILE%\\Temp");
  reg_.Invalidate();
  EXPECT_EQ(Temp(), "%USERPROFILE%\\Tomp");
}

// Under read holds a hive's file is checked once: an outside change is seen
// when the last hold has ended, and a write made meanwhile reads the file
// as it is and keeps that change.
TEST_F(RegistryLive, UnderAReadHoldTheFileIsCheckedOnce) {
  const std::string changed =
      kHeader + "\n[Environment] 1700000000\n#time=1da1747c66d0000\n\"TEMP\"=str(2):\"D:\\\\Tmp\"\n";
  {
    const Registry::ReadHold hold(reg_);
    EXPECT_EQ(Temp(), "%USERPROFILE%\\Temp");
    ReplaceByRename(changed + kForeign);
    {
      const Registry::ReadHold inner(reg_);
      EXPECT_EQ(Temp(), "%USERPROFILE%\\Temp");
    }
    EXPECT_EQ(Temp(), "%USERPROFILE%\\Temp");
    reg_.OpenOrCreate(RegRoot::CurrentUser, "Environment").key->WriteString("Nowa", "tak");
    EXPECT_EQ(Temp(), "D:\\Tmp");
    EXPECT_NE(dir_.Read("user.reg").find(kForeign), std::string::npos);
    ReplaceByRename(kUser);
    EXPECT_EQ(Temp(), "D:\\Tmp");
  }
  EXPECT_EQ(Temp(), "%USERPROFILE%\\Temp");
}

TEST_F(RegistryLive, AWriteKeepsWhatAnotherProgramWroteByteForByte) {
  RegKey env = *reg_.OpenOrCreate(RegRoot::CurrentUser, "Environment").key;
  ReplaceByRename(kUser + kForeign);
  env.WriteString("Nowa", "tak");
  const std::string saved = dir_.Read("user.reg");
  EXPECT_NE(saved.find(kForeign), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"Nowa\"=\"tak\"\n\"TEMP\"=str(2):\"%USERPROFILE%\\\\Temp\"\n"), std::string::npos) << saved;
  // The key written by the other program after ours was read is deleted by
  // us as a whole, and its neighbours stay.
  ReplaceByRename(saved + "\n[Software\\\\Inny\\\\Zbedny] 1700000000\n#time=1da1747c66d0000\n\"X\"=\"y\"\n");
  EXPECT_TRUE(reg_.DeleteKeyTree(RegRoot::CurrentUser, "Software\\Inny\\Zbedny"));
  EXPECT_NE(dir_.Read("user.reg").find(kForeign), std::string::npos);
  EXPECT_EQ(dir_.Read("user.reg").find("Zbedny"), std::string::npos);
}

// Two processes, each with its own Registry, write values of their own
// into one key at the same time: every value of both is in the hive.
TEST_F(RegistryLive, TwoWritingProcessesLoseNothing) {
  constexpr int kValues = 150;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      ::close(go[1]);
      char byte;
      [[maybe_unused]] ssize_t n = ::read(go[0], &byte, 1);  // returns when the parent closes its end
      int failures = 0;
      try {
        Registry own(dir_.str());
        RegKey key = *own.OpenOrCreate(RegRoot::CurrentUser, "Software\\Wyscig").key;
        for (int i = 0; i < kValues; ++i)
          key.WriteDword("p" + std::to_string(c) + "_" + std::to_string(i), static_cast<std::uint32_t>(i));
      } catch (...) {
        failures = 1;
      }
      ::_exit(failures);
    }
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegKey key = *reg_.OpenReadOnly(RegRoot::CurrentUser, "Software\\Wyscig").key;
  EXPECT_EQ(key.ValueNames().size(), 2u * kValues);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kValues; ++i)
      EXPECT_EQ(key.ReadDword("p" + std::to_string(c) + "_" + std::to_string(i)), static_cast<std::uint32_t>(i));
  EXPECT_EQ(Temp(), "%USERPROFILE%\\Temp");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.path() / std::string(kRegistryLockName)));
}

}  // namespace
}  // namespace tvk::platform
