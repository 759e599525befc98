// The installer's process-wide state: everything one page, discovery step
// or installation step hands to a later one. One object, owned by the main
// window (TfMain) and passed to every module as part of the Session.
// Nothing is persisted; the state is rebuilt on every run.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"
#include "support/cad_program.h"
#include "support/install_plan.h"
#include "support/version.h"

namespace tvk {

// Environments, indexed by `Srodowisko` (the descriptors in
// support/cad_program.h say what each one means).
inline constexpr int kAutoCAD = 0;
inline constexpr int kAutoCADLT = 1;
inline constexpr int kBricsCAD = 2;
inline constexpr int kGstarCAD = 3;
inline constexpr int kZwCAD = 4;

inline constexpr std::string_view ProductFolderName = "TervoK V17";
// The one release text of this product.
inline constexpr std::string_view ProductRelease = TVK_PRODUCT_RELEASE;

struct InstallerState {
  // Globals.
  std::string sSourceDir;  // installation medium, trailing backslash
  std::string sOwner;      // at most 255 ANSI bytes (see SetOwner)
  // The CAD programs offered, in the order of the environment buttons.
  std::span<const CadProgram> programs = CadPrograms();
  std::int32_t Srodowisko = 0;
  // The Tag of the release chosen on each program's release page, by the
  // program's environment number; a program without an entry has none.
  std::map<std::int32_t, std::int32_t> chosenTags;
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

  // What the pages decided, read by the installation run.
  InstallPlan plan;

  // Fields of the main window shared between modules.
  // The sub-key names of each program's machine root (its installed
  // releases), by the program's environment number.
  std::map<std::int32_t, std::vector<std::string>> releaseLists;
  std::vector<std::string> Names;
  bool jestTervo = false;
  std::string sIstVer;
  std::string sIstFirma;
  bool normalnyKoniec = false;
  bool instalujMimoTo = false;
  std::string OpisWersji;
  bool CopyBreak = false;
  // The folder copies of the file set's further steps that the abort
  // request cut short in this run ("source" do "target"); the run went on
  // past them to the CAD integration and the records.
  std::vector<std::string> cutShort;
  // The installation lock's file could not be taken: the run did not start.
  bool installLockRefused = false;
  // The last installation into the same target folder ended without
  // finishing (a killed installer left its description in the lock file).
  bool previousRunInterrupted = false;
  std::int32_t licznik = 0;
  std::optional<platform::File> FUnistall;  // the open "Uninstall.dat"
  std::string LnkName;
  std::string sTervoFolder;
  std::string GstarKluczProfil;
  bool Mouse_Cl = false;
  float Mouse_X = 0, Mouse_Y = 0;

  // The Tag chosen for an environment's program; -1 when none is.
  std::int32_t ChosenTag(std::int32_t environment) const;

  // Stores an owner name as the program keeps it: converted to the ANSI
  // code page and cut to 255 bytes (kept here as UTF-8 of those bytes).
  void SetOwner(std::string_view owner);
};

}  // namespace tvk
