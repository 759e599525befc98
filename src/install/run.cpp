#include <optional>
#include <string>

#include "install/backup.h"
#include "install/copy_engine.h"
#include "install/install.h"
#include "install/sequences.h"
#include "platform/files/files.h"
#include "registration/registration.h"
#include "resources/strings/install.h"
#include "support/helpers.h"
#include "support/uninstall_log.h"

namespace tvk {
namespace {

// Closes "Uninstall.dat" on every way out of the run, errors included.
class LogCloser {
 public:
  explicit LogCloser(InstallerState& st) : st_(st) {}
  ~LogCloser() {
    if (!st_.FUnistall) return;
    try {
      st_.FUnistall->Close();
    } catch (...) {
      // The run is already failing or finished; the descriptor is gone.
    }
    st_.FUnistall.reset();
  }
  LogCloser(const LogCloser&) = delete;
  LogCloser& operator=(const LogCloser&) = delete;

 private:
  InstallerState& st_;
};

// Creates "Uninstall.dat". When it cannot be created the message names the
// cause: missing rights (or a missing folder) as the permissions text, any
// other failure (a full disk) with the system's own text.
bool OpenLog(Session& s) {
  try {
    s.st.FUnistall.emplace(platform::File::CreateAlways(JoinPath(s.st.sProductDir, kUninstallLogName)));
  } catch (const platform::IoError& e) {
    const bool rights = e.code() == platform::kErrorAccessDenied || e.code() == platform::kErrorPathNotFound ||
                        e.code() == platform::kErrorFileNotFound;
    s.Message(MsgType::Error, rights ? std::string(text::kNoPermission)
                                     : std::string(e.what()) + "\r" + std::string(text::kInstallerWillEnd));
    return false;
  }
  return true;
}

// Closes "Uninstall.dat" once its last record is written; a flush or close
// that fails is an I/O failure of the run (the log may not be whole).
void CloseLog(Session& s) {
  s.st.FUnistall->Flush();
  platform::File log = std::move(*s.st.FUnistall);
  s.st.FUnistall.reset();
  log.Close();
  // Made under any umask, the log stays removable for the uninstaller.
  ClearReadOnly(JoinPath(s.st.sProductDir, kUninstallLogName));
}

// The recording steps after the file set: all of them, whatever is
// requested meanwhile, so that an installation never stands with a product
// record but no settings file. Each step that writes the registry ends with
// its values on the disk.
void FinishSuccessfully(Session& s) {
  WriteProductRecord(s);
  RegFlushAll();
  const InstallPlan& plan = s.st.plan;
  WriteSettingsIni(s, plan.release, plan.toolkit);
  InstallRizADemos(s, plan.vozeRureru, plan.rad2Evo);
  RegFlushAll();
  s.st.normalnyKoniec = true;
  s.progress().PhaseChanged(RunPhase::Finished);
}

void EndFailed(Session& s) {
  s.Message(MsgType::Plain, text::kCopyFailedAbort);
  s.Terminate();
}

}  // namespace

void RunInstallation(Session& s) {
  if (!PrepareUserFolders(s)) {
    s.Terminate();
    return;
  }
  s.progress().PhaseChanged(RunPhase::Preparing);
  s.st.sProductDir = JoinPath(s.st.plan.targetFolder, "");
  s.st.sBlocksDir = JoinPath(s.st.sCommonDir, "bloki") + "\\";
  if (!BackupPreviousVersion(s)) {
    s.progress().PhaseChanged(RunPhase::ReadyAgain);
    return;
  }
  s.progress().PhaseChanged(RunPhase::Installing);
  s.st.cutShort.clear();
  // An abort request made before anything is written ends the run here, as
  // the first folder copy would.
  if (s.AbortRequested()) {
    EndFailed(s);
    return;
  }
  if (!platform::DirectoryExists(s.st.sProductDir)) platform::CreateDirectory(s.st.sProductDir);
  LogCloser closer(s.st);
  if (!OpenLog(s)) {
    s.Terminate();
    return;
  }
  AppendUninstallRecord(s.st, kLogProductDir, s.st.sProductDir);
  s.progress().PhaseChanged(RunPhase::SequenceStarted);
  const Release& release = s.st.plan.release;
  // An abort request ends the sequence only during the required file steps;
  // once the file set has succeeded the run completes.
  const bool ok = RunSequence(s, release.Sequence());
  if (ok) {
    CreateDesktopShortcut(s, release);
    CloseLog(s);
  }
  RegFlushAll();
  s.progress().PhaseChanged(RunPhase::StepsDone);
  if (ok) {
    FinishSuccessfully(s);
  } else {
    EndFailed(s);
  }
}

}  // namespace tvk
