#include "platform/registry/change_journal.h"

#include <cstring>

namespace tvk::platform {
namespace {

void PutNumber(std::string& out, std::uint64_t n) {
  while (n >= 0x80) {
    out += static_cast<char>((n & 0x7F) | 0x80);
    n >>= 7;
  }
  out += static_cast<char>(n);
}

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
  const std::size_t cut = text.find_last_of("/\\");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

}  // namespace

std::uint32_t ChangeJournal::FolderId(std::string_view folder) {
  if (const auto it = folderIds_.find(std::string(folder)); it != folderIds_.end()) return it->second;
  const auto id = static_cast<std::uint32_t>(folders_.size());
  folders_.emplace_back(folder);
  folderIds_.emplace(folders_.back(), id);
  return id;
}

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

void ChangeJournal::PutRaw(std::string_view bytes) {
  PutNumber(bytes_, bytes.size());
  bytes_.append(bytes);
}

std::string ChangeJournal::TakeRaw(std::size_t& at) const {
  const auto size = static_cast<std::size_t>(TakeNumber(bytes_, at));
  std::string raw = bytes_.substr(at, size);
  at += size;
  return raw;
}

void ChangeJournal::Note(const Change& change) {
  if (recordings_ == 0) return;
  starts_.push_back(bytes_.size());
  bytes_ += static_cast<char>(change.kind);
  bytes_ += static_cast<char>(change.root);
  PutNumber(bytes_, static_cast<std::uint64_t>(change.type));
  PutNumber(bytes_, static_cast<std::uint64_t>(change.number));
  PutText(change.path);
  PutText(change.target);
  PutText(change.name);
  PutText(change.text);
  bytes_ += static_cast<char>(change.before);
  PutNumber(bytes_, static_cast<std::uint64_t>(change.beforeType));
  PutRaw(change.beforeData);
}

Change ChangeJournal::At(std::size_t index) const {
  std::size_t at = starts_[index];
  Change change;
  change.kind = static_cast<ChangeKind>(bytes_[at++]);
  change.root = static_cast<RegRoot>(bytes_[at++]);
  change.type = static_cast<RegType>(TakeNumber(bytes_, at));
  change.number = static_cast<std::int64_t>(TakeNumber(bytes_, at));
  change.path = TakeText(at);
  change.target = TakeText(at);
  change.name = TakeText(at);
  change.text = TakeText(at);
  change.before = static_cast<Before>(bytes_[at++]);
  change.beforeType = static_cast<RegType>(TakeNumber(bytes_, at));
  change.beforeData = TakeRaw(at);
  return change;
}

void ChangeJournal::NoteFile(ChangeKind kind, std::string_view host, bool created) {
  if (recordings_ == 0) return;
  Change change;
  change.kind = kind;
  change.path = std::string(host);
  if (beforeRecordings_ > 0) {
    if (kind == ChangeKind::FileWritten) contents_.erase(change.path);
    if (kind == ChangeKind::FolderCreated) {
      change.before = Before::Absent;
    } else if (const auto it = pending_.find(change.path); it != pending_.end()) {
      change.before = Before::Present;
      change.beforeData = std::move(it->second);
      pending_.erase(it);
      imaged_.insert(change.path);
    } else if (imaged_.insert(change.path).second) {
      // The first entry of a file that left no bytes: one created, or one
      // its write point could not read (a folder removed).
      change.before = created ? Before::Absent : Before::Present;
    }
  }
  Note(change);
}

bool ChangeJournal::WantsPrevious(const std::filesystem::path& host) const {
  return beforeRecordings_ > 0 && !imaged_.contains(host.string());
}

void ChangeJournal::Previous(const std::filesystem::path& host, std::string bytes) {
  if (beforeRecordings_ > 0) pending_.insert_or_assign(host.string(), std::move(bytes));
}

void ChangeJournal::Content(const std::filesystem::path& host, ContentDigest content) {
  if (beforeRecordings_ > 0) contents_.insert_or_assign(host.string(), std::move(content));
}

void ChangeJournal::MoveContent(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto it = contents_.find(from.string());
  if (it == contents_.end()) return;
  ContentDigest content = std::move(it->second);
  contents_.erase(it);
  contents_.insert_or_assign(to.string(), std::move(content));
}

void ChangeJournal::ForgetBefore() {
  imaged_ = {};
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

void ChangeJournal::Forget() {
  starts_ = {};
  bytes_ = {};
  folders_ = {};
  folderIds_ = {};
}

ChangeRecording::ChangeRecording(ChangeJournal& journal, KeepBefore keep)
    : journal_(journal), start_(journal.starts_.size()), keep_(keep) {
  ++journal_.recordings_;
  if (keep_ == KeepBefore::Yes) ++journal_.beforeRecordings_;
}

ChangeRecording::~ChangeRecording() {
  if (keep_ == KeepBefore::Yes && --journal_.beforeRecordings_ == 0) journal_.ForgetBefore();
  if (--journal_.recordings_ == 0) journal_.Forget();
}

void ChangeRecording::ForEach(const std::function<void(const Change&)>& visit) const {
  for (std::size_t i = start_; i < journal_.starts_.size(); ++i) visit(journal_.At(i));
}

std::optional<ContentDigest> ChangeRecording::content(const std::string& host) const {
  const auto it = journal_.contents_.find(host);
  if (it == journal_.contents_.end()) return std::nullopt;
  return it->second;
}

std::size_t ChangeRecording::size() const { return journal_.starts_.size() - start_; }

std::vector<Change> ChangeRecording::changes() const {
  std::vector<Change> out;
  out.reserve(size());
  for (std::size_t i = start_; i < journal_.starts_.size(); ++i) out.push_back(journal_.At(i));
  return out;
}

}  // namespace tvk::platform
