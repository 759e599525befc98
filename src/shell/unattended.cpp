#include "shell/unattended.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "platform/files/files.h"
#include "platform/prefix/machine.h"
#include "resources/strings/unattended.h"
#include "support/text_format.h"
#include "shell/unattended_play.h"
#include "shell/unattended_progress.h"
#include "shell/run_report.h"
#include "shell/unattended_report.h"
#include "shell/unattended_signals.h"
#include "shell/unattended_ui.h"
#include "support/helpers.h"
#include "support/cad_program.h"

namespace tvk {
namespace fs = std::filesystem;
namespace {

bool LooksLikeWindowsPath(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// A folder given on the command line as a Windows path or as a host path
// (relative to the working folder at start); nullopt when no drive of the
// prefix reaches the host path. Trailing separators are dropped, as the
// folder dialog returns folders.
std::optional<std::string> WindowsFolder(const std::string& given) {
  std::optional<std::string> windows;
  if (LooksLikeWindowsPath(given)) {
    windows = given;
  } else {
    std::error_code ec;
    windows = platform::WindowsPath(fs::absolute(given, ec).lexically_normal());
  }
  if (windows) {
    while (windows->size() > 2 && (windows->back() == '\\' || windows->back() == '/')) {
      windows->pop_back();
    }
  }
  return windows;
}

class Run {
 public:
  explicit Run(const UnattendedRun& run) : run_(run), err_(*run.err) {}
  int Execute();
  // An unforeseen error outside the wizard's handlers ends the run as failed.
  int Fail(const std::string& what) {
    return Finish(kExitFailed, FormatText(text::kReasonFailed, {EscapeControls(what, true)}));
  }

 private:
  int Finish(int code, const std::string& reason);
  std::optional<int> OpenMachine();
  std::optional<int> PrepareInput(PlayInput& input);
  int InstallAndReport(TfMain& main, WizardPlayer& player);

  const UnattendedRun& run_;
  std::ostream& err_;
  UnattendedLog log_;
  // The /REPORT file, and what it will say.
  ReportFile reportFile_;
  RunReport report_;
  std::shared_ptr<platform::Machine> machine_;
};

int Run::Finish(int code, const std::string& reason) {
  return FinishRun(RunEnd{log_, reportFile_, report_, err_}, code,
                   reason.empty() ? std::string(text::kOutcomeInstalled) : reason);
}

std::optional<int> Run::OpenMachine() {
  std::string problem;
  machine_ = OpenRunMachine(problem, run_.line.plan);
  if (!machine_) return Finish(kExitBadCommandLine, FormatText(text::kErrPrefix, {EscapeControls(problem)}));
  const fs::path prefix = platform::Machine::DefaultPrefixDir();
  log_.Line(FormatText(text::kLogPrefix, {EscapeControls(prefix.string())}));
  if (run_.line.plan) {
    log_.Line(std::string(text::kLogPlan));
    if (machine_->dir() != prefix) log_.Line(std::string(text::kLogPlanNoPrefix));
  }
  return std::nullopt;
}

std::optional<int> Run::PrepareInput(PlayInput& input) {
  const CommandLine& line = run_.line;
  const std::string given = line.medium.value_or(run_.programFolder.string());
  const std::optional<std::string> medium = WindowsFolder(given);
  if (!medium) return Finish(kExitBadCommandLine, FormatText(text::kErrNoWindowsPath, {EscapeControls(given)}));
  if (!platform::DirectoryExists(*medium)) {
    return Finish(kExitBadCommandLine, FormatText(text::kErrMediumMissing, {EscapeControls(given)}));
  }
  if (line.dir) {
    input.dirWindows = WindowsFolder(*line.dir);
    if (!input.dirWindows) {
      return Finish(kExitBadCommandLine, FormatText(text::kErrNoWindowsPath, {EscapeControls(*line.dir)}));
    }
  }
  // Single files of the medium are named relative to the working folder, as
  // when the installer is started from its medium.
  std::error_code ec;
  fs::current_path(platform::HostPath(*medium), ec);
  log_.Line(FormatText(text::kLogMedium, {EscapeControls(*medium)}));
  input.wizardArgs = line.WizardArguments();
  input.mediumWindows = *medium;
  input.owner = line.owner;
  input.release = *line.release;
  input.reinstallAll = line.reinstallAll;
  input.force = line.force;
  return std::nullopt;
}

int Run::InstallAndReport(TfMain& main, WizardPlayer& player) {
  const std::string target = main.st().plan.ProductFolder();
  // The report lists what the installation itself wrote, as the machine's
  // journal records it, and nothing another program wrote meanwhile.
  const platform::ChangeRecording recording(machine_->journal());
  const int code = player.Install();
  const RunRecord record = CollectRunRecord(main.outcome().shortcut, target, recording);
  LogRunRecord(log_, record);
  report_.target = record.target;
  report_.record = record;
  for (const std::string& copy : main.outcome().cutShort) report_.leftAsIs.push_back({"folderCopy", copy, "abortRequested"});
  const std::string outcome =
      player.reason().empty() ? std::string(text::kOutcomeInstalled) : player.reason();
  if (run_.out != nullptr) {
    if (run_.line.plan) *run_.out << text::kReportPlan << "\n";
    PrintReport(*run_.out, record, code, outcome, run_.line.log.value_or(""));
    run_.out->flush();
  }
  return Finish(code, player.reason());
}

int Run::Execute() {
  const CommandLine& line = run_.line;
  // The log comes first: a log that may not be written stops the run
  // before anything happens.
  report_.started = std::chrono::system_clock::now();
  if (!OpenCommandLineLog(line, log_, err_)) return kExitBadCommandLine;
  log_.Line(FormatText(text::kLogStart, {JoinedArguments(run_.args)}));
  if (line.report) {
    const std::string refused = reportFile_.Check(*line.report, platform::Machine::DefaultPrefixDir());
    if (!refused.empty()) return Finish(kExitBadCommandLine, refused);
  }
  report_.log = line.log;
  report_.mode = line.plan ? "plan" : "install";
  report_.releaseGiven = line.release;
  std::int32_t environment = -1;
  const CadProgram* program = nullptr;
  if (line.environment && ParseIntOrZero(*line.environment, environment)) program = ProgramOf(run_.programs, environment);
  if (program == nullptr) return Finish(kExitBadCommandLine, std::string(text::kErrNeedEnvironment));
  report_.environment = environment;
  report_.environmentName = std::string(program->name);
  if (!line.release) return Finish(kExitBadCommandLine, std::string(text::kErrNeedRelease));
  report_.releaseButton = ReleaseButtonName(program, *line.release);
  InstallAbortSignalHandlers();
  if (auto code = OpenMachine()) return *code;
  PlayInput input;
  if (auto code = PrepareInput(input)) return *code;

  const bool silent = line.silent && !line.NothingShown();
  UnattendedView* view = silent ? run_.view : nullptr;
  UnattendedUi ui({line.backup, !line.NoMessageBoxes()}, log_, err_, view);
  ShellSettings settings = ShellSettings::FromEnvironment();
  settings.programs = run_.programs;
  TfMain main(ui, std::move(settings));
  ui.OnSignal([&main] { main.RequestStop(); });
  UnattendedProgress progress(main.formProgress(), silent && view == nullptr ? &err_ : nullptr);
  main.SetProgress(&progress);
  ViewAttachment attachment(view, main);
  WizardPlayer player(main, ui, log_);
  if (auto code = player.PlayToReady(input)) return Finish(*code, player.reason());
  return InstallAndReport(main, player);
}

}  // namespace

std::string JoinedArguments(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) out += " " + EscapeControls(arg);
  return out;
}

ViewAttachment::ViewAttachment(UnattendedView* view, TfMain& main) : view_(view) {
  if (view_ != nullptr) view_->Attach(main);
}

ViewAttachment::~ViewAttachment() {
  if (view_ != nullptr) view_->Detach();
}

int FinishRun(const RunEnd& end, int code, const std::string& shown) {
  end.log.Line(FormatText(text::kLogOutcome, {shown, std::to_string(code)}));
  if (code != kExitInstalled) end.err << text::kProgramPrefix << WithLineBreaks(shown) << "\n";
  end.err.flush();
  end.report.message = shown;
  return end.reportFile.Finish(end.report, end.log.Close(code, end.err), end.err);
}

namespace {

// A machine on a prefix of its own in a private temporary folder, which
// goes when the machine goes.
struct ScratchMachine {
  std::shared_ptr<platform::Machine> machine;
  fs::path folder;
  ~ScratchMachine() {
    machine.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

// A machine made from the template in a new private temporary folder.
std::shared_ptr<platform::Machine> OpenScratchMachine() {
  std::string pattern = (fs::temp_directory_path() / "tervok-plan-prefix-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  auto scratch = std::make_shared<ScratchMachine>();
  scratch->folder = pattern;
  scratch->machine = platform::Machine::Open(scratch->folder / "prefix");
  platform::Machine* machine = scratch->machine.get();
  return std::shared_ptr<platform::Machine>(std::move(scratch), machine);
}

}  // namespace

bool PrefixThere(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec) && !fs::is_empty(dir, ec);
}

std::shared_ptr<platform::Machine> OpenRunMachine(std::string& problem, bool rehearse) {
  std::shared_ptr<platform::Machine> machine;
  try {
    const fs::path dir = platform::Machine::DefaultPrefixDir();
    // The sandbox's parent folders may not exist yet on a fresh machine.
    std::error_code ec;
    if (!rehearse) fs::create_directories(dir, ec);
    machine = rehearse && !PrefixThere(dir) ? OpenScratchMachine() : platform::Machine::Open(dir);
    // A rehearsal reads the machine as it is and writes into an overlay.
    if (rehearse) machine->Rehearse();
    machine->registry().KeyExists(platform::RegRoot::LocalMachine, "Software");
    machine->registry().KeyExists(platform::RegRoot::CurrentUser, "Software");
  } catch (const std::exception& e) {
    problem = e.what();
    return nullptr;
  }
  platform::Machine::SetCurrent(machine);
  return machine;
}

bool OpenCommandLineLog(const CommandLine& line, UnattendedLog& log, std::ostream& err) {
  if (!line.log) return true;
  const std::string refused = OpenRunLog(log, *line.log, platform::Machine::DefaultPrefixDir());
  if (refused.empty()) return true;
  err << text::kProgramPrefix << refused << "\n";
  return false;
}

int RunUnattended(const UnattendedRun& run) {
  Run unattended(run);
  try {
    return unattended.Execute();
  } catch (const std::exception& e) {
    // The wizard's handlers catch their own errors; this is the boundary
    // for the front end's steps around them (the report).
    return unattended.Fail(e.what());
  }
}

void PreselectRelease(TfMain& main, std::string_view release) {
  if (main.page() != kPageSrodowisko || !main.form()["bNext"].visible) return;
  main.Click("bNext");
  if (main.page() != kPageWersja) return;
  const std::string button = ReleaseButtonName(ProgramOf(main.st().programs, main.st().Srodowisko), release);
  if (!button.empty()) main.Click(button);
}

}  // namespace tvk
