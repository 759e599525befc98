// The startup loader files that make the CAD load the product in every
// drawing. Their lines are a format read by the CAD programs and are
// written byte for byte: ANSI code page, CR LF after every line.
#include <string>
#include <vector>

#include "cad/cad.h"
#include "cad/file_output.h"
#include "platform/text/codepage.h"
#include "resources/strings/cad.h"
#include "support/helpers.h"

namespace tvk {
namespace {

using Lines = std::vector<std::string>;

// Lines 6 and 7 of the BricsCAD file and 9 and 10 of the GstarCAD file
// begin with three spaces, a TAB and eight spaces.
constexpr std::string_view kModuleIndent = "   \t        ";

Lines ModuleListHead() {
  return {
      "(foreach & '(\"_xPodst\" \"_xResStr\" \"_xUtils\" \"_xStand\" \"_xUtNext\" \"_xPunkty\" "
      "\"_xLinks\" \"_xDelphi\" \"_xVlax\" \"_xC\" \"_xEwid\" \"_xDzial\"",
      std::string(kModuleIndent) +
          "\"_xBud\" \"_xMess\" \"_xBudow\" \"_xUzbrUt\" \"_xKomunik\" \"_xPokryc\" \"_xSelect\" "
          "\"_xRzezba\" \"_xUzbroj\" \"_xStruct\" \"_xEdycja\"",
      std::string(kModuleIndent) +
          "\"_xSkal\" \"_xZmop\" \"_xDoApply\" \"_xArkusz\" \"_xWykaz\" \"_xRenum\" \"_xWarstwy\" "
          "\"_xKart\" \"_xDodatki\" \"_xXref\" \"_xLayout\" \"_xExtrim\"",
  };
}

constexpr std::string_view kModuleListTail = "\"_xK1\" \"_xWtwice\" \"_xMpzp\" \"_xD19\"";

// Heading, the body lines, the closing lines; each ends with CR LF.
std::string LoaderText(const Lines& body) {
  std::string text;
  auto add = [&text](std::string_view line) {
    text += line;
    text += "\r\n";
  };
  add(text::kLoaderHeading);
  add(text::kLoaderDoNotModify);
  add("");
  for (const std::string& line : body) add(line);
  add("");
  add(text::kLoaderUserPart);
  return platform::ToAnsi(text);
}

void WriteLoader(std::string_view productFolder, std::string_view fileName, const Lines& body) {
  ReplaceFileContentOrThrow(JoinPath(productFolder, fileName), LoaderText(body));
}

}  // namespace

void WriteAcadLoader(std::string_view productFolder) {
  const std::string app(text::kAcadApplicationFile);
  WriteLoader(productFolder, "acaddoc.lsp",
              {
                  "(progn (cond ((findfile \"" + app + "\")",
                  "              (vl-load-all (findfile \"" + app + "\"))",
                  "              (tvk_init)",
                  "             )",
                  "             (T (prompt \"\\nNie odnaleziono pliku \\\"" + app + "\\\"!\")))",
                  ")",
              });
}

void WriteBricsLoader(std::string_view productFolder, const Release& release) {
  const bool v19OrLater = release.Has(kBrxModules);
  Lines body;
  if (v19OrLater) {
    body.push_back(
        "(foreach & '(\"TTBcsConsAX.Brx\" \"TTBcsTvk_tools.Brx\" \"XCBTvk.Brx\" )(arxload &))");
  }
  for (std::string& line : ModuleListHead()) body.push_back(std::move(line));
  body.push_back(std::string(kModuleIndent) + std::string(kModuleListTail) + ")");
  body.push_back("(load &))");
  body.push_back("(load \"_brcad\")");
  body.push_back(v19OrLater ? "(tvk_init)" : "(command \"(tvk_init)\")");
  WriteLoader(productFolder, "on_doc_load.lsp", body);
}

void WriteGstarLoader(std::string_view productFolder) {
  Lines body = {
      "(setvar \"ACADLSPASDOC\" 1)",
      "(arxload \"XCGTvk.grx\")",
      "(arxload \"TTConsAX.grx\")",
      "(arxload \"TTTvkTlsa.grx\")",
  };
  for (std::string& line : ModuleListHead()) body.push_back(std::move(line));
  body.push_back("            " + std::string(kModuleListTail) + " \"gstar\"" + ")");
  body.push_back("(load (strcat & \".lsp\")))");
  body.push_back("(load \"_gstar\")");
  body.push_back("(tvk_init)");
  WriteLoader(productFolder, "gcad.lsp", body);
}

}  // namespace tvk
