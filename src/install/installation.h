// One installation run under way: the plan it carries out, its context,
// the folders it derives, its "Uninstall.dat", the files it has installed
// so far and the further copies the stop token cut short. The run makes
// one; its steps (the file set, the copy engine, the archives) work on it.
#pragma once

#include <string>
#include <vector>

#include "support/install_plan.h"
#include "support/run_context.h"
#include "support/uninstall_log.h"

namespace tvk {

struct Installation {
  // `plan` and `context` outlive the installation.
  Installation(const InstallPlan& plan, RunContext& context) : plan(plan), ctx(context) {}
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  const InstallPlan& plan;
  RunContext& ctx;
  RunFolders folders;
  UninstallLog log;
  int filesCopied = 0;
  // The folder copies of the file set's further steps that the stop token
  // cut short ("source" do "target"); the run went on past them to the CAD
  // integration and the records.
  std::vector<std::string> cutShort;
  // The GstarCAD profile key its profile step found ("" when none).
  std::string gstarProfile;
};

}  // namespace tvk
