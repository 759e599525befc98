// The installation sequence of every CAD program, step by step: which steps
// run, in which order, and where an abort request or a failed file set
// ends the sequence. The run's own step runner is replaced by one that
// records the steps, so a step added, dropped or moved in a program's
// descriptor shows here.
#include "install/sequences.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "install/installation.h"
#include "support/product.h"
#include "testkit/fake_ui.h"
#include "testkit/recording_progress.h"

namespace tvk::testing {
namespace {

std::string StepName(InstallStep step) {
  switch (step) {
    case InstallStep::RemoveOldLspFiles: return "RemoveOldLspFiles";
    case InstallStep::FileSet: return "FileSet";
    case InstallStep::AcadSupportPath: return "AcadSupportPath";
    case InstallStep::AcadLoader: return "AcadLoader";
    case InstallStep::AcadWorkspace: return "AcadWorkspace";
    case InstallStep::BricsLoader: return "BricsLoader";
    case InstallStep::GstarLoader: return "GstarLoader";
    case InstallStep::GstarProfile: return "GstarProfile";
    case InstallStep::GstarSupportPath: return "GstarSupportPath";
  }
  return "?";
}

using Steps = std::vector<std::string>;

struct SequenceCase {
  const char* name;
  int environment;
  int tag;
  // The step during which the abort is requested, or that fails; "" for none.
  const char* abortDuring;
  const char* failing;
  Steps expected;
  bool done;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class SequenceTest : public ::testing::TestWithParam<SequenceCase> {
 protected:
  FakeUi ui;
  RecordingProgress progress;
  StopToken stop;
  RunContext ctx{ui, progress, stop};
  InstallPlan plan;
  Installation run{plan, ctx};
};

TEST_P(SequenceTest, RunsTheProgramsStepsInOrder) {
  const SequenceCase& c = GetParam();
  const Release release = ReleaseOf(c.environment, c.tag);
  Steps ran;
  const bool done = RunSequence(run, release.Sequence(), [&](Installation&, InstallStep step) {
    ran.push_back(StepName(step));
    if (ran.back() == c.abortDuring) stop.Request();
    return ran.back() != c.failing;
  });
  EXPECT_EQ(ran, c.expected);
  EXPECT_EQ(done, c.done);
  // The integration note is shown once the file steps have succeeded and
  // taken away again at the end; no row fails during the integration, so
  // exactly the rows that end done reach it.
  const Steps integration = {"CadIntegration", "CadIntegrationDone"};
  EXPECT_EQ(progress.Of("phase"), c.done ? integration : Steps{});
}

const Steps kAcad2015 = {"FileSet", "RemoveOldLspFiles", "AcadLoader", "AcadWorkspace"};
const Steps kAcad2016 = {"FileSet", "RemoveOldLspFiles", "AcadSupportPath", "AcadLoader", "AcadWorkspace"};
const Steps kGstar = {"RemoveOldLspFiles", "FileSet", "RemoveOldLspFiles",
                      "GstarLoader", "GstarProfile", "GstarSupportPath"};

INSTANTIATE_TEST_SUITE_P(
    Programs, SequenceTest,
    ::testing::Values(
        SequenceCase{"AutoCAD2015WithoutSupportPath", kAutoCAD, 12, "", "", kAcad2015, true},
        SequenceCase{"AutoCAD2016WithSupportPath", kAutoCAD, 13, "", "", kAcad2016, true},
        SequenceCase{"AutoCAD2024", kAutoCAD, 21, "", "", kAcad2016, true},
        SequenceCase{"AutoCADLTFileSetOnly", kAutoCADLT, 10, "", "", {"FileSet", "RemoveOldLspFiles"}, true},
        SequenceCase{"BricscadLoaderWithoutProfileSteps", kBricsCAD, 15, "", "",
                     {"FileSet", "RemoveOldLspFiles", "BricsLoader"}, true},
        SequenceCase{"GstarCADRemovesOldModulesBeforeAndAfterTheFileSet", kGstarCAD, 14, "", "", kGstar, true},
        SequenceCase{"ZwCADHasNoSequence", kZwCAD, 0, "", "", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The file steps have no abort check of their own (the file set reads the
// request between its files and ends with false when it stops there); once
// they have succeeded the files are in place and a request stops nothing.
INSTANTIATE_TEST_SUITE_P(
    Endings, SequenceTest,
    ::testing::Values(
        SequenceCase{"GstarCADFailedFileSetEndsTheSequence", kGstarCAD, 14, "", "FileSet",
                     {"RemoveOldLspFiles", "FileSet"}, false},
        SequenceCase{"GstarCADAbortAfterASuccessfulFileSetRunsTheIntegration", kGstarCAD, 14, "FileSet", "", kGstar,
                     true},
        SequenceCase{"GstarCADAbortInTheLoaderRunsTheProfileSteps", kGstarCAD, 14, "GstarLoader", "", kGstar, true},
        SequenceCase{"AutoCADAbortInTheSupportPathRunsTheLoader", kAutoCAD, 13, "AcadSupportPath", "", kAcad2016,
                     true},
        SequenceCase{"AutoCADLTAbortInTheFileSetEndsDone", kAutoCADLT, 10, "FileSet", "",
                     {"FileSet", "RemoveOldLspFiles"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tvk::testing
