// The installation lock taken before the run: free, held by another
// installation that ends while this one waits, and a wait given up.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "install/install.h"
#include "install/install_fixture.h"
#include "platform/prefix/install_lock.h"

namespace tvk::testing {
namespace {

namespace fs = std::filesystem;
using Outcome = platform::InstallLock::Outcome;

// Has the same form as Ours() but another process number, program and folder, so a box or lock
// file naming the wrong holder fails the comparison.
constexpr const char* kOther = "proces 4242: AutoCAD, folder C:\\Program Files\\Autodesk\\AutoCAD 2024\\TervoK V17";

// Calls TakeInstallationLock alone, without a run. A second InstallLock object in the same process
// plays the other installation.
class RunLockTest : public InstallTest {
 protected:
  // The description carries the real process number, so it has to be built at run time. The folder
  // stands without a final backslash, as in plan.targetFolder.
  std::string Ours() const {
    return "proces " + std::to_string(getpid()) +
           ": GstarCAD, folder C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17";
  }
  // The lock file lies directly in the prefix folder on the host, so it is read by host path and
  // not through a C: path.
  std::string LockFileText() const { return ReadHostText(prefix.dir() / "tervok-install.lock"); }
  // A file that cannot be opened gives the same empty string as an empty file, so an empty result
  // does not show that the file exists.
  static std::string ReadHostText(const fs::path& file) {
    std::string text;
    if (FILE* f = fopen(file.c_str(), "rb")) {
      char buffer[512];
      std::size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      fclose(f);
    }
    return text;
  }
  static std::string Busy(const std::string& holder) {
    // The literal is split before "czy" because a hex escape takes in every hex digit after it,
    // and c is one.
    return "Na tym komputerze trwa inna instalacja programu Tervo_K V17 (" + holder +
           ").\rInstalacja rozpocznie si\xc4\x99, gdy tamta si\xc4\x99 zako\xc5\x84" "czy. Wybierz \"Anuluj\", "
           "aby zrezygnowa\xc4\x87.";
  }
  // Leaves the lock with `other`, which the caller must keep alive for as long as the lock should
  // look busy.
  void HoldAsOther(platform::InstallLock& other, const std::string& about = kOther) {
    std::string holder;
    ASSERT_EQ(other.TryTake(prefix.dir(), about, holder), Outcome::Taken);
  }
};

TEST_F(RunLockTest, AFreeLockIsTakenAtOnceAndNamesThisInstallation) {
  platform::InstallLock lock;
  const LockOutcome taken = TakeInstallationLock(plan, ctx, lock);
  EXPECT_EQ(taken.result, LockResult::Held);
  EXPECT_FALSE(taken.previousRunInterrupted);
  EXPECT_TRUE(lock.held());
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(LockFileText(), Ours() + "\n");
  lock.Release();
  // Accepts both an emptied and a removed file, since LockFileText reads either as an empty
  // string.
  EXPECT_EQ(LockFileText(), "");
}

TEST_F(RunLockTest, WaitsInABoxUntilTheOtherInstallationEnds) {
  platform::InstallLock other, lock;
  HoldAsOther(other);
  // The other installation ends while the box is open; the first poll
  // after that closes it.
  ui.answers = {MsgResult::Ok, MsgResult::Ok};
  // Releases the other lock only when the second box is recorded. The first Ok therefore finds it
  // still held and leads to another box, and the lock must be ours after exactly two.
  ui.onMessageBox = [&](const ShownMessage&) {
    if (ui.messages.size() == 2) other.Release();
  };
  EXPECT_EQ(TakeInstallationLock(plan, ctx, lock).result, LockResult::Held);
  EXPECT_TRUE(lock.held());
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[0].text, Busy(kOther));
  EXPECT_EQ(ui.messages[0].type, MsgType::Information);
  EXPECT_EQ(LockFileText(), Ours() + "\n");
  // Waiting for the lock reports no progress.
  EXPECT_TRUE(progress.events.empty());
}

TEST_F(RunLockTest, GivingUpReturnsToTheReadyPageWithoutTheLock) {
  platform::InstallLock other, lock;
  HoldAsOther(other, "");  // a holder that has not described itself yet
  ui.answers = {MsgResult::Cancel};
  EXPECT_EQ(TakeInstallationLock(plan, ctx, lock).result, LockResult::GaveUp);
  EXPECT_FALSE(lock.held());
  // An empty description appears in the box as "bez opisu".
  EXPECT_EQ(ui.texts(), std::vector<std::string>{Busy("bez opisu")});
  EXPECT_TRUE(progress.events.empty());
  // This is the other holder's empty description and its line feed: the installation that gave up
  // has written nothing over it.
  EXPECT_EQ(LockFileText(), "\n");
  EXPECT_TRUE(other.held());
}

// A lock file that cannot be taken refuses the run in an error box that
// names it, also when it becomes unusable while this installer waits for
// another one: the run never goes on without the lock.
struct UnusableLockCase {
  std::string name;
  bool whileWaiting;
  // A plain function pointer, so the lambdas in the case table must not capture anything.
  void (*make)(const fs::path& lockFile);
  std::string reason;
};

// GoogleTest finds this by argument type and prints the case name in its messages.
void PrintTo(const UnusableLockCase& c, std::ostream* os) { *os << c.name; }

class UnusableRunLockTest : public RunLockTest, public ::testing::WithParamInterface<UnusableLockCase> {};

TEST_P(UnusableRunLockTest, RefusesTheRunInABoxNamingTheFile) {
  const UnusableLockCase& c = GetParam();
  const fs::path lockFile = prefix.dir() / "tervok-install.lock";
  platform::InstallLock other, lock;
  if (c.whileWaiting) {
    HoldAsOther(other);
    ui.answers = {MsgResult::Ok, MsgResult::Ok, MsgResult::Ok};
    ui.onMessageBox = [&](const ShownMessage&) {
      // Acts on the first box only. The regular file has to be removed before `make` runs, because
      // neither a folder nor a link can be created under a name in use.
      if (ui.messages.size() != 1) return;
      other.Release();
      fs::remove(lockFile);
      c.make(lockFile);
    };
  } else {
    c.make(lockFile);
  }
  EXPECT_EQ(TakeInstallationLock(plan, ctx, lock).result, LockResult::Refused);
  EXPECT_FALSE(lock.held());
  ASSERT_FALSE(ui.messages.empty());
  // After waiting, the first box is the busy notice, so the refusal is looked for in the last one.
  const ShownMessage& box = ui.messages.back();
  EXPECT_EQ(box.type, MsgType::Error);
  EXPECT_EQ(box.text, "Nie można zająć pliku blokady instalacji \"" + lockFile.string() + "\": " + c.reason +
                          "\rInstalacja nie może się rozpocząć, bo nie byłoby pewne, że na tym komputerze nie "
                          "trwa w tym czasie inna instalacja.");
  EXPECT_EQ(ui.messages.size(), c.whileWaiting ? 2u : 1u);
  EXPECT_TRUE(progress.events.empty());
}

// The link made after waiting points to a name the test does not create, while the other points to
// /dev/null: a link is refused whether or not its target exists.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnusableRunLockTest,
    ::testing::Values(
        UnusableLockCase{"Folder", false, [](const fs::path& f) { fs::create_directory(f); }, "jest to folder."},
        UnusableLockCase{"Link", false, [](const fs::path& f) { fs::create_symlink("/dev/null", f); },
                         "jest to dowiązanie symboliczne."},
        UnusableLockCase{"FolderAfterWaiting", true, [](const fs::path& f) { fs::create_directory(f); },
                         "jest to folder."},
        UnusableLockCase{"LinkAfterWaiting", true,
                         [](const fs::path& f) { fs::create_symlink(f.string() + ".elsewhere", f); },
                         "jest to dowiązanie symboliczne."}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tvk::testing
