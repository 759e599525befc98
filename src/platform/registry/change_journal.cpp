#include "platform/registry/change_journal.h"

namespace tvk::platform {

void ChangeJournal::NoteFile(ChangeKind kind, const std::filesystem::path& host) {
  if (recordings_ == 0) return;
  Change change;
  change.kind = kind;
  change.path = host.string();
  changes_.push_back(std::move(change));
}

void ChangeJournal::NoteMove(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (recordings_ == 0) return;
  Change change;
  change.kind = ChangeKind::Moved;
  change.path = from.string();
  change.target = to.string();
  changes_.push_back(std::move(change));
}

ChangeRecording::ChangeRecording(ChangeJournal& journal)
    : journal_(journal), start_(journal.changes_.size()) {
  ++journal_.recordings_;
}

ChangeRecording::~ChangeRecording() {
  if (--journal_.recordings_ == 0) journal_.changes_.clear();
}

std::span<const Change> ChangeRecording::changes() const {
  return std::span<const Change>(journal_.changes_).subspan(start_);
}

}  // namespace tvk::platform
