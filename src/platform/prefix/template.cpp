// Making a new prefix from the built-in template. The prefix is assembled in
// a temporary sibling folder and renamed into place, so a failure never
// leaves a half-made prefix that would later count as a real one.
#include "platform/prefix/template.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/text/codepage.h"
#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "resources/strings/files.h"

namespace tvk::platform {
namespace fs = std::filesystem;
namespace {

// Folders of drive_c in a fresh prefix; "@USER@" is the user's folder.
constexpr std::array<std::string_view, 46> kFolders = {
    "windows/system32",
    "windows/syswow64",
    "windows/Fonts",
    "windows/inf",
    "windows/help",
    "windows/logs",
    "windows/resources",
    "windows/tasks",
    "windows/temp",
    "windows/winsxs",
    "Program Files/Common Files/System",
    "Program Files/Common Files/Microsoft Shared",
    "Program Files/Internet Explorer",
    "Program Files/Windows NT/Accessories",
    "Program Files (x86)/Common Files",
    "ProgramData/Microsoft/Windows/Start Menu/Programs/Administrative Tools",
    "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp",
    "ProgramData/Microsoft/Windows/Templates",
    "users/Public/Desktop",
    "users/Public/Documents",
    "users/Public/Music",
    "users/Public/Pictures",
    "users/Public/Videos",
    "users/@USER@/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp",
    "users/@USER@/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Administrative Tools",
    "users/@USER@/AppData/Roaming/Microsoft/Windows/Templates",
    "users/@USER@/AppData/Roaming/Microsoft/Windows/Recent",
    "users/@USER@/AppData/Roaming/Microsoft/Windows/SendTo",
    "users/@USER@/AppData/Roaming/Microsoft/Windows/Network Shortcuts",
    "users/@USER@/AppData/Roaming/Microsoft/Windows/Printer Shortcuts",
    "users/@USER@/AppData/Local/Microsoft/Windows/INetCache",
    "users/@USER@/AppData/Local/Microsoft/Windows/INetCookies",
    "users/@USER@/AppData/Local/Microsoft/Windows/History",
    "users/@USER@/AppData/Local/Temp",
    "users/@USER@/AppData/LocalLow",
    "users/@USER@/Contacts",
    "users/@USER@/Desktop",
    "users/@USER@/Documents",
    "users/@USER@/Downloads",
    "users/@USER@/Favorites",
    "users/@USER@/Links",
    "users/@USER@/Music",
    "users/@USER@/Pictures",
    "users/@USER@/Saved Games",
    "users/@USER@/Searches",
    "users/@USER@/Temp",
};

// The host name is cut at its first dot, upper-cased and held to 15 characters, the NetBIOS limit:
// "build-server-0042.lan" becomes "BUILD-SERVER-00". A failed call, an empty name or one that
// starts with a dot gives "WINE-PC".
std::string ComputerName() {
  char host[256] = {};
  // One byte less than the buffer is offered, so the zeroed last byte ends the string even when
  // the name is truncated.
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "WINE-PC";
  std::string name(host);
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  name = AsciiUpper(name);
  if (name.size() > 15) name.resize(15);
  return name.empty() ? "WINE-PC" : name;
}

// The reason is the system's Polish text, as for every other failure.
std::string NotCreated(const fs::path& dir, int err) {
  return std::string(text::kPrefixNotCreated) + dir.string() + "\": " +
         ErrnoMessage(err, dir);
}

void WriteText(const fs::path& file, std::string_view content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing before the test flushes the buffer, so a full disk is noticed here; a failed open or
  // write leaves the stream failed too and ends in the same error.
  out.close();
  if (!out) throw MachineError(std::string(text::kFileCannotWrite) + " \"" + file.string() + "\"");
}

// Builds the prefix below `root`, which has to exist already. A failure is thrown and leaves a
// partial tree for the caller to remove.
void Populate(const fs::path& root, const std::string& user) {
  fs::create_directories(root / "dosdevices");
  // The link is relative to dosdevices, so it still leads to the prefix's own drive_c after the
  // work folder is renamed. It dangles until the loop below makes drive_c.
  fs::create_symlink("../drive_c", root / "dosdevices" / "c:");
  fs::create_symlink("/", root / "dosdevices" / "z:");
  for (std::string_view folder : kFolders) {
    std::string rel(folder);
    const std::size_t at = rel.find("@USER@");
    // 6 is the length of "@USER@"; with user "anna", "users/@USER@/Desktop" becomes
    // "users/anna/Desktop".
    if (at != std::string::npos) rel.replace(at, 6, user);
    fs::create_directories(root / "drive_c" / rel);
  }
  // Time and computer name are taken once, so both hives carry the same values.
  const long long now = static_cast<long long>(std::time(nullptr));
  const std::string computer = ComputerName();
  WriteText(root / "system.reg", TemplateSystemHive(user, computer, now));
  WriteText(root / "user.reg", TemplateUserHive(user, computer, now));
  // "disable" keeps Wine from rerunning its prefix update on this prefix.
  WriteText(root / ".update-timestamp", "disable\n");
}

}  // namespace

namespace {

// A name that can be one folder below drive_c/users: no separators or
// characters Windows refuses, not "." or "..".
bool UsableUserName(const char* name) {
  if (name == nullptr) return false;
  const std::string_view text(name);
  if (text.empty() || text == "." || text == "..") return false;
  for (const char c : text) {
    // Without the cast, bytes of UTF-8 letters would be negative where char is signed, and the
    // control character test would refuse them.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

// USER counts when HOME is set as well and the name can be a folder; otherwise the password entry
// of the real user id is tried, then "wine". A USER of "a/b" is passed over this way.
std::string TemplateUserName() {
  const char* user = std::getenv("USER");
  if (std::getenv("HOME") != nullptr && UsableUserName(user)) return user;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && UsableUserName(pw->pw_name)) {
    return pw->pw_name;
  }
  return "wine";
}

// True for a missing or an empty folder. Anything with an entry in it, or a plain file, is left
// alone, and Machine::Open then judges it.
bool PrefixNeedsTemplate(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) return true;
  return fs::is_directory(dir, ec) && fs::is_empty(dir, ec);
}

void CreatePrefixFromTemplate(const fs::path& dir) {
  std::error_code ec;
  fs::path target = dir;
  const bool link = fs::is_symlink(fs::symlink_status(target, ec));
  // Looking up a missing folder sets `ec`, which is no failure here; left in place it would trip
  // the check below.
  ec.clear();
  // The rename needs the real folder, since a folder cannot be renamed over a symbolic link. A
  // dangling link fails here and is reported.
  if (link) target = fs::canonical(target, ec);
  if (ec) throw MachineError(NotCreated(dir, ec.value()));
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  fs::create_directories(parent, ec);
  if (ec) throw MachineError(NotCreated(dir, ec.value()));
  std::random_device rd;
  const fs::path work = parent / (".tvk-prefix-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
  try {
    fs::create_directory(work);
    Populate(work, TemplateUserName());
    // rename replaces an empty folder but fails on one with entries, so a prefix that another
    // process finished meanwhile is not overwritten.
    if (std::rename(work.c_str(), target.c_str()) != 0) {
      throw MachineError(NotCreated(dir, errno));
    }
  } catch (const fs::filesystem_error& e) {
    // The error code overload keeps a failed cleanup from throwing in place of the first error.
    fs::remove_all(work, ec);
    throw MachineError(NotCreated(dir, e.code().value()));
  } catch (...) {
    // A MachineError from WriteText or the rename arrives here and goes on unchanged once the work
    // folder is removed.
    fs::remove_all(work, ec);
    throw;
  }
}

}  // namespace tvk::platform
