// The desktop shortcut to the product's main program, its record in the
// installation log, and the uninstall entry.
#include "platform/formats/shell_link.h"
#include "registration/registration.h"
#include "registration/uninstall_entry.h"
#include "resources/strings/registration.h"
#include "support/helpers.h"
#include "support/text_format.h"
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
    // A shortcut that cannot be saved (a full disk, a read-only desktop)
    // does not stop the installation: the uninstall entry and the records
    // follow all the same. The failure is logged with its reason, and such
    // a shortcut is neither recorded nor reported as made: LnkName names a
    // shortcut only once its file is written.
    if (platform::WriteShellLink(s.st.LnkName, target, folder)) {
      AppendUninstallRecord(s.st, kLogShortcut, s.st.LnkName);
    } else {
      const std::string reason = platform::SystemErrorMessage(platform::LastError());
      s.Note(FormatText(text::kLogShortcutNotSaved, {s.st.LnkName, reason}));
      s.st.LnkName.clear();
    }
  }
  AddUninstallEntry(s, name);
}

}  // namespace tvk
