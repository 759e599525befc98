// The partner demo programs: detection through their DirectCAD INI files,
// and their setups run one after the other from the medium.
#include "registration/riza.h"

#include <optional>

#include "platform/text/codepage.h"
#include "platform/files/files.h"
#include "platform/formats/ini.h"
#include "platform/prefix/machine.h"
#include "registration/registration.h"
#include "resources/strings/registration.h"
#include "support/helpers.h"
#include "support/launcher.h"

namespace tvk {
namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a day number from 1899-12-30
constexpr double kNsPerDay = 86400.0 * 1e9;

bool EndsWithIni(std::string_view name) {
  return name.size() >= 4 && platform::AsciiLower(name.substr(name.size() - 4)) == ".ini";
}

// Minutes to add to local time to get universal time (the registry's
// time-zone "Bias"); 0 when unset.
std::int32_t TimeZoneBias() {
  platform::RegOpenResult opened = platform::Machine::Current().registry().OpenReadOnly(
      platform::RegRoot::LocalMachine, "System\\CurrentControlSet\\Control\\TimeZoneInformation");
  if (!opened) return 0;
  try {
    return static_cast<std::int32_t>(opened.key->ReadDword("Bias").value_or(0));
  } catch (const platform::RegistryError&) {
    return 0;
  }
}

}  // namespace

std::string FileBaseName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name);
  const std::string_view extension = name.substr(dot);
  return std::string(name.substr(0, name.find(extension)));
}

bool GetFileDates(std::string_view path, FileDates& dates) {
  try {
    platform::File file = platform::File::OpenRead(path);
    const std::optional<platform::FileTimes> times = platform::GetFileTimes(path);
    file.Close();
    if (!times) return false;
    const double bias = TimeZoneBias() / 1440.0;
    auto local = [bias](std::int64_t unixNs) {
      return kUnixEpochDays + static_cast<double>(unixNs) / kNsPerDay - bias;
    };
    dates.lastWrite = local(times->lastWriteUnixNs);
    dates.lastAccess = local(times->lastAccessUnixNs);
    dates.creation = dates.lastWrite;  // the platform keeps no creation time
    return true;
  } catch (const platform::IoError&) {
    return false;
  }
}

std::string FindRizAApp(std::string_view shortName) {
  const std::string apps = JoinPath(CommonAppDataFolder(), "RizA\\DirectCAD\\Apps\\");
  std::string result;
  double latest = 0;
  const auto entries = platform::ListDirectory(apps);
  if (!entries) return result;
  const std::string wanted = platform::AsciiUpper(shortName);
  for (const platform::FindData& entry : *entries) {
    if (!IsRealEntry(entry.name) || !EndsWithIni(entry.name)) continue;
    const std::string ini = apps + entry.name;
    const std::string program = platform::IniRead(ini, "App", "path", "");
    if (program.empty() || !platform::FileExists(program)) continue;
    const std::string name = platform::IniRead(ini, "App", "shortname", FileBaseName(entry.name));
    if (platform::AsciiUpper(name) != wanted) continue;
    FileDates dates;
    if (GetFileDates(ini, dates) && dates.lastWrite > latest) {
      result = program;
      latest = dates.lastWrite;
    }
  }
  return result;
}

void InstallRizADemos(RunContext& ctx, std::string_view mediumFolder, bool vozeRureru, bool rad2Evo) {
  const struct {
    bool wanted;
    std::string_view shortName;
    std::string_view status;
    std::string_view setup;
  } demos[] = {
      {vozeRureru, "vozerureru", text::kInstallingVozeRureru, "_RizA\\VozeRureru_setup.exe"},
      {rad2Evo, "rad2evo", text::kInstallingRad2Evo, "_RizA\\Rad2Evo_setup.exe"},
  };
  for (const auto& demo : demos) {
    if (!demo.wanted || !FindRizAApp(demo.shortName).empty()) continue;
    ctx.progress().ActionChanged(demo.status);
    // The setups lie on the medium; looking for them there (not in the
    // process's current folder) finds them however the installer was started.
    RunAndWait(JoinPath(mediumFolder, demo.setup), "/SP- /SILENT /NOICONS /LANG=Polski");
  }
}

}  // namespace tvk
