// The unattended run's receiver of an installation run's progress. All of
// it goes on to the wizard's own receiver (the form, which the /SILENT
// window mirrors). Without a window (/SILENT without a display) the
// percentage of installed files also goes to standard error as a line
// "Postęp instalacji: N%", each time it changed, at the points where the
// run lets messages run: where a window would repaint its bar.
#pragma once

#include <ostream>
#include <string_view>

#include "support/run_progress.h"

namespace tvk {

class UnattendedProgress : public RunProgress {
 public:
  // `wizard` and `lines` outlive this object; `lines` nullptr: no lines.
  UnattendedProgress(RunProgress& wizard, std::ostream* lines) : wizard_(wizard), lines_(lines) {}

  void PhaseChanged(RunPhase phase) override { wizard_.PhaseChanged(phase); }
  void ActionChanged(std::string_view text) override { wizard_.ActionChanged(text); }
  void CopyingInto(std::string_view folder) override { wizard_.CopyingInto(folder); }
  void CopyingFile(std::string_view name) override { wizard_.CopyingFile(name); }
  void FileFailed(std::string_view name) override { wizard_.FileFailed(name); }
  void FilesToCopy(int total) override;
  void FilesCopied(int count) override;
  void EventsHandled() override;

  // Installed files in percent of the total, 0 while no total is known;
  // never above 100.
  int Percent() const;

 private:
  RunProgress& wizard_;
  std::ostream* lines_;
  int total_ = 0;
  int count_ = 0;
  int lastPercent_ = -1;
};

}  // namespace tvk
