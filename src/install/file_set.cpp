#include "install/file_set.h"

#include <string>
#include <vector>

#include "install/archive.h"
#include "install/copy_engine.h"
#include "install/dudodiz.h"
#include "install/sources.h"
#include "platform/text/codepage.h"
#include "platform/files/files.h"
#include "resources/strings/install.h"
#include "support/helpers.h"
#include "support/text_format.h"
#include "support/uninstall_log.h"

namespace tvk {
namespace {

// The medium's folders for this environment and release, as full paths.
struct Medium {
  std::string root;
  std::string release, library, fas, menu;

  std::string operator()(std::string_view name) const { return JoinPath(root, name); }
};

Medium ResolveMedium(const InstallPlan& plan) {
  Medium m;
  m.root = plan.mediumFolder;
  m.release = JoinPath(m("x64"), plan.release.MediumFolder());
  m.library = m(plan.release.LibraryFolder());
  m.fas = m(plan.release.FasFolder(plan.extender));
  const std::string sub = plan.release.MenuSubfolder();
  if (!sub.empty()) m.menu = JoinPath(m("_mnu"), sub);
  return m;
}

// The folders the file set installs into, derived from the run's folders.
// The blocks and shape folders keep the trailing backslash their messages
// and records have always shown.
struct Targets {
  explicit Targets(const RunFolders& f)
      : product(f.product),
        blocks(JoinPath(f.common, "bloki") + "\\"),
        sheets(JoinPath(f.common, "arkusze")),
        productTemplates(JoinPath(f.common, "Szablony")),
        recordTemplates(JoinPath(productTemplates, "ArkuszEwidencyjnyBudynku")),
        wireTemplates(JoinPath(productTemplates, "KartaRejestruPrzewodu")),
        docs(JoinPath(f.product, "Dokumentacja")),
        productMenu(JoinPath(f.product, "_mnu")),
        helpMz(JoinPath(f.common, "ElmHelpMZ2015")),
        shapeIni(JoinPath(f.user, "ShapeFile_Ini") + "\\"),
        helpK1(JoinPath(f.common, "ElmHelpK1")),
        indicators(JoinPath(f.common, "Wskazniki")),
        common(f.common),
        data(f.data) {}

  std::string product, blocks, sheets, productTemplates, recordTemplates, wireTemplates, docs,
      productMenu, helpMz, shapeIni, helpK1, indicators, common, data;
};

bool MakeTargetFolders(Installation& run, const Targets& t) {
  const std::vector<std::string> folders = {
      t.product, t.blocks, t.sheets, t.productTemplates, t.recordTemplates, t.wireTemplates,
      t.docs, t.productMenu, t.helpMz, t.shapeIni, t.helpK1, t.indicators};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (platform::DirectoryExists(folders[i]) || platform::CreateDirectory(folders[i])) continue;
    if (i == 0) {
      run.ctx.Message(MsgType::Error, std::string(text::kCannotCreateFolder) + folders[i] +
                                    std::string(text::kCannotCreateFolderTail));
    }
    return false;
  }
  return true;
}

// Counts the files the file set installs and reports the total.
int SetProgressRange(Installation& run, const Medium& m) {
  int total = 0;
  for (const std::string& folder :
       {m.release, m("_ini"), m("_exe"), m("_mnu"), m("_com"), m("_tmp"), m("_Szablony\\_aeb"),
        m("_Szablony\\_krp"), m("Dokumentacja"), m.fas})
    total += CountFolderEntries(folder);
  for (const std::string& archive :
       {JoinPath(m.library, "_dll.zxt"), m("_ark\\_ark.zxt"), m("_dwg\\_dwg.zxt"),
        m("_hlpB\\_hlpB.zxt"), m("_hlpK\\_hlpK.zxt"), m("_wskazniki\\_wskazniki.zxt")})
    total += CountZipEntries(archive);
  run.ctx.progress().FilesToCopy(total);
  run.filesCopied = 0;
  return total;
}

// One required step: a folder copy or an archive extraction, optionally
// guarded by the update rule on a medium folder.
struct RequiredStep {
  std::string guard;  // medium folder for ShouldInstall; empty: always
  bool archive;
  std::string source;
  std::string target;
  std::int32_t kind;
};

bool RunRequiredSteps(Installation& run, const Medium& m, const Targets& t) {
  const std::vector<RequiredStep> steps = {
      {"", false, m.release, t.product, kLogFile10},
      {"", true, JoinPath(m.library, "_dll.zxt"), t.product, kLogFile10},
      {"", false, m("_ini"), t.shapeIni, kLogFile11},
      {m("_ark"), true, m("_ark\\_ark.zxt"), t.sheets, kLogFile10},
      {m("_dwg"), true, m("_dwg\\_dwg.zxt"), t.blocks, kLogFile12},
      {"", false, m("_exe"), t.product, kLogFile10},
      {m("_hlpK"), true, m("_hlpK\\_hlpK.zxt"), t.helpK1, kLogFile12},
      {m("_wskazniki"), true, m("_wskazniki\\_wskazniki.zxt"), t.indicators, kLogFile12},
      {m("_mnu"), false, m("_mnu"), t.productMenu, kLogFile10},
      {"", false, m("_com"), t.common, kLogFile12},
      {"", false, m("_tmp"), t.productTemplates, kLogFile12},
      {"", false, m("_Szablony\\_aeb"), t.recordTemplates, kLogFile12},
      {"", false, m("_Szablony\\_krp"), t.wireTemplates, kLogFile12},
      {"", false, m("Dokumentacja"), t.docs, kLogFile10},
      {"", false, m.fas, t.product, kLogFile10},
  };
  for (const RequiredStep& step : steps) {
    if (!step.guard.empty() && !ShouldInstall(run, step.guard, step.target)) continue;
    const bool ok = step.archive ? ExtractArchive(run, step.source, step.target, step.kind)
                                 : CopyFolderFiles(run, step.source, step.target, step.kind);
    if (!ok) return false;
  }
  return true;
}

// A single file whose failure shows an error box naming `what`, and the
// reason when the file was refused.
void CopyNamedFile(Installation& run, std::string_view source, std::string_view target,
                   std::string_view what) {
  std::string refusal;
  if (!CopySingleFile(run, source, target, kLogFile10, &refusal))
    run.ctx.Message(MsgType::Error, std::string(text::kProblemCopyingFile) + std::string(what) +
                                  (refusal.empty() ? std::string() : "\r" + refusal));
}

// Notes a copy of the further steps that the stop token cut short, in the
// log and in the run's list of such copies.
void NoteCutShort(Installation& run, std::string_view source, std::string_view target) {
  const std::string step = FormatText(text::kCutShortStep, {source, target});
  run.ctx.Note(FormatText(text::kLogCutShort, {step}));
  run.cutShort.push_back(step);
}

// A folder copy of the further steps. One that the abort request stopped
// (it returns false silently once the request is set; a failure before that
// has shown its message with the request still unset) is noted as cut short.
void CopyFurtherFolder(Installation& run, std::string_view source, std::string_view target) {
  if (CopyFolderFiles(run, source, target, kLogFile10) || !run.ctx.stopRequested()) return;
  NoteCutShort(run, source, target);
}

// The steps after the required ones; their outcome does not change the
// set's. An abort request only cuts their folder copies (and an archive's)
// short: single files are still copied, and the run goes on.
void RunFurtherSteps(Installation& run, const Medium& m, const Targets& t) {
  const InstallPlan& plan = run.plan;
  const std::string& templates = plan.cadTemplateFolder;
  const std::string& supportFolder = plan.cadSupportFolder;
  if (platform::DirectoryExists(templates)) CopyFurtherFolder(run, m("_tmp"), templates);
  CopyNamedFile(run, m("Czytaj aktualizacje.pdf"), JoinPath(t.docs, "Czytaj aktualizacje.pdf"),
                "Czytaj aktualizacje.pdf");
  for (std::string_view name : {"TvkV17.exe", "Uninstall.exe", "XCRun.dll"}) {
    CopyNamedFile(run, JoinPath("x64", name), JoinPath(t.product, name), name);
  }
  const bool support = !supportFolder.empty() && platform::DirectoryExists(supportFolder);
  if (support && ShouldInstall(run, m("_mnu"), supportFolder)) CopyFurtherFolder(run, m("_mnu"), supportFolder);
  if (support) {
    for (std::string_view name : {"shapelib.dll", "unitres.dll"}) {
      const std::string target = JoinPath(supportFolder, name);
      CopyNamedFile(run, JoinPath(m("_exe"), name), target, target);
    }
  }
  if (!m.menu.empty() && platform::DirectoryExists(m.menu) && platform::DirectoryExists(t.productMenu)) {
    CopyFurtherFolder(run, m.menu, t.productMenu);
    if (support) CopyFurtherFolder(run, m.menu, supportFolder);
  }
  if (platform::DirectoryExists(t.data) &&
      !CopySingleFile(run, "TvkV17.ico", JoinPath(t.data, "TvkV17.ico"), kLogFile13)) {
    run.ctx.Message(MsgType::Warning, std::string(text::kProblemCopyingToFolder) + t.data);
  }
  if (plan.dudodiz) {
    // The module's extraction shows its messages when the request stops it;
    // a request standing once it has run is taken to have cut it short.
    InstallDudodiz(run);
    if (run.ctx.stopRequested()) {
      NoteCutShort(run, JoinPath(plan.mediumFolder, "_dudodiz\\Dudodiz.zip"), JoinPath(run.folders.user, "Dudodiz"));
    }
  }
}

// Reports the end of the file set on every way out, an escaping error too.
class FilesDoneReport {
 public:
  explicit FilesDoneReport(RunProgress& progress) : progress_(progress) {}
  ~FilesDoneReport() { progress_.PhaseChanged(RunPhase::FilesDone); }
  FilesDoneReport(const FilesDoneReport&) = delete;
  FilesDoneReport& operator=(const FilesDoneReport&) = delete;

 private:
  RunProgress& progress_;
};

}  // namespace

bool InstallFileSet(Installation& run) {
  FilesDoneReport done(run.ctx.progress());
  // Lets the window paint the page before the copying starts; a stop
  // request is honoured by the first folder copy.
  run.ctx.ShouldStop();
  run.ctx.progress().PhaseChanged(RunPhase::CopyingFiles);
  const Medium medium = ResolveMedium(run.plan);
  const Targets targets(run.folders);
  if (!MakeTargetFolders(run, targets)) return false;
  const int total = SetProgressRange(run, medium);
  if (!RunRequiredSteps(run, medium, targets)) return false;
  RunFurtherSteps(run, medium, targets);
  run.ctx.progress().FilesCopied(total);
  return true;
}

bool ShouldInstall(Installation& run, std::string_view source, std::string_view target) {
  bool install = true;
  if (run.plan.productInstalled) {
    const int sourceVersion = ReadVersionInf(source);
    install = sourceVersion == 0 || sourceVersion > ReadVersionInf(target);
  }
  return install || run.plan.reinstallAll;
}

int ReadVersionInf(std::string_view folder) {
  const auto bytes = platform::ReadFileBytes(JoinPath(folder, "Version17.inf"));
  if (!bytes) return 0;
  std::int32_t value = 0;
  return ParseIntOrZero(platform::FromAnsi(*bytes), value) ? value : 0;
}

void RemoveOldLspFiles(Installation& run) {
  // The product folder is resolved once for all the names; each name is
  // then looked up in it alone.
  const platform::StepFacts facts;
  const platform::ResolvedFolder product(run.folders.product);
  for (std::string_view name : OldLspNames) {
    const std::string file = std::string(name) + ".lsp";
    if (platform::FileExists(product, file)) platform::DeleteFile(product.PathOf(file));
  }
}

}  // namespace tvk
