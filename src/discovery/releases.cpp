#include "discovery/releases.h"

#include <exception>

#include "platform/text/codepage.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "support/helpers.h"
#include "support/cad_program.h"

namespace tvk {
namespace {

void ReadRoot(std::vector<std::string>& list, std::string_view key) {
  auto opened = platform::Machine::Current().registry().OpenReadOnly(HKEY_LOCAL_MACHINE, key);
  if (opened) list = opened.key->SubKeyNames();
}

// The sub-key names read from a program's machine root; empty when none were.
const std::vector<std::string>& ReleaseList(const InstallerState& st, const CadProgram& program) {
  static const std::vector<std::string> kNone;
  const auto it = st.releaseLists.find(program.environment);
  return it == st.releaseLists.end() ? kNone : it->second;
}

// Whether the release can be chosen, as its program's scan rule says.
bool Found(const InstallerState& st, const Release& release) {
  if (release.program->scan == ReleaseScan::ListedForUser) return ReleaseAvailableForUser(st, release);
  return ListHolds(ReleaseList(st, *release.program), release.ReleaseKey());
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

void ReadEnvironmentRoots(InstallerState& st) {
  for (const CadProgram& program : st.programs) {
    if (!program.machineRoot.empty()) ReadRoot(st.releaseLists[program.environment], program.machineRoot);
  }
}

std::vector<ReleaseButtonState> ScanReleaseButtons(const InstallerState& st, const CadProgram& program) {
  std::vector<ReleaseButtonState> buttons;
  if (program.scan == ReleaseScan::AsDesigned) return buttons;
  for (const ReleaseRow& row : program.releases) {
    if ((row.flags & kNeverOffered) != 0) buttons.push_back({std::string(row.button), false});
  }
  for (const ReleaseRow& row : program.releases) {
    if ((row.flags & kScanned) != 0) {
      buttons.push_back({std::string(row.button), Found(st, Release{&program, row.tag})});
    }
  }
  return buttons;
}

bool ReleaseAvailableForUser(const InstallerState& st, const Release& release) {
  const CadProgram& program = *release.program;
  const std::string key = release.ReleaseKey();
  if (!ListHolds(ReleaseList(st, program), key)) return false;
  const std::string userKey = release.KeyPath(true) + "\\";
  if (!platform::Machine::Current().registry().KeyExists(HKEY_CURRENT_USER, userKey)) return false;
  return FolderExists(JoinPath(st.sSourceDir, "x64\\" + release.MediumFolder())) &&
         FolderExists(JoinPath(st.sSourceDir, program.sharedMediumFolder));
}

bool CadExecutableExists(const InstallerState& st) {
  const CadProgram* program = ProgramOf(st.programs, st.Srodowisko);
  std::string path = JoinPath(st.sCadDir, std::string(program ? program->executable : "") + ".exe");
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
