#include "shell/uninstall_run.h"

#include <unistd.h>

#include <memory>
#include <utility>

#include "install/install.h"
#include "platform/prefix/install_lock.h"
#include "platform/prefix/machine.h"
#include "resources/strings/install.h"
#include "resources/strings/uninstall.h"
#include "resources/strings/unattended.h"
#include "shell/run_report.h"
#include "shell/unattended_progress.h"
#include "shell/unattended_signals.h"
#include "shell/unattended_ui.h"
#include "support/helpers.h"
#include "support/text_format.h"
#include "uninstall/installations.h"
#include "uninstall/legacy.h"
#include "uninstall/undo.h"

namespace tvk {
namespace {

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : "\r") + line;
  return out;
}

class Uninstall {
 public:
  explicit Uninstall(const UnattendedRun& run) : run_(run), err_(*run.err) {}
  int Execute();
  int Fail(const std::string& what) {
    return Finish(kExitFailed, FormatText(text::kReasonUninstallFailed, {EscapeControls(what, true)}));
  }

 private:
  int Finish(int code, const std::string& reason);
  std::optional<int> Choose();
  std::optional<int> TakeLock();
  int Undo();

  const UnattendedRun& run_;
  std::ostream& err_;
  UnattendedLog log_;
  ReportFile reportFile_;
  RunReport report_;
  std::shared_ptr<platform::Machine> machine_;
  std::string name_;
  std::vector<std::string> installed_;
  platform::InstallLock lock_;
};

int Uninstall::Finish(int code, const std::string& reason) {
  lock_.Release();
  return FinishRun(RunEnd{log_, reportFile_, report_, err_}, code,
                   reason.empty() ? std::string(text::kOutcomeUninstalled) : reason);
}

// The installation the command line names: /UNINSTALL=NAME, else the one
// of ENV and /RELEASE, else the only one there is.
std::optional<int> Uninstall::Choose() {
  const CommandLine& line = run_.line;
  std::optional<Release> release;
  std::int32_t environment = -1;
  if (line.environment && ParseIntOrZero(*line.environment, environment)) {
    if (const CadProgram* program = ProgramOf(run_.programs, environment)) {
      report_.environment = environment;
      report_.environmentName = std::string(program->name);
      if (line.release) release = ReleaseNamed(program, *line.release);
    }
  }
  installed_ = InstalledEntryNames();
  const InstallationChoice choice = ChooseInstallation(installed_, line.uninstallName, release);
  if (!choice.candidates.empty()) {
    return Finish(kExitBadCommandLine, FormatText(text::kErrSeveralInstallations, {Lines(choice.candidates)}));
  }
  if (choice.name.empty()) {
    const std::optional<std::string> wanted =
        line.uninstallName ? line.uninstallName : release ? std::optional(release->ShortcutName()) : std::nullopt;
    return Finish(kExitNoInstallation, wanted ? FormatText(text::kErrNoInstallation, {EscapeControls(*wanted)})
                                              : std::string(text::kErrNoInstallationAtAll));
  }
  name_ = choice.name;
  report_.installation = name_;
  log_.Line(FormatText(text::kLogUninstallOf, {EscapeControls(name_)}));
  return std::nullopt;
}

// The prefix's installation lock, held until the end: no installation or
// other uninstall runs meanwhile.
std::optional<int> Uninstall::TakeLock() {
  using Outcome = platform::InstallLock::Outcome;
  const std::string about = FormatText(text::kUninstallLockHolder, {std::to_string(getpid()), name_});
  std::string holder;
  const Outcome outcome = lock_.TryTake(machine_->dir(), about, holder);
  if (outcome == Outcome::Busy) {
    return Finish(kExitNotReady, FormatText(text::kUninstallBusy, {holder.empty()
                                                                      ? std::string(text::kInstallLockHolderUnknown)
                                                                      : EscapeControls(holder)}));
  }
  if (outcome == Outcome::Refused) {
    return Finish(kExitNotReady, FormatText(text::kInstallLockRefused,
                                            {platform::InstallLockFile(machine_->dir()).string(),
                                             InstallLockRefusalText(lock_.refusal())}));
  }
  return std::nullopt;
}

int Uninstall::Undo() {
  const CommandLine& line = run_.line;
  UnattendedView* view = run_.view;
  UnattendedUi ui({line.backup, view != nullptr && !line.NoMessageBoxes()}, log_, err_, view);
  ShellSettings settings = ShellSettings::FromEnvironment();
  settings.programs = run_.programs;
  TfMain main(ui, std::move(settings));
  ui.OnSignal([&main] { main.RequestStop(); });
  UnattendedProgress progress(main.formProgress(), nullptr);
  ViewAttachment attachment(view, main);
  if (view != nullptr &&
      ui.MessageBox(MsgType::Confirmation, FormatText(text::kConfirmUninstall, {name_}), MsgButtons::YesNo) !=
          MsgResult::Yes) {
    return Finish(kExitCancelled, std::string(text::kReasonUninstallCancelled));
  }
  RunContext ctx(ui, progress, main.stop());
  const LegacyUndo legacy = PlanLegacyUndo(name_, installed_);
  report_.target = legacy.productFolder;
  log_.Line(FormatText(text::kLogUninstallFolder, {EscapeControls(legacy.productFolder)}));
  log_.Line(std::string(text::kLogFromLegacy));
  progress.PhaseChanged(RunPhase::Installing);
  progress.ActionChanged(text::kUninstallAction);
  UndoOutcome outcome = UndoItems(legacy.items, ctx);
  progress.PhaseChanged(RunPhase::StepsDone);
  RegFlushAll();
  for (const LeftEntry& left : legacy.unknown) {
    log_.Line(LeftLogLine(left));
    outcome.leftAsIs.push_back(left);
  }
  for (const UndoneEntry& undone : outcome.undone) report_.undone.push_back({undone.what, undone.item});
  for (const LeftEntry& left : outcome.leftAsIs) report_.leftAsIs.push_back({left.what, left.item, left.reason});
  if (run_.out != nullptr) {
    *run_.out << FormatText(text::kReportUndone, {std::to_string(outcome.undone.size())}) << "\n";
    for (const LeftEntry& left : outcome.leftAsIs) {
      *run_.out << FormatText(text::kReportLeftAsIs, {EscapeControls(left.item)}) << "\n";
    }
    run_.out->flush();
  }
  switch (outcome.result) {
    case UndoResult::Failed: return Fail(outcome.message);
    case UndoResult::Aborted: return Finish(kExitAborted, std::string(text::kReasonUninstallAborted));
    case UndoResult::Undone: break;
  }
  if (view != nullptr && !line.NoMessageBoxes()) {
    std::vector<std::string> left;
    for (const LeftEntry& entry : outcome.leftAsIs) {
      left.push_back(entry.item + " (" + std::string(LeftReasonText(entry.reason)) + ")");
    }
    ui.MessageBox(MsgType::Information,
                  left.empty() ? FormatText(text::kUninstallDone, {name_})
                               : FormatText(text::kUninstallDoneLeft, {name_, Lines(left)}),
                  MsgButtons::Ok);
  }
  return Finish(kExitInstalled, "");
}

int Uninstall::Execute() {
  const CommandLine& line = run_.line;
  report_.mode = "uninstall";
  report_.started = std::chrono::system_clock::now();
  if (!OpenCommandLineLog(line, log_, err_)) return kExitBadCommandLine;
  log_.Line(FormatText(text::kLogUninstallStart, {JoinedArguments(run_.args)}));
  if (line.report) {
    const std::string refused = reportFile_.Check(*line.report, platform::Machine::DefaultPrefixDir());
    if (!refused.empty()) return Finish(kExitBadCommandLine, refused);
  }
  report_.log = line.log;
  report_.releaseGiven = line.release;
  InstallAbortSignalHandlers();
  std::string problem;
  machine_ = OpenRunMachine(problem);
  if (!machine_) return Finish(kExitBadCommandLine, FormatText(text::kErrPrefix, {EscapeControls(problem)}));
  log_.Line(FormatText(text::kLogPrefix, {EscapeControls(machine_->dir().string())}));
  if (auto code = Choose()) return *code;
  if (auto code = TakeLock()) return *code;
  return Undo();
}

}  // namespace

int RunUninstall(const UnattendedRun& run) {
  Uninstall uninstall(run);
  try {
    return uninstall.Execute();
  } catch (const std::exception& e) {
    return uninstall.Fail(e.what());
  }
}

}  // namespace tvk
