#include "platform/formats/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/file_site.h"
#include "platform/formats/zip_ahead.h"
#include "platform/formats/zip_reason.h"
#include "resources/strings/files.h"
#include "resources/strings/zip.h"

namespace tvk::platform {
namespace {

// Bounds that keep an archive from filling the disk (a "ZIP bomb"): no
// entry larger than this, and no entry above the floor that grows more than
// the ratio over its compressed size (the product's files stay far below
// it; deflate reaches about 1000 only on runs of one byte).
constexpr std::uint64_t kMaxEntrySize = std::uint64_t{2} << 30;
constexpr std::uint64_t kRatioFloor = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxRatio = 100;
// No entry lies deeper than this below the folder: the product's archives
// are flat, and a deeper one only costs time and file handles (every level
// is a folder to make, and later to delete).
constexpr std::size_t kMaxDepth = 256;

struct ArchiveCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

[[noreturn]] void Damaged(std::string_view archive, std::string_view why) {
  std::string m(text::kZipDamaged);
  m += archive;
  m += text::kZipDamagedTail;
  m += why;
  throw ZipError(m);
}

// The archive's bytes for libzip, read ahead in large pieces with pread:
// libzip asks for each entry's header and data in small reads at moving
// places, which from a plain file would cost a seek and a read each.
class ArchiveReader {
 public:
  static constexpr std::size_t kAhead = 256 << 10;

  ArchiveReader(int fd, std::uint64_t size) : fd_(fd), size_(size) { zip_error_init(&error_); }
  ~ArchiveReader() {
    close(fd_);
    zip_error_fini(&error_);
  }
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<ArchiveReader*>(self)->Run(data, length, command);
  }

 private:
  zip_int64_t Run(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN: at_ = 0; return 0;
      case ZIP_SOURCE_READ: return Read(static_cast<char*>(data), length);
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = size_;
        st->valid = ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_FREE: delete this; return 0;
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(at_, size_, data, length, &error_);
        if (to < 0) return -1;
        at_ = static_cast<std::uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(at_);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  // Up to `length` bytes from the current place; fewer only at the end.
  zip_int64_t Read(char* out, zip_uint64_t length) {
    zip_uint64_t done = 0;
    while (done < length && at_ < size_) {
      if (at_ < bufferAt_ || at_ >= bufferAt_ + held_) {
        if (!Fill()) return -1;
        if (held_ == 0) break;  // the file ended early: it shrank
      }
      const std::size_t from = static_cast<std::size_t>(at_ - bufferAt_);
      const std::size_t n = static_cast<std::size_t>(std::min<zip_uint64_t>(length - done, held_ - from));
      std::memcpy(out + done, buffer_.get() + from, n);
      done += n;
      at_ += n;
    }
    return static_cast<zip_int64_t>(done);
  }

  // The buffer is made at the first read and never cleared: only the pages
  // a read fills are touched.
  bool Fill() {
    if (!buffer_) buffer_.reset(new char[kAhead]);
    for (;;) {
      const ssize_t n = pread(fd_, buffer_.get(), kAhead, static_cast<off_t>(at_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        zip_error_set(&error_, ZIP_ER_READ, errno);
        held_ = 0;
        return false;
      }
      held_ = static_cast<std::size_t>(n);
      bufferAt_ = at_;
      return true;
    }
  }

  int fd_;
  std::uint64_t size_;
  std::uint64_t at_ = 0;
  std::uint64_t bufferAt_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::size_t held_ = 0;  // bytes of the buffer read from bufferAt_ on
  zip_error_t error_;
};

// An archive file as its status shows it: while none of these moved, its
// bytes are those that were read.
struct ArchiveStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  bool operator==(const ArchiveStamp& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// The archives whose every local header libzip has checked against the
// central directory (ZIP_CHECKCONS), as they were then. A run opens each
// archive twice, to count its entries and to unpack them; checking an
// unchanged file again would read all of it again for the same verdict.
// A file changed in between (its size, times or identity moved) is checked
// anew. Few entries, so a list; any thread.
class CheckedArchives {
 public:
  bool Has(const ArchiveStamp& stamp) {
    const std::lock_guard lock(mutex_);
    return std::find(stamps_.begin(), stamps_.end(), stamp) != stamps_.end();
  }
  void Add(const ArchiveStamp& stamp) {
    const std::lock_guard lock(mutex_);
    if (std::find(stamps_.begin(), stamps_.end(), stamp) != stamps_.end()) return;
    if (stamps_.size() >= kKept) stamps_.erase(stamps_.begin());
    stamps_.push_back(stamp);
  }

 private:
  static constexpr std::size_t kKept = 32;
  std::mutex mutex_;
  std::vector<ArchiveStamp> stamps_;
};

CheckedArchives& Checked() {
  static CheckedArchives checked;
  return checked;
}

// libzip on the archive file `host` of `size` bytes, read through an
// ArchiveReader; null with `code` set as zip_open sets it. Its local
// headers are checked against the central directory, unless this very
// file was checked before.
zip_t* OpenZip(const std::filesystem::path& host, std::uint64_t size, int& code) {
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    code = ZIP_ER_OPEN;
    return nullptr;
  }
  struct stat st;
  std::optional<ArchiveStamp> stamp;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    stamp = ArchiveStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  const bool checked = stamp && Checked().Has(*stamp);
  auto* reader = new ArchiveReader(fd, size);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(&ArchiveReader::Callback, reader, &error);
  if (source == nullptr) {
    delete reader;
    code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    return nullptr;
  }
  zip_t* za = zip_open_from_source(source, checked ? ZIP_RDONLY : ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (za == nullptr) {
    zip_source_free(source);  // frees the reader
    code = zip_error_code_zip(&error);
  } else if (stamp && !checked) {
    Checked().Add(*stamp);
  }
  zip_error_fini(&error);
  return za;
}

Archive OpenArchive(std::string_view archive) {
  std::filesystem::path host;
  try {
    host = HostPath(archive);
  } catch (const PathError& e) {
    throw ZipError(std::string(text::kZipCannotOpen) + std::string(archive) + "\": " + e.what());
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(host, ec);
  if (ec) {
    throw ZipError(std::string(text::kZipCannotOpen) + std::string(archive) + "\": " +
                   SystemErrorMessage(kErrorFileNotFound));
  }
  // libzip takes an empty file for an empty archive; a real one has at
  // least its end-of-central-directory record.
  if (size == 0) Damaged(archive, text::kZipNotAZip);
  int code = 0;
  zip_t* za = OpenZip(host, size, code);
  if (za == nullptr) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    const std::string why = ZipReason(&err);
    zip_error_fini(&err);
    Damaged(archive, why);
  }
  return Archive(za);
}

// The relative Windows path of an entry below the target, or the reason
// why the entry is refused. Folder entries end with a backslash.
struct PlacedName {
  std::string path;
  bool folder = false;
};

bool IsForbiddenChar(unsigned char c) {
  return c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

std::optional<PlacedName> PlaceEntry(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  PlacedName out;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    for (unsigned char c : part)
      if (IsForbiddenChar(c)) return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!out.path.empty()) out.path += '\\';
      out.path += part;
    }
    start = end + 1;
  }
  const char last = name.back();
  out.folder = last == '/' || last == '\\';
  if (out.path.empty() && !out.folder) return std::nullopt;
  return out;
}

std::uint64_t Little(const std::string& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

std::optional<std::string> ReadAt(std::ifstream& in, std::uint64_t at, std::uint64_t size) {
  if (size > (std::uint64_t{1} << 31)) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(static_cast<std::streamoff>(at));
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

// The names of the archive's entries as its central directory stores them,
// byte for byte: libzip shows a NUL in a name as a blank and a control
// character of a name without the UTF-8 flag as a CP437 picture ('\x01' as
// a smiling face), so a name is judged by its stored bytes. The directory
// is found from its end record (and the ZIP64 one), counted back from
// where that record lies, so data before the archive does not matter.
// nullopt when it is not found as `count` entries.
std::optional<std::vector<std::string>> StoredNames(const std::filesystem::path& host, std::uint64_t count) {
  std::ifstream in(host, std::ios::binary);
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(host, ec);
  if (!in || ec || size < 22) return std::nullopt;
  const std::uint64_t tailSize = std::min<std::uint64_t>(size, 22 + 65535);
  const std::optional<std::string> tail = ReadAt(in, size - tailSize, tailSize);
  if (!tail) return std::nullopt;
  const std::size_t end = tail->rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos || end + 22 > tail->size()) return std::nullopt;
  const std::uint64_t endAt = size - tailSize + end;
  std::uint64_t dirSize = Little(*tail, end + 12, 4);
  std::uint64_t dirEnd = endAt;  // the directory ends where the end records begin
  if (dirSize == 0xFFFFFFFF || Little(*tail, end + 10, 2) == 0xFFFF) {
    if (end < 20 || tail->compare(end - 20, 4, std::string("PK\x06\x07", 4)) != 0) return std::nullopt;
    const std::uint64_t zip64At = Little(*tail, end - 20 + 8, 8);
    const std::optional<std::string> zip64 = ReadAt(in, zip64At, 56);
    if (!zip64 || zip64->compare(0, 4, std::string("PK\x06\x06", 4)) != 0) return std::nullopt;
    dirSize = Little(*zip64, 40, 8);
    dirEnd = zip64At;
  }
  if (dirSize > dirEnd) return std::nullopt;
  const std::optional<std::string> dir = ReadAt(in, dirEnd - dirSize, dirSize);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  std::size_t at = 0;
  while (names.size() < count) {
    if (at + 46 > dir->size() || dir->compare(at, 4, std::string("PK\x01\x02", 4)) != 0) return std::nullopt;
    const auto nameSize = static_cast<std::size_t>(Little(*dir, at + 28, 2));
    const auto rest = static_cast<std::size_t>(Little(*dir, at + 30, 2) + Little(*dir, at + 32, 2));
    if (at + 46 + nameSize + rest > dir->size()) return std::nullopt;
    names.push_back(dir->substr(at + 46, nameSize));
    at += 46 + nameSize + rest;
  }
  return names;
}

// A stored name holding a byte Windows never allows in a file name (a
// control character, NUL included).
bool HasControlByte(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The name as it can be shown: each control byte as "\xNN".
std::string Shown(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

bool IsSymbolicLink(zip_t* za, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

std::string JoinBelow(std::string_view folder, std::string_view relative) {
  std::string p(folder);
  if (p.empty() || p.back() != '\\') p += '\\';
  p += relative;
  return p;
}

std::string ParentOf(const std::string& path) {
  const auto cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

void MakeFolder(std::string_view archive, const std::string& folder) {
  if (!CreateDirectoryTree(folder))
    Damaged(archive, std::string(text::kZipWriteFailed) + folder + " (" + SystemErrorMessage(LastError()) + ")");
}

// The folder that the last file went into, resolved once for the files
// that follow it there.
struct CurrentFolder {
  std::string path;  // made by the extraction, or the target folder itself
  std::optional<ResolvedFolder> resolved;
};

// Whether the archive's directory shows the entry's data as libzip reads
// it: a compression method libzip inflates, and no encryption. Opening such
// an entry reads only its local header, which the archive's opening
// compared with the directory already.
bool OpensAsListed(const zip_stat_t& st) {
  return (st.valid & ZIP_STAT_COMP_METHOD) && zip_compression_method_supported(st.comp_method, 0) &&
         (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method == ZIP_EM_NONE;
}

// The declared size of a file entry, refused when it is a bomb; `opens`
// tells whether it OpensAsListed.
std::uint64_t CheckedSize(zip_t* za, zip_uint64_t index, std::string_view archive, const char* name, bool& opens) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, index, 0, &st) != 0) Damaged(archive, ZipReason(za));
  opens = OpensAsListed(st);
  const std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  const std::uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  if (size > kMaxEntrySize) Damaged(archive, std::string(text::kZipEntryTooLarge) + name);
  if (size > kRatioFloor && (packed == 0 || size / packed > kMaxRatio)) {
    Damaged(archive, std::string(text::kZipBombEntry) + name);
  }
  return size;
}

[[noreturn]] void CannotExtract(std::string_view archive, const std::string& why) {
  throw ZipError(std::string(text::kZipCannotExtract) + std::string(archive) + "\": " + why);
}

// Refuses the archive before anything is written when its files do not fit
// into the free space of the folder's file system.
void CheckRoom(std::string_view archive, std::string_view folder, std::uint64_t total) {
  const std::optional<std::uint64_t> free = FreeSpace(folder);
  if (!free || total <= *free) return;
  throw ZipError(std::string(text::kZipCannotExtract) + std::string(archive) + std::string(text::kZipNoRoomNeed) +
                 std::to_string(total) + std::string(text::kZipNoRoomFolder) + std::string(folder) +
                 std::string(text::kZipNoRoomFree) + std::to_string(*free) + ". " + SystemErrorMessage(kErrorDiskFull));
}

// The folder of `target` made and held, and the leaf name of `target` in it.
std::string_view PlaceFile(std::string_view archive, const std::string& target, CurrentFolder& current) {
  const std::string parent = ParentOf(target);
  if (parent != current.path) {
    MakeFolder(archive, parent);
    current.path = parent;
    current.resolved.reset();
  }
  if (!current.resolved) current.resolved.emplace(current.path);
  return std::string_view(target).substr(parent.size() + 1);
}

// One entry read on this thread, as a rehearsal extracts it. A rehearsal
// reads no entry's data (its file is noted with the size the directory
// declares), so it opens only an entry that the directory shows libzip
// cannot read (`opens` false: not OpensAsListed), to fail on it as the
// extraction does.
void ExtractFile(zip_t* za, zip_uint64_t index, std::string_view archive, const std::string& target,
                 char* buffer, CurrentFolder& current, std::uint64_t declared, const std::string& name, bool opens) {
  EntryPieces entry(za);
  bool open = false;
  const auto openEntry = [&] {
    if (std::optional<std::string> why = entry.Open(index, declared, name)) Damaged(archive, *why);
    open = true;
  };
  if (CurrentFileSite().overlay() == nullptr || !opens) openEntry();
  const std::string_view leaf = PlaceFile(archive, target, current);
  // A rehearsal notes the file with the size the archive declares for it.
  if (const auto rehearsed = RehearseNewFile(*current.resolved, leaf, declared, {})) {
    if (*rehearsed != kErrorSuccess) {
      throw IoError(*rehearsed, std::string(text::kFileCannotWrite) + " \"" + target + "\". " + SystemErrorMessage(*rehearsed));
    }
    return;
  }
  // Where the rehearsal cannot note the file, it writes it as the
  // extraction does (into its overlay), and reads the entry for it.
  if (!open) openEntry();
  File out = File::CreateAlways(*current.resolved, leaf);
  std::string why;
  while (const std::optional<std::size_t> n = entry.Read(buffer, why)) {
    if (*n == 0) {
      out.Close();
      return;
    }
    out.Write(buffer, *n);
  }
  Damaged(archive, why);
}

// One entry as the worker read it ahead: the same file, written with the
// same pieces, refused at the same point.
void WriteInflated(InflatedAhead& ahead, std::string_view archive, const std::string& target, CurrentFolder& current) {
  InflatedAhead::Step step = ahead.Next();
  if (step.kind == InflatedAhead::Step::Thrown) std::rethrow_exception(step.error);
  if (step.kind == InflatedAhead::Step::Failed) Damaged(archive, step.why);
  const std::string_view leaf = PlaceFile(archive, target, current);
  File out = File::CreateAlways(*current.resolved, leaf);
  for (;; step = ahead.Next()) {
    switch (step.kind) {
      case InflatedAhead::Step::Piece: out.WriteUnhashed(step.data, step.size); break;
      case InflatedAhead::Step::End:
        if (step.digest) {
          out.Close(std::move(*step.digest));
        } else {
          out.Close();
        }
        return;
      case InflatedAhead::Step::Failed: Damaged(archive, step.why);
      case InflatedAhead::Step::Thrown: std::rethrow_exception(step.error);
    }
  }
}

}  // namespace

std::uint64_t ZipEntryCount(std::string_view archive) {
  Archive za = OpenArchive(archive);
  const zip_int64_t n = zip_get_num_entries(za.get(), 0);
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

bool ZipExtractAll(std::string_view archive, std::string_view folder, const std::function<bool()>& cancelled) {
  Archive za = OpenArchive(archive);
  const zip_int64_t count = zip_get_num_entries(za.get(), 0);
  std::string folderHost;
  try {
    folderHost = HostPath(folder).string();
  } catch (const PathError& e) {
    CannotExtract(archive, e.what());
  }
  // Every entry is checked before the first byte is written, so a hostile
  // archive leaves nothing behind.
  std::vector<PlacedName> placed;
  std::vector<std::uint64_t> sizes;
  std::vector<std::string> names;
  std::vector<bool> opens;
  placed.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  std::uint64_t total = 0;
  // The archive's host path resolved when it was opened.
  const std::optional<std::vector<std::string>> stored =
      StoredNames(HostPath(archive), count > 0 ? static_cast<std::uint64_t>(count) : 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za.get(), index, ZIP_FL_ENC_GUESS);
    if (raw == nullptr) Damaged(archive, ZipReason(za.get()));
    // A name a folder file could not have is refused as the folder copy
    // refuses it, by the system's text of an invalid name.
    if (stored && HasControlByte((*stored)[static_cast<std::size_t>(i)])) {
      Damaged(archive, std::string(text::kZipEntryName) + Shown((*stored)[static_cast<std::size_t>(i)]) +
                           std::string(text::kZipEntryNameTail) + SystemErrorMessage(kErrorInvalidName));
    }
    if (IsSymbolicLink(za.get(), index)) Damaged(archive, std::string(text::kZipLinkEntry) + raw);
    auto p = PlaceEntry(raw);
    if (!p) Damaged(archive, std::string(text::kZipUnsafeEntry) + raw);
    // Too deep, or too long for the system to name: refused at once,
    // whatever its depth, instead of being found out level by level.
    const auto depth = static_cast<std::size_t>(std::count(p->path.begin(), p->path.end(), '\\')) + 1;
    if (depth > kMaxDepth || folderHost.size() + 1 + p->path.size() >= PATH_MAX) {
      Damaged(archive, std::string(text::kZipNameTooLong) + raw);
    }
    bool listed = true;
    const std::uint64_t size = p->folder ? 0 : CheckedSize(za.get(), index, archive, raw, listed);
    total += size;
    sizes.push_back(size);
    opens.push_back(listed);
    names.emplace_back(raw);
    placed.push_back(std::move(*p));
  }
  CheckRoom(archive, folder, total);
  CurrentFolder current{std::string(folder), std::nullopt};
  while (!current.path.empty() && current.path.back() == '\\') current.path.pop_back();
  // A rehearsal reads an entry only where it writes it, on this thread; a
  // real extraction has the entries read ahead beside the writing.
  std::unique_ptr<char[]> buffer;
  std::optional<InflatedAhead> ahead;
  if (CurrentFileSite().overlay() == nullptr) {
    std::vector<zip_uint64_t> files;
    std::vector<std::uint64_t> declared;
    std::vector<std::string> fileNames;
    for (zip_int64_t i = 0; i < count; ++i) {
      const auto at = static_cast<std::size_t>(i);
      if (placed[at].folder) continue;
      files.push_back(static_cast<zip_uint64_t>(i));
      declared.push_back(sizes[at]);
      fileNames.push_back(names[at]);
    }
    try {
      ahead.emplace(za.get(), std::move(files), std::move(declared), std::move(fileNames),
                    CurrentFileSite().KeepsContents());
    } catch (const std::system_error&) {
      // No thread to be had: the entries are read here, as a rehearsal reads them.
    }
  }
  if (!ahead) buffer.reset(new char[kPieceSize]);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (cancelled && cancelled()) return false;
    const auto at = static_cast<std::size_t>(i);
    const PlacedName& p = placed[at];
    const std::string target = JoinBelow(folder, p.path);
    try {
      if (p.folder) {
        if (!p.path.empty()) MakeFolder(archive, target);
        continue;
      }
      if (ahead) {
        WriteInflated(*ahead, archive, target, current);
      } else {
        ExtractFile(za.get(), static_cast<zip_uint64_t>(i), archive, target, buffer.get(), current, sizes[at], names[at],
                    opens[at]);
      }
    } catch (const ZipError&) {
      throw;
    } catch (const IoError& e) {
      CannotExtract(archive, e.what());
    } catch (const PathError& e) {
      CannotExtract(archive, e.what());
    }
  }
  return true;
}

}  // namespace tvk::platform
