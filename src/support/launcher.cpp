// Starting Windows programs of the medium and showing its documents.
//
// A Windows program runs through Wine: `wine` from the host PATH, with
// WINEPREFIX set to the current machine prefix, so the program sees the
// same registry and drives as the installer. The installer waits for that
// program alone, not for other Wine programs of the prefix (the user's CAD
// program may run for hours). The prefix's wineserver saves the hives and
// ends a few seconds after its last program; it is given a bounded time to
// do so, so that the installer's next registry write finds the program's
// values in the files instead of a server that would overwrite them. (The
// registry reads changed hive files again by itself.)
#include "support/launcher.h"

#include <spawn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "resources/strings/gui.h"
#include "support/helpers.h"
#include "support/text_format.h"

extern char** environ;

namespace tvk {
namespace {

namespace fs = std::filesystem;

std::string ExecuteErrorText(int code) {
  return "Failed to execute program.  Error Code " + std::to_string(code);
}

// An executable file of this name in a folder of the host PATH.
std::optional<fs::path> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string list(path);
  std::size_t begin = 0;
  while (begin <= list.size()) {
    std::size_t end = list.find(':', begin);
    if (end == std::string::npos) end = list.size();
    fs::path candidate = fs::path(end > begin ? list.substr(begin, end - begin) : ".") / name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return std::nullopt;
}

bool IsAbsoluteWindowsPath(std::string_view p) {
  return (p.size() >= 2 && p[1] == ':') || (!p.empty() && (p[0] == '\\' || p[0] == '/'));
}

// The host file of the program: an absolute Windows path through the
// prefix's drives, a relative one against the current folder.
std::optional<fs::path> ProgramHostPath(std::string_view program) {
  try {
    if (IsAbsoluteWindowsPath(program)) return platform::HostPath(program);
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return std::nullopt;
    if (auto cwdWindows = platform::WindowsPath(cwd)) {
      return platform::HostPath(JoinPath(*cwdWindows, program));
    }
    std::string relative(program);
    for (char& c : relative) c = c == '\\' ? '/' : c;
    return cwd / relative;
  } catch (const platform::PathError&) {
    return std::nullopt;
  }
}

// Splits a command line into arguments as Windows programs do: blanks
// separate, double quotes group, 2n backslashes before a quote give n and
// the quote acts, 2n+1 give n and a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
      if (line[i] == '\\') {
        std::size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) arg += '"'; else quoted = !quoted;
        } else {
          arg.append(n, '\\');
          --i;
        }
      } else if (line[i] == '"') {
        quoted = !quoted;
      } else {
        arg += line[i];
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

// The Win32 code of a failed start.
int StartErrorCode(int err) {
  switch (err) {
    case ENOENT: return static_cast<int>(platform::kErrorFileNotFound);
    case EACCES: case EPERM: return static_cast<int>(platform::kErrorAccessDenied);
    case ENOEXEC: return static_cast<int>(platform::kErrorBadExeFormat);
    default: return 31;  // ERROR_GEN_FAILURE
  }
}

constexpr std::string_view kPinnedZone = ":/etc/localtime";
// Whether TZ holds kPinnedZone because PinLocalTimeZone put it there.
bool gZonePinned = false;

// Starts `argv` with WINEPREFIX set and standard input from /dev/null;
// returns the errno of a failed start, else 0 and the process id.
int Spawn(const fs::path& exe, const std::vector<std::string>& argv, const std::string& prefix, pid_t& pid) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.substr(0, 11) == "WINEPREFIX=") continue;
    if (gZonePinned && entry.substr(0, 3) == "TZ=" && entry.substr(3) == kPinnedZone) continue;
    env.emplace_back(entry);
  }
  env.push_back("WINEPREFIX=" + prefix);
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int err = posix_spawn(&pid, exe.c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return err;
}

void Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Waits at most `timeoutMs` for the child to end; it is killed when it has
// not ended by then. Reaped either way.
void ReapWithin(pid_t pid, int timeoutMs) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd ready{pidfd, POLLIN, 0};
    int n;
    while ((n = ::poll(&ready, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    ::close(pidfd);
    if (n == 0) ::kill(pid, SIGKILL);
  } else {
    ::kill(pid, SIGKILL);  // no way to bound the wait: do not wait
  }
  Reap(pid);
}

// Lets the prefix's wineserver, once its last program has ended, save the
// hives and end (it does so three seconds after that program by default);
// gives up after ten seconds, when other Wine programs keep it running.
void LetWineserverEnd(const std::string& prefix) {
  constexpr int kServerGraceMs = 10000;
  if (!platform::RunningWineserver(prefix)) return;
  auto server = FindOnPath("wineserver");
  pid_t pid = 0;
  if (!server || Spawn(*server, {"wineserver", "-w"}, prefix, pid) != 0) return;
  ReapWithin(pid, kServerGraceMs);
}

}  // namespace

EExecuteError::EExecuteError(int code) : std::runtime_error(ExecuteErrorText(code)), code_(code) {}

void PinLocalTimeZone() {
  gZonePinned = std::getenv("TZ") == nullptr;
  if (gZonePinned) setenv("TZ", std::string(kPinnedZone).c_str(), 1);
  tzset();
}

void RunAndWait(std::string_view program, std::string_view parameters) {
  auto host = ProgramHostPath(program);
  std::error_code ec;
  if (!host || !fs::exists(*host, ec)) throw EExecuteError(static_cast<int>(platform::kErrorFileNotFound));
  if (fs::is_directory(*host, ec)) throw EExecuteError(static_cast<int>(platform::kErrorAccessDenied));
  auto wine = FindOnPath("wine");
  if (!wine) throw EExecuteError(static_cast<int>(platform::kErrorBadExeFormat));

  platform::Machine& machine = platform::Machine::Current();
  const std::string prefix = machine.dir().string();
  std::vector<std::string> argv = {"wine", host->string()};
  for (auto& a : SplitCommandLine(parameters)) argv.push_back(std::move(a));
  pid_t pid = 0;
  if (int err = Spawn(*wine, argv, prefix, pid); err != 0) throw EExecuteError(StartErrorCode(err));
  Reap(pid);
  LetWineserverEnd(prefix);
}

void ShowDocument(Session& s, std::string_view caption, std::string_view fileName) {
  const std::string path = JoinPath(s.st.sSourceDir, fileName);
  if (!platform::FileExists(path)) {
    std::string_view name = fileName.substr(fileName.find_last_of("\\/") + 1);
    s.Message(MsgType::Error, FormatText(text::kDocumentMissing, {name}));
    return;
  }
  s.ui.ShowPdf(caption, platform::HostPath(path).string());
}

}  // namespace tvk
