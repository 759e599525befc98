// The desktop shortcut to the product's main program, its record in the
// installation log, and the uninstall entry.
#include "platform/formats/shell_link.h"
#include "registration/registration.h"
#include "registration/uninstall_entry.h"
#include "resources/strings/files.h"
#include "support/helpers.h"
#include "support/uninstall_log.h"

namespace tvk {

void CreateDesktopShortcut(Session& s, const Release& release) {
  std::string folder = s.st.sProductDir;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  const std::string target = folder + "\\TvkV17.exe";
  const std::string name = release.ShortcutName();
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
      throw platform::IoError(code, std::string(text::kFileCannotCreate) + " \"" + path + "\". " +
                                        platform::SystemErrorMessage(code));
    }
    AppendUninstallRecord(s.st, kLogShortcut, s.st.LnkName);
  }
  AddUninstallEntry(s, name);
}

}  // namespace tvk
