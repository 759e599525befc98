#include "install/dudodiz.h"

#include "install/archive.h"
#include "platform/files/files.h"
#include "resources/strings/install.h"
#include "support/helpers.h"
#include "support/uninstall_log.h"

namespace tvk {

void InstallDudodiz(Session& s) {
  const std::string target = JoinPath(s.st.sTervoFolder, "Dudodiz");
  if (!platform::DirectoryExists(target) && !platform::CreateDirectory(target)) {
    s.Message(MsgType::Plain, std::string(text::kDudodizFolderError) + target);
    return;
  }
  const std::string archive = JoinPath(s.st.sSourceDir, "_dudodiz\\Dudodiz.zip");
  if (!ExtractArchive(s, archive, target, kLogFile10))
    s.Message(MsgType::Plain, text::kDudodizCopyError);
}

}  // namespace tvk
