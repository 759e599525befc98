// The machine prefix: the folder that stands in for Windows. It is laid out
// like a Wine prefix (system.reg, user.reg, dosdevices/, drive_c/), so the
// same program installs into its own sandbox or into a real Wine prefix.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/file_overlay.h"
#include "platform/files/file_site.h"
#include "platform/registry/change_journal.h"
#include "platform/registry/registry.h"
#include "platform/registry/wineserver.h"

namespace tvk::platform {

// The prefix cannot be used: a hive that does not parse, a running
// wineserver, a folder that cannot be created.
class MachineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The machine is the file layer's site (files/file_site.h) and the source of
// the ANSI code page (text/codepage.h): this floor registers, when the
// program starts, the current machine as both.
class Machine : public FileSite {
 public:
  // Opens the prefix at `dir`. A missing or empty folder is first created
  // from the built-in template (a fresh 64-bit Wine 8 prefix, code page 1250).
  // Raises MachineError when a wineserver runs on the prefix.
  static std::shared_ptr<Machine> Open(const std::filesystem::path& dir);

  // The prefix the program uses: $WINEPREFIX, else
  // $XDG_DATA_HOME/tervok/sandbox, else ~/.local/share/tervok/sandbox.
  static std::filesystem::path DefaultPrefixDir();

  // The machine of this process; opened from DefaultPrefixDir() on first use
  // unless one was set.
  static Machine& Current();
  static void SetCurrent(std::shared_ptr<Machine> machine);

  const std::filesystem::path& dir() const override { return dir_; }
  Registry& registry() { return *registry_; }
  // What the program changes on this machine's files and registry, while
  // a ChangeRecording of it lives.
  ChangeJournal& journal() { return *journal_; }

  // Environment overrides for tests: a value here wins over what the prefix's
  // registry gives; an empty optional hides the variable.
  void OverrideEnv(const std::string& name, std::optional<std::string> value);
  const std::map<std::string, std::optional<std::string>>& envOverrides() const { return envOverrides_; }

  // The code page the registry names (HKLM\System\CurrentControlSet
  // \Control\Nls\CodePage "ACP"), 0 when it names none or cannot be read.
  int NamedAnsiCodePage();

  // Puts `wrapper`, made around writes(), in the place of this machine's
  // file writes; it lives as long as the machine. The registry's writes
  // are wrapped on registry().
  void WrapFileWrites(std::shared_ptr<FileWrites> wrapper);

  // FileSite: the file layer's view of this machine.
  bool DotFilesHidden() override;
  std::string WindowsFolder() override;
  FileWrites& writes() override { return *fileWrites_; }
  bool RecordingChanges() override { return journal_->recording(); }
  void FileChanged(FileChange change, const std::filesystem::path& host) override;
  void FileChangedAt(FileChange change, std::string_view host) override;
  void FileMoved(const std::filesystem::path& from, const std::filesystem::path& to) override;
  FileOverlay* overlay() override { return overlay_.get(); }
  bool KeepsContents() override { return journal_->keepsBefore(); }
  bool WantsPrevious(const std::filesystem::path& host) override { return journal_->WantsPrevious(host); }
  void Previous(const std::filesystem::path& host, std::string bytes) override {
    journal_->Previous(host, std::move(bytes));
  }
  void FileContent(const std::filesystem::path& host, ContentDigest content) override {
    journal_->Content(host, std::move(content));
  }
  void ContentMoved(const std::filesystem::path& from, const std::filesystem::path& to) override {
    journal_->MoveContent(from, to);
  }

  // From now on this machine is rehearsed: every change of its files goes
  // into an overlay in a private folder below `tempRoot` (the system's
  // temporary folder when empty), every read sees the overlay first, and
  // the registry keeps its hives in memory (see Registry::KeepInMemory).
  // Changes are noted in the journal as the real run would note them. The
  // machine itself is never written; the overlay goes with the machine.
  void Rehearse(const std::filesystem::path& tempRoot = {});
  bool rehearsed() const { return overlay_ != nullptr; }

  explicit Machine(std::filesystem::path dir);

 private:
  std::filesystem::path dir_;
  FileWrites* fileWrites_ = &RealFileWrites();
  std::vector<std::shared_ptr<FileWrites>> fileWrappers_;  // keeps every wrapper put in place
  std::shared_ptr<ChangeJournal> journal_;
  std::unique_ptr<Registry> registry_;
  std::map<std::string, std::optional<std::string>> envOverrides_;  // keys upper-cased
  std::unique_ptr<FileOverlay> overlay_;
};

// Sets the current machine for the lifetime of the object (tests).
class ScopedMachine {
 public:
  explicit ScopedMachine(std::shared_ptr<Machine> m);
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;
  Machine& operator*() const { return *current_; }
  Machine* operator->() const { return current_.get(); }
 private:
  std::shared_ptr<Machine> current_;
  std::shared_ptr<Machine> previous_;
};

}  // namespace tvk::platform
