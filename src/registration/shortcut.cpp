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

std::string CreateDesktopShortcut(RunContext& ctx, const Release& release, std::string_view productFolder,
                                  UninstallLog& log) {
  std::string folder(productFolder);
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  const std::string target = folder + "\\TvkV17.exe";
  const std::string name = release.ShortcutName();
  std::string link;
  try {
    link = ResolveFolder("Desktop") + "\\" + name + ".lnk";
  } catch (const platform::RegistryError&) {
    link.clear();
  }
  if (!link.empty()) {
    // A shortcut that cannot be saved (a full disk, a read-only desktop)
    // does not stop the installation: the uninstall entry and the records
    // follow all the same. The failure is logged with its reason, and such
    // a shortcut is neither recorded nor reported as made: the path names a
    // shortcut only once its file is written.
    if (platform::WriteShellLink(link, target, folder)) {
      log.Append(kLogShortcut, link);
    } else {
      const std::string reason = platform::SystemErrorMessage(platform::LastError());
      ctx.Note(FormatText(text::kLogShortcutNotSaved, {link, reason}));
      link.clear();
    }
  }
  AddUninstallEntry(name, productFolder);
  return link;
}

}  // namespace tvk
