/*
 * Writes a run's log through one owned descriptor and carries the first failure to the exit code.
 * Line stamps an entry and hands it to Write, which stops writing for good once an error is
 * stored. Close must be called to have a failure reported, since the destructor closes silently.
 */
#include "shell/unattended_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/files/fd.h"
#include "platform/files/files.h"
#include "resources/strings/unattended.h"
#include "shell/unattended.h"
#include "support/text_format.h"

namespace tvk {

std::string WithLineBreaks(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\r') c = '\n';
  }
  return out;
}

UnattendedLog::~UnattendedLog() {
  if (fd_ >= 0) ::close(fd_);
}

// Takes ownership of `fd`; a file held before is closed and its error forgotten.
void UnattendedLog::Adopt(int fd, std::string name) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  name_ = std::move(name);
  error_ = 0;
}

bool UnattendedLog::Open(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  Adopt(fd, hostPath);
  return true;
}

// Later errors are mostly consequences, so the first one is kept for Close.
void UnattendedLog::Failed(int error) {
  if (error_ == 0) error_ = error;
}

namespace {

// Writes everything; returns 0 or the errno of the failure. A pipe whose
// reader has gone fails the write with EPIPE instead of ending the whole
// installation half way with SIGPIPE: the signal is held back for the
// write and a SIGPIPE it raised is taken away again.
int WriteHoldingSigpipe(int fd, std::string_view bytes) {
  sigset_t pipe;
  sigset_t previous;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  const bool held = ::pthread_sigmask(SIG_BLOCK, &pipe, &previous) == 0;
  // A SIGPIPE already waiting before the write is not ours and has to stay pending.
  const bool pendingBefore = [&] {
    sigset_t pending;
    return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }();
  const int error = platform::WriteAll(fd, bytes);
  if (held) {
    if (error == EPIPE && !pendingBefore) {
      const timespec now{};
      // The zero timeout only polls. This must precede restoring the mask, or the signal would be
      // delivered on unblocking.
      while (::sigtimedwait(&pipe, nullptr, &now) == -1 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  return error;
}

}  // namespace

std::string LogTimestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto sinceEpoch = when.time_since_epoch();
  // Rounding down keeps times before 1970 right: -500 ms gives second -1, and its remainder -500
  // becomes 500 below.
  const std::time_t seconds = static_cast<std::time_t>(floor<std::chrono::seconds>(sinceEpoch).count());
  const long millis = static_cast<long>(floor<milliseconds>(sinceEpoch).count() % 1000);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset = local.tm_gmtoff / 60;
  // The sign is printed separately: an offset of -12600 s is -210 minutes and gives -03:30.
  const long absOffset = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03ld%c%02ld:%02ld", date, millis < 0 ? millis + 1000 : millis,
                offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
  return text;
}

void UnattendedLog::Write(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0) return;
  if (const int error = WriteHoldingSigpipe(fd_, bytes)) Failed(error);
}

// The entry is built whole and passed on in one Write. Breaks are cut one character at a time, so
// "\r\n" leaves an empty stamped line between, and a break at the end adds one after it.
void UnattendedLog::Line(std::string_view text) {
  if (fd_ < 0 || error_ != 0) return;
  const std::string stamp = LogTimestamp(std::chrono::system_clock::now()) + " ";
  std::string lines;
  for (std::string_view rest = text;;) {
    const std::size_t end = rest.find_first_of("\r\n");
    lines += stamp;
    lines += rest.substr(0, end);
    lines += '\n';
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  Write(lines);
}

int UnattendedLog::Close(int exitCode, std::ostream& err) {
  if (fd_ >= 0) {
    // Closing can report a write error that was held back until now; the descriptor is given up
    // either way.
    if (::close(fd_) != 0) Failed(errno);
    fd_ = -1;
  }
  if (error_ == 0) return exitCode;
  err << text::kProgramPrefix << FormatText(text::kErrLogWrite, {name_, platform::ErrnoMessage(error_, name_)}) << "\n";
  err.flush();
  return exitCode == kExitInstalled ? kExitFailed : exitCode;
}

}  // namespace tvk
