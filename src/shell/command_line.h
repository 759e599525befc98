// The command line of tervok-setup:
//   tervok-setup [ENV] [switches]
// ENV, the first argument when it is not a switch, is handed to the wizard
// unchanged (it preselects the environment when it is an integer). Switches
// are case-insensitive, "/NAME=value" and "--name=value" are the same, and a
// value may be enclosed in double or single quotes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/cad_program.h"

namespace tvk {

// The answer given to the question about an existing installation.
enum class BackupAnswer { Yes, No, Cancel };

struct CommandLine {
  std::optional<std::string> environment;  // ENV as given
  bool help = false;              // /? or /HELP
  bool silent = false;            // /SILENT: only the progress is shown
  bool verySilent = false;        // /VERYSILENT: nothing is shown
  bool suppressMsgBoxes = false;  // /SUPPRESSMSGBOXES (implied by /VERYSILENT)
  bool plan = false;              // /PLAN: the unattended run rehearsed, the machine left as it is
  bool reinstallAll = false;      // /REINSTALLALL
  bool force = false;             // /FORCE
  BackupAnswer backup = BackupAnswer::Yes;  // /BACKUP=YES|NO|CANCEL
  std::optional<std::string> release;  // /RELEASE=R
  std::optional<std::string> owner;    // /OWNER=TEXT (may be empty)
  std::optional<std::string> dir;      // /DIR=PATH
  std::optional<std::string> log;      // /LOG=FILE
  std::optional<std::string> medium;   // /MEDIUM=DIR
  std::optional<std::string> report;   // /REPORT=FILE
  // /VERIFY[=NAME]: the installation is checked against its record instead
  // of installing; the name of the installation when given.
  bool verify = false;
  std::optional<std::string> verifyName;
  bool uninstall = false;                    // /UNINSTALL or /UNINSTALL=NAME
  std::optional<std::string> uninstallName;  // NAME of /UNINSTALL=NAME
  // Arguments that are neither a switch the program knows nor ENV (an
  // unknown switch, a further argument), as given. The wizard ignores them;
  // an unattended run refuses them.
  std::vector<std::string> ignored;

  // A run without the wizard's pages that refuses what it does not know:
  // /SILENT, /VERYSILENT, /PLAN, /UNINSTALL.
  bool RefusesUnknown() const { return Unattended() || uninstall; }
  // A run without pages (/SILENT, /VERYSILENT or /PLAN).
  bool Unattended() const { return silent || verySilent || plan; }
  // Nothing is shown (/VERYSILENT, or /PLAN, which runs as it does).
  bool NothingShown() const { return verySilent || plan; }
  // Message boxes are not shown.
  bool NoMessageBoxes() const { return suppressMsgBoxes || NothingShown(); }
  // The arguments the wizard itself receives (ENV, when given).
  std::vector<std::string> WizardArguments() const;
};

struct CommandLineResult {
  CommandLine line;
  std::string error;  // empty when the command line is valid
  bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name. Unknown switches and
// further arguments make the result an error only for a run without the
// wizard window (/SILENT, /VERYSILENT or /VERIFY anywhere on the line): a typo in a rollout script
// must fail loudly, while the wizard, started from a file manager with an
// odd argument, uses the first argument only.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args);

// The release button that /RELEASE names for a program ("rbGstar2024",
// "rb2024", "rbBrics24", "rbLT2015", "rbGstar8"): the row the command line
// may choose whose release name it is, with or without the program's
// prefix ("V24", "24"); empty without a program or such a row.
std::string ReleaseButtonName(const CadProgram* program, std::string_view release);
// The release of that row; nullopt without a program or such a row.
std::optional<Release> ReleaseNamed(const CadProgram* program, std::string_view release);

}  // namespace tvk
