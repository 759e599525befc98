#include "discovery/releases.h"

#include <exception>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "support/helpers.h"

namespace tvk {
namespace {

constexpr std::string_view kBricsRoot = "\\SOFTWARE\\Bricsys\\Bricscad";
constexpr std::string_view kAcadRoot = "\\Software\\Autodesk\\AutoCAD";
constexpr std::string_view kGstarRoot = "\\Software\\Gstarsoft\\GstarCAD";
constexpr std::string_view kGstarUserRoot = "Software\\Gstarsoft\\GstarCAD";
constexpr std::string_view kGstarSharedFolder = "x64\\_dllG20";

void ReadRoot(std::vector<std::string>& list, std::string_view key) {
  auto opened = platform::Machine::Current().registry().OpenReadOnly(HKEY_LOCAL_MACHINE, key);
  if (opened) list = opened.key->SubKeyNames();
}

void SetEnabled(Form& form, const std::string& name, bool enabled) { form[name].enabled = enabled; }

void ScanAcad(Session& s) {
  for (const char* hidden : {"rb2007", "rb2008", "rb2009", "rb2010"}) SetEnabled(s.form, hidden, false);
  for (int year = 2011; year <= 2024; ++year) {
    // The button's Tag is its year - 2003.
    const std::string release = "R" + std::string(AcadReleaseOf(year - 2003));
    SetEnabled(s.form, "rb" + std::to_string(year), ListHolds(s.st.slAcFull, release));
  }
}

void ScanBrics(Session& s) {
  for (int version = 13; version <= 25; ++version) {
    const std::string suffix = std::to_string(version);
    SetEnabled(s.form, "rbBrics" + suffix, ListHolds(s.st.slBrics, "V" + suffix + "x64"));
  }
}

void ScanGstar(Session& s) {
  for (int year = 2015; year <= 2021; ++year) SetEnabled(s.form, "rbGstar" + std::to_string(year), false);
  for (int year = 2022; year <= 2025; ++year) {
    const std::string release = "R" + std::to_string(year - 2000);
    SetEnabled(s.form, "rbGstar" + std::to_string(year), GstarReleaseAvailable(s.st, release));
  }
}

// The medium folder of a GstarCAD release: "R22" -> "x64\_acxG22", the
// release folder "_acxG22" inside the medium's "x64" folder.
std::string GstarMediumFolder(std::string_view release) {
  std::string name(release);
  if (auto dot = name.find(".0"); dot != std::string::npos) name.erase(dot, 2);
  if (auto r = name.find('R'); r != std::string::npos) name.replace(r, 1, "x64\\_acxG");
  return name;
}

bool FolderExists(const std::string& path) {
  try {
    return platform::DirectoryExists(path);
  } catch (const std::exception&) {
    return false;  // a path no drive reaches holds no folder
  }
}

}  // namespace

bool ListHolds(const std::vector<std::string>& list, std::string_view name) {
  for (const std::string& entry : list) {
    if (platform::SameTextNoCase(entry, name)) return true;
  }
  return false;
}

void ReadEnvironmentRoots(Session& s) {
  ReadRoot(s.st.slBrics, kBricsRoot);
  ReadRoot(s.st.slAcFull, kAcadRoot);
  ReadRoot(s.st.slGstar8, kGstarRoot);
  s.form["rbAcFull"].enabled = false;
  s.form["rbBrics"].enabled = false;
}

void ScanReleases(Session& s) {
  const int environment = s.st.Srodowisko;
  s.form["tcWersja"].position = environment;
  std::string caption = " ";
  if (environment >= 0 && environment < static_cast<int>(EnvironmentNames.size())) {
    caption += EnvironmentNames[static_cast<std::size_t>(environment)];
  }
  s.form["gbWersja"].caption = caption + " ";
  switch (environment) {
    case kAutoCAD: ScanAcad(s); break;
    case kBricsCAD: ScanBrics(s); break;
    case kGstarCAD: ScanGstar(s); break;
    default: break;  // AutoCAD LT and ZwCAD keep their buttons as designed
  }
}

bool GstarReleaseAvailable(const InstallerState& st, std::string_view release) {
  if (!ListHolds(st.slGstar8, release)) return false;
  const std::string userKey = std::string(kGstarUserRoot) + "\\" + std::string(release) + "\\";
  if (!platform::Machine::Current().registry().KeyExists(HKEY_CURRENT_USER, userKey)) return false;
  return FolderExists(JoinPath(st.sSourceDir, GstarMediumFolder(release))) &&
         FolderExists(JoinPath(st.sSourceDir, kGstarSharedFolder));
}

bool CadExecutableExists(const InstallerState& st) {
  static constexpr std::string_view kPrograms[] = {"acad", "acadlt", "bricscad", "gcad", "ZWCAD"};
  std::string program;
  if (st.Srodowisko >= 0 && st.Srodowisko < 5) program = kPrograms[st.Srodowisko];
  std::string path = JoinPath(st.sCadDir, program + ".exe");
  // A path from the root of the current drive: the drive the installer was
  // started from (its own folder is the current one), else C:.
  if (path.size() > 1 && path[0] == '\\' && path[1] != '\\') {
    const bool drive = st.sSourceDir.size() > 1 && st.sSourceDir[1] == ':';
    path.insert(0, drive ? st.sSourceDir.substr(0, 2) : std::string("C:"));
  }
  try {
    return platform::FileExists(path);
  } catch (const std::exception&) {
    return false;  // a folder on no drive holds no program
  }
}

}  // namespace tvk
