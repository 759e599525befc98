// A run's context on a throwaway machine: the machine prefix, a user
// interface that records every message box, a progress receiver that
// records every report, the stop token and a plan. The base of the tests of
// each work module.
#pragma once

#include <gtest/gtest.h>

#include "support/install_plan.h"
#include "support/run_context.h"
#include "testkit/fake_ui.h"
#include "testkit/recording_progress.h"
#include "testkit/temp_prefix.h"

namespace tvk::testing {

class RunContextTest : public ::testing::Test {
 protected:
  TempPrefix prefix;
  FakeUi ui;
  RecordingProgress progress;
  StopToken stop;
  RunContext ctx{ui, progress, stop};
  InstallPlan plan;
};

}  // namespace tvk::testing
