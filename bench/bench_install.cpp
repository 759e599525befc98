// Installs a large generated medium (GstarCAD 2024) with the installer's own
// engine and does the same work with coreutils and unzip (unzip into a
// temporary folder, cp into the targets, rm -r), then prints both times,
// their ratio and the engine's peak memory.
//
//   bench_install [--files N] [--bytes N] [--runs N] [--dir DIR] [--keep]
//
// After the timed runs it installs twice more, untimed: the sample medium
// (two files of each folder and archive), for its peak memory beside the
// large medium's, and the large medium under `strace -c -f` (when strace is
// installed), for the system calls per installed file.
//
// With --dir and --keep the medium stays in DIR/medium and is used again by
// the next run with the same DIR (the sizes must then be the same).
// Defaults: 20000 files, 1 GiB, a third of the bytes in archives, 3 runs.
// The engine runs in a child process of its own so that its peak memory
// (VmHWM) is the engine's alone.
//
// Both sides meet the same conditions: the medium is in the page cache for
// both (it was just written, or read by the previous run), each run starts
// after the outputs of the previous one are removed and everything written
// so far is on disk (sync), so no run pays for another's writeback; the
// order alternates from run to run; neither side forces its files to disk
// (the engine does fsync its few registry and INI saves, which the script
// does not have). Medians over the runs are compared.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "install/install.h"
#include "lifecycle/record.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "support/launcher.h"
#include "support/state.h"
#include "tools/sample/medium.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kCadDir = "C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\";

// A user who answers every question with Yes and never waits.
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

// The peak resident memory of this process image (VmHWM). ru_maxrss would
// also count the pages of the parent at the moment of the spawn.
long PeakResidentKb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(f);
  return kb;
}

// The child: one installation run into the prefix (with `rehearse`, its
// rehearsal, as /PLAN runs it); prints seconds and files.
int RunEngine(const fs::path& prefixDir, const fs::path& medium, bool rehearse) {
  tvk::PinLocalTimeZone();  // as the installer's own main does
  auto machine = tvk::platform::Machine::Open(prefixDir);
  tvk::platform::Machine::SetCurrent(machine);
  fs::create_directories(tvk::platform::HostPath(kCadDir));
  if (rehearse) machine->Rehearse();
  BenchUi ui;
  tvk::QuietProgress quiet;
  tvk::StopToken stop;
  tvk::RunContext ctx(ui, quiet, stop);
  // As /PLAN runs it: a rehearsal leaves no record.
  if (rehearse) ctx.LeaveNoRecord();
  tvk::InstallPlan plan;
  plan.mediumFolder = *tvk::platform::WindowsPath(medium) + "\\";
  plan.release = tvk::ReleaseOf(tvk::kGstarCAD, 14);
  plan.cadFolder = kCadDir;
  plan.cadLocale = "enu";
  plan.targetFolder = std::string(kCadDir) + "TervoK V17";
  plan.reinstallAll = true;
  fs::current_path(medium);
  const auto start = Clock::now();
  // Recorded in the machine's journal, as an unattended run or a window
  // with /LOG records it.
  const tvk::platform::ChangeRecording recording(machine->journal());
  const tvk::RunOutcome outcome = tvk::RunInstallation(plan, ctx);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long peakKb = PeakResidentKb();
  // The installation's record, and the bytes it installed (read after the
  // peak memory is taken: the run does not read it).
  std::error_code ec;
  const auto recordBytes = fs::file_size(tvk::lifecycle::RecordPath(*machine, plan.release.ShortcutName()), ec);
  std::uint64_t installedBytes = 0;
  if (const auto record = tvk::lifecycle::ReadRecord(*machine, plan.release.ShortcutName())) {
    for (const auto& change : record->changes) installedBytes += change.size;
  }
  std::printf("%.6f %d %ld %zu %ju %ju\n", seconds, outcome.filesCopied, peakKb, recording.size(),
              static_cast<std::uintmax_t>(ec ? 0 : recordBytes), static_cast<std::uintmax_t>(installedBytes));
  return outcome.result == tvk::RunResult::Installed ? 0 : 1;
}

struct ChildResult {
  int status = -1;
  double seconds = 0;
  double cpuSeconds = 0;  // user + system, waited-for descendants included
  std::string output;
};

ChildResult Spawn(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) std::exit(3);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(3);
  close(out[1]);
  ChildResult r;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) r.output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  struct rusage usage {};
  wait4(pid, &r.status, 0, &usage);
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  r.cpuSeconds = secs(usage.ru_utime) + secs(usage.ru_stime);
  posix_spawn_file_actions_destroy(&actions);
  return r;
}

std::string Quote(const fs::path& p) {
  std::string quoted(1, '\'');
  quoted += p.string();
  quoted += '\'';
  return quoted;
}

// The same installation done with coreutils and unzip.
std::string CoreutilsScript(const fs::path& m, const fs::path& d, const fs::path& t) {
  std::string s = "set -e\n";
  s += "M=" + Quote(m) + "; D=" + Quote(d) + "; T=" + Quote(t) + "\n";
  s += "mkdir -p \"$D/P/_mnu\" \"$D/P/Dokumentacja\" \"$D/C/bloki\" \"$D/C/arkusze\" "
       "\"$D/C/Szablony/ArkuszEwidencyjnyBudynku\" \"$D/C/Szablony/KartaRejestruPrzewodu\" "
       "\"$D/C/ElmHelpK1\" \"$D/C/Wskazniki\" \"$D/C/ElmHelpMZ2015\" \"$D/U/ShapeFile_Ini\" \"$D/data\"\n";
  s += "f() { find \"$1\" -maxdepth 1 -type f -exec cp -t \"$2\" {} + ; }\n";
  // -DD: the engine does not give the extracted temporary files the times
  // of the archive either (the copies made from them get the time of the
  // copy on both sides).
  s += "z() { mkdir \"$T\"; unzip -q -o -DD \"$1\" -d \"$T\"; f \"$T\" \"$2\"; rm -r \"$T\"; }\n";
  s += "f \"$M/x64/_acxG24\" \"$D/P\"\n";
  s += "z \"$M/x64/_dllG23/_dll.zxt\" \"$D/P\"\n";
  s += "f \"$M/_ini\" \"$D/U/ShapeFile_Ini\"\n";
  s += "z \"$M/_ark/_ark.zxt\" \"$D/C/arkusze\"\n";
  s += "z \"$M/_dwg/_dwg.zxt\" \"$D/C/bloki\"\n";
  s += "f \"$M/_exe\" \"$D/P\"\n";
  s += "z \"$M/_hlpK/_hlpK.zxt\" \"$D/C/ElmHelpK1\"\n";
  s += "z \"$M/_wskazniki/_wskazniki.zxt\" \"$D/C/Wskazniki\"\n";
  s += "f \"$M/_mnu\" \"$D/P/_mnu\"\n";
  s += "f \"$M/_com\" \"$D/C\"\n";
  s += "f \"$M/_tmp\" \"$D/C/Szablony\"\n";
  s += "f \"$M/_Szablony/_aeb\" \"$D/C/Szablony/ArkuszEwidencyjnyBudynku\"\n";
  s += "f \"$M/_Szablony/_krp\" \"$D/C/Szablony/KartaRejestruPrzewodu\"\n";
  s += "f \"$M/Dokumentacja\" \"$D/P/Dokumentacja\"\n";
  s += "f \"$M/_fasG\" \"$D/P\"\n";
  s += "cp -p \"$M/Czytaj aktualizacje.pdf\" \"$D/P/Dokumentacja/\"\n";
  s += "cp -p \"$M/x64/TvkV17.exe\" \"$M/x64/Uninstall.exe\" \"$M/x64/XCRun.dll\" \"$D/P/\"\n";
  s += "f \"$M/_mnu/_gs\" \"$D/P/_mnu\"\n";
  s += "cp -p \"$M/TvkV17.ico\" \"$D/data/\"\n";
  return s;
}

bool GstarFolder(std::string_view folder) {
  static const std::vector<std::string_view> wanted = {
      "x64\\_acxG24", "x64\\_dllG23", "_ini", "_exe", "_mnu", "_mnu\\_gs", "_com", "_tmp", "_Szablony\\_aeb",
      "_Szablony\\_krp", "Dokumentacja", "_fasG", "_ark", "_dwg", "_hlpB", "_hlpK", "_wskazniki"};
  for (auto w : wanted)
    if (w == folder) return true;
  return false;
}

struct Run {
  double engineWall = 0, engineCpu = 0, coreWall = 0, coreCpu = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string LoadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

// A program found on PATH, or empty.
std::string OnPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

struct SyscallCount {
  std::string name;
  long long calls = 0;
};

// The rows of a `strace -c` summary (calls per system call), the total
// first; empty when the file holds none.
std::vector<SyscallCount> ReadStraceSummary(const fs::path& file) {
  std::ifstream in(file);
  std::vector<SyscallCount> rows;
  SyscallCount total;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // "% time  seconds  usecs/call  calls  [errors]  syscall"
    if (f.size() < 5 || f[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    SyscallCount row{f.back(), std::atoll(f[3].c_str())};
    if (row.name == "total") total = row;
    else rows.push_back(row);
  }
  if (total.calls == 0) return {};
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.calls > b.calls; });
  rows.insert(rows.begin(), total);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--engine-child") {
    return RunEngine(argv[2], argv[3], argc == 5 && std::string(argv[4]) == "plan");
  }
  long long files = 20000, bytes = 1LL << 30;
  int runs = 3;
  fs::path dir;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--files" && i + 1 < argc) files = std::atoll(argv[++i]);
    else if (a == "--bytes" && i + 1 < argc) bytes = std::atoll(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else if (a == "--keep") keep = true;
    else {
      std::cerr << "usage: bench_install [--files N] [--bytes N] [--runs N] [--dir DIR] [--keep]\n";
      return 2;
    }
  }
  if (dir.empty()) {
    char pattern[] = "/tmp/tvk-bench-XXXXXX";
    dir = mkdtemp(pattern);
  }
  // Eleven plain folders of n files and five installed archives of m files;
  // m = 1.1 n puts a third of the bytes into the archives.
  const int n = static_cast<int>((files * 2 + 32) / 33);
  const int m = static_cast<int>((n * 11 + 5) / 10);
  tvk::testing::MediumOptions o;
  o.filesPerFolder = n;
  o.filesPerArchive = m;
  o.fileBytes = static_cast<std::uint64_t>(bytes / (11LL * n + 5LL * m));
  o.include = GstarFolder;
  const fs::path medium = dir / "medium";
  std::cout << "medium: " << 11 * n + 5 * m << " installed files of " << o.fileBytes << " bytes ("
            << (11.0 * n + 5.0 * m) * static_cast<double>(o.fileBytes) / (1 << 20) << " MiB), " << 5 * m
            << " of them in archives\n" << std::flush;
  if (!fs::exists(medium / "TvkV17.ico")) tvk::testing::MakeMedium(medium, o);  // --dir may hold one
  std::cout << "load average before: " << LoadAverage() << "\n" << std::flush;

  const std::string self = fs::canonical("/proc/self/exe").string();
  std::vector<Run> results;
  int installed = 0;
  std::size_t journalEntries = 0;
  std::uintmax_t recordBytes = 0;
  std::uintmax_t installedBytes = 0;
  long peakKb = -1;
  bool ok = true;
  for (int round = 0; round < runs; ++round) {
    Run r;
    const bool engineFirst = round % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      fs::remove_all(dir / "prefix");
      fs::remove_all(dir / "coreutils");
      fs::remove_all(dir / "unzip-tmp");
      sync();
      if ((turn == 0) == engineFirst) {
        const ChildResult engine = Spawn({self, "--engine-child", (dir / "prefix").string(), medium.string()});
        long kb = -1;
        std::sscanf(engine.output.c_str(), "%lf %d %ld %zu %ju %ju", &r.engineWall, &installed, &kb, &journalEntries,
                    &recordBytes, &installedBytes);
        peakKb = std::max(peakKb, kb);
        r.engineCpu = engine.cpuSeconds;
        ok = ok && engine.status == 0;
      } else {
        const ChildResult core =
            Spawn({"/bin/sh", "-c", CoreutilsScript(medium, dir / "coreutils", dir / "unzip-tmp")});
        r.coreWall = core.seconds;
        r.coreCpu = core.cpuSeconds;
        ok = ok && core.status == 0;
      }
    }
    std::printf("run %d (%s first): engine %6.2f s wall %6.2f s CPU; coreutils %6.2f s wall %6.2f s CPU\n",
                round + 1, engineFirst ? "engine" : "coreutils", r.engineWall, r.engineCpu, r.coreWall,
                r.coreCpu);
    std::fflush(stdout);
    results.push_back(r);
  }
  const auto medianOf = [&](double Run::*field) {
    std::vector<double> v;
    for (const Run& r : results) v.push_back(r.*field);
    return Median(v);
  };
  const double engineWall = medianOf(&Run::engineWall), engineCpu = medianOf(&Run::engineCpu);
  const double coreWall = medianOf(&Run::coreWall), coreCpu = medianOf(&Run::coreCpu);
  std::printf("medians of %d runs:\n", runs);
  std::printf("engine:    %8.2f s wall, %8.2f s CPU of the whole child (%d files installed)\n", engineWall,
              engineCpu, installed);
  std::printf("coreutils: %8.2f s wall, %8.2f s CPU\n", coreWall, coreCpu);
  std::printf("ratio:     %8.2f wall, %8.2f CPU (goal: at most 0.50)\n", engineWall / coreWall,
              engineCpu / coreCpu);
  std::printf("peak memory of the engine: %.1f MiB (goal: that of the sample medium within 2 MiB); %zu changes in its journal\n",
              static_cast<double>(peakKb) / 1024, journalEntries);
  const double recordShare = installedBytes == 0 ? 0 : 100.0 * static_cast<double>(recordBytes) /
                                                           static_cast<double>(installedBytes);
  std::printf("installation record: %ju bytes, %.2f%% of the %ju bytes installed (goal: under 1%%)\n", recordBytes,
              recordShare, installedBytes);
  ok = ok && recordBytes > 0 && recordShare < 1.0;
  std::printf("load average after: %s%s\n", LoadAverage().c_str(), ok ? "" : " (a run failed)");

  // The rehearsal (/PLAN) of the same installation, on a fresh prefix each
  // time: what it takes beside the installation itself.
  std::vector<double> planWalls, planCpus;
  for (int round = 0; round < runs; ++round) {
    fs::remove_all(dir / "prefix");
    sync();
    const ChildResult plan = Spawn({self, "--engine-child", (dir / "prefix").string(), medium.string(), "plan"});
    double wall = 0;
    int planned = 0;
    std::sscanf(plan.output.c_str(), "%lf %d", &wall, &planned);
    ok = ok && plan.status == 0 && planned == installed;
    planWalls.push_back(wall);
    planCpus.push_back(plan.cpuSeconds);
  }
  const double planWall = Median(planWalls), planCpu = Median(planCpus);
  std::printf("rehearsal (/PLAN): %8.2f s wall, %8.2f s CPU; to the installation %.2f wall, %.2f CPU (goal: at most 0.20 wall)\n",
              planWall, planCpu, planWall / engineWall, planCpu / engineCpu);

  // The sample medium, for the peak memory of a run that installs almost
  // nothing: what the run keeps per installed file is the difference.
  const fs::path sample = dir / "sample-medium";
  tvk::testing::MediumOptions so;
  so.include = GstarFolder;
  if (!fs::exists(sample / "TvkV17.ico")) tvk::testing::MakeMedium(sample, so);
  fs::remove_all(dir / "prefix");
  const ChildResult small = Spawn({self, "--engine-child", (dir / "prefix").string(), sample.string()});
  long sampleKb = -1;
  int sampleFiles = 0;
  std::sscanf(small.output.c_str(), "%*f %d %ld", &sampleFiles, &sampleKb);
  ok = ok && small.status == 0;
  std::printf("peak memory of the engine on the sample medium (%d files): %.1f MiB; difference %.1f MiB\n",
              sampleFiles, static_cast<double>(sampleKb) / 1024, static_cast<double>(peakKb - sampleKb) / 1024);

  // System calls of the whole engine child, counted by strace.
  const std::string strace = OnPath("strace");
  if (strace.empty()) {
    std::printf("system calls: not counted (no strace on PATH)\n");
  } else {
    fs::remove_all(dir / "prefix");
    sync();
    const fs::path counts = dir / "strace-counts.txt";
    const ChildResult traced = Spawn({strace, "-c", "-f", "-o", counts.string(), self, "--engine-child",
                                      (dir / "prefix").string(), medium.string()});
    int tracedFiles = 0;
    std::sscanf(traced.output.c_str(), "%*f %d", &tracedFiles);
    const std::vector<SyscallCount> rows = ReadStraceSummary(counts);
    if (traced.status != 0 || rows.empty() || tracedFiles <= 0) {
      std::printf("system calls: not counted (the traced run failed)\n");
      ok = false;
    } else {
      std::printf("system calls of the engine child: %lld, %.1f per installed file (goal: at most 12); most:",
                  rows[0].calls, static_cast<double>(rows[0].calls) / tracedFiles);
      for (std::size_t i = 1; i < rows.size() && i <= 8; ++i)
        std::printf(" %s %lld%s", rows[i].name.c_str(), rows[i].calls, i < 8 && i + 1 < rows.size() ? "," : "");
      std::printf("\n");
    }
  }
  if (!keep) fs::remove_all(dir);
  return ok ? 0 : 1;
}
