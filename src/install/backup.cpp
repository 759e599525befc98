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

bool BackupPreviousVersion(Installation& run) {
  const std::string folder = WithoutTrailingBackslash(run.folders.product);
  if (!platform::DirectoryExists(folder)) return true;
  const std::string version = RegReadString(HKEY_LOCAL_MACHINE, "Software\\Velmark\\tvk17", "Ver");
  const MsgResult answer = run.ctx.Message(MsgType::Warning, FormatText(text::kBackupQuestion, {version, folder}),
                                     MsgButtons::YesNoCancel);
  if (answer == MsgResult::No) return true;
  if (answer != MsgResult::Yes) return false;
  std::string marks = "_";
  while (platform::PathExists(folder + marks)) marks += '_';
  const std::string copy = folder + marks;
  // An installation ended before it finished may have left temporary
  // files of its writes in the folder: they do not go into the copy.
  if (run.plan.previousRunInterrupted) platform::RemoveLeftoverTempFiles(folder, true);
  if (!platform::MoveFile(folder, copy)) {
    const std::string reason = platform::SystemErrorMessage(platform::LastError());
    run.ctx.Message(MsgType::Error, FormatText(text::kBackupFailed, {folder, copy, reason}));
    return false;
  }
  std::string made = FormatText(text::kBackupMade, {copy, marks});
  // After an installation into this folder that was ended before it
  // finished, the folder just kept holds its remains; a copy kept before
  // it is the last one made of a whole installation.
  if (run.plan.previousRunInterrupted) {
    made += marks.size() > 1
                ? FormatText(text::kBackupOfInterruptedRun, {folder + marks.substr(1)})
                : std::string(text::kBackupOfInterruptedRunOnly);
  }
  run.ctx.Message(MsgType::Information, made);
  return true;
}

}  // namespace tvk
