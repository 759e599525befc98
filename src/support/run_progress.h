// What an installation run tells while it works. The work modules (the run, the file set, the copy
// engine, the CAD steps, the partner setups) report here and never touch a
// window's pages or controls. The wizard's form (which the Qt windows
// mirror), the unattended driver and test recorders implement it.
#pragma once

#include <string_view>

namespace tvk {

// The stretches of a run, in the order a successful run passes them. How
// the run ended is its outcome, not a phase.
enum class RunPhase {
  Preparing,           // folders, the question about an existing installation
  Installing,          // the progress page: folder, file, bar, "Przerwij..."
  SequenceStarted,     // the installation log is open; the environment's steps run
  CopyingFiles,        // the file set is installed
  FilesDone,           // the file set has ended, whichever way (also by an error)
  CadIntegration,      // the CAD integration steps run
  CadIntegrationDone,  // they ended without an error
  StepsDone,           // nothing more is copied; the outcome follows
};

class RunProgress {
 public:
  virtual ~RunProgress() = default;
  // The run entered `phase`. Called from destructors too: must not throw.
  virtual void PhaseChanged(RunPhase phase) = 0;
  // A status text of the step now running (a partner setup started).
  virtual void ActionChanged(std::string_view text) = 0;
  // The folder the next file goes into, as the run names it.
  virtual void CopyingInto(std::string_view folder) = 0;
  // The file about to be copied, its name as listed.
  virtual void CopyingFile(std::string_view name) = 0;
  // The file `name` could not be installed; its folder's copy stops.
  virtual void FileFailed(std::string_view name) = 0;
  // The number of files the file set installs; none is installed yet.
  virtual void FilesToCopy(int total) = 0;
  // The number of files installed so far. It may pass the total (a folder
  // that holds more than was counted); the total itself when the file set
  // is complete, also where steps were skipped.
  virtual void FilesCopied(int count) = 0;
  // Pending events have just run, where the run asks whether to stop
  // before its next file or step (a window without events of its own shows
  // its bar here).
  virtual void EventsHandled() {}
};

// A receiver that shows nothing, for a run without a front end.
class QuietProgress final : public RunProgress {
 public:
  void PhaseChanged(RunPhase) override {}
  void ActionChanged(std::string_view) override {}
  void CopyingInto(std::string_view) override {}
  void CopyingFile(std::string_view) override {}
  void FileFailed(std::string_view) override {}
  void FilesToCopy(int) override {}
  void FilesCopied(int) override {}
};

}  // namespace tvk
