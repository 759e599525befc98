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
// The release entry comes from `release`; `toolkit` is whether AutoCAD
// LT's add-on CADSTA Max was chosen.
void WriteSettingsIni(Session& s, const Release& release, bool toolkit);

// Per-user folder, shared data folder and common-files folder. False after
// the step has shown its own message.
bool PrepareUserFolders(Session& s);
bool WriteUserSettings(Session& s);
bool EnsureFolder(Session& s, std::string_view folder);

// Desktop shortcut (+ its kind-1 log record) and the uninstall entry, both
// named after `release`, so every program and release gets its own.
void CreateDesktopShortcut(Session& s, const Release& release);

// Partner demo programs.
void InstallRizADemos(Session& s, bool vozeRureru, bool rad2Evo);

}  // namespace tvk
