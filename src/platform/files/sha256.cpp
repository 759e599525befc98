#include "platform/files/sha256.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <algorithm>
#include <memory>

namespace tvk::platform {
namespace {

// The algorithm, looked up once. Handed EVP_sha256() instead, every
// EVP_DigestInit_ex looks its implementation up again, which costs as much
// as hashing a small file.
const EVP_MD* Sha256Method() {
  static const EVP_MD* const method = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    return fetched != nullptr ? fetched : EVP_sha256();
  }();
  return method;
}

}  // namespace

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, Sha256Method(), nullptr) != 1) {
    throw std::runtime_error("EVP_DigestInit_ex(SHA-256)");
  }
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(const void* data, std::size_t size) {
  if (size > 0) EVP_DigestUpdate(state_->ctx, data, size);
}

Sha256Bytes Sha256::Digest() {
  Sha256Bytes digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest.data(), &length);
  return digest;
}

std::string Sha256::HexDigest() { return HexOf(Digest()); }

std::string HexOf(const Sha256Bytes& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

Sha256Bytes Sha256Of(std::string_view bytes) {
  Sha256 digest;
  digest.Update(bytes.data(), bytes.size());
  return digest.Digest();
}

std::string Sha256Hex(std::string_view bytes) { return HexOf(Sha256Of(bytes)); }

bool HashRange(int fd, off_t from, std::uint64_t size, Sha256& digest) {
  // A small file takes one read; a large one goes in steps of 1 MiB. The
  // buffer is the thread's own, made once and never zeroed: only the pages
  // a read fills are ever touched.
  constexpr std::size_t kStep = 1u << 20;
  thread_local const std::unique_ptr<char[]> buffer(new char[kStep]);
  while (size > 0) {
    const ssize_t n = pread(fd, buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(size, kStep)), from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    digest.Update(buffer.get(), static_cast<std::size_t>(n));
    from += n;
    size -= static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace tvk::platform
