// The installation run started by Next on the ready page.
#pragma once

#include <string>
#include <vector>

#include "platform/prefix/install_lock.h"
#include "support/install_plan.h"
#include "support/run_context.h"

namespace tvk {

// How an installation run ended.
enum class RunResult {
  Installed,  // every step ran (further copies may have been cut short)
  Cancelled,  // nothing was installed: back to the ready page (the question
              // about an existing installation, or a copy that could not be made)
  Failed,     // a step failed; the installer ends
  Aborted,    // the stop token ended the required file steps; the installer ends
};

struct RunOutcome {
  RunResult result = RunResult::Failed;
  // The text of the last box the run showed ("" when none): for a run that
  // did not install, what stopped it.
  std::string message;
  // The further folder copies the stop token cut short ("source" do "target").
  std::vector<std::string> cutShort;
  // The desktop shortcut made ("" when none).
  std::string shortcut;
  // The files installed (as the progress bar counted them).
  int filesCopied = 0;
};

// Prepares the folders and the installation log, offers to keep an existing
// installation, installs the file set of the plan's release, wires the CAD
// in and records the installation. Every stretch of the run is reported to
// the context's progress receiver; the outcome says how it ended. An error
// that escapes a step escapes the run.
RunOutcome RunInstallation(const InstallPlan& plan, RunContext& ctx);

enum class LockResult {
  Held,     // taken (or the prefix offers no lock file to take)
  GaveUp,   // the user gave up waiting for another installation
  Refused,  // the lock file cannot be taken; the box said why
};
struct LockOutcome {
  LockResult result = LockResult::Refused;
  // The last installation into the same target folder ended without
  // finishing (a killed installer left its description in the lock file).
  bool previousRunInterrupted = false;
};

// Takes the machine's installation lock for the run of `plan` about to
// start, so that only one installation runs on a prefix at a time. While
// another installation holds it, a box names that installation and waits
// until it ends. Unless held, nothing has been written.
// Why a lock file could not be taken, as the refusal box words it.
std::string_view InstallLockRefusalText(platform::InstallLock::Refusal why);

LockOutcome TakeInstallationLock(const InstallPlan& plan, RunContext& ctx, platform::InstallLock& lock);

}  // namespace tvk
