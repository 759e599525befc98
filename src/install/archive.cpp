#include "install/archive.h"

#include <limits>

#include "install/copy_engine.h"
#include "platform/prefix/environment.h"
#include "platform/files/files.h"
#include "platform/formats/zip.h"
#include "resources/strings/install.h"
#include "support/helpers.h"
#include "support/text_format.h"

namespace tvk {
namespace {

constexpr std::string_view kTempFolderName = "VelmarkTmp";

// Unpacks the archive; false with the reason (naming the archive, and the
// entry where one is at fault) on any failure, silently on an abort.
bool Unpack(Installation& run, std::string_view archive, std::string_view folder, std::string& reason) {
  try {
    return platform::ZipExtractAll(archive, folder, [&run] { return run.ctx.ShouldStop(); });
  } catch (const platform::IoError& e) {
    reason = e.what();
  } catch (const platform::PathError& e) {
    reason = e.what();
  }
  return false;
}

}  // namespace

bool ExtractArchive(Installation& run, std::string_view archive, std::string_view target,
                    std::int32_t kind) {
  // Read once for the extraction and the copy that follows it.
  const platform::StepFacts facts;
  const std::string temp = JoinPath(TempFolderPath(), kTempFolderName);
  if (platform::PathExists(temp)) DeleteFolderTree(temp);
  std::string reason;
  bool ok = platform::CreateDirectory(temp);
  if (!ok) reason = FormatText(text::kLogCannotCreate, {temp, platform::SystemErrorMessage(platform::LastError())});
  ok = ok && Unpack(run, archive, temp, reason);
  if (ok) {
    ok = MoveFolderFiles(run, temp, target, kind);
    if (ok) DeleteFolderTree(temp);
  }
  if (!ok) {
    // The reason follows the archive and the target: the entry and what is
    // wrong with it, or the system's text (a full disk says so).
    std::string message = std::string(text::kExtractError) + std::string(archive) + "\r" + std::string(target);
    if (!reason.empty()) {
      run.ctx.Note(FormatText(text::kLogExtractRefused, {archive, reason}));
      message += "\r" + reason;
    }
    run.ctx.Message(MsgType::Error, message);
  }
  return ok;
}

int CountZipEntries(std::string_view archive) {
  if (!platform::FileExists(archive)) return 0;
  const std::uint64_t n = platform::ZipEntryCount(archive);
  return n > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(n);
}

void DeleteFolderTree(std::string_view folder) {
  std::string_view path = folder;
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  platform::DeleteTree(path);
}

std::string TempFolderPath() { return platform::TempPath(); }

}  // namespace tvk
