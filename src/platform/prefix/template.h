// The built-in prefix template: what a fresh 64-bit Wine 8 prefix holds for
// everything this program reads (hives, drive links, Windows and user
// folders), with the ANSI code page set to 1250.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tvk::platform {

// The Windows user name of a new prefix: $USER when HOME and USER are both
// set, else the account's passwd name, else "wine".
std::string TemplateUserName();

// Hive texts of the template for that user and computer name.
std::string TemplateSystemHive(std::string_view user, std::string_view computer, long long unixTime);
std::string TemplateUserHive(std::string_view user, std::string_view computer, long long unixTime);

// Fills `dir` (missing or empty) with the template. Raises MachineError
// when something cannot be created.
void CreatePrefixFromTemplate(const std::filesystem::path& dir);

// True when `dir` is missing or an empty folder.
bool PrefixNeedsTemplate(const std::filesystem::path& dir);

}  // namespace tvk::platform
