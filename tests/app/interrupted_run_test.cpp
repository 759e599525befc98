// An installation killed in the middle of its copying, seen by the next
// run: the backup box says which copy holds the whole previous version,
// and no temporary file of the killed writes is left, neither in the copy
// nor in the folders the next run writes into.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "setup_fixture.h"
#include "tools/sample/medium.h"

namespace tvk::testing {
namespace {

const std::string kProduct = std::string(kSampleGstarFolder) + "\\TervoK V17";

class InterruptedRunTest : public SetupTest {
 protected:
  // Every ".~tvk" name below a host folder, links not followed.
  static std::vector<std::string> TempNames(const fs::path& root) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->path().filename().string().starts_with(".~tvk")) names.push_back(it->path().string());
    }
    return names;
  }
};

TEST_F(InterruptedRunTest, NextRunNamesTheCompleteCopyAndLeavesNoTemporaryFiles) {
  const std::vector<std::string> args = {"3", "/VERYSILENT", "/RELEASE=2024", "/BACKUP=YES"};
  const SetupResult first = Run(args);
  ASSERT_EQ(first.exitCode, 0) << first.err << first.log;

  // The second run keeps the first installation as "TervoK V17_" and is
  // killed while it copies the folder files.
  environment_["TVK_TEST_STOP_AT_WRITE"] = "\\" + MediumFileName("_exe", 1);
  bool killed = false;
  const SetupResult second = Run(args, [&](pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) return;
    if (info.si_code != CLD_STOPPED) return;
    killed = kill(pid, SIGKILL) == 0;
  });
  ASSERT_TRUE(killed) << second.log;
  environment_.erase("TVK_TEST_STOP_AT_WRITE");
  ASSERT_TRUE(Exists(kProduct + "_\\TvkV17.exe"));
  // What its writes left: a temporary file in the torn folder, in the
  // user's settings folder and on the desktop, their writer gone.
  const std::string appData = AppData() + "\\Velmark\\TervoK\\ShapeFile_Ini";
  const std::string desktop = platform::GetEnvVar("USERPROFILE").value_or("") + "\\Desktop";
  for (const std::string& folder : {kProduct, kProduct + "\\_mnu", appData, desktop}) {
    fs::create_directories(Host(folder));
    std::ofstream(Host(folder + "\\.~tvk31337.tmp")) << "partial";
  }

  const SetupResult third = Run(args);
  ASSERT_EQ(third.exitCode, 0) << third.err << third.log;
  EXPECT_NE(third.log.find("[Informacja] Kopia poprzedniej wersji znajduje się w folderze \"" + kProduct +
                           "__\"\nAby przywrócić poprzednią wersję, wystarczy zmienić nazwę folderu, usuwając znaki "
                           "\"__\".\nUwaga: poprzednia instalacja do tego folderu została przerwana przed końcem, "
                           "więc ta kopia może być niepełna. Pełna poprzednia wersja jest w ostatniej wcześniejszej "
                           "kopii, w folderze \"" + kProduct + "_\".\nOdpowiedź: OK\n"),
            std::string::npos) << third.log;
  EXPECT_EQ(TempNames(Host(kProduct + "__")), std::vector<std::string>{});
  EXPECT_EQ(TempNames(Host(kProduct)), std::vector<std::string>{});
  EXPECT_EQ(TempNames(Host(appData)), std::vector<std::string>{});
  EXPECT_EQ(TempNames(Host(desktop)), std::vector<std::string>{});

  // A run after a run that ended keeps the text of the box as it is.
  const SetupResult fourth = Run(args);
  ASSERT_EQ(fourth.exitCode, 0) << fourth.err << fourth.log;
  EXPECT_NE(fourth.log.find("usuwając znaki \"___\".\nOdpowiedź: OK\n"), std::string::npos) << fourth.log;
}

}  // namespace
}  // namespace tvk::testing
