#include "shell/wizard_exit.h"

#include <iterator>

#include "discovery/releases.h"
#include "shell/layout.h"
#include "shell/unattended.h"

namespace tvk {
namespace {

// A release button of the chosen environment that the user can click.
bool AnyReleaseToChoose(TfMain& main) {
  const int environment = main.st().Srodowisko;
  if (environment < 0 || environment >= static_cast<int>(std::size(kReleasePages))) return false;
  Form& form = main.form();
  for (const std::string& name : form.names()) {
    const Control* c = form.find(name);
    if (c->kind == ControlKind::RadioButton && c->parent == kReleasePages[environment] &&
        c->visible && c->enabled) {
      return true;
    }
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
