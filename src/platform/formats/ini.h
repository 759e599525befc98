// INI files as the Windows profile-string functions read and edit them.
//
// Contract
// - Editing is in place: an existing key's line keeps its place and the
//   name's spelling in the file (the text up to and including '=' stays, the
//   value after it is replaced); a new key goes directly after the last key
//   line of its section (before trailing comments and blank lines), or right
//   after the header of a section without keys; a new section is appended at
//   the end of the file without a blank line before it. Every other line
//   (comments, blank lines, other sections, lines before the first section)
//   keeps its bytes and its own line end; lines written by the editor end
//   with CR LF.
// - Section and key names are matched without regard to case; the first
//   matching section and the first matching key in it are used. Name
//   arguments lose leading and trailing spaces (0x20 only); the value is
//   written as given.
// - A file that starts with the UTF-16LE byte-order mark (FF FE) is read and
//   written as UTF-16LE; every other file is text in the ANSI code page
//   (a character the code page cannot hold becomes '?'). A new file is ANSI
//   text "[Section]\r\nkey=value\r\n" without a byte-order mark.
// - Reading accepts CR LF, LF and lone CR line ends; a line whose first
//   non-blank character is ';' is a comment; the value is trimmed of spaces,
//   TABs and vertical TABs and loses one matching pair of outer quotes.
// - Unlike the Windows functions, a section, key or value holding a line
//   break (CR or LF) is refused, because written raw it would break the file
//   into stray lines on the next read.
// - Paths are Windows paths of the current machine; a bare file name means
//   the Windows folder. Files are replaced atomically (never half-written).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvk::platform {

// Win32 ERROR_INVALID_PARAMETER: the LastError of a refused write.
inline constexpr std::uint32_t kIniErrorInvalidParameter = 87;

// The value of `key` in `section` (UTF-8), or `defaultValue` without its
// trailing spaces when the file, the section or the key is missing.
std::string IniRead(std::string_view path, std::string_view section, std::string_view key,
                    std::string_view defaultValue);

// Sets `key` in `section` to `value`, creating the file (its folder must
// exist: ERROR_PATH_NOT_FOUND otherwise), the section or the key as needed.
// False with LastError on failure; the file is then unchanged.
bool IniWrite(std::string_view path, std::string_view section, std::string_view key,
              std::string_view value);

// IniWrite that raises IoError (with the Win32 code and a message naming
// the file) instead of returning false.
void IniWriteOrThrow(std::string_view path, std::string_view section, std::string_view key,
                     std::string_view value);

// The same operations on the bytes of a file (empty: no file). The ANSI
// code page is the current machine's unless given. IniEditText returns the
// new bytes, or nullopt when a name or the value holds a line break.
std::string IniReadText(std::string_view fileBytes, std::string_view section,
                        std::string_view key, std::string_view defaultValue);
std::string IniReadText(std::string_view fileBytes, std::string_view section,
                        std::string_view key, std::string_view defaultValue, int codePage);
std::optional<std::string> IniEditText(std::string_view fileBytes, std::string_view section,
                                       std::string_view key, std::string_view value);
std::optional<std::string> IniEditText(std::string_view fileBytes, std::string_view section,
                                       std::string_view key, std::string_view value,
                                       int codePage);

}  // namespace tvk::platform
