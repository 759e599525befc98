// Memory for buffers of megabytes: a hive's text and its storage.
#pragma once

#include <cstddef>
#include <optional>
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

// The bytes of a file read whole: a block read into, or the file mapped.
class FileText {
 public:
  FileText(LargeBlock block, std::size_t size);
  // The file open as `fd`, of `size` bytes, mapped read-only; nullopt when
  // it cannot be mapped.
  static std::optional<FileText> Map(int fd, std::size_t size);
  ~FileText();
  FileText(FileText&& other) noexcept;
  FileText& operator=(FileText&& other) noexcept;
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;

  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  FileText() = default;
  void Unmap();

  LargeBlock block_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // length of the file mapping; 0 when read into the block
};

}  // namespace tvk::platform
