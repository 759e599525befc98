// The wizard's form as the receiver of a run's progress: what each report
// changes on the progress page and the other pages, which controls it
// repaints at once, and the abort question.
#include "shell/form_progress.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/tfmain.h"
#include "testkit/fake_ui.h"

namespace tvk {
namespace {

using Properties = std::map<std::string, std::string>;

// What a window shows of each control and can change during a run.
Properties Snapshot(const Form& form) {
  Properties p;
  for (const std::string& name : form.names()) {
    const Control& c = *form.find(name);
    p[name + ".caption"] = c.caption;
    p[name + ".visible"] = c.visible ? "1" : "0";
    p[name + ".enabled"] = c.enabled ? "1" : "0";
    p[name + ".position"] = std::to_string(c.position);
    p[name + ".range"] = std::to_string(c.minimum) + ".." + std::to_string(c.maximum);
  }
  return p;
}

struct Step {
  const char* report;
  std::function<void(RunProgress&)> make;
  // Repaints in order ("repaint NAME"), then every changed property,
  // ordered by control name ("NAME.property: before -> after").
  std::vector<std::string> expected;
};

class FormProgressTest : public ::testing::Test {
 protected:
  FormProgressTest() {
    main.form().onRepaint = [this](const Control& c) { seen.push_back("repaint " + c.name); };
  }
  // Makes each report in turn and compares what it changed.
  void Play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      seen.clear();
      const Properties before = Snapshot(main.form());
      step.make(main.formProgress());
      for (const auto& [key, value] : Snapshot(main.form())) {
        const auto old = before.find(key);
        const std::string was = old == before.end() ? "(new)" : old->second;
        if (was != value) seen.push_back(key + ": " + was + " -> " + value);
      }
      EXPECT_EQ(seen, step.expected) << step.report;
    }
  }
  static std::function<void(RunProgress&)> Phase(RunPhase phase) {
    return [phase](RunProgress& p) { p.PhaseChanged(phase); };
  }
  // The run's start on the ready page: the copy controls are hidden.
  static Step Preparing() {
    return {"preparing", Phase(RunPhase::Preparing),
            {"Saczek.visible: 1 -> 0", "lFoderOut.visible: 1 -> 0", "lPlik.visible: 1 -> 0"}};
  }

  testing::FakeUi ui;
  TfMain main{ui, ShellSettings::Defaults()};
  std::vector<std::string> seen;
};

TEST_F(FormProgressTest, ASuccessfulRunChangesThePagesAsTheWizardShowsThem) {
  main.form()["tcMain"].position = kPageReady;
  Play({
      Preparing(),
      {"installing", Phase(RunPhase::Installing),
       {"Saczek.visible: 0 -> 1", "lFoderOut.visible: 0 -> 1", "lPlik.visible: 0 -> 1",
        "tcMain.position: 3 -> 4"}},
      {"sequence", Phase(RunPhase::SequenceStarted), {"LabelGEA.visible: 0 -> 1"}},
      {"copying", Phase(RunPhase::CopyingFiles),
       {"repaint lAkcja", "lAkcja.caption:  -> Kopiowanie plików..."}},
      {"total", [](RunProgress& p) { p.FilesToCopy(2); }, {"Saczek.range: 0..100 -> 0..2"}},
      {"file", [](RunProgress& p) { p.CopyingFile("ŻÓŁW.DAT"); },
       {"repaint lPlik", "lPlik.caption:  -> ŻÓŁw.dat"}},
      {"folder", [](RunProgress& p) { p.CopyingInto("C:\\CAD\\TervoK V17\\"); },
       {"repaint lFoderOut", "lFoderOut.caption:  -> C:\\CAD\\TervoK V17\\"}},
      {"copied", [](RunProgress& p) { p.FilesCopied(1); }, {"Saczek.position: 0 -> 1"}},
      {"copied past the total", [](RunProgress& p) { p.FilesCopied(3); }, {"Saczek.position: 1 -> 2"}},
      {"failed", [](RunProgress& p) { p.FileFailed("B.dat"); },
       {"repaint lPlik", "lPlik.caption: ŻÓŁw.dat -> Błąd kopiowania pliku [B.dat]!"}},
      {"files done", Phase(RunPhase::FilesDone),
       {"Saczek.visible: 1 -> 0", "lAkcja.visible: 1 -> 0", "lFoderOut.caption: C:\\CAD\\TervoK V17\\ -> ",
        "lPlik.caption: Błąd kopiowania pliku [B.dat]! -> "}},
      // The files are in place: "Przerwij..." is disabled and shown so.
      {"cad", Phase(RunPhase::CadIntegration),
       {"repaint bCopyBrak", "repaint lAkcja", "repaint Label15", "repaint Label16", "Label15.caption: Folder: -> ",
        "Label16.caption: Plik: -> ", "LabelGEA.visible: 1 -> 0", "bCopyBrak.enabled: 1 -> 0",
        "lAkcja.caption: Kopiowanie plików... -> Konfigurowanie programu CAD...", "lAkcja.visible: 0 -> 1"}},
      {"cad done", Phase(RunPhase::CadIntegrationDone), {"lAkcja.visible: 1 -> 0"}},
      {"action", [](RunProgress& p) { p.ActionChanged("Instaluje program Rad2Evo..."); },
       {"repaint lAkcja", "lAkcja.caption: Konfigurowanie programu CAD... -> Instaluje program Rad2Evo..."}},
      {"steps done", Phase(RunPhase::StepsDone), {}},
      // The outcome Installed: the shell shows the finish page.
      {"finished", [this](RunProgress&) { main.formProgress().ShowFinishPage({}); },
       {"CloseButton.visible: 1 -> 0",
        "LabelFinish.caption:  -> Instalacja programu Tervo_K V17 została zakończona pomyślnie.",
        "bHelp.visible: 1 -> 0", "tcMain.position: 4 -> 7"}},
  });
}

TEST_F(FormProgressTest, ARunThatDoesNotStartShowsTheReadyPageWithItsNavigation) {
  main.form()["tcMain"].position = kPageReady;
  Play({
      Preparing(),
      {"ready again", [this](RunProgress&) { main.formProgress().ShowReadyPage(); },
       {"BtnNext.visible: 0 -> 1", "BtnPrev.visible: 0 -> 1", "bNext.visible: 0 -> 1", "bPrev.visible: 0 -> 1"}},
  });
  // From the progress page too, as when the lock is given up.
  main.form()["tcMain"].position = kPageProgress;
  Play({{"ready again", [this](RunProgress&) { main.formProgress().ShowReadyPage(); }, {"tcMain.position: 4 -> 3"}}});
}

// The run's question whether to stop lets the window's messages run (where
// "Przerwij..." or a signal sets the window's stop token) and then reads
// the token; reading the token alone lets nothing run.
TEST_F(FormProgressTest, TheStopQuestionLetsMessagesRunAndReadsTheWindowsStopToken) {
  RunContext ctx(ui, main.formProgress(), main.stop());
  ui.onProcessMessages = [&](int call) {
    if (call == 2) main.RequestStop();
  };
  EXPECT_FALSE(ctx.ShouldStop());
  EXPECT_TRUE(ctx.ShouldStop());
  EXPECT_TRUE(ctx.stopRequested());
  EXPECT_EQ(ui.processMessagesCalls, 2);
}

}  // namespace
}  // namespace tvk
