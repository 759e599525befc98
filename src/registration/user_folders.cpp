// The per-user folder with its "tvk.ini", the shared data folder and the
// common-files folder of the product.
#include <string>

#include "platform/files/files.h"
#include "platform/formats/ini.h"
#include "registration/registration.h"
#include "resources/strings/install.h"
#include "support/helpers.h"
#include "support/product.h"

namespace tvk {
namespace {

// The closing quote after the folder is added here, so the text constant in front has to supply
// the opening one.
void ShowFolderError(RunContext& ctx, std::string_view folder) {
  ctx.Message(MsgType::Error, std::string(text::kFolderCreateError) + std::string(folder) + "\"\r" +
                                std::string(text::kInstallerWillEnd));
}

}  // namespace

// A folder that exists already counts as success. The error message is shown here, so callers just
// return false and add no message of their own.
bool EnsureFolder(RunContext& ctx, std::string_view folder) {
  if (platform::DirectoryExists(folder) || platform::CreateDirectory(folder)) return true;
  ShowFolderError(ctx, folder);
  return false;
}

bool WriteUserSettings(RunContext& ctx, const InstallPlan& plan, RunFolders& folders) {
  const std::string appData = ResolveFolder("AppData");
  if (appData.empty()) {
    ctx.Message(MsgType::Error, std::string(text::kNoUserFolder) + appData + "\"\r" +
                                  std::string(text::kInstallerWillEnd));
    return false;
  }
  // This is a reference into `folders`, so both steps below update the caller's record. After a
  // failure it names the folder that could not be made.
  std::string& folder = folders.user;
  folder = JoinPath(appData, "Velmark");
  if (!EnsureFolder(ctx, folder)) return false;
  folder = JoinPath(folder, "TervoK");
  if (!EnsureFolder(ctx, folder)) return false;
  const std::string ini = JoinPath(folder, "tvk.ini");
  const Release& release = plan.release;
  // Environment 2 with tag 5 gives "Path_2_5". The CAD folder thus has a key of its own for each
  // release, while AcadLocale and Version have fixed names shared by all releases.
  const std::string key = "Path_" + std::to_string(release.Environment()) + "_" + std::to_string(release.tag);
  platform::IniWriteOrThrow(ini, "Tervo_K", key, StoredFolder(plan.cadFolder));
  platform::IniWriteOrThrow(ini, "Tervo_K", "AcadLocale", plan.cadLocale);
  platform::IniWriteOrThrow(ini, "Tervo_K", "Version", ProductRelease);
  return true;
}

// The folders are made parent first, one level per EnsureFolder call, and the first failure ends
// the sequence. `folders` is therefore complete only when the result is true; `common`, for
// instance, is not touched when the data folder fails.
bool PrepareUserFolders(RunContext& ctx, const InstallPlan& plan, RunFolders& folders) {
  if (!WriteUserSettings(ctx, plan, folders)) return false;
  folders.data = JoinPath(CommonAppDataFolder(), "Velmark");
  if (!EnsureFolder(ctx, folders.data)) return false;
  folders.data = JoinPath(folders.data, "TervoK");
  if (!EnsureFolder(ctx, folders.data)) return false;
  folders.common = JoinPath(CommonProgramFilesFolder(), "Velmark");
  if (!EnsureFolder(ctx, folders.common)) return false;
  folders.common = JoinPath(folders.common, "TervoK");
  return EnsureFolder(ctx, folders.common);
}

}  // namespace tvk
