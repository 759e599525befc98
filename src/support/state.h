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

#include "support/cad_program.h"
#include "support/install_plan.h"
#include "support/product.h"

namespace tvk {

struct InstallerState {
  // Globals.
  std::string sSourceDir;  // installation medium (a plain folder, see PlainFolder)
  std::string sOwner;      // at most 255 ANSI bytes (see SetOwner)
  // The CAD programs offered, in the order of the environment buttons.
  std::span<const CadProgram> programs = CadPrograms();
  std::int32_t Srodowisko = 0;
  // The Tag of the release chosen on each program's release page, by the
  // program's environment number; a program without an entry has none.
  std::map<std::int32_t, std::int32_t> chosenTags;
  std::int32_t LtAddOn = -1;
  std::string SysDir;  // Windows system folder (at most 250 characters)
  std::string sCadDir;  // plain folder; empty until found or chosen
  std::string sAcadProductKey;
  std::string sProfileGeneralKey;
  std::string sTemplateDir;
  std::string sSupportDir;
  std::string sAcadLocale;  // at most 10 characters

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
  bool Mouse_Cl = false;
  float Mouse_X = 0, Mouse_Y = 0;

  // The Tag chosen for an environment's program; -1 when none is.
  std::int32_t ChosenTag(std::int32_t environment) const;

  // Stores an owner name as the program keeps it: converted to the ANSI
  // code page and cut to 255 bytes (kept here as UTF-8 of those bytes).
  void SetOwner(std::string_view owner);
};

}  // namespace tvk
