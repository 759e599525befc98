// The per-user folder with its "tvk.ini", the shared data folder and the
// common-files folder of the product.
#include <string>

#include "platform/files/files.h"
#include "platform/formats/ini.h"
#include "registration/registration.h"
#include "resources/strings/install.h"
#include "support/helpers.h"

namespace tvk {
namespace {

void ShowFolderError(Session& s, std::string_view folder) {
  s.Message(MsgType::Error, std::string(text::kFolderCreateError) + std::string(folder) + "\"\r" +
                                std::string(text::kInstallerWillEnd));
}

}  // namespace

bool EnsureFolder(Session& s, std::string_view folder) {
  if (platform::DirectoryExists(folder) || platform::CreateDirectory(folder)) return true;
  ShowFolderError(s, folder);
  return false;
}

bool WriteUserSettings(Session& s) {
  const std::string appData = ResolveFolder("AppData");
  if (appData.empty()) {
    s.Message(MsgType::Error, std::string(text::kNoUserFolder) + appData + "\"\r" +
                                  std::string(text::kInstallerWillEnd));
    return false;
  }
  std::string& folder = s.st.sTervoFolder;
  folder = JoinPath(appData, "Velmark");
  if (!EnsureFolder(s, folder)) return false;
  folder = JoinPath(folder, "TervoK");
  if (!EnsureFolder(s, folder)) return false;
  const std::string ini = JoinPath(folder, "tvk.ini");
  const InstallerState& st = s.st;
  const Release& release = st.plan.release;
  const std::string key = "Path_" + std::to_string(release.Environment()) + "_" + std::to_string(release.tag);
  platform::IniWriteOrThrow(ini, "Tervo_K", key, st.sCadDir);
  platform::IniWriteOrThrow(ini, "Tervo_K", "AcadLocale", st.sAcadLocale);
  platform::IniWriteOrThrow(ini, "Tervo_K", "Version", ProductRelease);
  return true;
}

bool PrepareUserFolders(Session& s) {
  if (!WriteUserSettings(s)) return false;
  InstallerState& st = s.st;
  st.sDataDir = JoinPath(CommonAppDataFolder(), "Velmark");
  if (!EnsureFolder(s, st.sDataDir)) return false;
  st.sDataDir = JoinPath(st.sDataDir, "TervoK");
  if (!EnsureFolder(s, st.sDataDir)) return false;
  st.sCommonDir = JoinPath(CommonProgramFilesFolder(), "Velmark");
  if (!EnsureFolder(s, st.sCommonDir)) return false;
  st.sCommonDir = JoinPath(st.sCommonDir, "TervoK");
  return EnsureFolder(s, st.sCommonDir);
}

}  // namespace tvk
