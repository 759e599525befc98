#include "shell/wizard_exit.h"

#include "support/cad_program.h"

#include "discovery/releases.h"
#include "shell/layout.h"
#include "shell/unattended.h"

namespace tvk {
namespace {

// A release button of the chosen environment that the user can click.
bool AnyReleaseToChoose(TfMain& main) {
  const CadProgram* program = ProgramOf(main.st().programs, main.st().Srodowisko);
  if (program == nullptr) return false;
  for (const ReleaseRow& row : program->releases) {
    const Control* c = main.form().find(row.button);
    if (c != nullptr && c->visible && c->enabled) return true;
  }
  return false;
}

}  // namespace

int WizardExitCode(TfMain& main) {
  switch (main.page()) {
    case kPageFinish: return main.outcome().cutShort.empty() ? kExitInstalled : kExitAborted;
    case kPageProgress:
      // An error that escaped the run is its outcome, whatever was asked after.
      if (!main.installing() && !main.runError().empty()) return kExitFailed;
      return main.stop().requested() ? kExitAborted : kExitFailed;
    case kPageWarning: return kExitNotReady;
    case kPageUprawnienia: return main.probeDiskFull().empty() ? kExitNotReady : kExitFailed;
    default: break;
  }
  if (main.installing()) return main.stop().requested() ? kExitAborted : kExitFailed;
  if (main.page() == kPageWersja && !AnyReleaseToChoose(main)) return kExitNotReady;
  if (main.page() == kPageOwner && !CadExecutableExists(main.st())) return kExitNotReady;
  return kExitCancelled;
}

}  // namespace tvk
