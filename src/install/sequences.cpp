#include "install/sequences.h"

#include "cad/cad.h"
#include "install/file_set.h"

namespace tvk {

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
  // The files are in place: from here on the run completes, whatever is
  // requested meanwhile.
  s.progress().PhaseChanged(RunPhase::CadIntegration);
  bool done = true;
  for (; i < steps.size() && done; ++i) done = run(s, steps[i].step);
  s.progress().PhaseChanged(RunPhase::CadIntegrationDone);
  return done;
}

}  // namespace tvk
