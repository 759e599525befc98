// The environment, release and owner/folder pages: the handlers that store
// the user's choices and decide when Next shows.
#include "discovery/folders.h"
#include "discovery/releases.h"
#include "resources/strings/shell.h"
#include "support/text_format.h"
#include "shell/tfmain.h"
#include "support/helpers.h"
#include "support/cad_program.h"

namespace tvk {
namespace {

// Yields an empty name when ProgramOf finds no program for Srodowisko, so the texts built from it
// are still formatted instead of a null pointer being read.
std::string_view EnvironmentName(const InstallerState& st) {
  const CadProgram* program = ProgramOf(st.programs, st.Srodowisko);
  return program ? program->name : std::string_view();
}

// The program whose release button `sender` is, or whose descriptor takes
// the release notebook's click.
const CadProgram* ReleaseButtonProgram(std::span<const CadProgram> programs, std::string_view sender) {
  // The list order decides who gets a click on tcWersja: the first program with notebookClick set
  // takes it.
  for (const CadProgram& program : programs) {
    if (RowOfButton(program, sender) != nullptr || (program.notebookClick && sender == "tcWersja")) {
      return &program;
    }
  }
  return nullptr;
}

// The program whose release page carries the add-ons.
const CadProgram* AddOnProgram(std::span<const CadProgram> programs) {
  for (const CadProgram& program : programs) {
    if (program.addOns) return &program;
  }
  return nullptr;
}

constexpr std::uint32_t kRed = 0x0000FF;              // 0x00BBGGRR
constexpr std::uint32_t kWindowText = 0xFF000000;     // the system's window-text colour

}  // namespace

void TfMain::rbSrodowiskoClick(std::string_view sender) {
  // The button's tabOrder doubles as the environment number that ProgramOf looks up, so a button
  // with tabOrder 2 selects environment 2. Changing the tab order in the layout changes the stored
  // choice too.
  s_.st.Srodowisko = s_.form[sender].tabOrder;
  SetNextVisible(s_.st.Srodowisko >= 0);
}

// The caption is itself the address that is opened, so the text on the control cannot be changed
// without changing the link.
void TfMain::bWebClick(std::string_view sender) { s_.ui.OpenUrl(s_.form[sender].caption); }

namespace {

// Separates a click on a release button, whose tag is a choice to store, from a click on the
// notebook tcWersja, which chooses no release.
bool IsRadioButton(const Form& form, std::string_view name) {
  const Control* c = form.find(name);
  return c != nullptr && c->kind == ControlKind::RadioButton;
}

}  // namespace

void TfMain::rbReleaseClick(std::string_view sender) {
  InstallerState& st = s_.st;
  const CadProgram* program = ReleaseButtonProgram(st.programs, sender);
  // Leaves the stored tags and Next untouched when the release is not for the user to choose.
  if (program == nullptr || !program->releaseChoosable) return;
  const int environment = program->environment;
  // A click on tcWersja skips this and keeps the earlier tag, so Next then depends on what was
  // chosen before.
  if (IsRadioButton(s_.form, sender)) st.chosenTags[environment] = s_.form[sender].tag;
  if (!program->addOns) {
    SetNextVisible(st.ChosenTag(environment) >= 0);
    return;
  }
  s_.form["rbExtender"].enabled = false;
  SetRadioChecked("rbToolkit");  // no event: rbToolkit has no handler
  // SetRadioChecked raises no click, so the add-on choice has to be stored by hand. With 1 here
  // the add-on test below holds, and Next depends on the release tag alone.
  st.LtAddOn = 1;
  SetNextVisible(st.ChosenTag(environment) >= 0 && st.LtAddOn >= 0);
}

void TfMain::ShowNextForChosenRelease(std::string_view sender) {
  InstallerState& st = s_.st;
  const CadProgram* program = ProgramOf(st.programs, st.Srodowisko);
  if (program == nullptr || !program->offersEarlierChoice) return;
  // The program comes from Srodowisko here, while rbReleaseClick finds it from the button. The tag
  // is stored first because the test below reads it.
  if (IsRadioButton(s_.form, sender)) st.chosenTags[program->environment] = s_.form[sender].tag;
  SetNextVisible(st.ChosenTag(program->environment) >= 0);
}

void TfMain::rbExtendClick(std::string_view sender) {
  InstallerState& st = s_.st;
  if (IsRadioButton(s_.form, sender)) st.LtAddOn = s_.form[sender].tabOrder;
  const CadProgram* program = AddOnProgram(st.programs);
  // Without an add-on program the tag counts as -1, which hides Next whatever LtAddOn holds.
  // FormCreate starts LtAddOn at -1, so both values must have been set before Next shows.
  const int tag = program ? st.ChosenTag(program->environment) : -1;
  SetNextVisible(tag >= 0 && st.LtAddOn >= 0);
}

void TfMain::eFirmaChange(std::string_view) {
  // Reads the new text from the control, because EditChanged stores it before calling. The text is
  // not trimmed: a single space counts as an owner.
  SetNextVisible(CadExecutableExists(s_.st) && !s_.form["eFirma"].caption.empty());
}

void TfMain::UpdateFolderNote() {
  const std::string_view name = EnvironmentName(s_.st);
  Control& note = s_.form["Label12"];
  if (CadExecutableExists(s_.st)) {
    note.caption = FormatText(text::kCadFound, {name});
    // Both branches set style and colour, since the same label is reused: otherwise the bold red
    // of a failed search would stay after a good folder is picked.
    note.fontStyle = static_cast<std::uint8_t>(FontStyle::Regular);
    note.fontColor = kWindowText;
    SetNextVisible(true);
  } else {
    note.caption = FormatText(text::kCadNotFound, {name, name});
    note.fontStyle = static_cast<std::uint8_t>(FontStyle::Bold);
    note.fontColor = kRed;
  }
}

void TfMain::BtnPrzeglClick(std::string_view) {
  InstallerState& st = s_.st;
  const std::string title =
      std::string(text::kBrowseTitlePrefix) + std::string(EnvironmentName(st));
  const std::optional<std::string> chosen = s_.ui.BrowseForFolder(title, "");
  // Cancelling the dialog keeps the previous folder, its note and the plan.
  if (!chosen) return;
  st.sCadDir = PlainFolder(*chosen);
  DiscoverProfilePaths(st, "");
  ShowCadFolder();
}

void TfMain::ShowCadFolder() {
  InstallerState& st = s_.st;
  st.plan.release = ChosenRelease(st);
  // No separator is put between the two parts, so one of them must already bring it.
  st.plan.targetFolder = StoredFolder(st.sCadDir) + std::string(ProductFolderName);
  s_.form["LabelFolder"].caption = StoredFolder(st.sCadDir);
  s_.form["LabelFolderLast"].caption = st.plan.targetFolder;
  UpdateFolderNote();
}

// Leaves targetFolder alone: that value stays as ShowCadFolder wrote it, so a new sCadDir has to
// pass through there before the run starts.
void TfMain::TakeChoicesIntoPlan() {
  const InstallerState& st = s_.st;
  InstallPlan& plan = s_.st.plan;
  plan.release = ChosenRelease(st);
  plan.mediumFolder = st.sSourceDir;
  plan.cadFolder = st.sCadDir;
  plan.owner = st.sOwner;
  plan.cadProductKey = st.sAcadProductKey;
  plan.cadProfileGeneralKey = st.sProfileGeneralKey;
  plan.cadTemplateFolder = st.sTemplateDir;
  plan.cadSupportFolder = st.sSupportDir;
  plan.cadLocale = st.sAcadLocale;
  plan.productInstalled = st.jestTervo;
  plan.previousRunInterrupted = false;
  plan.toolkit = s_.form["rbToolkit"].checked;
  plan.extender = s_.form["rbExtender"].checked;
  plan.vozeRureru = s_.form["cbVozeRureru"].checked;
  plan.rad2Evo = s_.form["cbRad2Evo"].checked;
  plan.dudodiz = s_.form["cbDudodiz"].checked;
  plan.reinstallAll = s_.form["cbPonownie"].checked;
}

}  // namespace tvk
