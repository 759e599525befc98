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

// Runs the CAD integration steps in order, each only while no abort was
// requested; false when one was.
template <typename... Steps>
bool RunCadSteps(Session& s, Steps&&... steps) {
  ShowCadIntegrationNote(s);
  const bool done = (... && (!s.AbortRequested() && (steps(), true)));
  HideCadIntegrationNote(s);
  return done && !s.AbortRequested();
}

}  // namespace

bool InstallForAutoCAD(Session& s) {
  if (!InstallFileSet(s)) return false;
  return RunCadSteps(
      s, [&] { if (s.st.AcadTag >= 13) AddAcadSupportPath(s, s.st.sAcadProductKey); },
      [&] { WriteAcadLoader(s); }, [&] { SetAcadWorkspace(s); });
}

bool InstallForAutoCADLT(Session& s) {
  if (!InstallFileSet(s)) return false;
  return RunCadSteps(s);
}

bool InstallForBricsCAD(Session& s) {
  if (!InstallFileSet(s)) return false;
  return RunCadSteps(s, [&] { WriteBricsLoader(s); });
}

bool InstallForGstarCAD(Session& s) {
  RemoveOldLspFiles(s);
  if (!InstallFileSet(s)) return false;
  return RunCadSteps(s, [&] { WriteGstarLoader(s); }, [&] { SetGstarProfile(s); },
                     [&] { AddGstarSupportPath(s); });
}

}  // namespace tvk
