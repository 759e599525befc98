// Installs a generated medium (GstarCAD 2024) with the installer's engine and
// then undoes it from its record, as /UNINSTALL does, timing both; prints
// the medians over the runs and their ratio. The goal: an uninstall takes
// at most the installation's time.
//
//   bench_uninstall [--files N] [--bytes N] [--runs N]
//
// Defaults: 5000 files, 100 MB, a third of the bytes in archives, 3 runs.
// Each run installs into a fresh prefix made from the built-in template;
// the medium stays in the page cache from one run to the next, and the
// installed files are in it when the uninstall reads them back for their
// digests, as they are right after an installation.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "install/install.h"
#include "lifecycle/record.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "support/helpers.h"
#include "support/launcher.h"
#include "support/state.h"
#include "tools/sample/medium.h"
#include "uninstall/from_record.h"
#include "uninstall/undo.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kCadDir = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\";

class BenchUi : public tvk::UserInterface {
 public:
  tvk::MsgResult MessageBox(tvk::MsgType, std::string_view text, tvk::MsgButtons buttons) override {
    std::cerr << "message: " << text << "\n";
    return buttons == tvk::MsgButtons::Ok ? tvk::MsgResult::Ok : tvk::MsgResult::Yes;
  }
  std::optional<std::string> BrowseForFolder(std::string_view, std::string_view) override { return std::nullopt; }
  void ShowPdf(std::string_view, std::string_view) override {}
  void ProcessMessages() override {}
  void Terminate() override {}
};

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Times {
  double install = 0, uninstall = 0;
  int files = 0;
  std::size_t undone = 0;
  bool ok = false;
};

Times OneRun(const fs::path& prefixDir, const fs::path& medium) {
  Times times;
  auto machine = tvk::platform::Machine::Open(prefixDir);
  tvk::platform::Machine::SetCurrent(machine);
  fs::create_directories(tvk::platform::HostPath(kCadDir));
  BenchUi ui;
  tvk::QuietProgress quiet;
  tvk::StopToken stop;
  tvk::RunContext ctx(ui, quiet, stop);
  tvk::InstallPlan plan;
  plan.mediumFolder = *tvk::platform::WindowsPath(medium) + "\\";
  plan.release = tvk::ReleaseOf(tvk::kGstarCAD, 14);
  plan.cadFolder = kCadDir;
  plan.cadLocale = "enu";
  plan.targetFolder = std::string(kCadDir) + "TervoK V17";
  fs::current_path(medium);
  Clock::time_point start = Clock::now();
  const tvk::RunOutcome outcome = tvk::RunInstallation(plan, ctx);
  times.install = Seconds(start);
  times.files = outcome.filesCopied;
  if (outcome.result != tvk::RunResult::Installed) return times;

  const std::string name = plan.release.ShortcutName();
  start = Clock::now();
  const std::optional<tvk::lifecycle::InstallationRecord> record = tvk::lifecycle::ReadRecord(*machine, name);
  if (!record) return times;
  const tvk::UndoOutcome undone = tvk::UndoItems(tvk::PlanRecordUndo(*record).items, ctx);
  tvk::RegFlushAll();
  tvk::RemoveRecord(*machine, name);
  times.uninstall = Seconds(start);
  times.undone = undone.undone.size();
  times.ok = undone.result == tvk::UndoResult::Undone && undone.leftAsIs.empty() &&
             !fs::exists(tvk::platform::HostPath(plan.targetFolder));
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  tvk::PinLocalTimeZone();
  long long files = 5000, bytes = 100000000;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--files" && i + 1 < argc) files = std::atoll(argv[++i]);
    else if (a == "--bytes" && i + 1 < argc) bytes = std::atoll(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else {
      std::cerr << "usage: bench_uninstall [--files N] [--bytes N] [--runs N]\n";
      return 2;
    }
  }
  char pattern[] = "/tmp/tvk-bench-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  // Eleven plain folders of n files and five installed archives of m files.
  const int n = static_cast<int>((files * 2 + 32) / 33);
  const int m = static_cast<int>((n * 11 + 5) / 10);
  tvk::testing::MediumOptions o;
  o.filesPerFolder = n;
  o.filesPerArchive = m;
  o.fileBytes = static_cast<std::uint64_t>(bytes / (11LL * n + 5LL * m));
  const fs::path medium = dir / "medium";
  tvk::testing::MakeMedium(medium, o);
  std::vector<double> install, uninstall;
  bool ok = true;
  for (int round = 0; round < runs; ++round) {
    const fs::path prefix = dir / ("prefix" + std::to_string(round));
    std::system("sync");
    const Times t = OneRun(prefix, medium);
    std::printf("run %d: installed %d files in %.3f s, undid %zu changes in %.3f s%s\n", round + 1, t.files,
                t.install, t.undone, t.uninstall, t.ok ? "" : " (NOT UNDONE)");
    ok = ok && t.ok;
    install.push_back(t.install);
    uninstall.push_back(t.uninstall);
    fs::remove_all(prefix);
  }
  const double i = Median(install), u = Median(uninstall);
  std::printf("median: install %.3f s, uninstall %.3f s, ratio %.2f (goal: at most 1)\n", i, u, u / i);
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
