#include "platform/formats/zip_ahead.h"

#include <pthread.h>

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/formats/zip_reason.h"
#include "resources/strings/zip.h"

namespace tvk::platform {
namespace {

// A batch's block takes pieces until it holds this much, and always has room
// for one whole piece more; the worker keeps at most kAhead batches made and
// not yet taken. So the writer is woken about once per kShipBytes of small
// entries, and the memory ahead stays a few hundred KiB for them.
constexpr std::size_t kShipBytes = 512 << 10;
constexpr std::size_t kBatchBytes = kShipBytes + kPieceSize;
constexpr std::size_t kAhead = 2;
// A writer that waits for the worker gets a batch once it holds this many
// whole entries, so that it is not woken for every entry.
constexpr std::size_t kEarlyEntries = 16;

}  // namespace

std::optional<std::string> EntryPieces::Open(zip_uint64_t index, std::uint64_t declared, const std::string& name) {
  Close();
  entry_ = zip_fopen_index(archive_, index, 0);
  if (entry_ == nullptr) return ZipReason(archive_);
  declared_ = declared;
  read_ = 0;
  name_ = &name;
  return std::nullopt;
}

std::optional<std::size_t> EntryPieces::Read(char* out, std::string& why) {
  const zip_int64_t n = zip_fread(entry_, out, kPieceSize);
  if (n < 0) {
    why = ZipReason(entry_);
    return std::nullopt;
  }
  // An entry never yields more than it declares, whatever its data says.
  read_ += static_cast<std::uint64_t>(n);
  if (read_ > declared_) {
    why = std::string(text::kZipBombEntry) + *name_;
    return std::nullopt;
  }
  return static_cast<std::size_t>(n);
}

void EntryPieces::Close() {
  if (entry_ != nullptr) zip_fclose(entry_);
  entry_ = nullptr;
}

InflatedAhead::InflatedAhead(zip_t* archive, std::vector<zip_uint64_t> indexes, std::vector<std::uint64_t> declared,
                             std::vector<std::string> names, bool hash)
    : archive_(archive),
      indexes_(std::move(indexes)),
      declared_(std::move(declared)),
      names_(std::move(names)),
      hash_(hash) {
  worker_ = std::thread([this] { Work(); });
}

InflatedAhead::~InflatedAhead() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  room_.notify_one();
  worker_.join();
}

InflatedAhead::Batch InflatedAhead::FreshBatch() {
  Batch batch;
  {
    const std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      batch.block = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // Not zeroed: only what the worker reads into it is ever looked at.
  if (!batch.block) batch.block.reset(new char[kBatchBytes]);
  return batch;
}

bool InflatedAhead::Ship(Batch& batch, bool ended) {
  bool wake = false;
  {
    std::unique_lock lock(mutex_);
    while (!stop_ && batches_.size() >= kAhead) {
      workerWaits_ = true;
      room_.wait(lock);
    }
    workerWaits_ = false;
    if (stop_) return false;
    batches_.push_back(std::move(batch));
    done_ = ended;
    wake = writerWaits_;
  }
  if (wake) ready_.notify_one();
  if (!ended) batch = FreshBatch();
  return true;
}

void InflatedAhead::Work() {
  // Signals (an abort asked for) go to the threads that were there before.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  Batch batch;
  try {
    batch = FreshBatch();
    Produce(batch);
  } catch (...) {
    Step thrown;
    thrown.kind = Step::Thrown;
    thrown.error = std::current_exception();
    batch.steps.push_back(std::move(thrown));
    Ship(batch, true);
  }
}

void InflatedAhead::Produce(Batch& batch) {
  EntryPieces reader(archive_);
  std::size_t ended = 0;  // whole entries in the batch
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    if (stop_.load(std::memory_order_relaxed)) return;
    if (std::optional<std::string> why = reader.Open(indexes_[i], declared_[i], names_[i])) {
      Step failed;
      failed.kind = Step::Failed;
      failed.entry = i;
      failed.why = std::move(*why);
      batch.steps.push_back(std::move(failed));
      Ship(batch, true);
      return;
    }
    std::optional<Sha256> digest;
    if (hash_) digest.emplace();
    for (;;) {
      if (batch.used + kPieceSize > kBatchBytes) {
        if (!Ship(batch, false)) return;
        ended = 0;
      }
      char* out = batch.block.get() + batch.used;
      Step step;
      step.entry = i;
      const std::optional<std::size_t> n = reader.Read(out, step.why);
      if (!n) {
        step.kind = Step::Failed;
        step.opened = true;
        batch.steps.push_back(std::move(step));
        Ship(batch, true);
        return;
      }
      if (*n == 0) break;
      if (digest) digest->Update(out, *n);
      step.data = out;
      step.size = *n;
      batch.steps.push_back(std::move(step));
      batch.used += *n;
    }
    reader.Close();
    Step end;
    end.kind = Step::End;
    end.entry = i;
    end.digest = std::move(digest);
    batch.steps.push_back(std::move(end));
    ++ended;
    const bool last = i + 1 == indexes_.size();
    if (last || batch.used >= kShipBytes || (ended >= kEarlyEntries && writerWaits_.load(std::memory_order_relaxed))) {
      if (!Ship(batch, last)) return;
      ended = 0;
    }
  }
  if (indexes_.empty()) Ship(batch, true);
}

InflatedAhead::Step InflatedAhead::Next() {
  if (next_ >= current_.steps.size()) {
    bool wake = false;
    {
      std::unique_lock lock(mutex_);
      if (current_.block) spare_.push_back(std::move(current_.block));
      while (batches_.empty()) {
        if (done_) throw std::logic_error("InflatedAhead::Next past the last entry");
        writerWaits_ = true;
        ready_.wait(lock);
      }
      writerWaits_ = false;
      current_ = std::move(batches_.front());
      batches_.pop_front();
      wake = workerWaits_;
    }
    if (wake) room_.notify_one();
    next_ = 0;
  }
  return std::move(current_.steps[next_++]);
}

}  // namespace tvk::platform
