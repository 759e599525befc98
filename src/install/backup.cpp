#include "install/backup.h"

#include <initializer_list>
#include <string>

#include "platform/files.h"
#include "resources/strings/install.h"
#include "support/helpers.h"

namespace tvk {
namespace {

// `pattern` with each "%s" replaced by the next argument.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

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
  const MsgResult answer = s.Message(MsgType::Warning, Format(text::kBackupQuestion, {version, folder}),
                                     MsgButtons::YesNoCancel);
  if (answer == MsgResult::No) return true;
  if (answer != MsgResult::Yes) return false;
  std::string marks = "_";
  while (platform::PathExists(folder + marks)) marks += '_';
  const std::string copy = folder + marks;
  if (!platform::MoveFile(folder, copy)) {
    const std::string reason = platform::SystemErrorMessage(platform::LastError());
    s.Message(MsgType::Error, Format(text::kBackupFailed, {folder, copy, reason}));
    return false;
  }
  s.Message(MsgType::Information, Format(text::kBackupMade, {copy, marks}));
  return true;
}

}  // namespace tvk
