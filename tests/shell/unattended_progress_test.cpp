// The unattended run's receiver of a run's progress: everything reaches the
// wizard's own receiver, and without a window the percentage goes to
// standard error when it changed, where the run lets messages run.
#include "shell/unattended_progress.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/recording_progress.h"

namespace tvk {
namespace {

class UnattendedProgressTest : public ::testing::Test {
 protected:
  testing::RecordingProgress wizard;
  std::ostringstream err;
};

TEST_F(UnattendedProgressTest, PercentLineWhereEventsRanWhenItChanged) {
  UnattendedProgress progress(wizard, &err);
  progress.EventsHandled();  // before the file set is counted
  progress.FilesToCopy(8);
  for (int count : {0, 1, 4, 4, 8}) {
    progress.FilesCopied(count);
    progress.EventsHandled();
  }
  progress.FilesCopied(9);  // more than counted: still 100
  progress.EventsHandled();
  EXPECT_EQ(err.str(),
            "Postęp instalacji: 0%\nPostęp instalacji: 12%\nPostęp instalacji: 50%\n"
            "Postęp instalacji: 100%\n");
}

TEST_F(UnattendedProgressTest, PercentOfInstalledFiles) {
  struct Row {
    int total, count, percent;
  };
  const Row rows[] = {{0, 0, 0},     {0, 5, 0},     {-1, 5, 0},       {8, 0, 0},
                      {8, 1, 12},    {3, 2, 66},    {8, 9, 100},      {INT_MAX, INT_MAX - 1, 99}};
  for (const Row& r : rows) {
    UnattendedProgress progress(wizard, nullptr);
    progress.FilesToCopy(r.total);
    progress.FilesCopied(r.count);
    EXPECT_EQ(progress.Percent(), r.percent) << r.total << " " << r.count;
  }
}

TEST_F(UnattendedProgressTest, EveryReportAndEveryPointWhereEventsRanPassThroughTheWizard) {
  UnattendedProgress progress(wizard, nullptr);
  progress.PhaseChanged(RunPhase::Installing);
  progress.ActionChanged("Instaluje program Rad2Evo...");
  progress.FilesToCopy(2);
  progress.CopyingFile("A.dat");
  progress.CopyingInto("C:\\x\\");
  progress.FilesCopied(1);
  progress.FileFailed("B.dat");
  progress.EventsHandled();
  progress.EventsHandled();
  EXPECT_EQ(wizard.events, (std::vector<std::string>{"phase Installing", "action Instaluje program Rad2Evo...",
                                                     "total 2", "file A.dat", "folder C:\\x\\", "copied 1",
                                                     "failed B.dat"}));
  EXPECT_EQ(wizard.abortQuestions, 2);
  EXPECT_EQ(err.str(), "");  // no lines without a stream for them
}

}  // namespace
}  // namespace tvk
