#include "shell/settings.h"

#include <cstdlib>

#include "resources/strings/shell.h"

namespace tvk {
namespace {

// Host variable; the machine prefix's environment is not consulted because
// these settings belong to the installer, not to the Windows it installs into.
std::string HostSetting(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  if (value != nullptr && *value != '\0') return value;
  return std::string(fallback);
}

}  // namespace

ShellSettings ShellSettings::Defaults() {
  return {std::string(text::kDefaultWebUrl), std::string(text::kDefaultAuthorCredit), CadPrograms()};
}

ShellSettings ShellSettings::FromEnvironment() {
  return {HostSetting("TVK_WEB_URL", text::kDefaultWebUrl),
          HostSetting("TVK_AUTHOR", text::kDefaultAuthorCredit), CadPrograms()};
}

}  // namespace tvk
