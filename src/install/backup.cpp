#include "install/backup.h"

#include <string>

#include "platform/files/files.h"
#include "resources/strings/install.h"
#include "support/helpers.h"
#include "support/text_format.h"

namespace tvk {
namespace {

std::string WithoutTrailingBackslash(const std::string& folder) {
  const int pos = LastPos("\\", folder);
  if (pos > 0 && static_cast<std::size_t>(pos) == folder.size()) return folder.substr(0, folder.size() - 1);
  return folder;
}

}  // namespace

bool BackupPreviousVersion(Session& s) {
  const std::string folder = WithoutTrailingBackslash(s.st.sProductDir);
  if (!platform::DirectoryExists(folder)) return true;
  const std::string version = RegReadString(HKEY_LOCAL_MACHINE, "Software\\Velmark\\tvk17", "Ver");
  const MsgResult answer = s.Message(MsgType::Warning, FormatText(text::kBackupQuestion, {version, folder}),
                                     MsgButtons::YesNoCancel);
  if (answer == MsgResult::No) return true;
  if (answer != MsgResult::Yes) return false;
  std::string marks = "_";
  while (platform::PathExists(folder + marks)) marks += '_';
  const std::string copy = folder + marks;
  if (!platform::MoveFile(folder, copy)) {
    const std::string reason = platform::SystemErrorMessage(platform::LastError());
    s.Message(MsgType::Error, FormatText(text::kBackupFailed, {folder, copy, reason}));
    return false;
  }
  s.Message(MsgType::Information, FormatText(text::kBackupMade, {copy, marks}));
  return true;
}

}  // namespace tvk
