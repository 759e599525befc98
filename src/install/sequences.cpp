#include "install/sequences.h"

#include "cad/cad.h"
#include "install/file_set.h"
#include "resources/strings/install.h"

namespace tvk {
namespace {

// Between the file set and the CAD steps: the copy labels give way to a note.
void ShowCadIntegrationNote(Session& s) {
  s.form["LabelGEA"].visible = false;
  Control& note = s.form["lAkcja"];
  note.visible = true;
  note.caption = std::string(text::kCadIntegrationNote);
  s.form.Repaint("lAkcja");
  for (const char* label : {"Label15", "Label16"}) {
    s.form[label].caption.clear();
    s.form.Repaint(label);
  }
}

void HideCadIntegrationNote(Session& s) { s.form["lAkcja"].visible = false; }

}  // namespace

bool RunStep(Session& s, InstallStep step) {
  switch (step) {
    case InstallStep::RemoveOldLspFiles: RemoveOldLspFiles(s); return true;
    case InstallStep::FileSet: return InstallFileSet(s);
    case InstallStep::AcadSupportPath: AddAcadSupportPath(s, s.st.sAcadProductKey); return true;
    case InstallStep::AcadLoader: WriteAcadLoader(s); return true;
    case InstallStep::AcadWorkspace: SetAcadWorkspace(s); return true;
    case InstallStep::BricsLoader: WriteBricsLoader(s); return true;
    case InstallStep::GstarLoader: WriteGstarLoader(s); return true;
    case InstallStep::GstarProfile: SetGstarProfile(s); return true;
    case InstallStep::GstarSupportPath: AddGstarSupportPath(s); return true;
  }
  return false;
}

bool RunSequence(Session& s, std::span<const SequenceStep> steps, const StepRunner& run) {
  if (steps.empty()) return false;
  std::size_t i = 0;
  for (; i < steps.size() && !steps[i].integration; ++i) {
    if (!run(s, steps[i].step)) return false;
  }
  ShowCadIntegrationNote(s);
  bool done = true;
  for (; i < steps.size() && done; ++i) {
    done = !s.AbortRequested() && run(s, steps[i].step);
  }
  HideCadIntegrationNote(s);
  return done && !s.AbortRequested();
}

}  // namespace tvk
