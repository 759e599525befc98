// The bytes of an archive's file entries, read and inflated by libzip on a
// worker thread ahead of the thread that writes them (zip.cpp's extraction),
// so that inflating, checking and hashing the next entries runs beside the
// making and writing of the files on a machine with more than one core.
//
// Contract
// - The writer sees, for each file entry in the order given, what reading it
//   on its own thread would give: the failure to open it, each piece that
//   zip_fread returns, then either its end (with the SHA-256 of its bytes,
//   when asked for) or the reason it is damaged. A piece is never larger
//   than kPieceSize, and an entry never yields more than it declares: the
//   piece that would go beyond is the reason instead.
// - The worker reads at most a few pieces' worth of memory ahead; it stops at
//   the first failure, when the object goes (which waits for it), and never
//   touches the archive once the object is gone. Only the worker uses the
//   archive while the object lives.
// - A failure of the worker itself (no memory, no digest) reaches the
//   writer as the exception it was, at the entry where it happened.
// - The worker takes no signal: an abort asked for by a signal reaches the
//   threads that were there before.
#pragma once

#include <zip.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/sha256.h"

namespace tvk::platform {

inline constexpr std::size_t kPieceSize = 1 << 20;

// Reads entries one piece at a time: on the worker, and on the writer's own
// thread where nothing runs ahead (a rehearsal, which reads an entry only
// when it writes it).
class EntryPieces {
 public:
  explicit EntryPieces(zip_t* archive) : archive_(archive) {}
  ~EntryPieces() { Close(); }
  EntryPieces(const EntryPieces&) = delete;
  EntryPieces& operator=(const EntryPieces&) = delete;

  // Opens the entry `index` that declares `declared` bytes: empty, or why it
  // cannot be read (libzip's text). `name` is the entry's name for a refusal.
  std::optional<std::string> Open(zip_uint64_t index, std::uint64_t declared, const std::string& name);
  // The next piece into `out` (room for kPieceSize bytes): its size, 0 at
  // the end; or nullopt with `why` when the entry is damaged or would yield
  // more than it declares.
  std::optional<std::size_t> Read(char* out, std::string& why);
  void Close();

 private:
  zip_t* archive_;
  zip_file_t* entry_ = nullptr;
  std::uint64_t declared_ = 0;
  std::uint64_t read_ = 0;
  const std::string* name_ = nullptr;
};

class InflatedAhead {
 public:
  struct Step {
    enum Kind { Piece, End, Failed, Thrown } kind = Piece;
    std::size_t entry = 0;             // the position in the list given
    const char* data = nullptr;        // Piece: its bytes, valid until the next call of Next
    std::size_t size = 0;              // Piece
    bool opened = false;               // Failed: the entry was opened (its file is made first)
    std::string why;                   // Failed: the reason
    std::optional<Sha256> digest;      // End, when hashing
    std::exception_ptr error;          // Thrown
  };

  // Starts the worker on the file entries `indexes` of `archive`, declaring
  // `declared` bytes each and named `names` for a refusal.
  InflatedAhead(zip_t* archive, std::vector<zip_uint64_t> indexes, std::vector<std::uint64_t> declared,
                std::vector<std::string> names, bool hash);
  ~InflatedAhead();
  InflatedAhead(const InflatedAhead&) = delete;
  InflatedAhead& operator=(const InflatedAhead&) = delete;

  // The next step, in order: the pieces of the first entry, its end, then
  // those of the next; waits for the worker when it is not there yet.
  Step Next();

 private:
  struct Batch {
    std::unique_ptr<char[]> block;  // kBatchBytes
    std::size_t used = 0;
    std::vector<Step> steps;
  };
  void Work();
  void Produce(Batch& batch);
  bool Ship(Batch& batch, bool ended);
  Batch FreshBatch();

  zip_t* archive_;
  std::vector<zip_uint64_t> indexes_;
  std::vector<std::uint64_t> declared_;
  std::vector<std::string> names_;
  bool hash_;

  std::mutex mutex_;
  std::condition_variable ready_;  // the writer waits for a batch
  std::condition_variable room_;   // the worker waits for a free block
  std::deque<Batch> batches_;      // made, not yet taken
  std::vector<std::unique_ptr<char[]>> spare_;
  std::atomic<bool> stop_ = false;  // also read by the worker between entries
  bool done_ = false;
  std::atomic<bool> writerWaits_ = false;  // also read by the worker between entries
  bool workerWaits_ = false;

  Batch current_;  // the writer's
  std::size_t next_ = 0;
  std::thread worker_;
};

}  // namespace tvk::platform
