/*
 * Carries one uninstall from the parsed command line to an exit code. Execute opens the log,
 * checks the report file and opens the prefix; Choose, TakeLock and Undo then run in that order,
 * each relying on members the earlier steps have set, such as the machine and the chosen name.
 * Choose and TakeLock return an empty optional to go on and an exit code to stop. Except when the
 * log cannot be opened, a run ends through Finish, which frees the lock and passes the outcome to
 * the log and the report.
 */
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
#include "lifecycle/record.h"
#include "uninstall/from_record.h"
#include "uninstall/legacy.h"
#include "uninstall/undo.h"

namespace tvk {
namespace {

// Joined with a carriage return, the line separator of the message texts: "A" and "B" give "A\rB".
// An empty list gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : "\r") + line;
  return out;
}

class Uninstall {
 public:
  // Keeps a reference to the run, which must outlive this object. The error stream is dereferenced
  // here and so is required, while the output stream and the view may be null and are tested
  // before each use.
  explicit Uninstall(const UnattendedRun& run) : run_(run), err_(*run.err) {}
  int Execute();
  // Serves both an undo that reports failure and an exception caught in RunUninstall. The text may
  // come from anywhere, so its control characters are escaped before it reaches the log.
  int Fail(const std::string& what) {
    return Finish(kExitFailed, FormatText(text::kReasonUninstallFailed, {EscapeControls(what, true)}));
  }

 private:
  int Finish(int code, const std::string& reason);
  int Refuse(int code, const std::string& reason);
  std::optional<int> Choose();
  std::optional<int> TakeLock();
  // The items are handed to UndoItems; the unknown entries are not touched, only logged and
  // reported as left.
  struct UndoPlan {
    std::vector<UndoItem> items;
    std::vector<LeftEntry> unknown;
  };
  UndoPlan Plan();
  int Undo();

  const UnattendedRun& run_;
  std::ostream& err_;
  UnattendedLog log_;
  ReportFile reportFile_;
  RunReport report_;
  // Stays null when the prefix directory is not there. Choose then ends the run, so TakeLock, Plan
  // and Undo may dereference it unchecked.
  std::shared_ptr<platform::Machine> machine_;
  std::string name_;
  // Set for an installation without a record: Plan then reads the older traces, and Undo has no
  // record to remove.
  bool legacy_ = false;
  platform::InstallLock lock_;
};

// An empty reason stands for the sentence that the uninstall succeeded. The lock may not have been
// taken yet when an early refusal comes through here.
int Uninstall::Finish(int code, const std::string& reason) {
  lock_.Release();
  return FinishRun(RunEnd{log_, reportFile_, report_, err_}, code,
                   reason.empty() ? std::string(text::kOutcomeUninstalled) : reason);
}

// Ends the run before anything is undone. In the window the user is told
// why in a box first, as the installation tells its refusals; without one,
// standard error has the reason.
int Uninstall::Refuse(int code, const std::string& reason) {
  UnattendedView* view = run_.view;
  if (view != nullptr && !run_.line.NoMessageBoxes()) {
    // A temporary UI is enough for this one box, as the wizard and its form are built only in
    // Undo.
    UnattendedUi ui({run_.line.backup, true}, log_, err_, view);
    ui.MessageBox(MsgType::Error, reason, MsgButtons::Ok);
  }
  return Finish(code, reason);
}

// The installation the command line names: /UNINSTALL=NAME, else the one
// of ENV and /RELEASE, else the only one there is.
std::optional<int> Uninstall::Choose() {
  const CommandLine& line = run_.line;
  std::optional<Release> release;
  std::int32_t environment = -1;
  // An ENV value that is no number or names no program is not refused here: no name is planned,
  // and the selection rests on the given name or on what the prefix holds.
  if (line.environment && ParseIntOrZero(*line.environment, environment)) {
    if (const CadProgram* program = ProgramOf(run_.programs, environment)) {
      report_.environment = environment;
      report_.environmentName = std::string(program->name);
      if (line.release) release = ReleaseNamed(program, *line.release);
    }
  }
  const std::optional<std::string> planned = release ? std::optional(release->ShortcutName()) : std::nullopt;
  // A prefix that is not there (no machine was opened) holds no installation.
  lifecycle::Selection chosen;
  // Preset so that a prefix without a machine takes the same path as a search that found nothing.
  chosen.status = lifecycle::Selection::Status::NotFound;
  if (machine_) chosen = lifecycle::SelectInstallation(*machine_, line.uninstallName, planned);
  if (chosen.status == lifecycle::Selection::Status::Several) {
    return Refuse(kExitBadCommandLine, FormatText(text::kErrSeveralInstallations, {Lines(chosen.candidates)}));
  }
  if (chosen.status == lifecycle::Selection::Status::NotFound) {
    // The message names what was asked for: the typed name first, else the name built from ENV and
    // /RELEASE. With neither, the general text is used.
    const std::optional<std::string> wanted = line.uninstallName ? line.uninstallName : planned;
    return Refuse(kExitNoInstallation, wanted ? FormatText(text::kErrNoInstallation, {EscapeControls(*wanted)})
                                              : std::string(text::kErrNoInstallationAtAll));
  }
  name_ = chosen.name;
  legacy_ = chosen.legacy;
  report_.installation = name_;
  log_.Line(FormatText(text::kLogUninstallOf, {EscapeControls(name_)}));
  return std::nullopt;
}

// The prefix's installation lock, held until the end: no installation or
// other uninstall runs meanwhile.
std::optional<int> Uninstall::TakeLock() {
  using Outcome = platform::InstallLock::Outcome;
  // Process id and installation name describe this run as the holder of the lock.
  const std::string about = FormatText(text::kUninstallLockHolder, {std::to_string(getpid()), name_});
  std::string holder;
  const Outcome outcome = lock_.TryTake(machine_->dir(), about, holder);
  // Busy means that another run holds the lock, and its description may be empty. Refused means
  // that the lock itself could not be taken, so that message names the lock file and the cause.
  // Both end with the same exit code.
  if (outcome == Outcome::Busy) {
    return Refuse(kExitNotReady, FormatText(text::kUninstallBusy, {holder.empty()
                                                                      ? std::string(text::kInstallLockHolderUnknown)
                                                                      : EscapeControls(holder)}));
  }
  if (outcome == Outcome::Refused) {
    return Refuse(kExitNotReady, FormatText(text::kInstallLockRefused,
                                            {platform::InstallLockFile(machine_->dir()).string(),
                                             InstallLockRefusalText(lock_.refusal())}));
  }
  return std::nullopt;
}

// What to undo: the record's changes, or for an installation without a
// record what its Uninstall.dat and the registration name.
Uninstall::UndoPlan Uninstall::Plan() {
  UndoPlan plan;
  std::string folder;
  if (legacy_) {
    LegacyUndo legacy = PlanLegacyUndo(name_, lifecycle::Installations(*machine_));
    folder = legacy.productFolder;
    plan.items = std::move(legacy.items);
    plan.unknown = std::move(legacy.unknown);
  } else {
    const std::optional<lifecycle::InstallationRecord> record = lifecycle::ReadRecord(*machine_, name_);
    folder = record ? record->plan.targetFolder : std::string();
    if (record) {
      RecordUndo undo = PlanRecordUndo(*record);
      plan.items = std::move(undo.items);
      plan.unknown = std::move(undo.unknown);
    }
  }
  report_.target = folder;
  log_.Line(FormatText(text::kLogUninstallFolder, {EscapeControls(folder)}));
  if (legacy_) log_.Line(std::string(text::kLogFromLegacy));
  return plan;
}

int Uninstall::Undo() {
  const CommandLine& line = run_.line;
  UnattendedView* view = run_.view;
  // The UI is told whether boxes may appear: that takes a window and a command line that does not
  // suppress them.
  UnattendedUi ui({line.backup, view != nullptr && !line.NoMessageBoxes()}, log_, err_, view);
  ShellSettings settings = ShellSettings::FromEnvironment();
  settings.programs = run_.programs;
  TfMain main(ui, std::move(settings));
  main.SetAbortQuestion(text::kAskAbortUninstall);
  main.formProgress().ShowItemsAsGiven(text::kUninstallItemCaption);
  // A signal ends up as the same stop request on the wizard that the run context below carries
  // into UndoItems.
  ui.OnSignal([&main] { main.RequestStop(); });
  UnattendedProgress progress(main.formProgress(), nullptr);
  // Declared after the wizard and therefore destroyed before it, on each return path, so the view
  // does not keep a wizard that is gone.
  ViewAttachment attachment(view, main);
  // The question is put only when there is a window. Any answer but Yes ends the run before a plan
  // is made, so nothing has been changed by then.
  if (view != nullptr &&
      ui.MessageBox(MsgType::Confirmation, FormatText(text::kConfirmUninstall, {name_}), MsgButtons::YesNo) !=
          MsgResult::Yes) {
    return Finish(kExitCancelled, std::string(text::kReasonUninstallCancelled));
  }
  RunContext ctx(ui, progress, main.stop());
  // Planned after the confirmation and under the lock, so the plan describes the prefix as it is
  // when the undo begins.
  const UndoPlan plan = Plan();
  progress.PhaseChanged(RunPhase::Installing);
  progress.ActionChanged(text::kUninstallAction);
  UndoOutcome outcome = UndoItems(plan.items, ctx);
  // The registry is flushed before the record is removed further down. In the other order, an
  // interruption could lose the record while registry changes were still unwritten.
  RegFlushAll();
  for (const LeftEntry& left : plan.unknown) {
    log_.Line(LeftLogLine(left));
    // Added to the entries UndoItems left, so that the report, the output and the closing box show
    // both kinds in one list.
    outcome.leftAsIs.push_back(left);
  }
  // The record goes last, once nothing of it is left to undo: a run that
  // stopped keeps it, so that the next run finds what is left.
  if (outcome.result == UndoResult::Undone && !legacy_) RemoveRecord(*machine_, name_);
  progress.PhaseChanged(RunPhase::StepsDone);
  // Filled in before the result is examined, so a failed or aborted undo also tells what it did.
  // With 12 entries undone, 2 left and then a failure, the output has the count 12 and two lines,
  // and the run still ends as failed.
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
  // The success code is shared with the installation; the empty reason makes Finish supply the
  // uninstall's own sentence.
  return Finish(kExitInstalled, "");
}

int Uninstall::Execute() {
  const CommandLine& line = run_.line;
  report_.mode = "uninstall";
  report_.started = std::chrono::system_clock::now();
  // Comes first because the later steps write to the log. Without it the run returns directly,
  // past Finish.
  if (!OpenCommandLineLog(line, log_, err_)) return kExitBadCommandLine;
  log_.Line(FormatText(text::kLogUninstallStart, {JoinedArguments(run_.args)}));
  if (line.report) {
    const std::string refused = reportFile_.Check(*line.report, platform::Machine::DefaultPrefixDir());
    if (!refused.empty()) return Refuse(kExitBadCommandLine, refused);
  }
  report_.log = line.log;
  report_.releaseGiven = line.release;
  InstallAbortSignalHandlers();
  // A prefix that is not there holds no installation: it is not made.
  if (PrefixThere(platform::Machine::DefaultPrefixDir())) {
    std::string problem;
    machine_ = OpenRunMachine(problem);
    if (!machine_) return Refuse(kExitBadCommandLine, FormatText(text::kErrPrefix, {EscapeControls(problem)}));
    log_.Line(FormatText(text::kLogPrefix, {EscapeControls(machine_->dir().string())}));
  }
  // The test asks whether a code is present, not whether it is nonzero, so a code of 0 would end
  // the run as well.
  if (auto code = Choose()) return *code;
  if (auto code = TakeLock()) return *code;
  return Undo();
}

}  // namespace

int RunUninstall(const UnattendedRun& run) {
  // Built outside the try block so that the handler can still use it: Fail releases the lock and
  // completes the log and the report after an exception in the middle of the undo.
  Uninstall uninstall(run);
  try {
    return uninstall.Execute();
  } catch (const std::exception& e) {
    return uninstall.Fail(e.what());
  }
}

}  // namespace tvk
