// Plays the clicks of an unattended run through the wizard's handlers, page
// by page, and derives the exit code from where the wizard ended.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/tfmain.h"
#include "shell/unattended_log.h"
#include "shell/unattended_ui.h"

namespace tvk {

struct PlayInput {
  std::vector<std::string> wizardArgs;  // ENV, when given
  std::string mediumWindows;            // the medium as a Windows path
  std::optional<std::string> dirWindows;  // /DIR as a Windows path
  std::optional<std::string> owner;       // /OWNER
  std::string release;                    // /RELEASE
  bool reinstallAll = false;
  bool force = false;
};

// The outcome's reason for a run whose further copies the stop token cut
// short: the copies, in the order they were cut.
std::string CutShortReason(const std::vector<std::string>& cutShort);

class WizardPlayer {
 public:
  WizardPlayer(TfMain& main, UnattendedUi& ui, UnattendedLog& log)
      : main_(main), ui_(ui), log_(log) {}

  // Creates and shows the window and passes the pages up to the ready
  // page. Returns nullopt on the ready page, otherwise the exit code.
  std::optional<int> PlayToReady(const PlayInput& input);
  // Next on the ready page: the installation run. Returns the exit code.
  int Install();
  // Why the run stopped where it did (empty after a successful run).
  const std::string& reason() const { return reason_; }

 private:
  bool NextVisible();
  // Logs the page when it changed since the last entry.
  void NotePage();
  void Click(std::string_view control);
  std::optional<int> Stop(int code, std::string reason);
  // The exit code of a run that reached the finish page.
  int Installed();
  // The wizard ended or a signal arrived before the installation started.
  std::optional<int> Interrupted();
  // The wizard did not reach the page the next click needs (an error box
  // kept it where it was).
  std::optional<int> StayedOn();
  std::optional<int> PassEnvironmentPage(bool force);
  std::optional<int> PassReleasePage(const std::string& release);
  std::optional<int> PassOwnerPage(const PlayInput& input);

  TfMain& main_;
  UnattendedUi& ui_;
  UnattendedLog& log_;
  int loggedPage_ = -1;
  std::string reason_;
};

// The caption of a page of tcMain ("Srodowisko", "2", "Finish", ...).
std::string PageCaption(Form& form, int page);

}  // namespace tvk
