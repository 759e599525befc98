/*
 * Translates the events of an installation run into changes of named controls on the session's
 * form. PhaseChanged decides which controls are visible or enabled and turns to the progress page,
 * while the other callbacks fill in captions and the bar. The captions sent during the work go
 * through ShowCaption, which also repaints the control. The object holds no progress of its own
 * apart from a flag for how item names are shown.
 */
#include "shell/form_progress.h"

#include <algorithm>
#include <string>

#include "platform/text/codepage.h"
#include "resources/strings/shell.h"
#include "shell/tfmain.h"
#include "support/text_format.h"

namespace tvk {

void FormProgress::ShowCaption(std::string_view control, std::string_view caption) {
  s_.form[control].caption = std::string(caption);
  s_.form.Repaint(control);
}

void FormProgress::ShowCopyControls(bool visible) {
  for (const char* name : {"lFoderOut", "lPlik", "Saczek"}) s_.form[name].visible = visible;
}

// The copy labels give way to a note while the CAD is configured.
void FormProgress::ShowCadIntegrationNote() {
  // LabelGEA has been visible since SequenceStarted and now makes room for lAkcja. Label15 and
  // Label16 stay visible and only lose their text.
  s_.form["LabelGEA"].visible = false;
  Control& note = s_.form["lAkcja"];
  note.visible = true;
  // The note is made visible first, so that the repaint in ShowCaption finds a control that is to
  // be shown.
  ShowCaption("lAkcja", text::kCadIntegrationNote);
  for (const char* label : {"Label15", "Label16"}) ShowCaption(label, "");
}

// The success text, unless an abort request cut further copies short: the
// page then says which were not completed.
void FormProgress::ShowFinishPage(const std::vector<std::string>& cutShort) {
  std::string caption(text::kInstallSucceeded);
  if (!cutShort.empty()) {
    caption = std::string(text::kInstallCutShort);
    // Each unfinished step goes on a line of its own below the heading text.
    for (const std::string& step : cutShort) caption += "\r" + step;
  }
  s_.form["LabelFinish"].caption = caption;
  s_.form["bHelp"].visible = false;
  s_.form["CloseButton"].visible = false;
  s_.form["tcMain"].position = kPageFinish;
}

void FormProgress::PhaseChanged(RunPhase phase) {
  Form& form = s_.form;
  switch (phase) {
    case RunPhase::Preparing: ShowCopyControls(false); break;
    case RunPhase::Installing:
      form["tcMain"].position = kPageProgress;
      ShowCopyControls(true);
      form["bCopyBrak"].enabled = true;
      break;
    case RunPhase::SequenceStarted: form["LabelGEA"].visible = true; break;
    case RunPhase::CopyingFiles:
      ShowCaption("lAkcja", text::kCopyingFiles);
      form["lAkcja"].visible = true;
      break;
    case RunPhase::FilesDone:
      form["lPlik"].caption.clear();
      form["lFoderOut"].caption.clear();
      form["Saczek"].visible = false;
      form["lAkcja"].visible = false;
      break;
    case RunPhase::CadIntegration:
      // The files are in place and the run completes: "Przerwij..." has
      // nothing left to stop.
      form["bCopyBrak"].enabled = false;
      // Changing `enabled` does not repaint as ShowCaption does, so the button needs its own call
      // to look disabled during the work that follows.
      form.Repaint("bCopyBrak");
      ShowCadIntegrationNote();
      break;
    case RunPhase::CadIntegrationDone: form["lAkcja"].visible = false; break;
    case RunPhase::StepsDone: form["Saczek"].visible = false; break;
  }
}

void FormProgress::ShowReadyPage() {
  Form& form = s_.form;
  form["tcMain"].position = kPageReady;
  form["bPrev"].visible = true;
  form["bNext"].visible = true;
  // The second pair of buttons takes its state from the first, so both pairs always agree here.
  form["BtnPrev"].visible = form["bPrev"].visible;
  form["BtnNext"].visible = form["bNext"].visible;
}

void FormProgress::ActionChanged(std::string_view text) { ShowCaption("lAkcja", text); }

void FormProgress::CopyingInto(std::string_view folder) { ShowCaption("lFoderOut", folder); }

// The file line shows the name in lower case.
void FormProgress::CopyingFile(std::string_view name) {
  // "Setup.DLL" is shown as "setup.dll" unless ShowItemsAsGiven was called before.
  ShowCaption("lPlik", itemsAsGiven_ ? std::string(name) : platform::AsciiLower(name));
}

void FormProgress::ShowItemsAsGiven(std::string_view caption) {
  // Nothing in this class clears the flag again, so it holds for the rest of the object's life.
  itemsAsGiven_ = true;
  ShowCaption("Label16", caption);
}

void FormProgress::FileFailed(std::string_view name) {
  // The failed name keeps its case whatever the flag says.
  ShowCaption("lPlik", FormatText(text::kFileCopyErrorLabel, {name}));
}

// Has to come before FilesCopied, which limits the bar to the maximum set here. It also puts the
// bar back to the start.
void FormProgress::FilesToCopy(int total) {
  Control& bar = s_.form["Saczek"];
  bar.minimum = 0;
  bar.maximum = total;
  bar.position = 0;
}

// The bar never goes past its maximum.
void FormProgress::FilesCopied(int count) {
  Control& bar = s_.form["Saczek"];
  // `count` is the total so far, not an increment: 12 with a maximum of 10 leaves the bar at 10.
  bar.position = std::min(count, bar.maximum);
}

}  // namespace tvk
