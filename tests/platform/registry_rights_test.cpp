// Rights on the registry: hives and keys made read-only or unreadable by the
// fault model, and the real file permissions of a user who is not the
// owner of the prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "testkit/faults.h"
#include "platform/registry/registry.h"
#include "hive_testing.h"

namespace tvk::platform {
namespace {

using tvk::testing::FaultModel;
using tvk::testing::KeyFault;
using tvk::testing::Faults;

using hive_testing::ScratchDir;

// Tvk16 has no block of its own and exists only as the parent of Sub, yet the tests open it, list
// it and delete it like any other key.
const std::string kSystem =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n"
    "\n[Software\\\\Velmark\\\\Tvk15] 1700000000\n#time=1da1747c66d0000\n\"Ver\"=\"15\"\n"
    "\n[Software\\\\Velmark\\\\Tvk16\\\\Sub] 1700000000\n#time=1da1747c66d0000\n\"Ver\"=\"16\"\n";

class RegistryRights : public ::testing::Test {
 protected:
  RegistryRights() {
    // Written after reg_ was constructed, as members are initialised first. The user hive holds
    // just its version line and serves as the unaffected other hive.
    dir_.Write("system.reg", kSystem);
    dir_.Write("user.reg", "WINE REGISTRY Version 2\n");
  }
  ScratchDir dir_;
  Registry reg_{dir_.str()};
  // The fault model belonging to reg_. Faults set through it apply at once, also to keys that are
  // already open.
  FaultModel* faults_ = &Faults(reg_);
};

TEST_F(RegistryRights, ReadOnlyHiveDeniesWritesWithoutException) {
  // Opened while writing is still allowed, to show that rights are checked at each write and not
  // just on opening.
  RegKey opened = *reg_.OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Tvk15").key;
  faults_->SetHiveReadOnly(RegRoot::LocalMachine);
  EXPECT_EQ(reg_.OpenOrCreate(RegRoot::CurrentUser, "Software").status, RegOpen::Ok);
  // Even an existing key is refused here, because OpenOrCreate asks for write access. Refusal is a
  // status, not an exception.
  EXPECT_EQ(reg_.OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark").status, RegOpen::AccessDenied);
  EXPECT_EQ(reg_.OpenOrCreate(RegRoot::LocalMachine, "Software\\New").status, RegOpen::AccessDenied);
  EXPECT_FALSE(reg_.KeyExists(RegRoot::LocalMachine, "Software\\New"));
  EXPECT_EQ(reg_.OpenReadOnly(RegRoot::LocalMachine, "Software\\Velmark").status, RegOpen::Ok);
  EXPECT_FALSE(reg_.DeleteKeyTree(RegRoot::LocalMachine, "Software\\Velmark\\Tvk15"));
  // A write through an open key has no status to return, so here the refusal is thrown.
  EXPECT_THROW(opened.WriteString("Ver", "x"), RegistryError);
  EXPECT_EQ(opened.ReadString("Ver"), "15");
  EXPECT_EQ(dir_.Read("system.reg"), kSystem);
  faults_->SetHiveReadOnly(RegRoot::LocalMachine, false);
  // The same key object works again once the fault is lifted; it need not be reopened.
  opened.WriteString("Ver", "x");
  EXPECT_EQ(opened.ReadString("Ver"), "x");
}

TEST_F(RegistryRights, ReadOnlyKeyOpensForReadingOnly) {
  RegKey readOnly = *reg_.OpenReadOnly(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16\\Sub").key;
  // The fault is given in another case and with a leading backslash, and it covers the key with
  // everything below it.
  faults_->SetKeyFault(RegRoot::LocalMachine, "\\software\\VELMARK\\Tvk16", KeyFault::ReadOnly);
  EXPECT_EQ(reg_.OpenReadOnly(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16\\Sub").status, RegOpen::Ok);
  EXPECT_EQ(reg_.OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16").status, RegOpen::AccessDenied);
  EXPECT_EQ(reg_.OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16\\New").status, RegOpen::AccessDenied);
  EXPECT_FALSE(reg_.DeleteKeyTree(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16\\Sub"));
  EXPECT_EQ(reg_.OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Tvk15").status, RegOpen::Ok);
  // Tvk16x begins with the same text but is another key: paths are compared by whole components.
  EXPECT_EQ(reg_.OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16x").status, RegOpen::Ok);
  EXPECT_THROW(readOnly.WriteString("Ver", "x"), RegistryError);
  EXPECT_FALSE(reg_.KeyExists(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16\\New"));
}

// A tree is deleted whole or not at all: a key below it that may not be
// changed or read keeps all of it.
TEST_F(RegistryRights, TreeWithAFaultBelowIsKept) {
  // The fault sits on the deepest key, and deletion is tried at that key, at its parent and at the
  // top. If the fault were checked only on the key named in the call, the last two would succeed.
  for (KeyFault fault : {KeyFault::ReadOnly, KeyFault::Unreadable}) {
    faults_->Clear();
    faults_->SetKeyFault(RegRoot::LocalMachine, "software\\velmark\\TVK16\\sub", fault);
    for (const char* key : {"Software\\Velmark\\Tvk16\\Sub", "Software\\Velmark\\Tvk16", "Software"}) {
      SCOPED_TRACE(key);
      EXPECT_FALSE(reg_.DeleteKeyTree(RegRoot::LocalMachine, key));
      EXPECT_TRUE(reg_.KeyExists(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16\\Sub"));
    }
    // The whole file is compared, so a partial delete followed by a refusal would be noticed.
    EXPECT_EQ(dir_.Read("system.reg"), kSystem);
  }
  // A fault elsewhere, or in the other hive, does not.
  faults_->Clear();
  // Two near misses: a sibling whose name merely starts with Tvk16, and the very same path under
  // the other root.
  faults_->SetKeyFault(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16x", KeyFault::ReadOnly);
  faults_->SetKeyFault(RegRoot::CurrentUser, "Software\\Velmark\\Tvk16\\Sub", KeyFault::ReadOnly);
  EXPECT_TRUE(reg_.DeleteKeyTree(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16"));
  EXPECT_FALSE(reg_.KeyExists(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16"));
  EXPECT_TRUE(reg_.KeyExists(RegRoot::LocalMachine, "Software\\Velmark\\Tvk15"));
}

TEST_F(RegistryRights, UnreadableKeyExistsButDoesNotOpen) {
  faults_->SetKeyFault(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16", KeyFault::ReadOnly);
  // A second fault on the same key replaces the first.
  faults_->SetKeyFault(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16", KeyFault::Unreadable);
  // The sub-key has no fault of its own and reports the one set on its parent.
  EXPECT_EQ(faults_->KeyFaultFor(RegRoot::LocalMachine, "software\\velmark\\tvk16\\sub"), KeyFault::Unreadable);
  for (const char* key : {"Software\\Velmark\\Tvk16", "Software\\Velmark\\Tvk16\\Sub"}) {
    SCOPED_TRACE(key);
    // Existence can be seen without the right to read, so a caller can tell a locked key from a
    // missing one.
    EXPECT_TRUE(reg_.KeyExists(RegRoot::LocalMachine, key));
    RegOpenResult r = reg_.OpenReadOnly(RegRoot::LocalMachine, key);
    EXPECT_EQ(r.status, RegOpen::AccessDenied);
    EXPECT_FALSE(r.key.has_value());
    EXPECT_FALSE(r);
    EXPECT_EQ(reg_.OpenOrCreate(RegRoot::LocalMachine, key).status, RegOpen::AccessDenied);
  }
  // A missing key below stays missing; the parent lists the key.
  EXPECT_EQ(reg_.OpenReadOnly(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16\\None").status, RegOpen::NotFound);
  EXPECT_EQ(reg_.OpenReadOnly(RegRoot::LocalMachine, "Software\\Velmark").key->SubKeyNames(),
            (std::vector<std::string>{"Tvk15", "Tvk16"}));
  EXPECT_EQ(faults_->KeyFaultFor(RegRoot::CurrentUser, "Software\\Velmark\\Tvk16"), std::nullopt);
  faults_->Clear();
  EXPECT_EQ(reg_.OpenReadOnly(RegRoot::LocalMachine, "Software\\Velmark\\Tvk16").status, RegOpen::Ok);
}

TEST(FaultModelRules, FoldersAndWriteBudget) {
  FaultModel f;
  // Set with a trailing backslash, but the rows match without it, in other case and with forward
  // slashes. The folder and what lies below it are covered; its parent, Tervo2 and the same path
  // on another drive are not.
  f.SetFolderReadOnly("C:\\Program Files\\Tervo\\");
  struct Row { const char* path; bool readOnly; };
  const Row rows[] = {{"C:\\Program Files\\Tervo", true}, {"c:\\program files\\TERVO\\a\\b.txt", true},
                      {"C:/Program Files/Tervo/x", true}, {"C:\\Program Files\\Tervo2", false},
                      {"C:\\Program Files", false}, {"D:\\Program Files\\Tervo", false}};
  for (const Row& r : rows) EXPECT_EQ(f.FolderReadOnly(r.path), r.readOnly) << r.path;
  f.SetFolderReadOnly("c:\\program files\\tervo", false);
  EXPECT_FALSE(f.FolderReadOnly("C:\\Program Files\\Tervo"));

  // With no budget set, a request is granted in full.
  EXPECT_EQ(f.TakeWriteBudget(1000), 1000u);
  f.SetWriteBudget(10);
  EXPECT_EQ(f.TakeWriteBudget(4), 4u);
  // 4 of the 10 are already taken, so a request for 10 gets the remaining 6, and the next one gets
  // 0.
  EXPECT_EQ(f.TakeWriteBudget(10), 6u);
  EXPECT_EQ(f.TakeWriteBudget(1), 0u);
  // Clearing removes the limit altogether rather than setting it back to 10.
  f.Clear();
  EXPECT_EQ(f.TakeWriteBudget(1000), 1000u);
}

// Real permissions, seen by a user who owns neither the prefix nor its
// hives. Each row runs in a child process that takes that user's identity.
TEST(RegistryPermissions, WritableOnlyWithRightsOnFileAndFolder) {
  // Only root may switch to another user, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "taking another user's identity needs root";
  struct Row { mode_t dir, file; bool writable; };
  // The user is neither owner nor in the group, so the last octal digit decides: 5 on the folder
  // and 4 on the file allow reading, 7 and 6 also writing. Write access needs both, so only the
  // last row has it.
  const Row rows[] = {{0755, 0644, false}, {0777, 0644, false}, {0755, 0666, false}, {0777, 0666, true}};
  for (const Row& row : rows) {
    ScratchDir dir;
    dir.Write("system.reg", kSystem);
    ::chmod((dir.path() / "system.reg").c_str(), row.file);
    ::chmod(dir.path().c_str(), row.dir);
    // The identity is changed in a child, so the parent stays root and can restore the folder's
    // mode and read the file afterwards.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The group goes first: once the user is no longer root, changing the group would be
      // refused. Code 90 can't be confused with the check bits, which add up to 7 at most.
      if (::setegid(65534) != 0 || ::seteuid(65534) != 0) ::_exit(90);
      Registry reg(dir.str());
      // Each failed check sets its own bit, so an exit code of 3 means that both opening and
      // creating gave the wrong status.
      int code = 0;
      // An existing key, opened to be written: the hive's rights alone decide.
      RegOpen existing = reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Tvk15").status;
      if (existing != (row.writable ? RegOpen::Ok : RegOpen::AccessDenied)) code |= 1;
      RegOpen create = reg.OpenOrCreate(RegRoot::LocalMachine, "Software\\Velmark\\Tvk17").status;
      if (create != (row.writable ? RegOpen::Ok : RegOpen::AccessDenied)) code |= 2;
      // Reading must work in every row, as all the modes let others read the file and enter the
      // folder.
      if (reg.OpenReadOnly(RegRoot::LocalMachine, "Software\\Velmark\\Tvk15").status != RegOpen::Ok) code |= 4;
      ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::chmod(dir.path().c_str(), 0755);
    // A child ended by a signal has no exit code, so this is settled before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << std::oct << "dir " << row.dir << " file " << row.file;
    if (!row.writable) {
      // A refused open or create must leave the hive exactly as it was.
      EXPECT_EQ(dir.Read("system.reg"), kSystem);
    }
  }
}

}  // namespace
}  // namespace tvk::platform
