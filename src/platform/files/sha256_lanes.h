// SHA-256 of many whole files, for a check that reads one file after
// another. One SHA-256 stream keeps the processor's SHA instructions waiting
// on the result of each round; where the processor has them, four files are
// hashed side by side on one core, each in its own lane, and fill those
// waits (about 1.7 times the bytes a second of a single stream). Elsewhere,
// and for a file over kSideBySideBytes, a file is hashed on its own through
// Sha256 when it is added.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/files/sha256.h"

namespace tvk::platform {

class Sha256Lanes {
 public:
  // The largest file read whole into a lane.
  static constexpr std::uint64_t kSideBySideBytes = 1u << 20;
  static constexpr std::size_t kLanes = 4;

  // Called with the id a file was added with and its digest, once per added
  // file, when the digest is known: at once or at a later Add or Finish.
  using Done = std::function<void(std::size_t id, const Sha256Bytes& digest)>;

  explicit Sha256Lanes(Done done, bool sideBySide = SideBySide());
  ~Sha256Lanes();
  Sha256Lanes(const Sha256Lanes&) = delete;
  Sha256Lanes& operator=(const Sha256Lanes&) = delete;

  // Hashes the first `size` bytes of the file open in `fd` (read with
  // pread; the file position stays). False when a read fails or the file
  // ends first: then no digest comes for `id`. The descriptor is not needed
  // once this returns.
  bool Add(std::size_t id, int fd, std::uint64_t size);
  // Hashes what waits in the lanes: every file added has had its digest.
  void Finish();

  // Whether this processor has the instructions to hash side by side.
  static bool SideBySide();

 private:
  struct Lane;
  // Hashes the busy lanes together until at least one file is done.
  void Step();

  Done done_;
  bool sideBySide_;
  std::array<std::unique_ptr<Lane>, kLanes> lanes_;
};

}  // namespace tvk::platform
