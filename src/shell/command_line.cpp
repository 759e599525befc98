/*
 * Turns the argument list into a CommandLine record or an error text. ParseCommandLine splits each
 * switch into name and value, looks the name up in kSwitches, checks there whether a value is
 * allowed or required, and lets Apply store the result. Rules that concern several switches wait
 * until the loop is over, because switches may come in any order. The text of /RELEASE is stored
 * unchecked; ReleaseNamed resolves it later, once the CAD program is known.
 */
#include "shell/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "resources/strings/uninstall.h"
#include "resources/strings/lifecycle.h"
#include "resources/strings/unattended.h"
#include "support/text_format.h"
#include "support/state.h"
#include "support/cad_program.h"

namespace tvk {
namespace {

std::string Upper(std::string_view text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A value enclosed in a matching pair of double or single quotes loses them.
std::string Unquote(std::string_view value) {
  // The size check keeps a lone quote from matching itself, which would make size() - 2 wrap
  // around. A value of just two quotes becomes the empty text.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

bool IsSwitch(std::string_view arg) {
  // A bare "/" or "--" is not a switch, and neither is anything with a single dash, such as
  // "-silent".
  return (arg.size() > 1 && arg[0] == '/') || (arg.size() > 2 && arg.substr(0, 2) == "--");
}

// A whole decimal number (no sign, no other characters).
std::optional<int> WholeNumber(std::string_view text) {
  // Six digits at most keep the number far inside the range of int.
  if (text.empty() || text.size() > 6) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the check of `end` is what rejects
  // "24a".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A switch without a value, one that needs one, or one whose value may be
// left out.
enum class Kind { Flag, Value, OptionalValue };

struct SwitchSpec {
  std::string_view name;
  Kind kind;
};

// Names are in upper case and without prefix, since FindSwitch compares exactly. A new switch
// needs a row here and a branch in Apply: without the row it is unknown, without the branch it is
// accepted and has no effect.
constexpr SwitchSpec kSwitches[] = {
    {"?", Kind::Flag},        {"HELP", Kind::Flag},    {"SILENT", Kind::Flag},
    {"VERYSILENT", Kind::Flag}, {"SUPPRESSMSGBOXES", Kind::Flag},
    {"REINSTALLALL", Kind::Flag}, {"FORCE", Kind::Flag}, {"BACKUP", Kind::Value},
    {"RELEASE", Kind::Value}, {"OWNER", Kind::Value},  {"DIR", Kind::Value},
    {"LOG", Kind::Value},     {"MEDIUM", Kind::Value}, {"REPORT", Kind::Value},
    {"UNINSTALL", Kind::OptionalValue},
    {"VERIFY", Kind::OptionalValue},
    {"PLAN", Kind::Flag},
};

const SwitchSpec* FindSwitch(std::string_view upperName) {
  for (const SwitchSpec& sw : kSwitches) {
    if (sw.name == upperName) return &sw;
  }
  return nullptr;
}

// Stores one recognised switch; returns an error text or "".
// `hasValue`: the switch came with "=value".
std::string Apply(CommandLine& line, const std::string& name, const std::string& value, bool hasValue) {
  // A repeated switch overwrites the earlier one, so "/RELEASE=24 /RELEASE=25" leaves "25".
  if (name == "?" || name == "HELP") line.help = true;
  else if (name == "SILENT") line.silent = true;
  else if (name == "VERYSILENT") line.verySilent = true;
  else if (name == "SUPPRESSMSGBOXES") line.suppressMsgBoxes = true;
  else if (name == "REINSTALLALL") line.reinstallAll = true;
  else if (name == "FORCE") line.force = true;
  else if (name == "PLAN") line.plan = true;
  else if (name == "RELEASE") line.release = value;
  else if (name == "OWNER") line.owner = value;
  else if (name == "DIR") line.dir = value;
  else if (name == "LOG") line.log = value;
  else if (name == "MEDIUM") line.medium = value;
  else if (name == "REPORT") line.report = value;
  else if (name == "VERIFY") {
    // "/VERIFY" alone is valid and leaves verifyName unset, but "/VERIFY=" is an error. `hasValue`
    // is what tells the two apart, as `value` is empty in both.
    if (hasValue && value.empty()) return std::string(text::kVerifyEmptyName);
    line.verify = true;
    if (hasValue) line.verifyName = value;
  } else if (name == "UNINSTALL") {
    line.uninstall = true;
    if (hasValue) {
      if (value.empty()) return std::string(text::kErrUninstallEmptyName);
      line.uninstallName = value;
    }
  }
  else if (name == "BACKUP") {
    // Only the comparison uses upper case; the error text quotes the answer as it was typed.
    const std::string answer = Upper(value);
    if (answer == "YES") line.backup = BackupAnswer::Yes;
    else if (answer == "NO") line.backup = BackupAnswer::No;
    else if (answer == "CANCEL") line.backup = BackupAnswer::Cancel;
    else return FormatText(text::kErrBadBackup, {value});
  }
  return "";
}

}  // namespace

std::vector<std::string> CommandLine::WizardArguments() const {
  if (!environment) return {};
  return {*environment};
}

CommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineResult result;
  std::string firstUnknown;  // the error an unattended run reports
  auto ignore = [&](const std::string& arg, std::string_view error) {
    // Only the first error text is kept, while all such arguments are collected. Whether it counts
    // is decided after the loop, when the mode of the run is known.
    if (firstUnknown.empty()) firstUnknown = FormatText(error, {arg});
    result.line.ignored.push_back(arg);
  };
  // The loop ends at the first real error, so a later argument cannot replace its text.
  for (std::size_t i = 0; i < args.size() && result.ok(); ++i) {
    const std::string& arg = args[i];
    if (!IsSwitch(arg)) {
      // Only the very first position can hold ENV: "3 /SILENT" sets it to "3", while "/SILENT 3"
      // treats the 3 as an extra argument.
      if (i == 0) {
        result.line.environment = arg;
      } else {
        ignore(arg, text::kErrExtraArgument);
      }
      continue;
    }
    const std::string_view body = std::string_view(arg).substr(arg[0] == '/' ? 1 : 2);
    // The first "=" separates name and value, so "/DIR=C:\a=b" gives the value "C:\a=b". Without
    // one, substr takes the whole body as the name.
    const std::size_t eq = body.find('=');
    const std::string name = Upper(body.substr(0, eq));
    const SwitchSpec* sw = FindSwitch(name);
    if (sw == nullptr) {
      ignore(arg, text::kErrUnknownSwitch);
    } else if (sw->kind == Kind::Value && eq == std::string_view::npos) {
      result.error = FormatText(text::kErrNeedsValue, {arg, "/" + name});
    } else if (sw->kind == Kind::Flag && eq != std::string_view::npos) {
      result.error = FormatText(text::kErrTakesNoValue, {"/" + name});
    } else {
      const std::string value = eq == std::string_view::npos ? "" : Unquote(body.substr(eq + 1));
      result.error = Apply(result.line, name, value, eq != std::string_view::npos);
    }
  }
  if (result.ok() && result.line.verify && result.line.uninstall) result.error = std::string(text::kErrVerifyAndUninstall);
  if (result.ok() && result.line.plan && (result.line.verify || result.line.uninstall)) {
    result.error = std::string(text::kErrPlanWithOtherMode);
  }
  // /VERIFY is tested separately because RefusesUnknown does not include it. When nothing was
  // unknown, firstUnknown is empty and the result stays valid.
  if (result.ok() && (result.line.RefusesUnknown() || result.line.verify)) result.error = firstUnknown;
  return result;
}

std::optional<Release> ReleaseNamed(const CadProgram* program, std::string_view release) {
  if (program == nullptr) return std::nullopt;
  const std::string upper = Upper(release);
  // This view points into `upper`, which has to live as long as it does. For the prefix "V" both
  // "v24" and "24" end up as "24"; the prefix itself is compared as it stands, against upper-case
  // text.
  std::string_view digits = upper;
  const std::string_view prefix = program->releasePrefix;
  if (!prefix.empty() && digits.starts_with(prefix)) digits.remove_prefix(prefix.size());
  const std::optional<int> number = WholeNumber(digits);
  // A leading zero is refused, so "024" does not pass for "24"; a single "0" goes on to the
  // lookup.
  if (!number || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  return ReleaseNumbered(*program, *number);
}

std::string ReleaseButtonName(const CadProgram* program, std::string_view release) {
  const std::optional<Release> chosen = ReleaseNamed(program, release);
  return chosen ? chosen->ButtonName() : "";
}

}  // namespace tvk
