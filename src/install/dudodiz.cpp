/*
 * Ensures the per-user target folder exists, since nothing is unpacked without it, then hands the
 * medium's archive to ExtractArchive with kLogFile10 as the record kind.
 */
#include "install/dudodiz.h"

#include "install/archive.h"
#include "platform/files/files.h"
#include "resources/strings/install.h"
#include "support/helpers.h"
#include "support/uninstall_log.h"

namespace tvk {

void InstallDudodiz(Installation& run) {
  const std::string target = JoinPath(run.folders.user, "Dudodiz");
  if (!platform::DirectoryExists(target) && !platform::CreateDirectory(target)) {
    run.ctx.Message(MsgType::Plain, std::string(text::kDudodizFolderError) + target);
    return;
  }
  const std::string archive = JoinPath(run.plan.mediumFolder, "_dudodiz\\Dudodiz.zip");
  // ExtractArchive returns false only after its own error box, so a failure shows this message as
  // a second one.
  if (!ExtractArchive(run, archive, target, kLogFile10))
    run.ctx.Message(MsgType::Plain, text::kDudodizCopyError);
}

}  // namespace tvk
