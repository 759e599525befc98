// Fuzz target of the quick reading of an installation record: for any bytes
// it returns without fault, and a record it gives is one of this format
// whose every change names its kind and, for a file, a path within a folder.
// (That it reads as the JSON parser does is held by the lifecycle tests.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "lifecycle/record_ops.h"
#include "lifecycle/record_scan.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tvk::lifecycle;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<InstallationRecord> record = ScanRecord(bytes);
  if (!record) return 0;
  if (record->format != kRecordFormat) Broken("a record of another format was taken");
  for (const RecordedChange& c : record->changes) {
    if (!IsRegistryChange(c.what) && c.hostPath.find('/') == std::string::npos) {
      Broken("a file's change without its folder");
    }
    if (IsRegistryChange(c.what) && !c.hostPath.empty()) Broken("a registry change with a path");
  }
  return 0;
}
