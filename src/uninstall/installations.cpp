#include "uninstall/installations.h"

#include "platform/prefix/machine.h"
#include "platform/text/codepage.h"
#include "support/cad_program.h"

namespace tvk {
namespace {

constexpr std::string_view kEntryHead = "Tervo_K V17 ";

}  // namespace

std::vector<std::string> InstalledEntryNames() {
  platform::RegOpenResult opened =
      platform::Machine::Current().registry().OpenReadOnly(platform::RegRoot::LocalMachine, kUninstallEntriesKey);
  std::vector<std::string> names;
  if (!opened) return names;
  for (std::string& name : opened.key->SubKeyNames()) {
    if (platform::SameTextNoCase(std::string_view(name).substr(0, kEntryHead.size()), kEntryHead)) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

std::optional<Release> ReleaseOfEntry(std::string_view name) {
  for (const CadProgram& program : CadPrograms()) {
    for (const ReleaseRow& row : program.releases) {
      const Release release{&program, row.tag};
      if (platform::SameTextNoCase(release.ShortcutName(), name)) return release;
    }
  }
  return std::nullopt;
}

InstallationChoice ChooseInstallation(const std::vector<std::string>& installed,
                                      const std::optional<std::string>& given,
                                      const std::optional<Release>& release) {
  std::optional<std::string> wanted = given;
  if (!wanted && release) wanted = release->ShortcutName();
  if (wanted) {
    for (const std::string& name : installed) {
      if (platform::SameTextNoCase(name, *wanted)) return {name, {}};
    }
    return {};
  }
  if (installed.size() == 1) return {installed.front(), {}};
  return {"", installed};
}

}  // namespace tvk
