// Registry, path and folder helpers used everywhere. Stateless: every
// registry helper opens its own key on the current machine, does one thing
// and closes it again, also when it raises.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace tvk {

using platform::RegRoot;
inline constexpr RegRoot HKEY_LOCAL_MACHINE = RegRoot::LocalMachine;
inline constexpr RegRoot HKEY_CURRENT_USER = RegRoot::CurrentUser;

// Raised when an existing key cannot be opened for reading; its text is the
// program's "no registry access" message.
class RegistryAccessError : public platform::RegistryError {
 public:
  RegistryAccessError();
};

// Empty when the key or the value is missing; raises RegistryAccessError
// when the key exists but cannot be opened read-only, and RegistryError for
// a value that is not a string.
std::string RegReadString(RegRoot root, std::string_view key, std::string_view name);
// False when the key can be neither opened nor created for writing; a
// failing value write raises RegistryError.
bool RegWriteString(RegRoot root, std::string_view key, std::string_view name, std::string_view value);
bool RegWriteInteger(RegRoot root, std::string_view key, std::string_view name, std::int32_t value);
// Every registry write is in its hive file when it returns; these make the
// hive (both hives) durable on the disk now. RegistryError when that fails.
void RegFlushKey(RegRoot root);
void RegFlushAll();

// folder + "\" (unless it ends with one) + tail.
std::string JoinPath(std::string_view folder, std::string_view tail);
// Folders travel through the installer without a trailing backslash; a
// drive root ("C:\") and the root "\" keep theirs, which is part of them.
// PlainFolder gives that form of a folder as typed, browsed or read: one
// trailing backslash goes (two are kept, the name they end is not plain),
// and an empty text is the root "\", as JoinPath joins it. For every text,
// JoinPath(PlainFolder(text), tail) == JoinPath(text, tail).
std::string PlainFolder(std::string_view text);
// A folder as the product's own records store and show it: with a trailing
// backslash; an empty folder (none chosen or found) stays empty.
std::string StoredFolder(std::string_view folder);
// HKCU Explorer "Shell Folders" value; never empty (raises RegistryError).
std::string ShellFolderPath(std::string_view name);
// Environment variable of that name (case-insensitive) when set and not
// empty, else ShellFolderPath(name).
std::string ResolveFolder(std::string_view name);
// CSIDL folder (plain, see PlainFolder), empty on failure.
std::string SpecialFolderPath(int csidl);
std::string CommonAppDataFolder();       // CSIDL_COMMON_APPDATA
std::string CommonProgramFilesFolder();  // CSIDL_PROGRAM_FILES_COMMON

// Decimal integer; empty text is 0 and succeeds; `value` is always written.
bool ParseIntOrZero(std::string_view text, std::int32_t& value);
// The first run of decimal digits.
std::string LeadingDigits(std::string_view text);
// 1-based position of the last occurrence of `sub` in `text`, 0 if none.
int LastPos(std::string_view sub, std::string_view text);
// False for exactly "." and "..".
bool IsRealEntry(std::string_view name);
// Entries of the folder other than "." and ".."; 0 when missing.
int CountFolderEntries(std::string_view folder);

}  // namespace tvk
