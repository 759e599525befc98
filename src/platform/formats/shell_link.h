// Windows shortcuts (.lnk): Shell Link files in the published binary
// format, as small as Windows resolves them:
//   header (0x4C bytes: CLSID, flags HasLinkInfo | HasWorkingDir | IsUnicode,
//           attributes ARCHIVE, no times, no size, show command NORMAL,
//           no icon index, no hot key)
//   LinkInfo with VolumeIDAndLocalBasePath: a fixed-disk volume without
//           serial or label, the target as LocalBasePath in the ANSI code
//           page, an empty CommonPathSuffix; when the target is not plain
//           ASCII the header is 0x24 bytes long and also carries both strings
//           in UTF-16LE, so that no character is lost
//   StringData: the working folder (UTF-16LE, counted, no terminator)
//   the terminal block (four zero bytes).
// No IDList, name, relative path, arguments or icon location are written;
// the shell shows the target's own icon.
#pragma once

#include <string>
#include <string_view>

namespace tvk::platform {

// The bytes of a link to `target` (a Windows path to a file) that starts in
// `workingDir`, with the ANSI form in `codePage`.
std::string BuildShellLink(std::string_view target, std::string_view workingDir, int codePage);
// The same in the current machine's ANSI code page.
std::string BuildShellLink(std::string_view target, std::string_view workingDir);

// Writes the link file at the Windows path `linkPath`, replacing an existing
// file atomically. False with LastError on failure.
bool WriteShellLink(std::string_view linkPath, std::string_view target,
                    std::string_view workingDir);

}  // namespace tvk::platform
