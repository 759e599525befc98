#include "lifecycle/verify.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "lifecycle/record_json.h"
#include "platform/files/fd.h"
#include "platform/files/files.h"
#include "platform/files/sha256.h"
#include "platform/files/sha256_lanes.h"
#include "resources/strings/lifecycle.h"
#include "support/text_format.h"
#include "support/uninstall_log.h"

namespace tvk::lifecycle {
namespace {

using What = RecordedChange::What;

constexpr std::string_view kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::string RootAbbrev(platform::RegRoot root) { return root == platform::RegRoot::LocalMachine ? "HKLM" : "HKCU"; }

std::string KeyItem(const RecordedChange& c) { return RootAbbrev(c.root) + "\\" + c.key; }
std::string ValueItem(const RecordedChange& c) { return KeyItem(c) + " \"" + c.name + "\""; }

// Whether `key` is the uninstall entry `entry` or lies below it.
bool InEntry(const RecordedChange& c, const std::u16string& entry) {
  if (c.root != platform::RegRoot::LocalMachine) return false;
  const std::u16string key = FoldedName(c.key);
  return key == entry || key.starts_with(entry + u"\\");
}

// An installed file as it is now, against what the record says was written.
enum class FileState { Same, Missing, Changed };

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The folder of the file a thread opened last, held open. A record names
// its files folder by folder, and a file opened by its last name within the
// held folder spares the kernel the walk down the whole path (eight or more
// names in a prefix) for every file. A folder that cannot be opened leaves
// the file to be opened by its whole path, which then says why.
class HeldFolder {
 public:
  int Open(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return ::open(path.c_str(), kReadFlags);
    const std::string_view folder(path.data(), slash);
    if (folder != name_) {
      name_.assign(folder);
      fd_.Reset(::open(name_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (fd_.get() < 0) return ::open(path.c_str(), kReadFlags);
    return ::openat(fd_.get(), path.c_str() + slash + 1, kReadFlags);
  }

 private:
  std::string name_;
  platform::Fd fd_;
};

// A file whose record has no digest is only looked for. A file of another
// size than recorded has changed without a byte read; one of the recorded
// size is read and given to `lanes` to hash, and its state comes with its
// digest (`state` stays as it is until then).
void FileNow(const RecordedChange& c, HeldFolder& folder, platform::Sha256Lanes& lanes, std::size_t index,
             FileState& state) {
  platform::Fd fd(folder.Open(c.hostPath));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    state = FileState::Missing;
    return;
  }
  if (c.sha256.empty()) return;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size != c.size) {
    state = FileState::Changed;
  } else if (!lanes.Add(index, fd.get(), size)) {
    state = FileState::Missing;
  }
}

// The tasks ready to run on the machine now, this one included (the fourth
// field of /proc/loadavg); 1 when it cannot be read.
unsigned RunnableNow() {
  std::FILE* f = std::fopen("/proc/loadavg", "re");
  if (f == nullptr) return 1;
  double load[3];
  unsigned runnable = 1, total = 0;
  const int fields = std::fscanf(f, "%lf %lf %lf %u/%u", &load[0], &load[1], &load[2], &runnable, &total);
  std::fclose(f);
  return fields == 5 && runnable > 0 ? runnable : 1;
}

// FileNow of every file of the record, by its change's place. Checking an
// installation is reading and hashing all it installed, and each file is
// read on its own: the files are shared out, one at a time, among as many
// threads as the machine has idle cores, at most four (CheckThreads), and
// each thread hashes its files four side by side where the processor can
// (Sha256Lanes). The helpers take no signal; an error of any thread is
// raised once all have stopped.
std::vector<FileState> FilesNow(const InstallationRecord& record) {
  std::vector<std::size_t> files;
  for (std::size_t i = 0; i < record.changes.size(); ++i) {
    if (record.changes[i].what == What::FileWritten) files.push_back(i);
  }
  std::vector<FileState> states(record.changes.size(), FileState::Same);
  std::atomic<std::size_t> next{0};
  std::mutex failed;
  std::exception_ptr error;
  const auto work = [&] {
    try {
      HeldFolder folder;
      platform::Sha256Lanes lanes([&](std::size_t i, const platform::Sha256Bytes& digest) {
        states[i] = platform::HexOf(digest) == record.changes[i].sha256 ? FileState::Same : FileState::Changed;
      });
      for (std::size_t k; (k = next.fetch_add(1)) < files.size();) {
        FileNow(record.changes[files[k]], folder, lanes, files[k], states[files[k]]);
      }
      lanes.Finish();
    } catch (...) {
      const std::lock_guard lock(failed);
      if (!error) error = std::current_exception();
      next = files.size();
    }
  };
  const std::size_t threads =
      std::min<std::size_t>(CheckThreads(std::thread::hardware_concurrency(), RunnableNow()), files.size() / 2 + 1);
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back([&work] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        work();
      });
    } catch (const std::system_error&) {
      break;  // no more threads: those there are do the work
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
  return states;
}

// Whether the value holds what the record says was written.
enum class ValueState { Same, Missing, Changed };
ValueState ValueNow(platform::Machine& machine, const RecordedChange& c) {
  const platform::RegOpenResult key = machine.registry().OpenReadOnly(c.root, c.key);
  if (!key) return ValueState::Missing;
  const std::optional<platform::RegType> type = key.key->ValueType(c.name);
  if (!type) return ValueState::Missing;
  if (*type != c.type) return ValueState::Changed;
  if (c.type == platform::RegType::Dword) {
    return key.key->ReadDword(c.name) == static_cast<std::uint32_t>(c.number) ? ValueState::Same : ValueState::Changed;
  }
  if (c.type == platform::RegType::Sz || c.type == platform::RegType::ExpandSz) {
    return key.key->ReadString(c.name) == c.text ? ValueState::Same : ValueState::Changed;
  }
  return ValueState::Same;
}

bool IsShortcut(const RecordedChange& c) { return c.hostPath.ends_with(".lnk"); }

std::string Shown(const RecordedChange& c) { return c.windowsPath.empty() ? c.hostPath : c.windowsPath; }

}  // namespace

unsigned CheckThreads(unsigned cores, unsigned runnable) {
  const unsigned others = runnable > 0 ? runnable - 1 : 0;
  const unsigned idle = cores > others ? cores - others : 0;
  return std::clamp(idle, 1u, std::max(1u, std::min(cores, 4u)));
}

std::string UninstallEntryKey(std::string_view name) { return std::string(kUninstallKey) + "\\" + std::string(name); }

std::vector<Difference> CompareWithRecord(platform::Machine& machine, const InstallationRecord& record) {
  std::vector<Difference> out;
  const std::u16string entry = FoldedName(UninstallEntryKey(record.name));
  const std::vector<FileState> files = FilesNow(record);
  for (std::size_t i = 0; i < record.changes.size(); ++i) {
    const RecordedChange& c = record.changes[i];
    switch (c.what) {
      case What::FileWritten: {
        const std::string what = IsShortcut(c) ? "shortcut" : "file";
        if (files[i] == FileState::Missing) {
          out.push_back({what, Shown(c), "missing"});
        } else if (files[i] == FileState::Changed) {
          out.push_back({what, Shown(c), "changed"});
        }
        break;
      }
      case What::FolderCreated: {
        struct stat st {};
        if (::stat(c.hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) out.push_back({"folder", Shown(c), "missing"});
        break;
      }
      case What::KeyCreated:
        if (!machine.registry().KeyExists(c.root, c.key)) {
          if (InEntry(c, entry) && FoldedName(c.key) == entry) {
            out.push_back({"uninstallEntry", record.name, "missing"});
          } else if (!InEntry(c, entry)) {
            out.push_back({"key", KeyItem(c), "missing"});
          }
        }
        break;
      case What::ValueWritten: {
        const ValueState state = ValueNow(machine, c);
        if (state == ValueState::Same) break;
        const bool inEntry = InEntry(c, entry);
        // A value of a missing uninstall entry is named by the entry alone.
        if (inEntry && !machine.registry().KeyExists(platform::RegRoot::LocalMachine, UninstallEntryKey(record.name))) {
          break;
        }
        out.push_back({inEntry ? "uninstallEntry" : "value", ValueItem(c),
                       state == ValueState::Missing ? "missing" : "changed"});
        break;
      }
      default: break;
    }
  }
  return out;
}

std::vector<Difference> CompareLegacy(platform::Machine& machine, std::string_view name) {
  std::vector<Difference> out;
  if (!machine.registry().KeyExists(platform::RegRoot::LocalMachine, UninstallEntryKey(name))) {
    out.push_back({"uninstallEntry", std::string(name), "missing"});
  }
  const std::optional<std::string> folder = LegacyProductFolder(machine, name);
  if (!folder) return out;
  const std::string logPath = *folder + std::string(kUninstallLogName);
  const std::optional<std::string> bytes = platform::ReadFileBytes(logPath);
  if (!bytes) {
    out.push_back({"file", logPath, "missing"});
    return out;
  }
  for (const UninstallRecord& r : DecodeUninstallLog(*bytes)) {
    if (r.kind == kLogShortcut && !platform::FileExists(r.path)) out.push_back({"shortcut", r.path, "missing"});
    if (r.kind >= kLogFile10 && !platform::FileExists(r.path)) out.push_back({"file", r.path, "missing"});
  }
  return out;
}

std::string DifferenceLine(const Difference& d) {
  const bool missing = d.reason == "missing";
  std::string_view pattern;
  if (d.what == "file") pattern = missing ? text::kDiffFileMissing : text::kDiffFileChanged;
  else if (d.what == "shortcut") pattern = missing ? text::kDiffShortcutMissing : text::kDiffShortcutChanged;
  else if (d.what == "folder") pattern = text::kDiffFolderMissing;
  else if (d.what == "key") pattern = text::kDiffKeyMissing;
  else if (d.what == "uninstallEntry") pattern = missing ? text::kDiffEntryMissing : text::kDiffEntryChanged;
  else pattern = missing ? text::kDiffValueMissing : text::kDiffValueChanged;
  return FormatText(pattern, {d.item});
}

}  // namespace tvk::lifecycle
