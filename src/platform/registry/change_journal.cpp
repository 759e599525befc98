/*
 * Keeps a log of file and registry changes as one compact byte string while at least one
 * ChangeRecording is alive, and decodes it again in order. Each entry is three fixed bytes, a path
 * number and then only the members that are set. Folders and file names are stored once in tables
 * and named by number, and large before-images go to an unnamed temporary file. For a file,
 * Previous comes before NoteFile, which takes the waiting bytes into its entry; Content follows a
 * write. Recordings share the log and differ only in where they start, and the last one to end
 * clears it.
 */
#include "platform/registry/change_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace tvk::platform {
namespace {

// Writes seven bits per byte, lowest first, with the high bit set on every byte but the last. 300
// becomes 0xAC 0x02: 44 with the high bit, then 300 >> 7 = 2. Numbers below 128 take one byte.
void PutNumber(std::string& out, std::uint64_t n) {
  while (n >= 0x80) {
    out += static_cast<char>((n & 0x7F) | 0x80);
    n >>= 7;
  }
  out += static_cast<char>(n);
}

// Reads what PutNumber wrote and leaves `at` just behind it: 0xAC 0x02 gives 44 + (2 << 7) = 300.
// `at` must stand on the first byte of a complete number, as nothing here checks for the end of
// the text.
std::uint64_t TakeNumber(std::string_view in, std::size_t& at) {
  std::uint64_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return n;
  }
}

// Where a path's last name begins: after its last separator ('/' of host
// paths, '\\' of Windows paths and registry keys).
std::size_t LeafStart(std::string_view text) {
  // The separator stays with the folder part: "/a/b.txt" splits into "/a/" and "b.txt", so joining
  // the two restores the text exactly. Without a separator the folder is empty.
  const std::size_t cut = text.find_last_of("/\\");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

bool IsFileEntry(ChangeKind kind) {
  return kind == ChangeKind::FileWritten || kind == ChangeKind::FolderCreated || kind == ChangeKind::Removed ||
         kind == ChangeKind::Moved;
}

// Which members an entry holds beside its kind, root and path.
enum Member : std::uint8_t {
  // These two bits hold the Before value itself, so it has to stay within 0 to 3. Together with
  // the flags below they fill the byte; another optional member would need a second one.
  kBeforeMask = 0x03,  // the Before value
  kType = 0x04,
  kNumber = 0x08,
  kTarget = 0x10,
  kName = 0x20,
  kText = 0x40,
  kBeforeValue = 0x80,  // beforeType and beforeData
};

// The folder number is mixed in so that equal names in different folders, which are common, spread
// over the table.
std::size_t FileHash(std::uint32_t folder, std::string_view leaf) {
  return std::hash<std::string_view>()(leaf) ^ (static_cast<std::size_t>(folder) * 0x9E3779B97F4A7C15ull);
}

}  // namespace

// Numbers are positions in folders_, handed out in order of first use. They hold until Forget,
// which is what lets the log store them.
std::uint32_t ChangeJournal::FolderId(std::string_view folder) {
  if (const auto it = folderIds_.find(std::string(folder)); it != folderIds_.end()) return it->second;
  const auto id = static_cast<std::uint32_t>(folders_.size());
  folders_.emplace_back(folder);
  folderIds_.emplace(folders_.back(), id);
  return id;
}

// A pure lookup that adds neither folder nor file. The check for an empty table has to come first,
// because the mask is taken from its size. The walk ends at the first free slot, which exists
// because File keeps at least half of them free.
std::uint32_t ChangeJournal::FindFile(std::string_view host) const {
  if (slots_.empty()) return kNone;
  const std::size_t leaf = LeafStart(host);
  const auto folder = folderIds_.find(std::string(host.substr(0, leaf)));
  if (folder == folderIds_.end()) return kNone;
  const std::string_view name = host.substr(leaf);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = FileHash(folder->second, name) & mask;; i = (i + 1) & mask) {
    const std::uint32_t id = slots_[i];
    if (id == kNone) return kNone;
    const FileFacts& f = files_[id];
    if (f.folder == folder->second && std::string_view(leaves_).substr(f.leafAt, f.leafSize) == name) return id;
  }
}

// The slot count must be a power of two for the mask to work. File numbers do not change, so
// entries already in the log stay valid.
void ChangeJournal::Rehash(std::size_t slots) {
  slots_.assign(slots, kNone);
  for (std::uint32_t id = 0; id < files_.size(); ++id) {
    const FileFacts& f = files_[id];
    std::size_t i = FileHash(f.folder, std::string_view(leaves_).substr(f.leafAt, f.leafSize)) & (slots - 1);
    while (slots_[i] != kNone) i = (i + 1) & (slots - 1);
    slots_[i] = id;
  }
}

std::uint32_t ChangeJournal::File(std::string_view host) {
  if (const std::uint32_t found = FindFile(host); found != kNone) return found;
  const std::size_t leaf = LeafStart(host);
  FileFacts f;
  f.folder = FolderId(host.substr(0, leaf));
  f.leafAt = static_cast<std::uint32_t>(leaves_.size());
  f.leafSize = static_cast<std::uint32_t>(host.size() - leaf);
  leaves_.append(host.substr(leaf));
  // Added before the table is touched, so that a Rehash below places the new file too. This may
  // move files_, so a FileFacts reference from before a call to File must not be used after it.
  files_.push_back(f);
  // At most half the slots are taken, so that a search ends soon.
  if (2 * files_.size() > slots_.size()) {
    // The first file gives 64 slots. The 32nd still fits, as 64 is not more than 64; the 33rd
    // doubles the table to 128.
    Rehash(std::max<std::size_t>(64, 2 * slots_.size()));
  } else {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = FileHash(f.folder, host.substr(leaf)) & mask;
    while (slots_[i] != kNone) i = (i + 1) & mask;
    slots_[i] = static_cast<std::uint32_t>(files_.size() - 1);
  }
  return static_cast<std::uint32_t>(files_.size() - 1);
}

std::string ChangeJournal::PathOf(std::uint32_t file) const {
  const FileFacts& f = files_[file];
  std::string path = folders_[f.folder];
  path.append(leaves_, f.leafAt, f.leafSize);
  return path;
}

// Serves any text, not just paths. Only the folder part is shared through the table; the rest goes
// into the log with its length ahead of it. "/a/b" is stored as the number of "/a/", then 1, then
// "b".
void ChangeJournal::PutText(std::string_view text) {
  const std::size_t leaf = LeafStart(text);
  PutNumber(bytes_, FolderId(text.substr(0, leaf)));
  PutNumber(bytes_, text.size() - leaf);
  bytes_.append(text.substr(leaf));
}

std::string ChangeJournal::TakeText(std::size_t& at) const {
  const std::string& folder = folders_[static_cast<std::size_t>(TakeNumber(bytes_, at))];
  const auto size = static_cast<std::size_t>(TakeNumber(bytes_, at));
  std::string text;
  text.reserve(folder.size() + size);
  text += folder;
  text.append(bytes_, at, size);
  at += size;
  return text;
}

// Bytes of this size or more go to the spill file.
constexpr std::size_t kSpilled = 4096;

ChangeJournal::~ChangeJournal() {
  if (spill_ >= 0) ::close(spill_);
}

bool ChangeJournal::Spill(std::string_view bytes) {
  if (spill_ < 0) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    // O_TMPFILE gives a file without a name, so it disappears when the descriptor is closed, even
    // if the process dies.
    spill_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spill_ < 0) return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Writes at spillSize_ without advancing it. PutRaw moves it on only after success, so the
    // next spill overwrites what a failed one left.
    const ssize_t n = ::pwrite(spill_, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(spillSize_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // kept in memory instead
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A raw member: its size times two, plus one when the bytes lie in the
// spill file (then their place there follows), else the bytes.
void ChangeJournal::PutRaw(std::string_view bytes) {
  // If spilling fails, the bytes go into the log like small ones. 5000 spilled bytes are stored as
  // 10001 and their place; 100 bytes in memory as 200 and the bytes themselves.
  if (bytes.size() >= kSpilled && Spill(bytes)) {
    PutNumber(bytes_, 2 * static_cast<std::uint64_t>(bytes.size()) + 1);
    PutNumber(bytes_, spillSize_);
    spillSize_ += bytes.size();
    return;
  }
  PutNumber(bytes_, 2 * static_cast<std::uint64_t>(bytes.size()));
  bytes_.append(bytes);
}

std::string ChangeJournal::TakeRaw(std::size_t& at) const {
  const std::uint64_t head = TakeNumber(bytes_, at);
  const auto size = static_cast<std::size_t>(head / 2);
  // An odd head marks spilled bytes, and halving drops the mark: 10001 / 2 = 5000. A read that
  // ends early throws, so a shortened before-image is never returned.
  if ((head & 1) == 0) {
    std::string raw = bytes_.substr(at, size);
    at += size;
    return raw;
  }
  const std::uint64_t from = TakeNumber(bytes_, at);
  std::string raw(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(spill_, raw.data() + done, size - done, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("journal: before-image unreadable");
    done += static_cast<std::size_t>(n);
  }
  return raw;
}

void ChangeJournal::Note(const Change& change) {
  if (recordings_ == 0) return;
  ++count_;
  // Starts from the Before value in the low two bits; the flags are then added above it. At reads
  // the members in exactly the order they are written here, so both methods must change together.
  std::uint8_t members = static_cast<std::uint8_t>(change.before);
  if (change.type != RegType::None) members |= kType;
  if (change.number != 0) members |= kNumber;
  if (!change.target.empty()) members |= kTarget;
  if (!change.name.empty()) members |= kName;
  if (!change.text.empty()) members |= kText;
  if (change.beforeType != RegType::None || !change.beforeData.empty()) members |= kBeforeValue;
  bytes_ += static_cast<char>(change.kind);
  bytes_ += static_cast<char>(change.root);
  bytes_ += static_cast<char>(members);
  // Every path by number: a file's, and the few keys and the log that
  // thousands of entries name again and again.
  PutNumber(bytes_, File(change.path));
  if (members & kType) PutNumber(bytes_, static_cast<std::uint64_t>(change.type));
  // A negative number passes through unsigned and takes ten bytes; the cast in At restores its
  // sign.
  if (members & kNumber) PutNumber(bytes_, static_cast<std::uint64_t>(change.number));
  if (members & kTarget) PutText(change.target);
  if (members & kName) PutText(change.name);
  if (members & kText) PutText(change.text);
  if (members & kBeforeValue) {
    PutNumber(bytes_, static_cast<std::uint64_t>(change.beforeType));
    PutRaw(change.beforeData);
  }
}

Change ChangeJournal::At(std::size_t& at, std::uint32_t* file) const {
  Change change;
  change.kind = static_cast<ChangeKind>(bytes_[at++]);
  change.root = static_cast<RegRoot>(bytes_[at++]);
  const auto members = static_cast<std::uint8_t>(bytes_[at++]);
  const auto id = static_cast<std::uint32_t>(TakeNumber(bytes_, at));
  change.path = PathOf(id);
  // Registry and other entries have a path number as well, but the caller gets kNone for them, so
  // the number is handed out for file entries only.
  if (file) *file = IsFileEntry(change.kind) ? id : kNone;
  change.before = static_cast<Before>(members & kBeforeMask);
  if (members & kType) change.type = static_cast<RegType>(TakeNumber(bytes_, at));
  if (members & kNumber) change.number = static_cast<std::int64_t>(TakeNumber(bytes_, at));
  if (members & kTarget) change.target = TakeText(at);
  if (members & kName) change.name = TakeText(at);
  if (members & kText) change.text = TakeText(at);
  if (members & kBeforeValue) {
    change.beforeType = static_cast<RegType>(TakeNumber(bytes_, at));
    change.beforeData = TakeRaw(at);
  }
  return change;
}

void ChangeJournal::NoteFile(ChangeKind kind, std::string_view host, bool created) {
  if (recordings_ == 0) return;
  Change change;
  change.kind = kind;
  change.path = std::string(host);
  if (beforeRecordings_ > 0) {
    const std::uint32_t id = File(change.path);
    FileFacts& f = files_[id];
    // The digest described the old content. Content has to be called after this to set the new
    // one.
    if (kind == ChangeKind::FileWritten) f.hasContent = false;
    if (kind == ChangeKind::FolderCreated) {
      change.before = Before::Absent;
    } else if (const auto it = pending_.find(id); it != pending_.end()) {
      change.before = Before::Present;
      // A before-image is used once, by the first entry after it was handed in. Marking the file
      // as imaged then makes WantsPrevious refuse further ones.
      change.beforeData = std::move(it->second);
      pending_.erase(it);
      f.imaged = true;
    } else if (!f.imaged) {
      // The first entry of a file that left no bytes: one created, or one
      // its write point could not read (a folder removed).
      f.imaged = true;
      change.before = created ? Before::Absent : Before::Present;
    }
  }
  Note(change);
}

// Lets a writer skip reading the old bytes when they are not needed. A file the journal has not
// met yet wants them, and asking does not add it.
bool ChangeJournal::WantsPrevious(const std::filesystem::path& host) const {
  if (beforeRecordings_ == 0) return false;
  const std::uint32_t id = FindFile(host.native());
  return id == kNone || !files_[id].imaged;
}

void ChangeJournal::Previous(const std::filesystem::path& host, std::string bytes) {
  if (beforeRecordings_ > 0) pending_.insert_or_assign(File(host.native()), std::move(bytes));
}

void ChangeJournal::Content(const std::filesystem::path& host, ContentDigest content) {
  if (beforeRecordings_ == 0) return;
  FileFacts& f = files_[File(host.native())];
  // Each file keeps one digest slot, and repeated writes overwrite it, so contents_ does not grow
  // with every write.
  if (f.content == kNone) {
    f.content = static_cast<std::uint32_t>(contents_.size());
    contents_.push_back(content);
  } else {
    contents_[f.content] = content;
  }
  f.hasContent = true;
}

void ChangeJournal::MoveContent(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::uint32_t source = FindFile(from.native());
  if (source == kNone || !files_[source].hasContent) return;
  // Uses the index again rather than a reference, since File in the next line may add the target
  // and move files_.
  files_[source].hasContent = false;
  FileFacts& target = files_[File(to.native())];
  // The digest's slot goes with it unless the target has one of its own.
  if (target.content == kNone) {
    // The source gives up its slot; if both kept it, a later Content for the source would change
    // the target's digest.
    target.content = std::exchange(files_[source].content, kNone);
  } else {
    contents_[target.content] = contents_[files_[source].content];
  }
  target.hasContent = true;
}

// The files stay, because log entries name them by number. The slot indexes have to be cleared
// along with contents_, or they would point into an empty list.
void ChangeJournal::ForgetBefore() {
  for (FileFacts& f : files_) {
    f.imaged = false;
    f.hasContent = false;
    f.content = kNone;
  }
  pending_ = {};
  contents_ = {};
}

void ChangeJournal::NoteMove(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (recordings_ == 0) return;
  Change change;
  change.kind = ChangeKind::Moved;
  change.path = from.string();
  change.target = to.string();
  Note(change);
}

// Log and tables go together, since the numbers in one have meaning only through the other.
void ChangeJournal::Forget() {
  if (spill_ >= 0) ::close(spill_);
  spill_ = -1;
  spillSize_ = 0;
  count_ = 0;
  bytes_ = {};
  folders_ = {};
  folderIds_ = {};
  files_ = {};
  leaves_ = {};
  slots_ = {};
}

// Remembers the current end of the log and the entry count, so this recording sees only what is
// noted after it, while an outer one sees both.
ChangeRecording::ChangeRecording(ChangeJournal& journal, KeepBefore keep)
    : journal_(journal), start_(journal.bytes_.size()), startCount_(journal.count_), keep_(keep) {
  ++journal_.recordings_;
  if (keep_ == KeepBefore::Yes) ++journal_.beforeRecordings_;
}

ChangeRecording::~ChangeRecording() {
  // Before-images are dropped as soon as no recording wants them, even if others go on. This comes
  // ahead of Forget, which leaves pending_ and contents_ alone.
  if (keep_ == KeepBefore::Yes && --journal_.beforeRecordings_ == 0) journal_.ForgetBefore();
  if (--journal_.recordings_ == 0) journal_.Forget();
}

void ChangeRecording::ForEach(const std::function<void(const Change&)>& visit) const {
  // At moves the position on to the next entry, so the loop has no step of its own.
  for (std::size_t at = start_; at < journal_.bytes_.size();) visit(journal_.At(at));
}

void ChangeRecording::ForEachPlaced(const std::function<void(const Change&, const Place&)>& visit) const {
  for (std::size_t at = start_; at < journal_.bytes_.size();) {
    // The offset is taken before At advances it, so that it can be passed to ChangeRecording::At
    // later to decode this entry again.
    Place place{at, ChangeJournal::kNone};
    const Change change = journal_.At(at, &place.file);
    visit(change, place);
  }
}

Change ChangeRecording::At(std::size_t at) const { return journal_.At(at); }

std::string ChangeRecording::PathOf(std::uint32_t file) const { return journal_.PathOf(file); }

// Give `folder` with its closing separator; "/a/b" would also match files in "/a/bc/".
bool ChangeRecording::Inside(std::uint32_t file, std::string_view folder) const {
  // A file's folder text ends with its last separator and its last name
  // holds none, so its path begins with `folder` exactly when that text does.
  return journal_.folders_[journal_.files_[file].folder].starts_with(folder);
}

std::optional<ContentDigest> ChangeRecording::content(std::uint32_t file) const {
  // A number outside the table gives no digest, as does a file written since its last Content
  // call.
  if (file >= journal_.files_.size() || !journal_.files_[file].hasContent) return std::nullopt;
  return journal_.contents_[journal_.files_[file].content];
}

std::optional<ContentDigest> ChangeRecording::content(const std::string& host) const {
  const std::uint32_t file = journal_.FindFile(host);
  if (file == ChangeJournal::kNone) return std::nullopt;
  return content(file);
}

std::size_t ChangeRecording::size() const { return journal_.count_ - startCount_; }

// Copies each entry in full and reads spilled before-images back into memory; ForEach holds one at
// a time.
std::vector<Change> ChangeRecording::changes() const {
  std::vector<Change> out;
  out.reserve(size());
  ForEach([&](const Change& c) { out.push_back(c); });
  return out;
}

}  // namespace tvk::platform
