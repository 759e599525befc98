/*
 * Carries out a release's installation steps in the order given. RunSequence walks the list in two
 * stretches, split at the first step marked as integration, and hands each step to the runner, by
 * default RunStep, which calls the function that does the work. What one step leaves for a later
 * one is kept in the shared Installation.
 */
#include "install/sequences.h"

#include "cad/cad.h"
#include "install/file_set.h"

namespace tvk {

bool RunStep(Installation& run, InstallStep step) {
  const InstallPlan& plan = run.plan;
  const std::string& product = run.folders.product;
  switch (step) {
    case InstallStep::RemoveOldLspFiles: RemoveOldLspFiles(run); return true;
    case InstallStep::FileSet: return InstallFileSet(run);
    case InstallStep::AcadSupportPath: AddAcadSupportPath(run.ctx, plan.cadProductKey, product); return true;
    case InstallStep::AcadLoader: WriteAcadLoader(product); return true;
    case InstallStep::AcadWorkspace: SetAcadWorkspace(run.ctx, plan.release, plan.cadProfileGeneralKey); return true;
    case InstallStep::BricsLoader: WriteBricsLoader(product, plan.release); return true;
    case InstallStep::GstarLoader: WriteGstarLoader(product); return true;
    // Has to come before GstarSupportPath, which reads the profile kept here; only the order of
    // the step list ensures that.
    case InstallStep::GstarProfile: run.gstarProfile = SetGstarProfile(plan.release); return true;
    case InstallStep::GstarSupportPath: AddGstarSupportPath(run.ctx, run.gstarProfile, product); return true;
  }
  return false;
}

bool RunSequence(Installation& run, std::span<const SequenceStep> steps, const StepRunner& runStep) {
  if (steps.empty()) return false;
  std::size_t i = 0;
  // Both loops share `i`: with two file steps ahead of three integration steps, this one stops at
  // i = 2 and the second runs 2 to 4.
  for (; i < steps.size() && !steps[i].integration; ++i) {
    if (!runStep(run, steps[i].step)) return false;
  }
  // The files are in place: from here on the run completes, whatever is
  // requested meanwhile.
  run.ctx.progress().PhaseChanged(RunPhase::CadIntegration);
  bool done = true;
  // A false from the runner ends this loop too, but CadIntegrationDone is reported either way.
  for (; i < steps.size() && done; ++i) done = runStep(run, steps[i].step);
  run.ctx.progress().PhaseChanged(RunPhase::CadIntegrationDone);
  return done;
}

}  // namespace tvk
