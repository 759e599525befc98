#include "install/copy_engine.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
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

std::string FileErrorLabel(std::string_view name) {
  return FormatText(text::kFileCopyErrorLabel, {name});
}

void SetCaption(Session& s, std::string_view control, std::string_view caption) {
  s.form[control].caption = std::string(caption);
  s.form.Repaint(control);
}

// Copies the bytes of one open source into a new target and logs it. False
// when a read, a write or the log record fails.
bool CopyBytesAndLog(Session& s, platform::File& in, const platform::ResolvedFolder& target,
                     const std::string& name, std::int32_t kind) {
  // A target that cannot be created raises: the run is abandoned.
  platform::File out = platform::File::CreateAlways(target, name);
  try {
    out.CopyFrom(in);
    out.Close();
    LogInstalledFile(s, out.path(), kind);
  } catch (const platform::IoError&) {
    return false;
  }
  return true;
}

bool IsReadOnlyFile(std::uint32_t attributes) {
  return attributes != platform::kInvalidAttributes && (attributes & platform::kAttrReadOnly) &&
         !(attributes & platform::kAttrDirectory);
}

// Copies the file `name` of folder `source` into `target`. Both folders are
// resolved once for all their files.
bool CopyOneFile(Session& s, const platform::ResolvedFolder& source, const platform::ResolvedFolder& target,
                 const std::string& name, std::int32_t kind) {
  if (!IsRealEntry(name)) return true;
  SetCaption(s, "lPlik", platform::AsciiLower(name));
  SetCaption(s, "lFoderOut", target.path());
  if (IsReadOnlyFile(platform::GetFileAttributes(target, name))) ClearReadOnly(target.PathOf(name));
  platform::File in = platform::File::OpenRead(source, name);
  if (!CopyBytesAndLog(s, in, target, name, kind)) {
    SetCaption(s, "lPlik", FileErrorLabel(name));
    return false;
  }
  // The target was created anew over a file that was not (or no longer)
  // read-only, so it is not read-only now either.
  AdvanceProgress(s);
  return true;
}

}  // namespace

void AdvanceProgress(Session& s) {
  ++s.st.licznik;
  Control& bar = s.form["Saczek"];
  bar.position = std::min(s.st.licznik, bar.maximum);
}

bool CopyFolderFiles(Session& s, std::string_view sourceFolder, std::string_view targetFolder,
                     std::int32_t kind) {
  s.ui.ProcessMessages();
  const std::string source = JoinPath(sourceFolder, "");
  const std::string target = JoinPath(targetFolder, "");
  if (s.st.CopyBreak) return false;
  bool result = false;
  std::string failed;
  if (const auto entries = platform::ListDirectory(source)) {
    result = true;
    const platform::ResolvedFolder from(source);
    const platform::ResolvedFolder to(target);
    for (const platform::FindData& entry : *entries) {
      if (entry.attributes & platform::kAttrDirectory) continue;
      s.ui.ProcessMessages();
      if (s.st.CopyBreak) return false;
      // The name is carried as listed (Unicode), so a name that the ANSI
      // code page cannot hold still finds its file and is installed under
      // it; only its record in "Uninstall.dat" is ANSI.
      const std::string& name = entry.name;
      result = CopyOneFile(s, from, to, name, kind);
      if (!result) {
        failed = name;
        break;
      }
    }
  }
  if (!result) {
    s.Message(MsgType::Plain, std::string(text::kFolderCopyError) + source + failed +
                                  std::string(text::kFolderCopyErrorTail));
  }
  return result;
}

bool CopySingleFile(Session& s, std::string_view source, std::string_view target,
                    std::int32_t kind) {
  SetCaption(s, "lFoderOut", FolderOf(target));
  const bool ok = CopyFileOver(AbsoluteSource(source), target);
  if (ok) {
    LogInstalledFile(s, target, kind);
    AdvanceProgress(s);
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

void LogInstalledFile(Session& s, std::string_view path, std::int32_t kind) {
  AppendUninstallRecord(s.st, kind, path);
}

}  // namespace tvk
