// The wizard's receiver of an installation run's progress. It shows the run
// on the form as the wizard's pages always have: the page switches, the
// action, folder and file captions, the bar, what shows when, and single
// repaints during long work. The Qt window and the /SILENT window mirror
// the form and so follow the run without knowing it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/run_progress.h"
#include "support/session.h"

namespace tvk {

class FormProgress : public RunProgress {
 public:
  // The session (its form) outlives this object.
  explicit FormProgress(Session& s) : s_(s) {}

  void PhaseChanged(RunPhase phase) override;
  void ActionChanged(std::string_view text) override;
  void CopyingInto(std::string_view folder) override;
  void CopyingFile(std::string_view name) override;
  void FileFailed(std::string_view name) override;
  void FilesToCopy(int total) override;
  void FilesCopied(int count) override;
  // The ready page again: the run did not start after all.
  void ShowReadyPage();
  // The finish page: the success text, or the further copies cut short.
  void ShowFinishPage(const std::vector<std::string>& cutShort);
  // The file line names other things than files (the uninstall's registry
  // keys and values beside files and folders): it gets `caption` instead
  // of "Plik:" and shows each item as given, not in lower case.
  void ShowItemsAsGiven(std::string_view caption);

 private:
  // Sets a caption and repaints its control at once: the window gets no
  // other chance to paint while the run works.
  void ShowCaption(std::string_view control, std::string_view caption);
  void ShowCopyControls(bool visible);
  void ShowCadIntegrationNote();

  Session& s_;
  bool itemsAsGiven_ = false;
};

}  // namespace tvk
