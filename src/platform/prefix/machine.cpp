// Opening the machine prefix and keeping the process's current machine.
#include "platform/prefix/machine.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>

#include "platform/text/codepage.h"
#include "platform/registry/registry_lock.h"
#include "platform/prefix/environment.h"
#include "platform/prefix/template.h"
#include "resources/strings/prefix.h"
#include "resources/strings/registry.h"

namespace tvk::platform {
namespace fs = std::filesystem;
namespace {

std::shared_ptr<Machine>& CurrentSlot() {
  static std::shared_ptr<Machine> current;
  return current;
}

// The lower floors reach the machine in use through these two functions
// only; they are registered before main() runs.
int CurrentAnsiCodePage() { return Machine::Current().NamedAnsiCodePage(); }
FileSite& CurrentSite() { return Machine::Current(); }

[[maybe_unused]] const bool kFloorsBound = [] {
  SetAnsiCodePageSource(&CurrentAnsiCodePage);
  SetFileSiteSource(&CurrentSite);
  return true;
}();

const char* NonEmptyEnv(const char* name) {
  const char* v = std::getenv(name);
  return (v != nullptr && *v != '\0') ? v : nullptr;
}

// A hook for tests of a running program: with TVK_TEST_STOP_AT_WRITE set,
// the process stops itself (SIGSTOP) at the first file write (or removal)
// whose Windows path holds that text, so that a test can act at that very step (send a
// signal, fill the disk) and then let it go on with SIGCONT. It sits around
// the machine's file writes only when the variable is set.
class StopAtWrite final : public FileWrites {
 public:
  StopAtWrite(std::string needle, FileWrites& inner) : needle_(std::move(needle)), inner_(inner) {}
  // Asked before every change of an entry, a removal included.
  bool MayChange(std::string_view windowsPath) override {
    Arrive(windowsPath);
    return inner_.MayChange(windowsPath);
  }
  void Opening(std::string_view windowsPath) override {
    Arrive(windowsPath);
    inner_.Opening(windowsPath);
  }
  std::uint64_t Writing(std::string_view windowsPath, std::uint64_t bytes) override {
    Arrive(windowsPath);
    return inner_.Writing(windowsPath, bytes);
  }
  std::optional<std::uint64_t> FreeSpace(const fs::path& host) override { return inner_.FreeSpace(host); }

 private:
  void Arrive(std::string_view windowsPath) {
    if (stopped_ || windowsPath.find(needle_) == std::string_view::npos) return;
    stopped_ = true;
    raise(SIGSTOP);
  }
  std::string needle_;
  FileWrites& inner_;
  bool stopped_ = false;
};

void InstallStopHook(Machine& machine) {
  const char* text = NonEmptyEnv("TVK_TEST_STOP_AT_WRITE");
  if (text == nullptr) return;
  machine.WrapFileWrites(std::make_shared<StopAtWrite>(text, machine.writes()));
}

// The entry of `folder` named `name`, compared without regard to ASCII
// case as Wine finds names; empty when there is none.
fs::path EntryNoCase(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder / name, ec))) return folder / name;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (AsciiUpper(entry.path().filename().string()) == AsciiUpper(std::string(name))) return entry.path();
  }
  return {};
}

// Why drive C: of the prefix cannot be used, empty when it can: its link
// must lead to a folder that holds the Windows system folder, on which the
// installer writes and which it probes. A prefix without the entry is left
// to the file operations, which name each path they cannot reach.
std::string DriveCProblem(const fs::path& prefix) {
  const fs::path drive = prefix / "dosdevices" / "c:";
  struct stat st {};
  if (::lstat(drive.c_str(), &st) != 0) return {};
  if (::stat(drive.c_str(), &st) != 0) {
    if (errno == ELOOP) return std::string(text::kDriveCLoop) + drive.string();
    if (errno == ENOENT || errno == ENOTDIR) return std::string(text::kDriveCMissing) + drive.string();
    return std::string(text::kDriveCUnreachable) + drive.string();
  }
  if (!S_ISDIR(st.st_mode)) return std::string(text::kDriveCNotFolder) + drive.string();
  fs::path system = EntryNoCase(drive, "windows");
  if (!system.empty()) system = EntryNoCase(system, "system32");
  std::error_code ec;
  if (system.empty() || !fs::is_directory(system, ec)) return std::string(text::kDriveCNoWindows) + drive.string();
  return {};
}

}  // namespace

Machine::Machine(fs::path dir)
    : dir_(std::move(dir)),
      journal_(std::make_shared<ChangeJournal>()),
      registry_(std::make_unique<Registry>(dir_.string(), journal_)) {}

void Machine::WrapFileWrites(std::shared_ptr<FileWrites> wrapper) {
  fileWrites_ = wrapper.get();
  fileWrappers_.push_back(std::move(wrapper));
}

std::shared_ptr<Machine> Machine::Open(const fs::path& dir) {
  if (dir.empty()) throw MachineError("The machine prefix folder is not named");
  const fs::path absolute = fs::absolute(dir).lexically_normal();
  if (PrefixNeedsTemplate(absolute)) CreatePrefixFromTemplate(absolute);
  std::error_code ec;
  if (!fs::is_directory(absolute, ec)) {
    throw MachineError("The machine prefix \"" + absolute.string() + "\" is not a folder");
  }
  // What the program needs of the prefix before it writes anything: a
  // registry lock file it can lock and a drive C: it can write on.
  if (std::string problem = RegistryLockFileProblem(absolute.string()); !problem.empty()) {
    throw MachineError(problem);
  }
  if (std::string problem = DriveCProblem(absolute); !problem.empty()) throw MachineError(problem);
  if (WineserverRunsOn(absolute.string())) {
    throw MachineError(std::string(text::kWineserverRunning) + absolute.string());
  }
  auto machine = std::make_shared<Machine>(absolute);
  InstallStopHook(*machine);
  // Both hives are read now, so that a damaged one stops the program before
  // it starts working rather than in the middle of an installation.
  try {
    machine->registry().KeyExists(RegRoot::LocalMachine, "Software");
    machine->registry().KeyExists(RegRoot::CurrentUser, "Software");
  } catch (const RegistryError& e) {
    throw MachineError(e.what());
  }
  return machine;
}

fs::path Machine::DefaultPrefixDir() {
  if (const char* prefix = NonEmptyEnv("WINEPREFIX")) return fs::path(prefix);
  if (const char* data = NonEmptyEnv("XDG_DATA_HOME")) return fs::path(data) / "tervok" / "sandbox";
  fs::path home;
  if (const char* h = NonEmptyEnv("HOME")) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  }
  return home / ".local" / "share" / "tervok" / "sandbox";
}

Machine& Machine::Current() {
  if (CurrentSlot()) return *CurrentSlot();
  // Opening reads the registry, which may itself ask for the current
  // machine and so set one: the machine set first stays current.
  std::shared_ptr<Machine> opened = Open(DefaultPrefixDir());
  if (!CurrentSlot()) CurrentSlot() = std::move(opened);
  return *CurrentSlot();
}

void Machine::SetCurrent(std::shared_ptr<Machine> machine) {
  CurrentSlot() = std::move(machine);
}

int Machine::NamedAnsiCodePage() {
  try {
    auto opened = registry().OpenReadOnly(RegRoot::LocalMachine, "System\\CurrentControlSet\\Control\\Nls\\CodePage");
    if (!opened) return 0;
    const std::optional<std::string> acp = opened.key->ReadString("ACP");
    if (!acp) return 0;
    int value = 0;
    const auto [end, ec] = std::from_chars(acp->data(), acp->data() + acp->size(), value);
    if (ec != std::errc() || end != acp->data() + acp->size() || value <= 0) return 0;
    return value;
  } catch (const RegistryError&) {
    return 0;
  }
}

bool Machine::DotFilesHidden() {
  try {
    RegOpenResult wine = registry().OpenReadOnly(RegRoot::CurrentUser, "Software\\Wine");
    if (!wine) return true;
    const std::optional<std::string> show = wine.key->ReadString("ShowDotFiles");
    return !show || show->empty() || std::string_view("yYtT1").find(show->front()) == std::string_view::npos;
  } catch (const RegistryError&) {
    return true;
  }
}

std::string Machine::WindowsFolder() { return SpecialFolder(kCsidlWindows).value_or("C:\\windows"); }

void Machine::Rehearse(const fs::path& tempRoot) {
  if (overlay_) return;
  overlay_ = std::make_unique<FileOverlay>(*fileWrites_, tempRoot);
  fileWrites_ = &overlay_->writes();
  registry_->KeepInMemory();
}

void Machine::FileMoved(const fs::path& from, const fs::path& to) {
  if (overlay_) return journal_->NoteMove(overlay_->MachinePathOf(from), overlay_->MachinePathOf(to));
  journal_->NoteMove(from, to);
}

void Machine::FileChanged(FileChange change, const fs::path& host) { FileChangedAt(change, host.native()); }

void Machine::FileChangedAt(FileChange change, std::string_view host) {
  // A rehearsal's entry names the machine's path, as the real run's does.
  const std::string_view path = overlay_ ? overlay_->MachineOf(host) : host;
  switch (change) {
    case FileChange::Written: return journal_->NoteFile(ChangeKind::FileWritten, path);
    case FileChange::Created: return journal_->NoteFile(ChangeKind::FileWritten, path, true);
    case FileChange::FolderCreated: return journal_->NoteFile(ChangeKind::FolderCreated, path);
    case FileChange::Removed: return journal_->NoteFile(ChangeKind::Removed, path);
  }
}

void Machine::OverrideEnv(const std::string& name, std::optional<std::string> value) {
  envOverrides_[AsciiUpper(name)] = std::move(value);
}

ScopedMachine::ScopedMachine(std::shared_ptr<Machine> m) : current_(std::move(m)) {
  previous_ = CurrentSlot();
  CurrentSlot() = current_;
}

ScopedMachine::~ScopedMachine() {
  CurrentSlot() = previous_;
}

}  // namespace tvk::platform
