// Shell links: the exact bytes of the minimal layout, and the links read
// back by two outside readers (lnkinfo from liblnk-utils, exiftool).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/formats/shell_link.h"
#include "testkit/outside_readers.h"
#include "testkit/temp_prefix.h"

namespace tvk::platform {
namespace {

constexpr int kCp1250 = 1250;

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Unspaced(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

TEST(ShellLink, AsciiTargetGivesTheMinimalLayout) {
  const std::string expected = Unspaced(
      // header: size, CLSID, flags 0x92, attributes 0x20, three times, size,
      // icon index, show command 1, hot key, reserved
      "4c000000 01140200000000 00c0000000 00000046 92000000 20000000"
      "0000000000000000 0000000000000000 0000000000000000 00000000 00000000 01000000"
      "0000 0000 00000000 00000000"
      // LinkInfo: size 0x4b, header size 0x1c, flags 1, offsets 0x1c 0x2d 0 0x4a
      "4b000000 1c000000 01000000 1c000000 2d000000 00000000 4a000000"
      // VolumeID: size 0x11, fixed drive, serial 0, label offset 0x10, empty label
      "11000000 03000000 00000000 10000000 00"
      // C:\CAD\TervoK V17\TvkV17.exe, NUL, empty common path suffix
      "433a5c 4341445c 5465727 66f4b 20 563137 5c 54766b 563137 2e657865 00 00"
      // working folder: 17 UTF-16 units without terminator
      "1100 43003a005c00 430041004400 5c00 54006500720076006f004b00 2000 560031003700"
      // terminal block
      "00000000");
  const std::string link =
      BuildShellLink("C:\\CAD\\TervoK V17\\TvkV17.exe", "C:\\CAD\\TervoK V17", kCp1250);
  EXPECT_EQ(link.size(), 191u);
  EXPECT_EQ(Hex(link), expected);
}

TEST(ShellLink, OutsideReadersResolveTargetAndWorkingFolder) {
  const struct {
    const char* folder;
  } cases[] = {
      {"C:\\CAD\\TervoK V17"},
      {"C:\\Program Files\\Gstarsoft\\GstarCAD 2024\\TervoK V17"},
      {"C:\\CAD\\Łódź Tervö\\TervoK V17"},
      {"D:\\CAD 中文\\TervoK V17"},  // not in the ANSI code page at all
  };
  testing::TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = c.folder;
    const std::string target = folder + "\\TvkV17.exe";
    const std::filesystem::path file = dir.path() / ("link" + std::to_string(n++) + ".lnk");
    std::ofstream(file, std::ios::binary) << BuildShellLink(target, folder, kCp1250);
    const std::string lnk = testing::LnkinfoListing(file);
    EXPECT_EQ(testing::ListingField(lnk, "Local path"), target) << lnk;
    EXPECT_EQ(testing::ListingField(lnk, "Working directory"), folder) << lnk;
    EXPECT_EQ(testing::ListingField(lnk, "Drive type"), "Fixed (3)") << lnk;
    const std::string exif = testing::ExiftoolListing(file);
    EXPECT_EQ(testing::ListingField(exif, "Flags"), "LinkInfo, WorkingDir, Unicode") << exif;
    EXPECT_EQ(testing::ListingField(exif, "Run Window"), "Normal") << exif;
    EXPECT_EQ(testing::ListingField(exif, "Local Base Path"), target) << exif;
    EXPECT_EQ(testing::ListingField(exif, "Working Directory"), folder) << exif;
    EXPECT_EQ(testing::ListingField(exif, "Icon Index"), "(none)") << exif;
    EXPECT_EQ(testing::ListingField(exif, "Hot Key"), "(none)") << exif;
  }
}

TEST(ShellLink, NonAsciiTargetCarriesTheAnsiAndUnicodeForms) {
  const std::string link =
      BuildShellLink("C:\\Łódź\\a.exe", "C:\\Łódź", kCp1250);
  // 13 characters: LinkInfo header 0x24 bytes long, ANSI path at 0x35, its
  // empty suffix at 0x43, UTF-16 path at 0x44, its empty suffix at 0x60.
  EXPECT_EQ(Hex(link.substr(0x4C, 0x24)),
            Unspaced("62000000 24000000 01000000 24000000 35000000 00000000 43000000"
                     "44000000 60000000"));
  // ANSI form in code page 1250, then the UTF-16LE form.
  EXPECT_EQ(Hex(link.substr(0x4C + 0x35, 0x62 - 0x35)),
            Unspaced("433a5c a3f3649f 5c612e657865 00 00"
                     "43003a005c00 4101f30064007a01 5c0061002e00650078006500 0000 0000"));
}

}  // namespace
}  // namespace tvk::platform
