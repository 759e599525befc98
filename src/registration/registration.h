// Recording the installation: product registry record and settings file,
// the per-user and shared data folders, the desktop shortcut and uninstall
// entry, the partner demo programs.
#pragma once

#include <string>
#include <string_view>

#include "support/session.h"

namespace tvk {

// Product registry record "Software\Velmark\tvk17" and "tvk.ini".
void WriteProductRecord(Session& s);
void WriteSettingsIni(Session& s, int environment, bool toolkit);

// Per-user folder, shared data folder and common-files folder. False after
// the step has shown its own message.
bool PrepareUserFolders(Session& s);
bool WriteUserSettings(Session& s);
bool EnsureFolder(Session& s, std::string_view folder);

// Desktop shortcut (+ its kind-1 log record) and the uninstall entry.
void CreateDesktopShortcut(Session& s, int environment, int tag);

// Partner demo programs.
void InstallRizADemos(Session& s, bool vozeRureru, bool rad2Evo);

}  // namespace tvk
