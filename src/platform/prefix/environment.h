// The Windows environment and special folders as a process in the machine
// prefix sees them, derived from the prefix's registry the way Wine derives
// them. Host variables never leak in; tests may override single variables
// through Machine::OverrideEnv.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvk::platform {

// Lookup without regard to case; nullopt when not set.
std::optional<std::string> GetEnvVar(std::string_view name);

// "C:\windows\system32" (no trailing separator).
std::string SystemDirectory();
// The user's temporary folder, with a trailing backslash (GetTempPath).
std::string TempPath();
// CSIDL folder, without trailing separator; nullopt when unknown or unset.
std::optional<std::string> SpecialFolder(int csidl);

inline constexpr int kCsidlDesktop = 0x0000;
inline constexpr int kCsidlAppData = 0x001a;
inline constexpr int kCsidlLocalAppData = 0x001c;
inline constexpr int kCsidlCommonAppData = 0x0023;
inline constexpr int kCsidlWindows = 0x0024;
inline constexpr int kCsidlSystem = 0x0025;
inline constexpr int kCsidlProgramFiles = 0x0026;
inline constexpr int kCsidlProgramFilesCommon = 0x002b;
inline constexpr int kCsidlCommonDesktop = 0x0019;
inline constexpr int kCsidlPersonal = 0x0005;

}  // namespace tvk::platform
