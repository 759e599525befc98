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

Medium ResolveMedium(const Session& s) {
  const InstallPlan& plan = s.st.plan;
  Medium m;
  m.root = s.st.sSourceDir;
  m.release = JoinPath(m("x64"), plan.release.MediumFolder());
  m.library = m(plan.release.LibraryFolder());
  m.fas = m(plan.release.FasFolder(plan.extender));
  const std::string sub = plan.release.MenuSubfolder();
  if (!sub.empty()) m.menu = JoinPath(m("_mnu"), sub);
  return m;
}

void SetTargetFolders(InstallerState& st) {
  st.sSheetsDir = JoinPath(st.sCommonDir, "arkusze");
  st.sProductTemplatesDir = JoinPath(st.sCommonDir, "Szablony");
  st.sDocsDir = JoinPath(st.sProductDir, "Dokumentacja");
  st.sHelpMzDir = JoinPath(st.sCommonDir, "ElmHelpMZ2015");
  st.sShapeIniDir = JoinPath(st.sTervoFolder, "ShapeFile_Ini") + "\\";
  st.sHelpK1Dir = JoinPath(st.sCommonDir, "ElmHelpK1");
  st.sIndicatorsDir = JoinPath(st.sCommonDir, "Wskazniki");
}

std::string RecordTemplatesDir(const InstallerState& st) {
  return JoinPath(st.sProductTemplatesDir, "ArkuszEwidencyjnyBudynku");
}
std::string WireTemplatesDir(const InstallerState& st) {
  return JoinPath(st.sProductTemplatesDir, "KartaRejestruPrzewodu");
}
std::string ProductMenuDir(const InstallerState& st) { return JoinPath(st.sProductDir, "_mnu"); }

bool MakeTargetFolders(Session& s) {
  const InstallerState& st = s.st;
  const std::vector<std::string> folders = {
      st.sProductDir, st.sBlocksDir, st.sSheetsDir, st.sProductTemplatesDir,
      RecordTemplatesDir(st), WireTemplatesDir(st), st.sDocsDir, ProductMenuDir(st),
      st.sHelpMzDir, st.sShapeIniDir, st.sHelpK1Dir, st.sIndicatorsDir};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (platform::DirectoryExists(folders[i]) || platform::CreateDirectory(folders[i])) continue;
    if (i == 0) {
      s.Message(MsgType::Error, std::string(text::kCannotCreateFolder) + folders[i] +
                                    std::string(text::kCannotCreateFolderTail));
    }
    return false;
  }
  return true;
}

// Counts the files the file set installs and reports the total.
int SetProgressRange(Session& s, const Medium& m) {
  int total = 0;
  for (const std::string& folder :
       {m.release, m("_ini"), m("_exe"), m("_mnu"), m("_com"), m("_tmp"), m("_Szablony\\_aeb"),
        m("_Szablony\\_krp"), m("Dokumentacja"), m.fas})
    total += CountFolderEntries(folder);
  for (const std::string& archive :
       {JoinPath(m.library, "_dll.zxt"), m("_ark\\_ark.zxt"), m("_dwg\\_dwg.zxt"),
        m("_hlpB\\_hlpB.zxt"), m("_hlpK\\_hlpK.zxt"), m("_wskazniki\\_wskazniki.zxt")})
    total += CountZipEntries(archive);
  s.progress().FilesToCopy(total);
  s.st.licznik = 0;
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

bool RunRequiredSteps(Session& s, const Medium& m) {
  const InstallerState& st = s.st;
  const std::vector<RequiredStep> steps = {
      {"", false, m.release, st.sProductDir, kLogFile10},
      {"", true, JoinPath(m.library, "_dll.zxt"), st.sProductDir, kLogFile10},
      {"", false, m("_ini"), st.sShapeIniDir, kLogFile11},
      {m("_ark"), true, m("_ark\\_ark.zxt"), st.sSheetsDir, kLogFile10},
      {m("_dwg"), true, m("_dwg\\_dwg.zxt"), st.sBlocksDir, kLogFile12},
      {"", false, m("_exe"), st.sProductDir, kLogFile10},
      {m("_hlpK"), true, m("_hlpK\\_hlpK.zxt"), st.sHelpK1Dir, kLogFile12},
      {m("_wskazniki"), true, m("_wskazniki\\_wskazniki.zxt"), st.sIndicatorsDir, kLogFile12},
      {m("_mnu"), false, m("_mnu"), ProductMenuDir(st), kLogFile10},
      {"", false, m("_com"), st.sCommonDir, kLogFile12},
      {"", false, m("_tmp"), st.sProductTemplatesDir, kLogFile12},
      {"", false, m("_Szablony\\_aeb"), RecordTemplatesDir(st), kLogFile12},
      {"", false, m("_Szablony\\_krp"), WireTemplatesDir(st), kLogFile12},
      {"", false, m("Dokumentacja"), st.sDocsDir, kLogFile10},
      {"", false, m.fas, st.sProductDir, kLogFile10},
  };
  for (const RequiredStep& step : steps) {
    if (!step.guard.empty() && !ShouldInstall(s, step.guard, step.target)) continue;
    const bool ok = step.archive ? ExtractArchive(s, step.source, step.target, step.kind)
                                 : CopyFolderFiles(s, step.source, step.target, step.kind);
    if (!ok) return false;
  }
  return true;
}

// A single file whose failure shows an error box naming `what`, and the
// reason when the file was refused.
void CopyNamedFile(Session& s, std::string_view source, std::string_view target,
                   std::string_view what) {
  std::string refusal;
  if (!CopySingleFile(s, source, target, kLogFile10, &refusal))
    s.Message(MsgType::Error, std::string(text::kProblemCopyingFile) + std::string(what) +
                                  (refusal.empty() ? std::string() : "\r" + refusal));
}

// Notes a copy of the further steps that the abort request cut short, in
// the log and in the run's list of such copies.
void NoteCutShort(Session& s, std::string_view source, std::string_view target) {
  const std::string step = FormatText(text::kCutShortStep, {source, target});
  s.Note(FormatText(text::kLogCutShort, {step}));
  s.st.cutShort.push_back(step);
}

// A folder copy of the further steps. One that the abort request stopped
// (it returns false silently once the request is set; a failure before that
// has shown its message with the request still unset) is noted as cut short.
void CopyFurtherFolder(Session& s, std::string_view source, std::string_view target) {
  if (CopyFolderFiles(s, source, target, kLogFile10) || !s.st.CopyBreak) return;
  NoteCutShort(s, source, target);
}

// The steps after the required ones; their outcome does not change the
// set's. An abort request only cuts their folder copies (and an archive's)
// short: single files are still copied, and the run goes on.
void RunFurtherSteps(Session& s, const Medium& m) {
  const InstallerState& st = s.st;
  if (platform::DirectoryExists(st.sTemplateDir)) CopyFurtherFolder(s, m("_tmp"), st.sTemplateDir);
  CopyNamedFile(s, m("Czytaj aktualizacje.pdf"), JoinPath(st.sDocsDir, "Czytaj aktualizacje.pdf"),
                "Czytaj aktualizacje.pdf");
  for (std::string_view name : {"TvkV17.exe", "Uninstall.exe", "XCRun.dll"}) {
    CopyNamedFile(s, JoinPath("x64", name), JoinPath(st.sProductDir, name), name);
  }
  const bool support = !st.sSupportDir.empty() && platform::DirectoryExists(st.sSupportDir);
  if (support && ShouldInstall(s, m("_mnu"), st.sSupportDir)) CopyFurtherFolder(s, m("_mnu"), st.sSupportDir);
  if (support) {
    for (std::string_view name : {"shapelib.dll", "unitres.dll"}) {
      const std::string target = JoinPath(st.sSupportDir, name);
      CopyNamedFile(s, JoinPath(m("_exe"), name), target, target);
    }
  }
  if (!m.menu.empty() && platform::DirectoryExists(m.menu) &&
      platform::DirectoryExists(ProductMenuDir(st))) {
    CopyFurtherFolder(s, m.menu, ProductMenuDir(st));
    if (support) CopyFurtherFolder(s, m.menu, st.sSupportDir);
  }
  if (platform::DirectoryExists(st.sDataDir) &&
      !CopySingleFile(s, "TvkV17.ico", JoinPath(st.sDataDir, "TvkV17.ico"), kLogFile13)) {
    s.Message(MsgType::Warning, std::string(text::kProblemCopyingToFolder) + st.sDataDir);
  }
  if (s.st.plan.dudodiz) {
    // The module's extraction shows its messages when the request stops it;
    // a request standing once it has run is taken to have cut it short.
    InstallDudodiz(s);
    if (s.st.CopyBreak) {
      NoteCutShort(s, JoinPath(st.sSourceDir, "_dudodiz\\Dudodiz.zip"), JoinPath(st.sTervoFolder, "Dudodiz"));
    }
  }
}

// Reports the end of the file set on every way out, an escaping error too.
class FilesDoneReport {
 public:
  explicit FilesDoneReport(Session& s) : s_(s) {}
  ~FilesDoneReport() { s_.progress().PhaseChanged(RunPhase::FilesDone); }
  FilesDoneReport(const FilesDoneReport&) = delete;
  FilesDoneReport& operator=(const FilesDoneReport&) = delete;

 private:
  Session& s_;
};

}  // namespace

bool InstallFileSet(Session& s) {
  FilesDoneReport done(s);
  // Lets the window paint the page before the copying starts; an abort
  // request is honoured by the first folder copy.
  s.AbortRequested();
  s.progress().PhaseChanged(RunPhase::CopyingFiles);
  const Medium medium = ResolveMedium(s);
  SetTargetFolders(s.st);
  if (!MakeTargetFolders(s)) return false;
  const int total = SetProgressRange(s, medium);
  if (!RunRequiredSteps(s, medium)) return false;
  RunFurtherSteps(s, medium);
  s.progress().FilesCopied(total);
  return true;
}

bool ShouldInstall(Session& s, std::string_view source, std::string_view target) {
  bool install = true;
  if (s.st.jestTervo) {
    const int sourceVersion = ReadVersionInf(source);
    install = sourceVersion == 0 || sourceVersion > ReadVersionInf(target);
  }
  return install || s.st.plan.reinstallAll;
}

int ReadVersionInf(std::string_view folder) {
  const auto bytes = platform::ReadFileBytes(JoinPath(folder, "Version17.inf"));
  if (!bytes) return 0;
  std::int32_t value = 0;
  return ParseIntOrZero(platform::FromAnsi(*bytes), value) ? value : 0;
}

void RemoveOldLspFiles(Session& s) {
  for (std::string_view name : OldLspNames) {
    const std::string file = JoinPath(s.st.sProductDir, std::string(name) + ".lsp");
    if (platform::FileExists(file)) platform::DeleteFile(file);
  }
}

}  // namespace tvk
