#include <string>

#include "install/backup.h"
#include "install/copy_engine.h"
#include "install/install.h"
#include "install/installation.h"
#include "install/run_record.h"
#include "platform/prefix/machine.h"
#include "install/sequences.h"
#include "platform/files/files.h"
#include "registration/registration.h"
#include "resources/strings/install.h"
#include "support/helpers.h"
#include "support/uninstall_log.h"

namespace tvk {
namespace {

// Creates "Uninstall.dat". When it cannot be created the message names the
// cause: missing rights (or a missing folder) as the permissions text, any
// other failure (a full disk) with the system's own text.
bool OpenLog(Installation& run) {
  try {
    run.log.Create(JoinPath(run.folders.product, kUninstallLogName));
  } catch (const platform::IoError& e) {
    const bool rights = e.code() == platform::kErrorAccessDenied || e.code() == platform::kErrorPathNotFound ||
                        e.code() == platform::kErrorFileNotFound;
    run.ctx.Message(MsgType::Error, rights ? std::string(text::kNoPermission)
                                           : std::string(e.what()) + "\r" + std::string(text::kInstallerWillEnd));
    return false;
  }
  return true;
}

// Closes "Uninstall.dat" once its last record is written; a flush or close
// that fails is an I/O failure of the run (the log may not be whole).
void CloseLog(Installation& run) {
  run.log.Close();
  // Made under any umask, the log stays removable for the uninstaller.
  ClearReadOnly(JoinPath(run.folders.product, kUninstallLogName));
}

// The recording steps after the file set: all of them, whatever is
// requested meanwhile, so that an installation never stands with a product
// record but no settings file. Each step that writes the registry ends with
// its values on the disk.
void FinishSuccessfully(Installation& run) {
  const InstallPlan& plan = run.plan;
  WriteProductRecord(run.folders.product, plan.owner);
  RegFlushAll();
  WriteSettingsIni(plan, run.folders);
  InstallRizADemos(run.ctx, plan.mediumFolder, plan.vozeRureru, plan.rad2Evo);
  RegFlushAll();
}

RunOutcome Ended(RunResult result, const Installation& run) {
  return {result, run.ctx.lastMessage(), run.cutShort, {}, run.filesCopied};
}

// The required file steps did not complete: the stop token ended them, or
// one of them failed.
RunOutcome EndFailed(Installation& run) {
  run.ctx.Message(MsgType::Plain, text::kCopyFailedAbort);
  return Ended(run.ctx.stopRequested() ? RunResult::Aborted : RunResult::Failed, run);
}

// The installation's steps, from the user folders to the settings files.
RunOutcome RunSteps(const InstallPlan& plan, RunContext& ctx) {
  Installation run(plan, ctx);
  if (!PrepareUserFolders(ctx, plan, run.folders)) return Ended(RunResult::Failed, run);
  ctx.progress().PhaseChanged(RunPhase::Preparing);
  run.folders.product = plan.ProductFolder();
  if (!BackupPreviousVersion(run)) return Ended(RunResult::Cancelled, run);
  ctx.progress().PhaseChanged(RunPhase::Installing);
  // A stop request made before anything is written ends the run here, as
  // the first folder copy would.
  if (ctx.ShouldStop()) return EndFailed(run);
  if (!platform::DirectoryExists(run.folders.product)) platform::CreateDirectory(run.folders.product);
  if (!OpenLog(run)) return Ended(RunResult::Failed, run);
  run.log.Append(kLogProductDir, run.folders.product);
  ctx.progress().PhaseChanged(RunPhase::SequenceStarted);
  // A stop request ends the sequence only during the required file steps;
  // once the file set has succeeded the run completes.
  const bool ok = RunSequence(run, plan.release.Sequence());
  std::string shortcut;
  if (ok) {
    shortcut = CreateDesktopShortcut(ctx, plan.release, run.folders.product, run.log);
    CloseLog(run);
  }
  RegFlushAll();
  ctx.progress().PhaseChanged(RunPhase::StepsDone);
  if (!ok) return EndFailed(run);
  FinishSuccessfully(run);
  RunOutcome outcome = Ended(RunResult::Installed, run);
  outcome.shortcut = std::move(shortcut);
  return outcome;
}

}  // namespace

RunOutcome RunInstallation(const InstallPlan& plan, RunContext& ctx) {
  // Every change of the run is recorded, and the record is left however the
  // run ends; what was there before each change, and the content of each
  // file written, are kept only for a record (a rehearsal leaves none).
  const platform::ChangeRecording recording(platform::Machine::Current().journal(),
                                            ctx.leavesRecord() ? platform::KeepBefore::Yes : platform::KeepBefore::No);
  RunOutcome outcome;
  try {
    outcome = RunSteps(plan, ctx);
  } catch (const std::exception& e) {
    LeaveRecord(plan, ctx, recording, "failed", e.what(), {});
    throw;
  }
  LeaveRecord(plan, ctx, recording, RecordResult(outcome), outcome.message, outcome.cutShort);
  return outcome;
}

}  // namespace tvk
