// The /LOG file of a run in the wizard window: the same entries as an
// unattended run writes: each page the wizard shows, each message box with
// its full text and the user's answer, what the installation run installed
// and wrote (files, registry values, backup copy), and the outcome with the
// exit code.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/change_journal.h"
#include "shell/run_report.h"
#include "shell/tfmain.h"
#include "shell/unattended_log.h"

namespace tvk {

class WizardLog {
 public:
  // Writes into `log` (which outlives this object; an unopened log drops
  // every entry).
  explicit WizardLog(UnattendedLog& log) : log_(log) {}

  // Also fills `report` (which outlives this object) with what the log
  // tells: the run's record, the environment and release chosen, and the
  // outcome once it is known.
  void ReportInto(RunReport& report) { report_ = &report; }
  // Whether anything is kept: a log file that is open, or a report.
  bool kept() const { return log_.open() || report_ != nullptr; }

  // The first entries: the command line, the machine prefix and the medium.
  void Start(const std::vector<std::string>& args, const std::filesystem::path& prefixDir,
             const std::string& mediumWindows);
  // From now on the entries describe this wizard; what the installation
  // run it starts writes is recorded in the machine's journal.
  void Attach(TfMain& main);

  // The page, when it is not the one logged last.
  void NotePage();
  void NoteMessage(MsgType type, std::string_view text, MsgResult answer);
  // A line the run notes for its log (a file refused, a shortcut not
  // saved, a copy cut short), as one line.
  void Note(std::string_view line);
  // A wait box (a lone "Anuluj") that closed by itself once its wait was
  // over: it got no answer.
  void NoteClosedByItself(MsgType type, std::string_view text);
  // A signal that asks the installer to end (SIGINT, SIGTERM).
  void NoteSignal(int signal);
  // After every event of the window: the page, and once the installation
  // run has stopped, what it wrote.
  void AfterEvent();
  // The outcome line, after what a run still under way has written;
  // written once.
  void End(int exitCode);

 private:
  std::string Reason(int exitCode);
  std::string Aborted();
  // Starts recording what the run changes.
  void RunStarting();
  // Logs what the run changed and ends the recording.
  void RecordRun();

  UnattendedLog& log_;
  RunReport* report_ = nullptr;
  TfMain* main_ = nullptr;
  int loggedPage_ = -1;
  std::string lastMessage_;
  std::optional<platform::ChangeRecording> recording_;
  std::string target_;
  bool ended_ = false;
  int signal_ = 0;
  // The abort request of the signal was made while the run was under way.
  bool signalDuringRun_ = false;
};

}  // namespace tvk
