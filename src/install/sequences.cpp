#include "install/sequences.h"

#include "cad/cad.h"
#include "install/file_set.h"

namespace tvk {
namespace {

// Runs the CAD integration steps in order, each only while no abort was
// requested; false when one was. Their start is reported, and their end
// when none raised.
template <typename... Steps>
bool RunCadSteps(Session& s, Steps&&... steps) {
  s.progress().PhaseChanged(RunPhase::CadIntegration);
  const bool done = (... && (!s.AbortRequested() && (steps(), true)));
  s.progress().PhaseChanged(RunPhase::CadIntegrationDone);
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
