/*
 * Stores and finds installation records as JSON files in one folder of the prefix. Names are
 * encoded into file names and back; a lookup tries the exact encoded name first, then compares the
 * decoded names of the files there. Reading goes through one bounded reader that accepts regular
 * files only, and then through the parser. Writing streams the document into a temporary file and
 * renames it over the path the same lookup gives.
 */
#include "lifecycle/record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <unordered_map>

#include "lifecycle/record_json.h"
#include "platform/files/fd.h"
#include "platform/files/files.h"
#include "resources/strings/lifecycle.h"
#include "support/text_format.h"

namespace tvk::lifecycle {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSuffix = ".json";

// A name as a file name: letters, digits and " _-.,()+" stay, every other
// byte (UTF-8 included) is %XX; a leading dot too, so no name is hidden,
// "." or "..".
std::string EncodeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Unsigned, because a negative char would index kHex out of range below.
    const auto c = static_cast<unsigned char>(name[i]);
    // strchr also matches the terminating zero of its string, so a 0 byte is ruled out first. Only
    // a leading dot is escaped: ".a.b" becomes "%2Ea.b".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       (c != 0 && std::strchr(" _-.,()+", c) != nullptr && !(c == '.' && i == 0));
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// Reverses EncodeName but accepts more: lower-case hex digits are read, and characters that
// EncodeName would escape pass unchanged.
std::optional<std::string> DecodeName(std::string_view file) {
  std::string out;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] != '%') {
      out += file[i];
      continue;
    }
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    // Two digits must follow: in "a%4" i is 1 and the size 3, so 3 >= 3 gives nullopt, while
    // "a%41" has size 4 and decodes to "aA".
    if (i + 2 >= file.size()) return std::nullopt;
    const int hi = digit(file[i + 1]);
    const int lo = digit(file[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

fs::path Folder(platform::Machine& machine) { return machine.dir() / std::string(kRecordsFolder); }

std::string ErrnoText(int error, const fs::path& path) {
  return platform::ErrnoMessage(error, path);
}

// The file's first `limit` bytes (all of a shorter one); `whole` tells
// whether that is all of it.
std::optional<std::string> ReadUpTo(const fs::path& path, std::size_t limit, int& error, bool& whole) {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from waiting on a FIFO that
  // has no writer. The type is then checked on the open descriptor, so the file checked is the
  // file read.
  platform::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    error = errno;
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    // fstat succeeded and set no errno, so a code is chosen here; it stands for every kind that is
    // not a regular file.
    error = EISDIR;
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  whole = size <= limit;
  // With a limit of 65536, a file of exactly that size counts as whole, while one of 100000 bytes
  // gives its first 65536 and `whole` false.
  std::string bytes(whole ? size : limit, '\0');
  if (!platform::ReadAllAt(fd.get(), bytes)) {
    error = EIO;
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> ReadWhole(const fs::path& path, int& error) {
  bool whole = true;
  // No size exceeds this limit, so the answer in `whole` is not needed.
  return ReadUpTo(path, std::numeric_limits<std::size_t>::max(), error, whole);
}

// Records' files of the folder with the names they encode.
std::vector<std::pair<std::string, fs::path>> RecordFiles(platform::Machine& machine) {
  std::vector<std::pair<std::string, fs::path>> out;
  std::error_code ec;
  // With the error_code form, a folder that is missing or cannot be opened gives an empty list,
  // not an exception.
  for (const auto& entry : fs::directory_iterator(Folder(machine), ec)) {
    const std::string file = entry.path().filename().string();
    // The size test keeps a file called just ".json" from yielding an empty name. EncodeName never
    // produces a leading dot, so skipping such files loses no record it named.
    if (file.size() <= kSuffix.size() || !file.ends_with(kSuffix) || file.front() == '.') continue;
    const std::optional<std::string> name = DecodeName(std::string_view(file).substr(0, file.size() - kSuffix.size()));
    if (name) out.emplace_back(*name, entry.path());
  }
  return out;
}


std::optional<fs::path> FindRecordFile(platform::Machine& machine, std::string_view name) {
  const fs::path exact = Folder(machine) / (EncodeName(name) + std::string(kSuffix));
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link at the exact path is no hit. The folder
  // scan that follows finds a record kept under another spelling.
  if (fs::is_regular_file(fs::symlink_status(exact, ec))) return exact;
  for (const auto& [recorded, path] : RecordFiles(machine)) {
    if (SameName(recorded, name)) return path;
  }
  return std::nullopt;
}

}  // namespace

std::string RecordPath(platform::Machine& machine, std::string_view name) {
  // Preferring the file found over a freshly encoded name lets a write under another spelling
  // replace the existing record, not add a second one beside it.
  if (const std::optional<fs::path> found = FindRecordFile(machine, name)) return found->string();
  return (Folder(machine) / (EncodeName(name) + std::string(kSuffix))).string();
}

std::vector<std::string> RecordedInstallations(platform::Machine& machine) {
  std::vector<std::string> names;
  for (const auto& [name, path] : RecordFiles(machine)) {
    int error = 0;
    std::string shown = name;
    // The head of the document names it (ParseRecordName); the rest is read
    // only where the head does not.
    constexpr std::size_t kHead = 64 << 10;
    bool whole = true;
    std::optional<std::string> bytes = ReadUpTo(path, kHead, error, whole);
    std::optional<std::string> recorded = bytes ? ParseRecordName(*bytes) : std::nullopt;
    // If the head was already the whole file, a second read could not yield a name, so it is left
    // out.
    if (bytes && !recorded && !whole) {
      bytes = ReadWhole(path, error);
      if (bytes) recorded = ParseRecordName(*bytes);
    }
    // A file that cannot be read, or that records an empty name, stays listed under its decoded
    // file name.
    if (recorded && !recorded->empty()) shown = std::move(*recorded);
    names.push_back(std::move(shown));
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return FoldedName(a) < FoldedName(b); });
  return names;
}

std::optional<InstallationRecord> ReadRecord(platform::Machine& machine, std::string_view name) {
  const std::optional<fs::path> path = FindRecordFile(machine, name);
  if (!path) return std::nullopt;
  int error = 0;
  const std::optional<std::string> bytes = ReadWhole(*path, error);
  if (!bytes) throw RecordError(FormatText(text::kRecordUnreadable, {path->string(), ErrnoText(error, *path)}));
  std::string why;
  std::optional<InstallationRecord> record = ParseRecord(*bytes, &why);
  if (!record) throw RecordError(FormatText(text::kRecordDamaged, {path->string(), why}));
  return record;
}

void WriteRecord(platform::Machine& machine, const InstallationRecord& record) {
  // The record serves as its own head, and it outlives the source, which exists only during this
  // call.
  WriteRecord(machine, record, ChangesOfRecord(record));
}

void WriteRecord(platform::Machine& machine, const InstallationRecord& head, const ChangeSource& changes) {
  const fs::path folder = Folder(machine);
  const fs::path path = RecordPath(machine, head.name);
  const auto fail = [&](int error, const fs::path& where) {
    throw RecordError(FormatText(text::kRecordNotWritten, {path.string(), ErrnoText(error, where)}));
  };
  // EEXIST is the normal case once a record has been written. If something other than a folder has
  // that name, opening the temporary file fails instead.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) fail(errno, folder);
  std::random_device rd;
  const fs::path temp = folder / (".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  platform::Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.get() < 0) fail(errno, temp);
  const auto failTemp = [&](int error) {
    ::unlink(temp.c_str());
    // The caller passed the errno value in before unlink could overwrite it, so the message keeps
    // the first cause.
    fail(error, path);
  };
  int error = 0;
  try {
    WriteDocument(head, changes, [&](std::string_view piece) {
      // WriteDocument is not told of a failed write and runs on; later pieces are dropped, so
      // `error` keeps the first failure.
      if (error == 0) error = platform::WriteAll(fd.get(), piece);
    });
  } catch (...) {
    ::unlink(temp.c_str());
    // Reading the changes may throw as well; the exception passes on as it is, not turned into a
    // RecordError here.
    throw;
  }
  if (error != 0) failTemp(error);
  // The content must be on the disk before the rename makes it visible, or a crash could leave the
  // record's name on incomplete data. Close is checked too, as some file systems report a write
  // error only there.
  if (::fsync(fd.get()) != 0) failTemp(errno);
  if (const int error = fd.Close(); error != 0) failTemp(error);
  if (::rename(temp.c_str(), path.c_str()) != 0) failTemp(errno);
  // Makes the rename itself last through a crash. A failure here is not reported, since the new
  // record is already in place.
  platform::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace tvk::lifecycle
