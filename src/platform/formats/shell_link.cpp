// Shell Link writer; the layout is described in shell_link.h.
#include "platform/formats/shell_link.h"

#include <cstdint>

#include "platform/text/codepage.h"
#include "platform/files/files.h"

namespace tvk::platform {
namespace {

// Builds a shortcut's bytes in memory from front to back and hands them to one file write.
// BuildShellLink joins the header, LinkInfo and the working folder, and the Put functions append
// numbers low byte first whatever the host's order. The order of the parts matters, since a reader
// finds a part where the previous one ends. LinkInfo also stores offsets, computed before its
// first byte is put, so its sums and its writes must change together.
constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// The flags announce the parts that follow, so they must match what BuildShellLink appends.
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t kFileAttributeArchive = 0x20;
constexpr std::uint32_t kShowNormal = 1;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 1;
constexpr std::uint32_t kDriveFixed = 3;
constexpr std::uint32_t kVolumeIdSize = 0x11;  // 16 bytes of fields + empty label

void PutU16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void PutU32(std::string& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

// Writes neither count nor terminator; callers add the one their field needs.
void PutUtf16(std::string& out, std::u16string_view text) {
  for (char16_t u : text) PutU16(out, u);
}

bool IsAscii(std::string_view text) {
  // Characters outside ASCII have only bytes from 0x80 up in UTF-8; the cast is needed where char
  // is signed.
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The fields add up to kHeaderSize: 4 + 16 + 4 + 4 + 24 + 4 + 4 + 4 + 2 + 10 = 76.
std::string Header() {
  std::string h;
  PutU32(h, kHeaderSize);
  h.append(reinterpret_cast<const char*>(kLinkClsid), sizeof kLinkClsid);
  PutU32(h, kHasLinkInfo | kHasWorkingDir | kIsUnicode);
  PutU32(h, kFileAttributeArchive);
  h.append(3 * 8, '\0');  // creation, access and write times: not set
  PutU32(h, 0);           // file size
  PutU32(h, 0);           // icon index
  PutU32(h, kShowNormal);
  PutU16(h, 0);           // hot key
  h.append(2 + 4 + 4, '\0');  // reserved
  return h;
}

std::string LinkInfo(std::string_view target, int codePage) {
  const bool unicode = !IsAscii(target);
  const std::string ansi = ToAnsi(target, codePage);
  const std::u16string wide = Utf8ToUtf16(target);
  // Seven 4-byte fields, or nine with the two wide offsets.
  const std::uint32_t headerSize = unicode ? 0x24 : 0x1C;
  const std::uint32_t volumeOffset = headerSize;
  const std::uint32_t baseOffset = volumeOffset + kVolumeIdSize;
  // Offsets count from the start of LinkInfo. For "C:\a.exe" the volume is at 28, the base at 28 +
  // 17 = 45, the suffix at 45 + 8 + 1 = 54, and the size is 55.
  const std::uint32_t suffixOffset = baseOffset + static_cast<std::uint32_t>(ansi.size()) + 1;
  const std::uint32_t wideBaseOffset = suffixOffset + 1;
  // Two bytes a unit, with one more unit for the terminator.
  const std::uint32_t wideSuffixOffset =
      wideBaseOffset + 2 * static_cast<std::uint32_t>(wide.size() + 1);
  const std::uint32_t size = unicode ? wideSuffixOffset + 2 : suffixOffset + 1;

  std::string li;
  PutU32(li, size);
  PutU32(li, headerSize);
  PutU32(li, kVolumeIdAndLocalBasePath);
  PutU32(li, volumeOffset);
  PutU32(li, baseOffset);
  PutU32(li, 0);  // no network location
  PutU32(li, suffixOffset);
  if (unicode) {
    PutU32(li, wideBaseOffset);
    PutU32(li, wideSuffixOffset);
  }
  PutU32(li, kVolumeIdSize);
  PutU32(li, kDriveFixed);
  PutU32(li, 0);     // serial number
  PutU32(li, 0x10);  // label offset: the empty label right after the fields
  li.push_back('\0');
  li += ansi;
  li.push_back('\0');
  li.push_back('\0');  // empty CommonPathSuffix
  if (unicode) {
    PutUtf16(li, wide);
    PutU16(li, 0);
    PutU16(li, 0);  // empty CommonPathSuffixUnicode
  }
  return li;
}

}  // namespace

std::string BuildShellLink(std::string_view target, std::string_view workingDir, int codePage) {
  std::string link = Header();
  link += LinkInfo(target, codePage);
  const std::u16string dir = Utf8ToUtf16(workingDir);
  // The count is in UTF-16 units, not bytes: "C:\Apps" gives 7, then 14 bytes.
  PutU16(link, static_cast<std::uint32_t>(dir.size()));
  PutUtf16(link, dir);
  PutU32(link, 0);  // terminal block
  return link;
}

std::string BuildShellLink(std::string_view target, std::string_view workingDir) {
  return BuildShellLink(target, workingDir, AnsiCodePage());
}

bool WriteShellLink(std::string_view linkPath, std::string_view target,
                    std::string_view workingDir) {
  return WriteFileAtomic(linkPath, BuildShellLink(target, workingDir));
}

}  // namespace tvk::platform
