// The desktop shortcut to the product's main program, its record in the
// installation log, and the uninstall entry.
#include "registration/shortcut.h"

#include "platform/shell_link.h"
#include "registration/registration.h"
#include "registration/uninstall_entry.h"
#include "support/helpers.h"
#include "support/uninstall_log.h"

namespace tvk {

std::string ShortcutName(int environment, int tag) {
  const std::string head = "Tervo_K V17 ";
  const std::string env(EnvironmentNames[static_cast<std::size_t>(
      environment >= 0 && environment < 5 ? environment : 0)]);
  switch (environment) {
    case kAutoCAD:
      return head + env + " " + std::to_string(AcadYear(tag));
    case kAutoCADLT:
      return head + env + " " + std::to_string(LtYear(tag));
    case kBricsCAD:
      return head + env + " V" + std::to_string(BricsVersion(tag));
    case kGstarCAD:
      return head + "GstarCAD " + std::to_string(GstarRelease(tag)) + " x64";
    default:
      return head + "ZwCAD 2017";  // the one ZwCAD release
  }
}

void CreateDesktopShortcut(Session& s, int environment, int tag) {
  std::string folder = s.st.sProductDir;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  const std::string target = folder + "\\TvkV17.exe";
  const std::string name = ShortcutName(environment, tag);
  try {
    s.st.LnkName = ResolveFolder("Desktop") + "\\" + name + ".lnk";
  } catch (const platform::RegistryError&) {
    s.st.LnkName.clear();
  }
  if (!s.st.LnkName.empty()) {
    // A shortcut that cannot be saved (a full disk) is an I/O failure of
    // the run, and neither recorded nor reported as made: LnkName names a
    // shortcut only once its file is written.
    if (!platform::WriteShellLink(s.st.LnkName, target, folder)) {
      const std::uint32_t code = platform::LastError();
      const std::string path = s.st.LnkName;
      s.st.LnkName.clear();
      throw platform::IoError(code, "Cannot create file \"" + path + "\". " + platform::SystemErrorMessage(code));
    }
    AppendUninstallRecord(s.st, kLogShortcut, s.st.LnkName);
  }
  AddUninstallEntry(s, name);
}

}  // namespace tvk
