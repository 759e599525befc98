// The Windows registry of the machine prefix: HKEY_LOCAL_MACHINE is the
// prefix's system.reg, HKEY_CURRENT_USER its user.reg (Wine's text hives).
//
// Contract
// - Key texts are backslash-separated paths below a root. A leading
//   backslash is ignored and doubled backslashes count as one, so
//   "\Software\Velmark", "Software\\Velmark" and "software\velmark" name the
//   same key. Names compare without regard to case; a created key keeps the
//   spelling it was created with.
// - Sub-keys enumerate in Wine's order (case-insensitive, element by
//   element, the shorter name first on a common prefix).
// - Text is UTF-8 on this interface; the hives keep UTF-16 losslessly.
// - The hives are live: a read sees the hive file as it is now (a hive
//   whose file changed since it was read is read again; when nothing
//   changed, that costs one stat). A write is a read-modify-write of the
//   current file under the prefix's registry lock (kRegistryLockName), so
//   keys and values that other programs wrote are kept byte for byte.
// - Every successful write is in the hive file (renamed into place
//   atomically, never torn) before the call returns, so another process sees
//   it at once. Flushing to the disk is deferred, as Windows defers it:
//   Flush (RegFlushKey) forces it, and the Registry flushes when it ends.
// - A write fails (RegistryError) while a wineserver runs on the prefix,
//   since the server would save its own older copy over it when it ends;
//   during the save no wineserver can start.
// - Rights follow Windows without administrator rights: a hive is writable
//   only when the user may write both its file and the prefix folder.
// - Every right and every hive save goes through the registry's
//   RegistryWrites (registry_writes.h), which a wrapper can replace to take
//   rights away or fill the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tvk::platform {

enum class RegRoot { LocalMachine, CurrentUser };

// "HKEY_LOCAL_MACHINE" / "HKEY_CURRENT_USER".
std::string_view RootName(RegRoot root);

// An unforeseen registry failure (a value of the wrong type, a failing
// value write, a hive that cannot be loaded).
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // A hive file that could not be read or saved, with the Win32 code of
  // the reason (a full disk: 112).
  RegistryError(const std::string& message, std::uint32_t code) : std::runtime_error(message), code_(code) {}
  // 0 when the failure is not one of the hive's file.
  std::uint32_t code() const { return code_; }

 private:
  std::uint32_t code_ = 0;
};

enum class RegType : std::uint32_t {
  None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7, Qword = 11,
};

enum class RegOpen {
  Ok,            // opened
  NotFound,      // the key (or, for create, nothing) does not exist
  AccessDenied,  // exists but may not be opened this way / may not be created
};

class Registry;

// A value's type and its data as the hive stores it (strings UTF-16LE with
// their NUL, a DWORD as four little-endian bytes).
struct RegValueData {
  RegType type = RegType::None;
  std::string data;
  bool operator==(const RegValueData&) const = default;
};

// An open key. Cheap to copy; stays valid while its Registry lives.
class RegKey {
 public:
  // Names of the direct sub-keys in Wine's enumeration order.
  std::vector<std::string> SubKeyNames() const;
  // Names of the values in Wine's order ("" is the default value).
  std::vector<std::string> ValueNames() const;
  bool ValueExists(std::string_view name) const;
  std::optional<RegType> ValueType(std::string_view name) const;
  // REG_SZ and REG_EXPAND_SZ are returned as stored (unexpanded).
  // nullopt when the value is missing; RegistryError when it has another type.
  std::optional<std::string> ReadString(std::string_view name) const;
  // REG_DWORD; nullopt when missing; RegistryError for another type.
  std::optional<std::uint32_t> ReadDword(std::string_view name) const;
  // Any value as stored, whatever its type; nullopt when missing.
  std::optional<RegValueData> ReadValue(std::string_view name) const;

  // Writes need a key opened with write access; they replace a value of the
  // same name whatever its type and raise RegistryError when the write
  // fails (hive not writable, disk full).
  void WriteString(std::string_view name, std::string_view value);        // REG_SZ
  void WriteDword(std::string_view name, std::uint32_t value);            // REG_DWORD
  // A value of any type with its stored bytes, as ReadValue gave them (to
  // put back what a key held before).
  void WriteValue(std::string_view name, const RegValueData& value);
  void DeleteValue(std::string_view name);
  // Makes the key's hive durable on the disk now (RegFlushKey); RegistryError
  // when the flush fails.
  void Flush() const;

  bool writable() const { return writable_; }
  const std::string& path() const { return path_; }  // canonical: no leading or doubled separators
  RegRoot root() const { return root_; }

 private:
  friend class Registry;
  RegKey(Registry* reg, RegRoot root, std::string path, bool writable)
      : reg_(reg), root_(root), path_(std::move(path)), writable_(writable) {}
  Registry* reg_;
  RegRoot root_;
  std::string path_;
  bool writable_;
};

struct RegOpenResult {
  RegOpen status = RegOpen::NotFound;
  std::optional<RegKey> key;
  explicit operator bool() const { return status == RegOpen::Ok; }
};

class ChangeJournal;
class RegistryWrites;

// The two hives of one prefix. Hives are read on first use and again when
// their file changed; a hive that does not parse raises RegistryError and
// is never written. Pending flushes are done when the Registry ends.
class Registry {
 public:
  // Changes are noted in `journal` (a journal of its own when null).
  explicit Registry(std::string prefixDir, std::shared_ptr<ChangeJournal> journal = nullptr);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // True when the key exists (whether or not it may be opened).
  bool KeyExists(RegRoot root, std::string_view key);
  RegOpenResult OpenReadOnly(RegRoot root, std::string_view key);
  // Opens with full access, creating the key and missing parents.
  // AccessDenied when the hive or key is not writable.
  RegOpenResult OpenOrCreate(RegRoot root, std::string_view key);
  // Deletes a key and everything below it; false when missing or denied.
  bool DeleteKeyTree(RegRoot root, std::string_view key);

  // Where the keys created and the values written and removed are noted.
  ChangeJournal& journal();

  // What the registry's rights and hive saves go through: the real host
  // until a wrapper is put in its place.
  RegistryWrites& writes();
  // Puts `wrapper`, made around writes(), in its place; it lives as long as
  // the registry.
  void Wrap(std::shared_ptr<RegistryWrites> wrapper);

  // Host path of the hive file.
  std::string HivePath(RegRoot root) const;
  // Reads both hives again at next use, even when their files look
  // unchanged (after an outside change that kept size and time).
  void Invalidate();

  struct Impl;
  // While one lives (they may nest; one thread), a hive's file is checked
  // for an outside change once, at the hive's first read, instead of at
  // every read: reads that belong together (the environment block, many
  // keys and values) see one state of each hive for one system call. A
  // change still reads the file as it is now, and the registry's own saves
  // keep the hive current; an outside change is seen once the last hold
  // has ended.
  class ReadHold {
   public:
    explicit ReadHold(Registry& registry);
    ~ReadHold();
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

   private:
    Impl& impl_;
  };
  // From now on the hives live in memory only: each is read from its file
  // once (as now, when it was read already) and never again, every change
  // is made to that copy and to no file (nor is any lock file made or a
  // flush done), with the same rights and the same journal entries as a
  // change of the file. For a rehearsal of a run that leaves the machine
  // as it was.
  void KeepInMemory();
  // fsync of the hive (of both) when it was saved since its last flush;
  // RegistryError when that fails. A caller that ends a step of its work
  // flushes, so that a crash of the machine cannot lose the step's values.
  void Flush(RegRoot root);
  void Flush();

 private:
  friend class RegKey;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tvk::platform
