// A wizard on a throwaway machine: the main window's logic with a fake user
// interface, a machine prefix and an installation medium.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testkit/cad_machine.h"
#include "shell/tfmain.h"
#include "testkit/fake_ui.h"

namespace tvk::testing {

class WizardTest : public ::testing::Test {
 protected:
  WizardTest() : main_(ui_, ShellSettings::Defaults()) {}

  void Start(const std::vector<std::string>& args = {}) {
    main_.FormCreate(args, m_.MediumDir());
    main_.FormShow();
  }
  Control& C(std::string_view name) { return main_.form()[name]; }
  bool NextShown() {
    EXPECT_EQ(C("bNext").visible, C("BtnNext").visible) << "footer twin out of step";
    return C("bNext").visible;
  }
  bool PrevShown() {
    EXPECT_EQ(C("bPrev").visible, C("BtnPrev").visible) << "footer twin out of step";
    return C("bPrev").visible;
  }
  // GstarCAD 2024 installed, the wizard started and led to page 2.
  void ToOwnerPage() {
    m_.InstallGstar2024();
    Start();
    main_.Click("rbGstar");
    main_.Click("bNext");
    main_.Click("rbGstar2024");
    main_.Click("bNext");
  }
  InstallerState& st() { return main_.st(); }

  CadMachine m_;
  FakeUi ui_;
  TfMain main_;
};

}  // namespace tvk::testing
