// Large blocks: huge-page mappings for big buffers, the heap for small ones.
#include "platform/registry/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace tvk::platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMapFrom = std::size_t{1} << 20;

}  // namespace

LargeBlock::LargeBlock(std::size_t bytes) : size_(bytes) {
  if (bytes < kMapFrom) {
    data_ = new char[bytes == 0 ? 1 : bytes];
    return;
  }
  // A mapping one huge page longer than needed, trimmed to a length of
  // whole huge pages that starts on a huge-page boundary.
  const std::size_t length = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (base + kHugePage - 1) & ~(kHugePage - 1);
  const std::size_t head = start - base;
  if (head != 0) ::munmap(raw, head);
  if (kHugePage - head != 0) ::munmap(reinterpret_cast<char*>(start) + length, kHugePage - head);
  data_ = reinterpret_cast<char*>(start);
  mapped_ = length;
  // Only advice: without huge pages the block works the same, slower.
  ::madvise(data_, length, MADV_HUGEPAGE);
}

LargeBlock::~LargeBlock() { Free(); }

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void LargeBlock::Free() {
  if (!data_) return;
  if (mapped_ != 0) ::munmap(data_, mapped_);
  else delete[] data_;
  data_ = nullptr;
}

FileText::FileText(LargeBlock block, std::size_t size)
    : block_(std::move(block)), data_(block_.data()), size_(size) {}

std::optional<FileText> FileText::Map(int fd, std::size_t size) {
  if (size == 0) return std::nullopt;
  // Populated at once: the pages are in the page cache after the first
  // read, and mapping them costs less than zeroing and filling a copy.
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (p == MAP_FAILED) return std::nullopt;
  FileText text;
  text.data_ = static_cast<const char*>(p);
  text.size_ = size;
  text.mapped_ = size;
  return text;
}

FileText::~FileText() { Unmap(); }

FileText::FileText(FileText&& other) noexcept
    : block_(std::move(other.block_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

FileText& FileText::operator=(FileText&& other) noexcept {
  if (this != &other) {
    Unmap();
    block_ = std::move(other.block_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void FileText::Unmap() {
  if (mapped_ != 0) ::munmap(const_cast<char*>(data_), mapped_);
  mapped_ = 0;
}

}  // namespace tvk::platform
