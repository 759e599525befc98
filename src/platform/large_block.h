// Memory for buffers of megabytes: a hive's text and its storage.
#pragma once

#include <cstddef>
#include <string_view>

namespace tvk::platform {

// An uninitialised block of memory. Blocks of a megabyte or more are
// mapped from the system in 2 MiB pages where it allows them, so that
// filling tens of megabytes costs a few dozen page faults instead of one
// for every 4 KiB; smaller ones come from the heap.
class LargeBlock {
 public:
  LargeBlock() = default;
  explicit LargeBlock(std::size_t bytes);
  ~LargeBlock();
  LargeBlock(LargeBlock&& other) noexcept;
  LargeBlock& operator=(LargeBlock&& other) noexcept;
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void Free();

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // length of the mapping; 0 for heap memory
};

// The bytes of a file read whole.
class FileText {
 public:
  FileText(LargeBlock block, std::size_t size) : block_(std::move(block)), size_(size) {}
  std::string_view view() const { return {block_.data(), size_}; }
  operator std::string_view() const { return view(); }
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  LargeBlock block_;
  std::size_t size_;
};

}  // namespace tvk::platform
