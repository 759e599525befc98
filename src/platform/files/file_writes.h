// The file layer's write points: before it changes anything on the host,
// the file layer asks its machine's FileWrites. Production binds the real
// one, which allows what the host allows; a wrapper around it (a test's
// fault model, a stop at a given write) can refuse changes, cut writes
// short, or watch them, without a check of its own inside the layer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tvk::platform {

class FileWrites {
 public:
  virtual ~FileWrites() = default;

  // Whether the entry at `windowsPath` may be created, replaced, renamed,
  // removed or given other attributes. The host's own rights are checked by
  // the operation itself; false refuses it as access denied.
  virtual bool MayChange(std::string_view windowsPath) = 0;
  // The file at `windowsPath` is about to be created, replaced or opened to
  // be written (MayChange allowed it). May throw to fail the operation.
  virtual void Opening(std::string_view windowsPath) = 0;
  // `bytes` more bytes are about to be written to the file at
  // `windowsPath`: how many of them the disk takes. Fewer than `bytes`
  // means the disk is full after those.
  virtual std::uint64_t Writing(std::string_view windowsPath, std::uint64_t bytes) = 0;
  // The bytes that may still be written on the file system of the host
  // folder `host`; nullopt when it cannot be asked.
  virtual std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& host) = 0;
};

// The host file system as it is: allows every change, takes every byte,
// reports the file system's free space. One object for the process.
FileWrites& RealFileWrites();

}  // namespace tvk::platform
