/*
 * Keeps one process-wide source function and calls it anew on each request, throwing while none
 * has been registered.
 */
#include "platform/files/file_site.h"

#include <stdexcept>

namespace tvk::platform {
namespace {

FileSiteSource g_source = nullptr;

}  // namespace

void SetFileSiteSource(FileSiteSource source) { g_source = source; }

FileSite& CurrentFileSite() {
  if (g_source == nullptr) throw std::logic_error("the file layer is used without a machine");
  return g_source();
}

}  // namespace tvk::platform
