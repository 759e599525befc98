// Runs the built tervok-setup as a separate process against a throwaway
// machine prefix (the sample machine) and a generated medium (the sample
// medium), and reads back what it wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/prefix/environment.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "platform/registry/registry.h"
#include "testkit/log_lines.h"
#include "testkit/temp_prefix.h"
#include "testkit/uninstall_records.h"
#include "tools/sample/sample.h"

extern char** environ;

namespace tvk::testing {

namespace fs = std::filesystem;

inline std::string ReadHostFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits until `file` holds `text` or the process `pid` has ended; woken by
// the changes of the file's folder, bounded by `limitMs` without a change.
inline bool WaitForText(const fs::path& file, const std::string& text, pid_t pid, int limitMs) {
  const int fd = inotify_init1(IN_CLOEXEC);
  if (fd < 0) return false;
  inotify_add_watch(fd, file.parent_path().c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE);
  bool found = false;
  for (;;) {
    if (ReadHostFile(file).find(text) != std::string::npos) {
      found = true;
      break;
    }
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, limitMs) <= 0) break;
    char events[4096];
    if (read(fd, events, sizeof events) < 0) break;
  }
  close(fd);
  return found;
}

// The exit code of the repository's schema check of `report` (0: valid).
inline int SchemaCheck(const fs::path& report) {
  const std::string command = "/usr/bin/python3 '" + std::string(TVK_SOURCE_DIR) + "/tools/validate-report.py' '" +
                              report.string() + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct SetupResult {
  int exitCode = -1;
  std::string out;  // standard output (the short report)
  std::string err;  // standard error
  std::string log;  // the /LOG file
};

// One generated sample medium shared by the tests of a program run; it is
// removed when the test program ends.
inline const fs::path& SharedMedium() {
  static TempDir dir;
  static const fs::path medium = [] {
    MediumOptions options;
    options.filesPerFolder = 2;
    options.filesPerArchive = 2;
    options.fileBytes = 300;
    fs::path path = dir.path() / "medium";
    MakeSampleMedium(path, options);
    return path;
  }();
  return medium;
}

// The machine prefixes the tests of this program ran tervok-setup on.
inline std::set<std::string>& PrefixesUsed() {
  static std::set<std::string> prefixes;
  return prefixes;
}

// Processes of tervok-setup, whoever started them, whose WINEPREFIX is one
// of `prefixes`: pid and prefix.
inline std::vector<std::pair<pid_t, std::string>> SetupProcessesOn(const std::set<std::string>& prefixes) {
  std::vector<std::pair<pid_t, std::string>> found;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string cmdline = ReadHostFile(entry.path() / "cmdline");
    const std::string program = cmdline.substr(0, cmdline.find('\0'));
    if (fs::path(program).filename() != "tervok-setup") continue;
    const std::string environment = ReadHostFile(entry.path() / "environ");
    for (std::size_t at = 0; at < environment.size();) {
      const std::size_t end = std::min(environment.find('\0', at), environment.size());
      const std::string_view variable(environment.data() + at, end - at);
      if (variable.starts_with("WINEPREFIX=") && prefixes.count(std::string(variable.substr(11)))) {
        found.emplace_back(static_cast<pid_t>(std::stol(name)), std::string(variable.substr(11)));
      }
      at = end + 1;
    }
  }
  return found;
}

// At the end of the test program no prefix of its tests may still have a
// tervok-setup running on it: a test that leaves one behind fails the
// program (and the process is ended).
class NoSetupLeftRunning : public ::testing::Environment {
 public:
  void TearDown() override {
    for (const auto& [pid, prefix] : SetupProcessesOn(PrefixesUsed())) {
      ADD_FAILURE() << "tervok-setup (pid " << pid << ") still runs on the test prefix " << prefix;
      kill(pid, SIGKILL);
    }
  }
};

inline ::testing::Environment* const kNoSetupLeftRunning =
    ::testing::AddGlobalTestEnvironment(new NoSetupLeftRunning);

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefixDir_ = root_.path() / "prefix";
    fs::create_directories(prefixDir_);
    PrefixesUsed().insert(prefixDir_.string());
    machine_ = std::make_unique<platform::ScopedMachine>(platform::Machine::Open(prefixDir_));
    MakeSampleMachine();
    medium_ = SharedMedium();
  }

  // Every process a test started and did not wait for ends with the test,
  // with whatever it started in turn.
  void TearDown() override {
    for (pid_t pid : running_) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    running_.clear();
  }

  // A private copy of the shared medium (to damage it).
  fs::path CopyMedium() {
    const fs::path copy = root_.path() / "medium";
    fs::copy(SharedMedium(), copy, fs::copy_options::recursive);
    medium_ = copy;
    return copy;
  }

  // What the program sees of a display: nothing, or Qt's offscreen platform.
  void WithoutDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment_[name] = std::nullopt;
  }
  void WithOffscreenDisplay() {
    WithoutDisplay();
    environment_["QT_QPA_PLATFORM"] = "offscreen";
  }

  std::vector<std::string> Arguments(const std::vector<std::string>& args, const std::string& tag = "") const {
    std::vector<std::string> all = {TVK_SETUP_EXE};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("/MEDIUM=" + medium_.string());
    all.push_back(logSwitch_ ? *logSwitch_ : "/LOG=" + (root_.path() / ("run" + tag + ".log")).string());
    return all;
  }

  // Starts the program; `whileRunning` (optional) runs with its process id
  // before the test waits for it.
  SetupResult Run(const std::vector<std::string>& args,
                  const std::function<void(pid_t)>& whileRunning = {}) {
    const pid_t pid = Start(args);
    if (pid < 0) return SetupResult{};
    if (whileRunning) whileRunning(pid);
    return Finish(pid);
  }

  // Starts the program without waiting for it (-1 when it cannot be
  // started); runs started together need distinct tags, which name their
  // output and log files.
  pid_t Start(const std::vector<std::string>& args, const std::string& tag = "") {
    const std::vector<std::string> all = Arguments(args, tag);
    std::vector<char*> argv;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = {"WINEPREFIX=" + prefixDir_.string()};
    for (const auto& [name, value] : environment_) {
      if (value) env.push_back(name + "=" + *value);
    }
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "WINEPREFIX" && environment_.count(name) == 0) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const fs::path out = root_.path() / ("stdout" + tag + ".txt"), err = root_.path() / ("stderr" + tag + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The program leads a process group of its own, so that it can be
    // ended with everything it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      return -1;
    }
    running_.insert(pid);
    return pid;
  }

  // Waits for a started program and reads what it wrote. With a window
  // limit, a program still running when it has passed (a window waiting for
  // a person, which a test must not do) is ended with its process group.
  SetupResult Finish(pid_t pid, const std::string& tag = "") {
    SetupResult result;
    if (windowLimitSeconds_ > 0 && !EndsWithin(pid, windowLimitSeconds_ * 1000)) {
      ADD_FAILURE() << "tervok-setup still ran after " << windowLimitSeconds_ << " s and was ended";
    }
    int status = 0;
    waitpid(pid, &status, 0);
    kill(-pid, SIGKILL);  // what it started and left behind
    running_.erase(pid);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadHostFile(root_.path() / ("stdout" + tag + ".txt"));
    result.err = ReadHostFile(root_.path() / ("stderr" + tag + ".txt"));
    result.log = WithoutLogTimes(ReadHostFile(root_.path() / ("run" + tag + ".log")));
    platform::Machine::Current().registry().Invalidate();
    return result;
  }

  // Whether the process ends within `limitMs` (woken by its end, not by a
  // clock); when it does not, it is killed with its process group.
  static bool EndsWithin(pid_t pid, int limitMs) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return true;  // already reaped or not ours: nothing to end
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    while ((ready = poll(&p, 1, limitMs)) < 0 && errno == EINTR) {
    }
    close(fd);
    if (ready > 0) return true;
    kill(-pid, SIGKILL);
    return false;
  }

  platform::Machine& machine() { return **machine_; }
  // A string value, "<missing>" when the key or value does not exist.
  std::string Reg(platform::RegRoot root, std::string_view key, std::string_view name) {
    auto opened = machine().registry().OpenReadOnly(root, key);
    if (!opened) return "<missing>";
    return opened.key->ReadString(name).value_or("<missing>");
  }
  std::vector<std::string> ValueNames(platform::RegRoot root, std::string_view key) {
    auto opened = machine().registry().OpenReadOnly(root, key);
    return opened ? opened.key->ValueNames() : std::vector<std::string>{};
  }
  fs::path Host(std::string_view windowsPath) { return platform::HostPath(windowsPath); }
  std::string ReadWindowsFile(std::string_view windowsPath) {
    return ReadHostFile(Host(windowsPath));
  }
  bool Exists(std::string_view windowsPath) { return platform::PathExists(windowsPath); }
  std::string AppData() { return platform::GetEnvVar("APPDATA").value_or(""); }

  TempDir root_;
  // Variables set (or, without a value, removed) for the program.
  std::map<std::string, std::optional<std::string>> environment_;
  // With a window: the longest the program may run before Finish ends it.
  int windowLimitSeconds_ = 0;
  // The /LOG switch given in place of the run's own log (run.log).
  std::optional<std::string> logSwitch_;
  fs::path prefixDir_;
  fs::path medium_;
  std::unique_ptr<platform::ScopedMachine> machine_;
  // Started and not yet waited for.
  std::set<pid_t> running_;
};

}  // namespace tvk::testing
