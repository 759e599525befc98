// Opening the /LOG file: every check is made before the file is changed,
// and the checks that matter are made again on what was opened, so that a
// name changed in between cannot slip through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/files/fd.h"
#include "platform/files/files.h"
#include "resources/strings/unattended.h"
#include "shell/unattended_log.h"
#include "support/text_format.h"

namespace tvk {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kHiveNames[] = {"system.reg", "user.reg", "userdef.reg"};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `st` is one of the prefix's registry files.
bool IsHiveFile(const struct stat& st, const fs::path& prefixDir) {
  for (std::string_view name : kHiveNames) {
    struct stat hive{};
    if (::stat((prefixDir / name).c_str(), &hive) == 0 && SameFile(st, hive)) return true;
  }
  return false;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

fs::path ResolvedPath(fs::path path) {
  std::error_code ec;
  for (int hop = 0; hop < 40 && fs::is_symlink(path, ec); ++hop) {
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  fs::path resolved = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : resolved;
}

bool NamesRegistryFile(const fs::path& path, const fs::path& prefixDir) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && IsHiveFile(st, prefixDir)) return true;
  const fs::path resolved = ResolvedPath(path);
  const std::string name = Lower(resolved.filename().string());
  bool hiveName = false;
  for (std::string_view hive : kHiveNames) hiveName = hiveName || name == hive;
  if (!hiveName) return false;
  const fs::path folder = resolved.parent_path();
  if (folder == ResolvedPath(prefixDir)) return true;
  struct stat folderSt{};
  struct stat prefixSt{};
  return ::stat(folder.c_str(), &folderSt) == 0 && ::stat(prefixDir.c_str(), &prefixSt) == 0 &&
         SameFile(folderSt, prefixSt);
}

namespace {

// Whether the open file starts with the header line of a log of ours.
bool IsPreviousLog(int fd) {
  const std::string expected = std::string(text::kLogHeader) + "\n";
  std::string head(expected.size(), '\0');
  return platform::ReadAllAt(fd, head) && head == expected;
}

// The reason in the system's Polish words, as every other file error.
std::string CannotOpen(const std::string& shown, const fs::path& path, int error) {
  return FormatText(text::kErrLogOpen, {shown + ": " + platform::ErrnoMessage(error, path)});
}

}  // namespace

std::string OpenRunLog(UnattendedLog& log, std::string_view given, const fs::path& prefixDir) {
  if (given.empty()) return std::string(text::kErrLogEmpty);
  const std::string shown(given);
  std::error_code ec;
  const fs::path path = fs::absolute(fs::path(shown), ec);
  if (ec) return CannotOpen(shown, fs::path(shown), ec.value());
  if (NamesRegistryFile(path, prefixDir)) return FormatText(text::kErrLogIsHive, {shown});
  // A regular file (or none yet) is opened without being cut, so that it is
  // read before it is replaced; anything else is opened for writing only
  // and without waiting (a pipe without a reader is refused at once).
  struct stat st{};
  const bool regular = ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
  const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (regular ? O_RDWR | O_CREAT : O_WRONLY);
  platform::Fd fd(::open(path.c_str(), flags, 0666));
  if (fd.get() < 0) return CannotOpen(shown, path, errno);
  if (::fstat(fd.get(), &st) != 0) return CannotOpen(shown, path, errno);
  if (S_ISDIR(st.st_mode)) return CannotOpen(shown, path, EISDIR);
  if (S_ISREG(st.st_mode)) {
    if (IsHiveFile(st, prefixDir)) return FormatText(text::kErrLogIsHive, {shown});
    if (st.st_size > 0 && !IsPreviousLog(fd.get())) return FormatText(text::kErrLogNotOurs, {shown});
    if (::ftruncate(fd.get(), 0) != 0) return CannotOpen(shown, path, errno);
  }
  // Writes wait as writes to a log do.
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status != -1) ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK);
  log.Adopt(fd.Release(), shown);
  log.Write(std::string(text::kLogHeader) + "\n");
  return "";
}

}  // namespace tvk
