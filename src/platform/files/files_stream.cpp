// The open-file class. Every failure raises IoError naming the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/files/fd.h"
#include "platform/files/files.h"
#include "platform/files/files_internal.h"
#include "platform/files/file_site.h"
#include "resources/strings/files.h"

namespace tvk::platform {
namespace {

[[noreturn]] void Raise(std::string_view what, std::string_view path, std::uint32_t code) {
  SetLastError(code);
  throw IoError(code, detail::ErrorText(what, path, code));
}

detail::Resolved ResolvedOrRaise(std::string_view what, std::string_view path,
                                 std::optional<detail::Resolved> r, std::uint32_t error) {
  if (!r) Raise(what, path, error);
  return std::move(*r);
}

detail::Resolved ResolveOrRaise(std::string_view what, std::string_view path) {
  std::uint32_t error = 0;
  std::optional<detail::Resolved> r = detail::Resolve(path, error);
  return ResolvedOrRaise(what, path, std::move(r), error);
}

detail::Resolved FindOrRaise(std::string_view what, const ResolvedFolder& folder, std::string_view name,
                             const std::string& path) {
  std::uint32_t error = 0;
  std::optional<detail::Resolved> r = folder.Find(name, error);
  return ResolvedOrRaise(what, path, std::move(r), error);
}

constexpr std::string_view kOpenWhat = text::kFileCannotOpen;
constexpr std::string_view kCreateWhat = text::kFileCannotCreate;
constexpr std::string_view kReadWhat = text::kFileCannotRead;
constexpr std::string_view kWriteWhat = text::kFileCannotWrite;

constexpr const char* kDosAttrib = "user.DOSATTRIB";

// Opens for writing: refused for folders, read-only files and paths the
// machine's file writes refuse, as CreateFile refuses them. With O_TRUNC the file is
// a new one: an existing plain file is removed and created again, so that
// it gets the folder's default mode and no attribute of the old one; a link
// is written through to its target, which loses its hidden and system bits.
// A new file is never read-only: the umask takes no write bit of its owner.
int OpenForWriting(detail::Resolved r, std::string_view path, int flags,
                   std::filesystem::path* noted = nullptr) {
  struct stat st;
  const bool existed = r.found && stat(r.host.c_str(), &st) == 0;
  if (existed && (S_ISDIR(st.st_mode) || detail::ModeReadOnly(st.st_mode))) {
    Raise(kCreateWhat, path, kErrorAccessDenied);
  }
  if (existed && !S_ISREG(st.st_mode)) Raise(kCreateWhat, path, kErrorCantAccessFile);
  if (detail::ChangeForbidden(r)) Raise(kCreateWhat, path, kErrorAccessDenied);
  if (!detail::Redirect(r)) Raise(kCreateWhat, path, LastError());
  CurrentFileSite().writes().Opening(r.windows);
  struct stat link;
  const bool plain = existed && lstat(r.host.c_str(), &link) == 0 && S_ISREG(link.st_mode);
  FileSite& site = CurrentFileSite();
  const bool recording = site.RecordingChanges();
  // Through a link, the file written is the one the link leads to.
  std::filesystem::path written = r.host;
  if (recording && existed && !plain) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(r.host, ec);
    if (!ec) written = std::move(target);
  }
  if (recording && existed) detail::KeepPrevious(written, r.host);
  int fd = -1;
  if (plain && (flags & O_TRUNC) && unlink(r.host.c_str()) == 0) {
    fd = open(r.host.c_str(), (flags & ~O_TRUNC) | O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) fd = open(r.host.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) Raise(kCreateWhat, path, detail::Win32FromErrno(errno, r.host));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (existed && (flags & O_TRUNC)) fremovexattr(fd, kDosAttrib);
  if (!existed || (plain && (flags & O_TRUNC))) detail::GiveOwnerWrite(fd);
  if (!existed) detail::NoteCreated(r.host);
  if (recording) site.FileChanged(existed ? FileChange::Written : FileChange::Created, written);
  if (noted) *noted = std::move(written);
  return fd;
}

// Regular files only, and never a wait: the open does not block (a pipe
// without a writer, a device), and what it opened is checked before a byte
// is read.
int CheckedForReading(int fd, std::string_view path, struct stat* status = nullptr);

int OpenForReading(const detail::Resolved& r, std::string_view path) {
  const int fd = open(r.host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) Raise(kOpenWhat, path, detail::Win32FromErrno(errno, r.host));
  return CheckedForReading(fd, path);
}

// The open `fd`, refused (closed, raising) unless it is a regular file.
int CheckedForReading(int fd, std::string_view path, struct stat* status) {
  struct stat own;
  struct stat& st = status != nullptr ? *status : own;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    Raise(kOpenWhat, path, detail::Win32FromErrno(err, {}));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    Raise(kOpenWhat, path, S_ISDIR(st.st_mode) ? kErrorAccessDenied : kErrorCantAccessFile);
  }
  // O_NONBLOCK stays: it changes nothing for a regular file.
  return fd;
}

// A new file `name` in the folder held open as `dir`, when the folder's
// index says no entry of that name (in any letter case) is there: made
// with O_EXCL relative to the folder, with the checks and notes of
// OpenForWriting for a file that did not exist. -1 when the name is there
// after all (made meanwhile by someone else) or the folder is gone: the
// caller takes the general way. The file is made with `mode` (less the
// umask); whatever takes its owner's write permission, it gets it back.
int CreateNew(const ResolvedFolder& folder, std::string_view name, const std::string& path,
              mode_t mode = 0666, std::filesystem::path* noted = nullptr) {
  const detail::Resolved r = detail::EntryOf(*folder.resolved(), name);
  if (detail::ChangeForbidden(r)) Raise(kCreateWhat, path, kErrorAccessDenied);
  FileSite& site = CurrentFileSite();
  site.writes().Opening(r.windows);
  const std::string leaf(name);
  const int fd = openat(folder.descriptor(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    // Made meanwhile by someone else, or the held folder was removed (and
    // perhaps made again): the general way looks by the path.
    if (errno == EEXIST || errno == ENOENT) return -1;
    Raise(kCreateWhat, path, detail::Win32FromErrno(errno, r.host));
  }
  // Only where the owner's write permission may have been taken is the
  // new file's mode asked.
  if (!folder.NewFilesKeepOwnerWrite()) detail::GiveOwnerWrite(fd);
  detail::NoteCreatedAt(folder.descriptor(), leaf);
  if (site.RecordingChanges()) site.FileChanged(FileChange::Created, r.host);
  if (noted) *noted = r.host;
  return fd;
}

// Whether `name` can be made in `folder` by CreateNew: the folder is held
// open and its index knows no entry of that name.
bool SurelyNew(const ResolvedFolder& folder, std::string_view name) {
  // Under an overlay only a folder of the upper side takes new files by its
  // descriptor.
  const FileOverlay* overlay = detail::Overlay();
  if (overlay != nullptr) {
    return folder.descriptor() >= 0 && overlay->InUpper(folder.resolved()->host.native()) &&
           detail::HeldWhole(folder) && detail::PlainName(name) && !detail::MayHoldNoCaseHeld(folder, name);
  }
  return folder.descriptor() >= 0 && detail::PlainName(name) &&
         !detail::MayHoldNoCase(folder.descriptor(), folder.resolved()->host.c_str(), name);
}

// RehearseNewFile, with `surelyNew` the answer of SurelyNew(folder, name)
// when the caller has asked it already.
std::optional<std::uint32_t> RehearseNew(const ResolvedFolder& folder, std::string_view name, std::uint64_t size,
                                         std::string_view sourceHost, std::uint32_t lacking,
                                         std::optional<bool> surelyNew = std::nullopt) {
  FileOverlay* overlay = detail::Overlay();
  if (overlay == nullptr || !(surelyNew ? *surelyNew : SurelyNew(folder, name))) return std::nullopt;
  const std::string path = folder.PathOf(name);
  // The entry's paths as text: no path object is made for a file only noted.
  const std::string windows = detail::WindowsEntry(*folder.resolved(), name);
  std::string host = detail::HostEntry(folder.resolved()->host.native(), name);
  FileSite& site = CurrentFileSite();
  if (!site.writes().MayChange(windows)) {
    SetLastError(kErrorAccessDenied);
    Raise(kCreateWhat, path, kErrorAccessDenied);
  }
  site.writes().Opening(windows);
  const mode_t mode = ((0666 & ~static_cast<mode_t>(lacking)) & ~overlay->umask()) | S_IWUSR;
  // A new name, as the real copy makes it.
  if (site.RecordingChanges()) site.FileChangedAt(FileChange::Created, host);
  overlay->AddPhantom(std::move(host), size, mode, std::string(sourceHost));
  detail::NoteNotedAt(folder, std::string(name));
  const std::uint64_t granted = size == 0 ? 0 : site.writes().Writing(path, size);
  return granted < size ? kErrorDiskFull : kErrorSuccess;
}

}  // namespace

std::optional<std::uint32_t> RehearseNewFile(const ResolvedFolder& folder, std::string_view name, std::uint64_t size,
                                             std::string_view sourceHost, std::uint32_t lacking) {
  return RehearseNew(folder, name, size, sourceHost, lacking);
}

File File::OpenRead(std::string_view path) {
  return File(OpenForReading(ResolveOrRaise(kOpenWhat, path), path), std::string(path));
}

File File::OpenRead(const ResolvedFolder& folder, std::string_view name) {
  std::string path = folder.PathOf(name);
  if (detail::HeldWhole(folder) && detail::PlainName(name)) {
    // The name as written, relative to the folder; a name that is not there
    // as written is looked for without regard to case below.
    const std::string leaf(name);
    const int fd = openat(folder.descriptor(), leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
      const int checked = CheckedForReading(fd, path);
      return File(checked, std::move(path));
    }
    if (errno != ENOENT) Raise(kOpenWhat, path, detail::Win32FromErrno(errno, detail::EntryOf(*folder.resolved(), name).host));
  }
  const int fd = OpenForReading(FindOrRaise(kOpenWhat, folder, name, path), path);
  return File(fd, std::move(path));
}

File File::CreateAlways(std::string_view path) {
  std::filesystem::path noted;
  const int fd = OpenForWriting(ResolveOrRaise(kCreateWhat, path), path, O_TRUNC, &noted);
  File file(fd, std::string(path));
  file.FollowContent(std::move(noted));
  return file;
}

File File::CreateAlways(const ResolvedFolder& folder, std::string_view name) {
  std::string path = folder.PathOf(name);
  std::filesystem::path noted;
  if (SurelyNew(folder, name)) {
    if (const int fd = CreateNew(folder, name, path, 0666, &noted); fd >= 0) {
      File file(fd, std::move(path));
      file.FollowContent(std::move(noted));
      return file;
    }
  }
  const int fd = OpenForWriting(FindOrRaise(kCreateWhat, folder, name, path), path, O_TRUNC, &noted);
  File file(fd, std::move(path));
  file.FollowContent(std::move(noted));
  return file;
}

void File::FollowContent(std::filesystem::path host) {
  if (CurrentFileSite().KeepsContents()) content_ = std::make_unique<Content>(Content{std::move(host), std::nullopt, 0});
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      content_(std::move(other.content_)),
      pending_(std::move(other.pending_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    CloseQuietly();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    content_ = std::move(other.content_);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

File::~File() { CloseQuietly(); }

void File::CloseQuietly() noexcept {
  if (fd_ < 0) return;
  // A rehearsal's file left open by an error: its bytes go as far as they
  // can, for whatever of the rehearsal still looks at it.
  if (!pending_.empty()) WriteAll(fd_, pending_);
  close(std::exchange(fd_, -1));
}

std::size_t File::Read(void* buffer, std::size_t size) {
  if (fd_ < 0) Raise(kReadWhat, path_, kErrorAccessDenied);
  WritePending();
  for (;;) {
    const ssize_t n = read(fd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) Raise(kReadWhat, path_, detail::Win32FromErrno(errno, {}));
  }
}

void File::Write(const void* data, std::size_t size) { Write(data, size, true); }

void File::WriteUnhashed(const void* data, std::size_t size) { Write(data, size, false); }

void File::Write(const void* data, std::size_t size, bool hash) {
  // A rehearsal's files are thrown away, and nothing reads one while it is
  // written but through this object: small writes gather in memory and go
  // to the file in pieces (an installation log of thousands of records is
  // a handful of writes). Each write is still counted against the machine's
  // room as it is made, so a full disk fails the same write as in the run.
  constexpr std::size_t kBehind = std::size_t{64} << 10;
  if (fd_ < 0) Raise(kWriteWhat, path_, kErrorAccessDenied);
  const std::uint64_t granted = CurrentFileSite().writes().Writing(path_, size);
  const std::string_view bytes(static_cast<const char*>(data), static_cast<std::size_t>(granted));
  const bool behind = detail::Overlay() != nullptr && bytes.size() < kBehind;
  if (!behind || pending_.size() + bytes.size() > kBehind) WritePending();
  if (behind) {
    pending_.append(bytes);
  } else if (const int err = WriteAll(fd_, bytes)) {
    content_.reset();
    Raise(kWriteWhat, path_, detail::Win32FromErrno(err, {}));
  }
  if (content_) {
    if (hash) {
      if (!content_->digest) content_->digest.emplace();
      content_->digest->Update(data, static_cast<std::size_t>(granted));
    }
    content_->size += granted;
  }
  if (granted < size) Raise(kWriteWhat, path_, kErrorDiskFull);
}

void File::WritePending() {
  if (pending_.empty()) return;
  const int err = WriteAll(fd_, pending_);
  pending_.clear();
  if (err != 0) {
    content_.reset();
    Raise(kWriteWhat, path_, detail::Win32FromErrno(err, {}));
  }
}

void File::CopyFrom(File& source) {
  if (fd_ < 0) Raise(kWriteWhat, path_, kErrorAccessDenied);
  if (source.fd_ < 0) Raise(kReadWhat, source.path_, kErrorAccessDenied);
  WritePending();
  struct stat st;
  if (fstat(source.fd_, &st) != 0) Raise(kReadWhat, source.path_, detail::Win32FromErrno(errno, {}));
  // A pipe or a device has no size to go by, nor has a file of a system
  // folder that shows size 0: they are read to their end.
  if (!S_ISREG(st.st_mode) || st.st_size == 0) {
    std::vector<char> buffer(1u << 16);
    while (const std::size_t n = source.Read(buffer.data(), buffer.size())) Write(buffer.data(), n);
    return;
  }
  const off_t at = lseek(source.fd_, 0, SEEK_CUR);
  if (at < 0) Raise(kReadWhat, source.path_, detail::Win32FromErrno(errno, {}));
  detail::KeepSourcePrivacy(fd_, st.st_mode);
  if (st.st_size <= at) return;
  const auto size = static_cast<std::uint64_t>(st.st_size - at);
  const std::uint32_t code = detail::CopyData(source.fd_, fd_, size, st, {}, path_);
  if (code != kErrorSuccess) content_.reset();
  if (code == kErrorSourceChanged) Raise(kReadWhat, source.path_, code);
  if (code != kErrorSuccess) Raise(kWriteWhat, path_, code);
  // The kernel copied the bytes: the digest reads them from the source.
  if (content_ && !content_->digest) content_->digest.emplace();
  if (content_ && HashRange(source.fd_, at, size, *content_->digest)) {
    content_->size += size;
  } else {
    content_.reset();
  }
}

void File::Flush() {
  if (fd_ >= 0) WritePending();
  // A rehearsal's files are thrown away: none of them has to reach the disk.
  if (detail::Overlay() != nullptr) return;
  if (fd_ >= 0 && fsync(fd_) != 0 && errno != EINVAL) {
    Raise(kWriteWhat, path_, detail::Win32FromErrno(errno, {}));
  }
}

std::uint64_t File::Tell() const {
  const off_t at = fd_ < 0 ? -1 : lseek(fd_, 0, SEEK_CUR);
  if (at < 0) Raise(kReadWhat, path_, detail::Win32FromErrno(fd_ < 0 ? EBADF : errno, {}));
  return static_cast<std::uint64_t>(at) + pending_.size();
}

void File::TruncateTo(std::uint64_t size) {
  if (fd_ < 0) Raise(kWriteWhat, path_, kErrorAccessDenied);
  WritePending();
  // A digest cannot be taken back: a file cut back is left to be read.
  if (content_ && content_->size != size) content_.reset();
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0 || lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
    Raise(kWriteWhat, path_, detail::Win32FromErrno(errno, {}));
  }
}

namespace {

// CopyFolderEntry through the File class, one question at a time.
EntryCopy CopyEntryInFull(const ResolvedFolder& source, const LinkFence& fence, const ResolvedFolder& target,
                          std::string_view name) {
  if (fence.Leaves(name)) return {EntryCopy::LinkLeaves, kErrorSuccess, {}};
  const std::uint32_t attributes = GetFileAttributes(target, name);
  if (attributes != kInvalidAttributes && (attributes & kAttrReadOnly) && !(attributes & kAttrDirectory)) {
    const std::string path = target.PathOf(name);
    const std::uint32_t now = GetFileAttributes(path);
    if (now != kInvalidAttributes && (now & kAttrReadOnly)) SetFileAttributes(path, now & ~kAttrReadOnly);
  }
  File in = File::OpenRead(source, name);
  if (in.IsSameAs(target, name)) return {EntryCopy::SameFile, kErrorSuccess, {}};
  File out = File::CreateAlways(target, name);
  try {
    out.CopyFrom(in);
    out.Close();
  } catch (const IoError& e) {
    return {EntryCopy::Failed, e.code(), e.what()};
  }
  return {EntryCopy::Copied, kErrorSuccess, {}};
}

// Whether this process reads the file `st` describes as its owner, with the
// owner's read permission: the host then lets it open the file for reading.
bool OwnerMayRead(const struct stat& st) {
  static const uid_t user = geteuid();  // the installer never changes it
  return st.st_uid == user && (st.st_mode & S_IRUSR) != 0;
}

EntryCopy Failure(std::string_view what, std::string_view path, std::uint32_t code) {
  SetLastError(code);
  return {EntryCopy::Failed, code, detail::ErrorText(what, path, code)};
}

// CopyFolderEntry; in a rehearsal `targetNew` is SurelyNew(target, name)
// when the caller has asked it already.
EntryCopy CopyEntry(const ResolvedFolder& source, const LinkFence& fence, const ResolvedFolder& target,
                    std::string_view name, std::optional<bool> targetNew, CopyDigests* digests) {
  if (!detail::HeldWhole(source) || !detail::PlainName(name)) return CopyEntryInFull(source, fence, target, name);
  const std::string leaf(name);
  FileOverlay* overlay = detail::Overlay();
  // The source's host path, for a rehearsal's notes.
  const std::string sourceHost = overlay != nullptr ? detail::HostEntry(source.resolved()->host.native(), leaf) : std::string();
  // A rehearsal's copy of a file it noted but did not make (an extracted
  // file) is noted in turn, with that file's size and bytes.
  if (overlay != nullptr) {
    std::uint64_t size = 0;
    std::string bytesOf;
    if (overlay->Phantom(sourceHost, size, bytesOf) && !fence.PlainEntryLeaves(name).value_or(true)) {
      if (const auto rehearsed = RehearseNew(target, name, size, bytesOf, 0, targetNew)) {
        if (*rehearsed != kErrorSuccess) return Failure(kWriteWhat, target.PathOf(name), *rehearsed);
        return {EntryCopy::Copied, kErrorSuccess, {}};
      }
    }
  }
  // Without following a link: a link is judged by the fence first. A
  // rehearsal reads none of the source: where the source's owner bits show
  // that this process may read it, it is not opened.
  struct stat st;
  Fd in;
  if (overlay == nullptr || fstatat(source.descriptor(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !OwnerMayRead(st)) {
    in.Reset(openat(source.descriptor(), leaf.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (in.get() < 0) return CopyEntryInFull(source, fence, target, name);
    if (fstat(in.get(), &st) != 0) st.st_mode = 0;
  }
  if (!S_ISREG(st.st_mode) || st.st_size == 0) {
    in.Reset();
    return CopyEntryInFull(source, fence, target, name);
  }
  if (const std::optional<bool> leaves = fence.PlainEntryLeaves(name); !leaves) {
    in.Reset();
    return CopyEntryInFull(source, fence, target, name);
  } else if (*leaves) {
    return {EntryCopy::LinkLeaves, kErrorSuccess, {}};
  }
  const std::string path = target.PathOf(name);
  // The copy lets no more users read it than its source does: it is made
  // without the group's and others' permissions that the source lacks.
  const mode_t lacking = ~st.st_mode & (S_IRWXG | S_IRWXO);
  // A target that is there already (read-only, the source itself, a link)
  // takes the general way; a new one is neither. A rehearsal notes a new
  // one instead of making it.
  if (overlay != nullptr) {
    if (const auto rehearsed =
            RehearseNew(target, name, static_cast<std::uint64_t>(st.st_size), sourceHost, lacking, targetNew)) {
      if (*rehearsed != kErrorSuccess) return Failure(kWriteWhat, path, *rehearsed);
      return {EntryCopy::Copied, kErrorSuccess, {}};
    }
  }
  if (overlay != nullptr || !SurelyNew(target, name)) {
    in.Reset();
    return CopyEntryInFull(source, fence, target, name);
  }
  std::filesystem::path noted;
  Fd out(CreateNew(target, name, path, 0666 & ~lacking, &noted));
  if (out.get() < 0) {
    in.Reset();
    return CopyEntryInFull(source, fence, target, name);
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::uint32_t code = detail::CopyData(in.get(), out.get(), size, st, {}, path);
  if (code == kErrorSourceChanged) return Failure(kReadWhat, source.PathOf(name), code);
  if (code != kErrorSuccess) return Failure(kWriteWhat, path, code);
  if (const int err = out.Close(); err != 0 && err != EINTR) {
    return Failure(kWriteWhat, path, detail::Win32FromErrno(err, {}));
  }
  // The kernel copied the bytes: the digest reads them from the source
  // (one read for a small file), beside the next copy where it can.
  if (CurrentFileSite().KeepsContents()) {
    if (digests != nullptr) {
      digests->Add(std::move(in), size, std::move(noted));
    } else if (Sha256 digest; HashRange(in.get(), 0, size, digest)) {
      detail::GiveContent(noted, digest, size);
    }
  }
  return {EntryCopy::Copied, kErrorSuccess, {}};
}

}  // namespace

EntryCopy CopyFolderEntry(const ResolvedFolder& source, const LinkFence& fence, const ResolvedFolder& target,
                          std::string_view name, CopyDigests* digests) {
  return CopyEntry(source, fence, target, name, std::nullopt, digests);
}

EntryCopy MoveFolderEntry(const ResolvedFolder& source, const LinkFence& fence, const ResolvedFolder& target,
                          std::string_view name, CopyDigests* digests) {
  // A new name only, into a held folder whose new files get their mode from
  // the umask alone, and a regular file with the mode a copy would get
  // there: the file moved is then what a copy would have made, and it
  // never replaces anything.
  if (detail::Overlay() != nullptr) {
    // A rehearsal extracted the file as a note of its size, not as a file:
    // where the target would take the move, the move is noted as the real
    // run notes it (the source gone, then the target new), and the target
    // is put in place as every rehearsed copy is; the source stays in the
    // overlay until its folder goes.
    std::optional<bool> targetNew;
    if (source.resolved()) {
      targetNew = SurelyNew(target, name);
      if (*targetNew && target.NewFilesKeepOwnerWrite()) {
        if (FileSite& site = CurrentFileSite(); site.RecordingChanges()) {
          site.FileChanged(FileChange::Removed, detail::EntryOf(*source.resolved(), name).host);
        }
      }
    }
    return CopyEntry(source, fence, target, name, targetNew, digests);
  }
  if (source.descriptor() < 0 || !SurelyNew(target, name) || !target.NewFilesKeepOwnerWrite()) {
    return CopyFolderEntry(source, fence, target, name, digests);
  }
  const std::string leaf(name);
  struct stat st;
  if (fstatat(source.descriptor(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return CopyFolderEntry(source, fence, target, name, digests);
  }
  const mode_t lacking = ~st.st_mode & (S_IRWXG | S_IRWXO);
  if ((st.st_mode & 07777) != (0666 & ~lacking & ~target.NewFilesUmask())) {
    return CopyFolderEntry(source, fence, target, name, digests);
  }
  const detail::Resolved from = detail::EntryOf(*source.resolved(), name);
  const detail::Resolved to = detail::EntryOf(*target.resolved(), name);
  if (!CurrentFileSite().writes().MayChange(from.windows)) return CopyFolderEntry(source, fence, target, name, digests);
  if (detail::ChangeForbidden(to)) Raise(kCreateWhat, target.PathOf(name), kErrorAccessDenied);
  CurrentFileSite().writes().Opening(to.windows);
  // Made meanwhile by someone else, another file system, or no such rename
  // there: the copy takes it, as it takes any name that is not new.
  if (renameat2(source.descriptor(), leaf.c_str(), target.descriptor(), leaf.c_str(), RENAME_NOREPLACE) != 0) {
    return CopyFolderEntry(source, fence, target, name, digests);
  }
  // The source folder's index sees the change by the folder's new stamp.
  detail::NoteCreatedAt(target.descriptor(), leaf);
  // Noted as what it is from outside: the source gone, the target a new
  // file made where none was, with the content the source was written with.
  if (FileSite& site = CurrentFileSite(); site.RecordingChanges()) {
    site.FileChanged(FileChange::Removed, from.host);
    site.FileChanged(FileChange::Created, to.host);
    if (site.KeepsContents()) site.ContentMoved(from.host, to.host);
  }
  return {EntryCopy::Copied, kErrorSuccess, {}};
}

bool File::IsSameAs(const ResolvedFolder& folder, std::string_view name) const {
  std::uint32_t error = 0;
  const std::optional<detail::Resolved> r = folder.Find(name, error);
  struct stat mine, other;
  if (fd_ < 0 || !r || fstat(fd_, &mine) != 0 || stat(r->host.c_str(), &other) != 0) return false;
  return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

void File::Close() {
  if (fd_ < 0) return;
  const int fd = std::exchange(fd_, -1);
  std::unique_ptr<Content> content = std::move(content_);
  const int pendingErr = pending_.empty() ? 0 : WriteAll(fd, pending_);
  pending_.clear();
  if (close(fd) != 0 && errno != EINTR) {
    Raise(kWriteWhat, path_, detail::Win32FromErrno(errno, {}));
  }
  if (pendingErr != 0) Raise(kWriteWhat, path_, detail::Win32FromErrno(pendingErr, {}));
  if (!content) return;
  if (!content->digest) content->digest.emplace();  // nothing written: the digest of no bytes
  detail::GiveContent(content->host, *content->digest, content->size);
}

void File::Close(Sha256 digest) {
  if (content_) content_->digest = std::move(digest);
  Close();
}

}  // namespace tvk::platform
