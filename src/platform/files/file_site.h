// What the file layer needs of the machine whose Windows paths it serves.
//
// The file layer sits below the registry and the machine: it never includes
// them. The machine (platform/prefix) implements FileSite and registers, once
// when the program starts, the function that gives the machine in use; the
// file layer reaches the machine only through CurrentFileSite(). This is the
// one place where the machine enters the file layer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_writes.h"
#include "platform/files/sha256.h"

namespace tvk::platform {

class FileOverlay;

// A change the file layer made to the host file system, noted after it
// succeeded.
enum class FileChange {
  Written,        // an existing file replaced, or opened to be written
  Created,        // a file made where none was (it did not exist before)
  FolderCreated,
  Removed,        // a file, a link, or a folder with all it held
};

class FileSite {
 public:
  virtual ~FileSite() = default;

  // The prefix folder (its dosdevices/ maps the drives).
  virtual const std::filesystem::path& dir() const = 0;
  // Whether names that begin with a dot are shown hidden (Wine's
  // HKCU\Software\Wine "ShowDotFiles" not set to yes).
  virtual bool DotFilesHidden() = 0;
  // The Windows folder (CSIDL_WINDOWS; C:\windows when the machine names
  // none), where a file given by a bare name, as an INI file may be, lives.
  virtual std::string WindowsFolder() = 0;

  // Where the file layer's writes go through (see file_writes.h): the
  // real host, or a wrapper around it.
  virtual FileWrites& writes() = 0;
  // The overlay that takes every change instead of the host during a
  // rehearsal of a run (file_overlay.h); null when changes go to the host.
  virtual FileOverlay* overlay() { return nullptr; }

  // The changes the file layer made: whether anyone keeps them now (a write
  // point tests this before it works out what to note), and the changes.
  virtual bool RecordingChanges() = 0;
  virtual void FileChanged(FileChange change, const std::filesystem::path& host) = 0;
  // The same for a host path given as text: a write point that notes many
  // files need not make a path object of each.
  virtual void FileChangedAt(FileChange change, std::string_view host) {
    FileChanged(change, std::filesystem::path(host));
  }
  virtual void FileMoved(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Before-images, while a recording asks for them (and only then, so that
  // other callers pay nothing):
  // - KeepsContents: whether the content of each file written is wanted;
  //   the write point then gives its digest once the file is whole
  //   (FileContent; a file written in pieces the layer cannot follow gets
  //   none, and whoever needs it reads the file).
  // - WantsPrevious: whether the previous bytes of the existing file
  //   `host`, about to be replaced, edited or removed, are wanted (the
  //   first time the file is changed while the recording lives); the write
  //   point then reads them before the change and gives them (Previous).
  virtual bool KeepsContents() = 0;
  virtual bool WantsPrevious(const std::filesystem::path& host) = 0;
  virtual void Previous(const std::filesystem::path& host, std::string bytes) = 0;
  virtual void FileContent(const std::filesystem::path& host, ContentDigest content) = 0;
  // The file `from`, whose digest may have been given, was renamed by the
  // layer to the new name `to`: the digest now describes `to`.
  virtual void ContentMoved(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

using FileSiteSource = FileSite& (*)();
void SetFileSiteSource(FileSiteSource source);
// The machine in use; throws std::logic_error when no machine registered
// its source (a program that links no machine).
FileSite& CurrentFileSite();

}  // namespace tvk::platform
