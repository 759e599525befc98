// Adapting the loader of version 16: a drawing opened through it must not
// keep this version's menus, so a LISP block that unloads the V17 menu
// groups and re-places the V16 menus goes in front of its (tvk_init) call.
// The file is edited as ANSI bytes; everything outside the block keeps its
// bytes. The block's first V17 group name marks a file as adapted.
#include <optional>
#include <string>

#include "cad/cad.h"
#include "cad/file_output.h"
#include "platform/files/files.h"
#include "resources/strings/cad.h"
#include "support/helpers.h"
#include "support/cad_program.h"

namespace tvk {
namespace {

constexpr std::string_view kAdaptedMark = "TVKV17_Rysuj";

constexpr std::string_view kBlockLines[] = {
    "(setq redef nil)",
    "(foreach &  '(\"TVKV17_Rysuj\" \"TVKV17_Zmiana\" \"TVKV17_Warstwy\" \"TVKV17_Punkty\" "
    "\"TVKV17_Uzytkowe\" \"TVKV17_Inne\")",
    "  (if (= (menugroup &) &)",
    "    (progn (setq redef T)",
    "           (if !command-s",
    "             (command-s \"_MENUUNLOAD\" &)",
    "             (vl-cmdf \"_MENUUNLOAD\" &)))))",
    "(if redef",
    "  (progn (foreach &  '(\"TVKV16RYSUJ\" \"TVKV16ZMIANA\" \"TVKV16WARSTWY\" \"TVKV16PUNKTY\" "
    "\"TVKV16UZYTKOWE\" \"TVKV16INNE\")",
    "           (if (= (menugroup &) &)",
    "             (if !command-s",
    "               (command-s \"_MENUUNLOAD\" &)",
    "               (vl-cmdf \"_MENUUNLOAD\" &))))",
    "         (_placeMenu \"TvkV16_1\" \"TVKV16Rysuj\")",
    "         (_placeMenu \"TvkV16_2\" \"TVKV16Zmiana\")",
    "         (_placeMenu \"TvkV16_3\" \"TVKV16Warstwy\")",
    "         (_placeMenu \"TvkV16_4\" \"TVKV16Punkty\")",
    "         (_placeMenu \"TvkV16_5\" \"TVKV16Uzytkowe\")",
    "         (_placeMenu \"TvkV16_6\" \"TVKV16Inne\")",
    "         (setq redef nil)))",
};

// Twenty lines, a lone CR, and where the program's loader indents its call
// (AutoCAD's) nine spaces that indent the marker that follows.
std::string Block(bool indented) {
  std::string block;
  for (std::string_view line : kBlockLines) {
    block += line;
    block += "\r\n";
  }
  block += '\r';
  if (indented) block += "         ";
  return block;
}

// The target folder with its first "V17" turned into "V16".
std::string PreviousFolder(std::string_view targetFolder) {
  std::string folder = PlainFolder(targetFolder);
  const std::size_t at = folder.find("V17");
  if (at != std::string::npos) folder.replace(at, 3, "V16");
  return folder;
}

}  // namespace

void AdaptPreviousLoader(UserInterface& ui, const InstallPlan& plan) {
  const std::string folder = PreviousFolder(plan.targetFolder);
  if (!platform::DirectoryExists(folder)) return;
  const std::optional<LoaderFile> loader = plan.release.Loader();
  if (!loader) return;
  const std::string path = JoinPath(folder, loader->name);
  if (!platform::FileExists(path)) return;
  std::optional<std::string> text = platform::ReadFileBytes(path);
  if (!text) {
    const std::uint32_t code = platform::LastError();
    throw platform::IoError(code, path + ": " + platform::SystemErrorMessage(code));
  }
  if (text->find(kAdaptedMark) != std::string::npos) return;
  const std::size_t at = text->find(loader->marker);
  if (at != std::string::npos) text->insert(at, Block(plan.release.program->loaderIndented));
  if (!ReplaceFileContent(path, *text)) {
    ui.MessageBox(MsgType::Plain, std::string(text::kAdaptFailedStart) + path + std::string(text::kAdaptFailedEnd),
                  MsgButtons::Ok);
  }
}

}  // namespace tvk
