#include "install/copy_engine.h"

#include <filesystem>
#include <string>

#include "platform/text/codepage.h"
#include "platform/files/files.h"
#include "resources/strings/files.h"
#include "resources/strings/install.h"
#include "support/helpers.h"
#include "support/uninstall_log.h"
#include "support/text_format.h"

namespace tvk {
namespace {

bool HasRoot(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return true;
  return !path.empty() && (path.front() == '\\' || path.front() == '/');
}

// A relative path is taken relative to the process's working directory.
std::string AbsoluteSource(std::string_view path) {
  if (HasRoot(path)) return std::string(path);
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (ec) return std::string(path);
  const auto windowsCwd = platform::WindowsPath(cwd);
  if (!windowsCwd) return std::string(path);
  return JoinPath(*windowsCwd, path);
}

std::string FolderOf(std::string_view path) {
  const auto cut = path.find_last_of('\\');
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

// A listed name is one plain component: a name holding a separator, a
// drive or stream colon, or one that Windows would cut ("..", trailing dots
// or spaces) would be read from, or written to, another place than the
// folder listed, so it is refused and never resolved as a path.
bool PlainListedName(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  return name.find_first_of("\\/:") == std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view head) {
  return text.size() >= head.size() &&
         platform::AsciiUpper(text.substr(0, head.size())) == platform::AsciiUpper(head);
}

// The folder a medium file may lead to through a link: the whole medium
// for its folders, else (the unpacked archives) the folder itself.
std::string LinkBoundary(const Installation& run, const std::string& source) {
  const std::string& mediumFolder = run.plan.mediumFolder;
  const std::string medium = StoredFolder(mediumFolder);
  return !medium.empty() && StartsWithNoCase(source, medium) ? medium : source;
}

// Copies the file `name` of folder `source` into `target` and logs it.
// Both folders are resolved once for all their files. On failure `reason`
// tells why (the system's text naming the file when a read, a write or the
// log record fails). A source that changed while it was copied leaves no
// target: what was written is neither its old nor its new content. A
// source that cannot be opened or a target that cannot be created raises:
// the run is abandoned.
bool CopyOneFile(Installation& run, const platform::ResolvedFolder& source, const platform::LinkFence& fence,
                 const platform::ResolvedFolder& target, const std::string& name, std::int32_t kind,
                 bool move, platform::CopyDigests& digests, std::string& reason) {
  run.ctx.progress().CopyingFile(name);
  run.ctx.progress().CopyingInto(target.path());
  // A new file is never read-only: the copy gets its owner's write
  // permission whatever the umask.
  const platform::EntryCopy copy = move ? platform::MoveFolderEntry(source, fence, target, name, &digests)
                                        : platform::CopyFolderEntry(source, fence, target, name, &digests);
  switch (copy.outcome) {
    case platform::EntryCopy::LinkLeaves:
      reason = std::string(text::kLinkLeavesMedium);
      break;
    case platform::EntryCopy::SameFile:
      reason = std::string(text::kSameFile);
      break;
    case platform::EntryCopy::Failed:
      if (copy.error == platform::kErrorSourceChanged) {
        platform::DeleteFile(target.PathOf(name));
        reason = std::string(text::kSourceChanged);
      } else {
        reason = copy.message;
      }
      break;
    case platform::EntryCopy::Copied:
      try {
        LogInstalledFile(run, target.PathOf(name), kind);
      } catch (const platform::IoError& e) {
        reason = e.what();
        break;
      }
      AdvanceProgress(run);
      return true;
  }
  run.ctx.progress().FileFailed(name);
  return false;
}

void RefuseCopy(Installation& run, const std::string& file, const std::string& reason) {
  run.ctx.Note(FormatText(text::kLogCopyRefused, {file, reason}));
}

}  // namespace

void AdvanceProgress(Installation& run) {
  ++run.filesCopied;
  run.ctx.progress().FilesCopied(run.filesCopied);
}

namespace {

// CopyFolderFiles; `move`: MoveFolderFiles.
bool PutFolderFiles(Installation& run, std::string_view sourceFolder, std::string_view targetFolder,
                    std::int32_t kind, bool move) {
  if (run.ctx.ShouldStop()) return false;
  const std::string source = PlainFolder(sourceFolder);
  const std::string target = PlainFolder(targetFolder);
  bool result = false;
  std::string failed;
  std::string reason;
  // Read once for the whole folder: the drive links and the code page of
  // the records.
  const platform::StepFacts facts;
  const auto entries = platform::ListFolderEntries(source);
  if (entries && platform::SameFile(source, target)) {
    reason = std::string(text::kSameFolder);
  } else if (entries) {
    result = true;
    const platform::ResolvedFolder from(source);
    const platform::ResolvedFolder to(target);
    // Files already in place are skipped: what a killed run's writes left
    // here is removed whether or not a file is copied.
    platform::RemoveLeftoverTempFiles(target, false);
    const platform::LinkFence fence(from, LinkBoundary(run, from.path()));
    // The digests of the copies are taken beside the copying; all are in
    // place when the folder is done, whichever way it ends.
    platform::CopyDigests digests;
    for (const platform::FolderEntry& entry : *entries) {
      if (entry.folder) continue;
      if (run.ctx.ShouldStop()) return false;
      // The name is carried as listed (Unicode), so a name that the ANSI
      // code page cannot hold still finds its file and is installed under
      // it; only its record in "Uninstall.dat" is ANSI.
      const std::string& name = entry.name;
      if (!IsRealEntry(name)) continue;
      result = PlainListedName(name);
      if (!result) {
        reason = std::string(text::kNotPlainName);
      } else {
        result = CopyOneFile(run, from, fence, to, name, kind, move, digests, reason);
      }
      if (!result) {
        failed = name;
        break;
      }
    }
  }
  if (!result) {
    const std::string file = JoinPath(source, failed);
    std::string message = std::string(text::kFolderCopyError) + file + std::string(text::kFolderCopyErrorTail);
    if (!reason.empty()) {
      RefuseCopy(run, file, reason);
      message += "\r" + reason;
    }
    run.ctx.Message(MsgType::Plain, message);
  }
  return result;
}

}  // namespace

bool CopyFolderFiles(Installation& run, std::string_view sourceFolder, std::string_view targetFolder,
                     std::int32_t kind) {
  return PutFolderFiles(run, sourceFolder, targetFolder, kind, false);
}

bool MoveFolderFiles(Installation& run, std::string_view sourceFolder, std::string_view targetFolder,
                     std::int32_t kind) {
  return PutFolderFiles(run, sourceFolder, targetFolder, kind, true);
}

bool CopySingleFile(Installation& run, std::string_view source, std::string_view target,
                    std::int32_t kind, std::string* refusal) {
  run.ctx.progress().CopyingInto(FolderOf(target));
  const platform::StepFacts facts;
  const std::string from = AbsoluteSource(source);
  const auto refuse = [&](std::string_view reason) {
    RefuseCopy(run, from, std::string(reason));
    if (refusal != nullptr) *refusal = reason;
    return false;
  };
  if (!run.plan.mediumFolder.empty() && platform::LinkLeavesFolder(from, run.plan.mediumFolder)) {
    return refuse(text::kLinkLeavesMedium);
  }
  const bool ok = CopyFileOver(from, target);
  if (ok) {
    LogInstalledFile(run, target, kind);
    AdvanceProgress(run);
  } else if (platform::LastError() == platform::kErrorSourceChanged) {
    return refuse(text::kSourceChanged);
  }
  return ok;
}

bool CopyFileOver(std::string_view source, std::string_view target) {
  ClearReadOnly(target);
  bool ok = false;
  try {
    ok = platform::CopyFile(source, target, false);
  } catch (const platform::PathError&) {
    ok = false;
  }
  if (ok) ClearReadOnly(target);
  return ok;
}

void ClearReadOnly(std::string_view file) {
  const std::uint32_t attributes = platform::GetFileAttributes(file);
  if (attributes == platform::kInvalidAttributes) return;
  if (attributes & platform::kAttrReadOnly)
    platform::SetFileAttributes(file, attributes & ~platform::kAttrReadOnly);
}

void LogInstalledFile(Installation& run, std::string_view path, std::int32_t kind) {
  run.log.Append(kind, path);
}

}  // namespace tvk
