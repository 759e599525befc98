// SHA-256 of file contents, through libcrypto's EVP interface (which uses
// the processor's SHA instructions where it has them). The file layer hashes
// what it installs while a recording keeps before-images (file_site.h), and
// the installation record and its check compare files by these digests.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tvk::platform {

// An incremental digest. Movable, not copyable.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, std::size_t size);
  // The digest of everything given (32 bytes, or as 64 lower-case
  // hexadecimal digits). The object is spent afterwards.
  std::array<std::uint8_t, 32> Digest();
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

using Sha256Bytes = std::array<std::uint8_t, 32>;

// The digest of `bytes`, as 64 lower-case hexadecimal digits, or its bytes.
std::string Sha256Hex(std::string_view bytes);
Sha256Bytes Sha256Of(std::string_view bytes);
// A digest's 64 lower-case hexadecimal digits.
std::string HexOf(const Sha256Bytes& digest);

// Feeds `size` bytes of the file open in `fd`, from offset `from`, into
// `digest` with pread (the file position stays). False when a read fails
// or the file ends first.
bool HashRange(int fd, off_t from, std::uint64_t size, Sha256& digest);

// The content of a file as the digest describes it. The digest is kept as
// its 32 bytes (a run keeps one per installed file); HexOf gives its text
// where it is written or compared with text.
struct ContentDigest {
  Sha256Bytes sha256{};
  std::uint64_t size = 0;
  bool operator==(const ContentDigest&) const = default;
};

}  // namespace tvk::platform
