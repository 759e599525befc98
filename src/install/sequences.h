// The installation sequence of the chosen release: the steps its program's
// descriptor lists, carried out in order.
#pragma once

#include <functional>
#include <span>

#include "support/cad_program.h"
#include "install/installation.h"

namespace tvk {

// Carries out one step; false when the step failed and the sequence ends
// (only the file set fails that way).
using StepRunner = std::function<bool(Installation&, InstallStep)>;

// The work behind each step.
bool RunStep(Installation& run, InstallStep step);

// Runs `steps` in order: the file steps one after another, ending at a
// failed one; then the CAD integration steps, all of them: once the files
// are in place an abort request is no longer read. True when every step
// ran. An empty sequence (a program without installation) is false.
bool RunSequence(Installation& run, std::span<const SequenceStep> steps, const StepRunner& runStep = RunStep);

}  // namespace tvk
