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

#include "support/install_plan.h"
#include "support/product.h"

namespace tvk {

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

  // What the pages decided, read by the installation run.
  InstallPlan plan;

  // Fields of the main window shared between modules.
  std::vector<std::string> slAcFull, slBrics, slGstar8, Names;
  bool jestTervo = false;
  std::string sIstVer;
  std::string sIstFirma;
  bool normalnyKoniec = false;
  bool instalujMimoTo = false;
  std::string OpisWersji;
  bool Mouse_Cl = false;
  float Mouse_X = 0, Mouse_Y = 0;

  // Stores an owner name as the program keeps it: converted to the ANSI
  // code page and cut to 255 bytes (kept here as UTF-8 of those bytes).
  void SetOwner(std::string_view owner);
};

}  // namespace tvk
