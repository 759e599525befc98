#include "install/archive.h"

#include <limits>

#include "install/copy_engine.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/zip.h"
#include "resources/strings/install.h"
#include "support/helpers.h"

namespace tvk {
namespace {

constexpr std::string_view kTempFolderName = "VelmarkTmp";

bool Unpack(std::string_view archive, std::string_view folder) {
  try {
    platform::ZipExtractAll(archive, folder);
    return true;
  } catch (const platform::IoError&) {
    return false;
  } catch (const platform::PathError&) {
    return false;
  }
}

}  // namespace

bool ExtractArchive(Session& s, std::string_view archive, std::string_view target,
                    std::int32_t kind) {
  const std::string temp = JoinPath(TempFolderPath(), kTempFolderName);
  if (platform::PathExists(temp)) DeleteFolderTree(temp);
  bool ok = platform::CreateDirectory(temp) && Unpack(archive, temp);
  if (ok) {
    ok = CopyFolderFiles(s, temp, target, kind);
    if (ok) DeleteFolderTree(temp);
  }
  if (!ok) {
    s.Message(MsgType::Error, std::string(text::kExtractError) + std::string(archive) + "\r" +
                                  std::string(target));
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
