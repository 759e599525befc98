// Recording the installation: product registry record and settings file,
// the per-user and shared data folders, the desktop shortcut and uninstall
// entry, the partner demo programs.
#pragma once

#include <string>
#include <string_view>

#include "support/install_plan.h"
#include "support/run_context.h"
#include "support/uninstall_log.h"

namespace tvk {

// Product registry record "Software\Velmark\tvk17": the product folder as
// RunFolders keeps it and the owner.
void WriteProductRecord(std::string_view productFolder, std::string_view owner);
// "tvk.ini" in the product folder: the plan's CAD folder and locale, the
// settings entry of its release (and LT's add-on), the shared folders.
void WriteSettingsIni(const InstallPlan& plan, const RunFolders& folders);

// Per-user folder (with its "tvk.ini"), shared data folder and
// common-files folder, entered into `folders`. False after the step has
// shown its own message.
bool PrepareUserFolders(RunContext& ctx, const InstallPlan& plan, RunFolders& folders);
bool WriteUserSettings(RunContext& ctx, const InstallPlan& plan, RunFolders& folders);
bool EnsureFolder(RunContext& ctx, std::string_view folder);

// Desktop shortcut (+ its kind-1 record in `log`) and the uninstall entry,
// both named after `release`, so every program and release gets its own.
// Gives the shortcut's path, empty when none was made.
std::string CreateDesktopShortcut(RunContext& ctx, const Release& release, std::string_view productFolder,
                                  UninstallLog& log);

// Partner demo programs, whose setups lie in the medium's folder.
void InstallRizADemos(RunContext& ctx, std::string_view mediumFolder, bool vozeRureru, bool rad2Evo);

}  // namespace tvk
