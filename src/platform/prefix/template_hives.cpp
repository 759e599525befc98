// Hive texts of the built-in template in Wine's own file format. Keys and
// values are in Wine's order, so that the first save of a hive changes only
// what the program changed. @USER@, @COMPUTER@ and @TIME@ are filled in when
// a prefix is made.
#include <cstdio>
#include <string>

#include "platform/text/codepage.h"
#include "platform/prefix/template.h"

namespace tvk::platform {
namespace {

// Text of system.reg. Being a raw string, its doubled backslashes reach the file as they stand, as
// the hive format's own escapes, so a path added here must double them too. The version line
// follows the opening parenthesis directly, because a newline there would put an empty line ahead
// of it. @USER@ and @COMPUTER@ stand only inside quoted values, never in a bracketed key name,
// since the escaping done by Fill suits quoted text. "User Shell Folders" repeats the names of
// "Shell Folders" with unexpanded str(2) variables, so a folder changed in one list has to change
// in the other.
constexpr std::string_view kSystemHive = R"hive(WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\Machine

#arch=win64

[Software\\Microsoft\\Windows\\CurrentVersion] @TIME@
"CommonFilesDir"="C:\\Program Files\\Common Files"
"CommonFilesDir (x86)"="C:\\Program Files (x86)\\Common Files"
"ProductId"="12345-oem-0000001-54321"
"ProgramFilesDir"="C:\\Program Files"
"ProgramFilesDir (x86)"="C:\\Program Files (x86)"
"ProgramFilesPath"=str(2):"%ProgramFiles%"
"RegisteredOrganization"=""
"RegisteredOwner"=""

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] @TIME@
"Common Administrative Tools"="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"
"Common AppData"="C:\\ProgramData"
"Common Desktop"="C:\\users\\Public\\Desktop"
"Common Documents"="C:\\users\\Public\\Documents"
"Common Favorites"="C:\\users\\@USER@\\Favorites"
"Common Programs"="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"
"Common Start Menu"="C:\\ProgramData\\Microsoft\\Windows\\Start Menu"
"Common StartUp"="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"
"Common Templates"="C:\\ProgramData\\Microsoft\\Windows\\Templates"
"CommonMusic"="C:\\users\\Public\\Music"
"CommonPictures"="C:\\users\\Public\\Pictures"
"CommonVideo"="C:\\users\\Public\\Videos"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders] @TIME@
"Common Administrative Tools"=str(2):"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"
"Common AppData"=str(2):"%ProgramData%"
"Common Desktop"=str(2):"%PUBLIC%\\Desktop"
"Common Documents"=str(2):"%PUBLIC%\\Documents"
"Common Favorites"=str(2):"%USERPROFILE%\\Favorites"
"Common Programs"=str(2):"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs"
"Common Start Menu"=str(2):"%ProgramData%\\Microsoft\\Windows\\Start Menu"
"Common StartUp"=str(2):"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"
"Common Templates"=str(2):"%ProgramData%\\Microsoft\\Windows\\Templates"
"CommonMusic"=str(2):"%PUBLIC%\\Music"
"CommonPictures"=str(2):"%PUBLIC%\\Pictures"
"CommonVideo"=str(2):"%PUBLIC%\\Videos"

[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall] @TIME@

[Software\\Microsoft\\Windows NT\\CurrentVersion] @TIME@
"CSDVersion"="Service Pack 1"
"CurrentBuild"="7601"
"CurrentBuildNumber"="7601"
"CurrentType"="Uniprocessor Free"
"CurrentVersion"="6.1"
"InstallDate"=dword:4be5019a
"ProductId"="12345-oem-0000001-54321"
"ProductName"="Microsoft Windows 7"
"RegisteredOrganization"=""
"RegisteredOwner"=""
"SystemRoot"="C:\\windows"

[Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList] @TIME@
"ProfilesDirectory"=str(2):"C:\\users"
"ProgramData"=str(2):"C:\\ProgramData"
"Public"=str(2):"C:\\users\\Public"

[Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-0-0-0-1000] @TIME@
"Flags"=dword:00000000
"ProfileImagePath"="C:\\users\\@USER@"

[Software\\Wine] @TIME@

[System\\CurrentControlSet\\Control\\ComputerName\\ComputerName] @TIME@
"ComputerName"="@COMPUTER@"

[System\\CurrentControlSet\\Control\\Nls\\Codepage] @TIME@
"ACP"="1250"
"MACCP"="10029"
"OEMCP"="852"

[System\\CurrentControlSet\\Control\\Session Manager\\Environment] @TIME@
"ComSpec"=str(2):"%SystemRoot%\\system32\\cmd.exe"
"NUMBER_OF_PROCESSORS"="2"
"OS"="Windows_NT"
"PATH"=str(2):"%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\system32\\wbem;%SystemRoot%\\system32\\WindowsPowershell\\v1.0"
"PATHEXT"=".com;.exe;.bat;.cmd;.vbs;.vbe;.js;.jse;.wsf;.wsh"
"PROCESSOR_ARCHITECTURE"="AMD64"
"PROCESSOR_IDENTIFIER"="Intel64 Family 6 Model 85 Stepping 4, GenuineIntel"
"PROCESSOR_LEVEL"="6"
"PROCESSOR_REVISION"="5504"
"TEMP"=str(2):"%SystemRoot%\\temp"
"TMP"=str(2):"%SystemRoot%\\temp"
"windir"=str(2):"%SystemRoot%"
"winsysdir"="C:\\windows\\system32"
)hive";

constexpr std::string_view kUserHive = R"hive(WINE REGISTRY Version 2
;; All keys relative to REGISTRY\\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Environment] @TIME@
"TEMP"="C:\\users\\@USER@\\Temp"
"TMP"="C:\\users\\@USER@\\Temp"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] @TIME@
"Administrative Tools"="C:\\users\\@USER@\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"
"AppData"="C:\\users\\@USER@\\AppData\\Roaming"
"Cache"="C:\\users\\@USER@\\AppData\\Local\\Microsoft\\Windows\\INetCache"
"Cookies"="C:\\users\\@USER@\\AppData\\Local\\Microsoft\\Windows\\INetCookies"
"Desktop"="C:\\users\\@USER@\\Desktop"
"Favorites"="C:\\users\\@USER@\\Favorites"
"Fonts"="C:\\windows\\Fonts"
"History"="C:\\users\\@USER@\\AppData\\Local\\Microsoft\\Windows\\History"
"Local AppData"="C:\\users\\@USER@\\AppData\\Local"
"My Music"="C:\\users\\@USER@\\Music"
"My Pictures"="C:\\users\\@USER@\\Pictures"
"My Videos"="C:\\users\\@USER@\\Videos"
"NetHood"="C:\\users\\@USER@\\AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"
"Personal"="C:\\users\\@USER@\\Documents"
"PrintHood"="C:\\users\\@USER@\\AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"
"Programs"="C:\\users\\@USER@\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"
"Recent"="C:\\users\\@USER@\\AppData\\Roaming\\Microsoft\\Windows\\Recent"
"SendTo"="C:\\users\\@USER@\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"
"Start Menu"="C:\\users\\@USER@\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"
"StartUp"="C:\\users\\@USER@\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"
"Templates"="C:\\users\\@USER@\\AppData\\Roaming\\Microsoft\\Windows\\Templates"
"{374DE290-123F-4565-9164-39C4925E467B}"="C:\\users\\@USER@\\Downloads"
"{4C5C32FF-BB9D-43B0-B5B4-2D72E54EAAA4}"="C:\\users\\@USER@\\Saved Games"
"{56784854-C6CB-462B-8169-88E350ACB882}"="C:\\users\\@USER@\\Contacts"
"{7D1D3A04-DEBB-4115-95CF-2F29DA2920DA}"="C:\\users\\@USER@\\Searches"
"{A520A1A4-1780-4FF6-BD18-167343C5AF16}"="C:\\users\\@USER@\\AppData\\LocalLow"
"{BFB9D5E0-C6A9-404C-B2B2-AE6DB6AF4968}"="C:\\users\\@USER@\\Links"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders] @TIME@
"Administrative Tools"=str(2):"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"
"AppData"=str(2):"%USERPROFILE%\\AppData\\Roaming"
"Cache"=str(2):"%USERPROFILE%\\AppData\\Local\\Microsoft\\Windows\\INetCache"
"Cookies"=str(2):"%USERPROFILE%\\AppData\\Local\\Microsoft\\Windows\\INetCookies"
"Desktop"=str(2):"%USERPROFILE%\\Desktop"
"Favorites"=str(2):"%USERPROFILE%\\Favorites"
"Fonts"=str(2):"C:\\windows\\Fonts"
"History"=str(2):"%USERPROFILE%\\AppData\\Local\\Microsoft\\Windows\\History"
"Local AppData"=str(2):"%USERPROFILE%\\AppData\\Local"
"My Music"=str(2):"%USERPROFILE%\\Music"
"My Pictures"=str(2):"%USERPROFILE%\\Pictures"
"My Videos"=str(2):"%USERPROFILE%\\Videos"
"NetHood"=str(2):"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"
"Personal"=str(2):"%USERPROFILE%\\Documents"
"PrintHood"=str(2):"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"
"Programs"=str(2):"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"
"Recent"=str(2):"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Recent"
"SendTo"=str(2):"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"
"Start Menu"=str(2):"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"
"StartUp"=str(2):"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"
"Templates"=str(2):"%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Templates"
"{374DE290-123F-4565-9164-39C4925E467B}"=str(2):"%USERPROFILE%\\Downloads"
"{4C5C32FF-BB9D-43B0-B5B4-2D72E54EAAA4}"=str(2):"%USERPROFILE%\\Saved Games"
"{56784854-C6CB-462B-8169-88E350ACB882}"=str(2):"%USERPROFILE%\\Contacts"
"{7D1D3A04-DEBB-4115-95CF-2F29DA2920DA}"=str(2):"%USERPROFILE%\\Searches"
"{A520A1A4-1780-4FF6-BD18-167343C5AF16}"=str(2):"%USERPROFILE%\\AppData\\LocalLow"
"{BFB9D5E0-C6A9-404C-B2B2-AE6DB6AF4968}"=str(2):"%USERPROFILE%\\Links"

[Software\\Wine] @TIME@

[Volatile Environment] @TIME@
"APPDATA"="C:\\users\\@USER@\\AppData\\Roaming"
"CLIENTNAME"="Console"
"HOMEDRIVE"="C:"
"HOMEPATH"="\\users\\@USER@"
"HOMESHARE"=""
"LOCALAPPDATA"="C:\\users\\@USER@\\AppData\\Local"
"LOGONSERVER"="\\\\@COMPUTER@"
"SESSIONNAME"="Console"
"USERDOMAIN"="@COMPUTER@"
"USERNAME"="@USER@"
"USERPROFILE"="C:\\users\\@USER@"
)hive";

// Takes a UTF-16 unit, so only the ASCII digits and letters count; a full-width digit, for
// instance, does not.
bool IsHexDigit(char16_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Escapes text for a quoted hive string as Wine writes it: backslash and
// quote escaped, control characters in octal, characters above 0x7F as \x
// and their UTF-16 unit (four digits when a hex digit follows).
std::string EscapeHiveText(std::string_view text) {
  // The work is done on UTF-16 units because the \x escapes hold units, not code points or UTF-8
  // bytes. A character outside the basic plane therefore becomes two escapes: U+1F600 is written
  // as \xd83d\xde00.
  const std::u16string units = Utf8ToUtf16(text);
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    // The look-ahead matters because a \x escape has no end mark: a reader goes on taking hex
    // digits, up to four. The last unit has no follower and gets the short form.
    const bool hexNext = i + 1 < units.size() && IsHexDigit(units[i + 1]);
    char buf[16];
    if (c == '\\' || c == '"') {
      // Without the added backslash a quote in a name would end the value early, and a backslash
      // would start an escape of its own.
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      // Octal escapes have the same problem with a following digit 0 to 7. Unit 1 followed by the
      // character "2" is written as \0012; the short form would give \12, which reads back as a
      // newline.
      const bool octalNext = i + 1 < units.size() && units[i + 1] >= '0' && units[i + 1] <= '7';
      if (c >= 7 && c <= 13) {  // \a \b \t \n \v \f \r
        out.push_back('\\');
        // The letters are in code order from 7 to 13, so the code less 7 picks one: a newline is
        // 10, and index 3 is "n".
        out.push_back("abtnvfr"[c - 7]);
      } else if (c == 0x1b) {
        out += "\\e";
      } else {
        // The short form drops leading zeros, so a lone unit 1 becomes \1. Three octal digits are
        // enough here, since the largest value in this branch is 31, or 037.
        std::snprintf(buf, sizeof buf, octalNext ? "\\%03o" : "\\%o", static_cast<unsigned>(c));
        out += buf;
      }
    } else if (c > 0x7E) {
      // The test starts at 0x7F, so DEL is escaped as well. For "é" (0xE9) followed by "a" this
      // writes \x00e9a, where the short form \xe9a would be read as the single unit 0xE9A. Before
      // a space plain \xe9 is enough. The longest result has six characters, well within buf.
      std::snprintf(buf, sizeof buf, hexNext ? "\\x%04x" : "\\x%x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Copies the template once from left to right and puts the values in where it meets a placeholder.
// Inserted text is never searched again, so a user called "@TIME@" keeps that name. The names are
// escaped first because they land inside quoted strings; the time is a plain decimal number after
// a key name and needs no escaping.
std::string Fill(std::string_view hive, std::string_view user, std::string_view computer,
                 long long unixTime) {
  const std::string u = EscapeHiveText(user);
  const std::string c = EscapeHiveText(computer);
  const std::string t = std::to_string(unixTime);
  std::string out;
  // Only a hint that saves reallocations. A long user name, repeated in dozens of values, may need
  // more, and the string then grows by itself.
  out.reserve(hive.size() + 1024);
  std::size_t pos = 0;
  while (pos < hive.size()) {
    const std::size_t at = hive.find('@', pos);
    if (at == std::string_view::npos) {
      out.append(hive.substr(pos));
      break;
    }
    // Text up to the "@" is copied before the placeholder is looked at. For "USERNAME"="@USER@"
    // that is everything through the opening quote; pos then moves six characters on, to the
    // closing quote.
    out.append(hive.substr(pos, at - pos));
    const std::string_view rest = hive.substr(at);
    if (rest.starts_with("@USER@")) {
      out += u, pos = at + 6;
    } else if (rest.starts_with("@COMPUTER@")) {
      // The steps past a placeholder are the lengths of the literals tested, both "@" signs
      // included: 6 for @USER@ and @TIME@, 10 for @COMPUTER@. They have to change with the
      // literals.
      out += c, pos = at + 10;
    } else if (rest.starts_with("@TIME@")) {
      out += t, pos = at + 6;
    } else {
      // An "@" that starts no placeholder is kept as text, which a hive needs for a key's default
      // value, written as @=. Moving on by one character guarantees that the loop advances.
      out.push_back('@'), pos = at + 1;
    }
  }
  return out;
}

}  // namespace

std::string TemplateSystemHive(std::string_view user, std::string_view computer, long long unixTime) {
  return Fill(kSystemHive, user, computer, unixTime);
}

std::string TemplateUserHive(std::string_view user, std::string_view computer, long long unixTime) {
  return Fill(kUserHive, user, computer, unixTime);
}

}  // namespace tvk::platform
