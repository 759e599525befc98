// The installer's process-wide state: everything one page, discovery step
// or installation step hands to a later one. One object, owned by the main
// window (TfMain) and passed to every module as part of the Session.
// Nothing is persisted; the state is rebuilt on every run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tvk {

// Environments, indexed by `Srodowisko`.
inline constexpr int kAutoCAD = 0;
inline constexpr int kAutoCADLT = 1;
inline constexpr int kBricsCAD = 2;
inline constexpr int kGstarCAD = 3;
inline constexpr int kZwCAD = 4;

inline constexpr std::array<std::string_view, 5> EnvironmentNames = {
    "AutoCAD", "AutoCAD LT", "Bricscad", "GstarCAD", "ZwCAD"};

inline constexpr std::string_view ProductFolderName = "TervoK V17";
// The one release text of this product.
inline constexpr std::string_view ProductRelease = "17.25.04.2";

// AutoCAD release numbers by `AcadTag` (key name "R" + entry).
inline constexpr std::array<std::string_view, 22> AcadReleaseTable = {
    "15.0", "16.0", "16.1", "16.2", "17.0", "17.1", "17.2", "18.0",
    "18.1", "18.2", "19.0", "19.1", "20.0", "20.1", "21.0", "22.0",
    "23.0", "23.1", "24.0", "24.1", "24.2", "24.3"};

// GstarCAD release key parts by `GstarTag` - 4 (key name "R" + entry).
inline constexpr std::array<std::string_view, 12> GstarReleaseTable = {
    "13.0", "15.0", "16.0", "17.0", "18", "19", "20", "21", "22", "23", "24", "25"};

// Release arithmetic of the release buttons' Tags.
inline int AcadYear(int acadTag) { return acadTag + 2003; }     // 4..21 -> 2007..2024
inline int LtYear(int ltTag) { return ltTag + 2005; }           // 2..11 -> 2007..2016
inline int BricsVersion(int bricsTag) { return bricsTag + 9; }  // 4..16 -> V13..V25
// GstarCAD: Tag 4 is GstarCAD 8 (returns 8); 5..15 are the years 2015..2025.
inline int GstarRelease(int gstarTag) { return gstarTag == 4 ? 8 : gstarTag + 2010; }
// Table lookups; empty for a Tag outside the table.
std::string_view AcadReleaseOf(int acadTag);
std::string_view GstarReleaseOf(int gstarTag);

struct InstallerState {
  // Globals.
  std::string sSourceDir;  // installation medium, trailing backslash
  std::string sOwner;      // at most 255 ANSI bytes (see SetOwner)
  std::int32_t Srodowisko = 0;
  std::int32_t AcadTag = -1;
  std::int32_t LtTag = -1;
  std::int32_t BricsTag = -1;
  std::int32_t GstarTag = -1;
  std::int32_t ZwTag = -1;
  std::int32_t LtAddOn = -1;
  std::string SysDir;  // Windows system folder (at most 250 characters)
  std::string sCadDir;  // trailing backslash
  std::string sAcadProductKey;
  std::string sProfileGeneralKey;
  std::string sTemplateDir;
  std::string sSupportDir;
  std::string sAcadLocale;  // at most 10 characters
  std::string sProductDir;  // trailing backslash
  std::string sDataDir;     // no trailing backslash
  std::string sCommonDir;   // no trailing backslash
  std::string sBlocksDir;
  std::string sSheetsDir, sProductTemplatesDir, sDocsDir, sIndicatorsDir,
      sShapeIniDir, sHelpMzDir, sHelpK1Dir;

  // Fields of the main window shared between modules.
  std::vector<std::string> slAcFull, slBrics, slGstar8, Names;
  bool jestTervo = false;
  std::string sIstVer;
  std::string sIstFirma;
  bool normalnyKoniec = false;
  bool instalujMimoTo = false;
  std::string OpisWersji;
  bool CopyBreak = false;
  std::int32_t licznik = 0;
  std::optional<platform::File> FUnistall;  // the open "Uninstall.dat"
  std::string LnkName;
  std::string sTervoFolder;
  std::string GstarKluczProfil;
  bool Mouse_Cl = false;
  float Mouse_X = 0, Mouse_Y = 0;

  // Stores an owner name as the program keeps it: converted to the ANSI
  // code page and cut to 255 bytes (kept here as UTF-8 of those bytes).
  void SetOwner(std::string_view owner);
};

}  // namespace tvk
