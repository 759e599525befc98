// The record an installation run leaves when it ends in any way: installed,
// cancelled after it wrote something, failed, aborted, or ended by an
// error; a run that changed nothing leaves none.
#pragma once

#include <string_view>
#include <vector>

#include "install/install.h"
#include "platform/registry/change_journal.h"
#include "support/install_plan.h"
#include "support/run_context.h"

namespace tvk {

// Builds the record of the run from its recording (which keeps
// before-images) and `plan`, folds in an earlier record of the same name,
// and writes it. A record that cannot be written is noted in the run's log
// and changes nothing else.
void LeaveRecord(const InstallPlan& plan, RunContext& ctx, const platform::ChangeRecording& recording,
                 std::string_view result, std::string_view message, const std::vector<std::string>& cutShort);

// The result word of a run's outcome ("installed", "cancelled", "failed",
// "aborted"; completed with copies cut short is "aborted").
std::string_view RecordResult(const RunOutcome& outcome);

}  // namespace tvk
