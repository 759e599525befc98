/*
 * Fills a form with the installer window's controls, each stored under its name and tied to its
 * parent by that parent's name. One builder is handed from the title bar to the frame and then to
 * the pages, and it counts the tab positions used under each parent, so the order of the calls is
 * the order of the tab key. Texts that depend on the user's choices start empty or partial and are
 * filled in by name as the wizard moves on. The environment buttons and release pages come from
 * the program descriptors in the settings.
 */
#include "shell/layout.h"

#include <map>
#include <string>

#include "resources/strings/shell.h"

namespace tvk {
namespace {

constexpr std::uint32_t kBlack = 0x000000;

// Keeps the tab counters for as long as it lives, so one instance must build the whole form; a
// second one would start again at 0 under parents that already have children.
class Builder {
 public:
  explicit Builder(Form& form) : form_(form) {}

  // Adds a control; its tab order is the next free one of its parent.
  Control& Add(std::string_view name, ControlKind kind, std::string_view parent, int left,
               int top, int width, int height, std::string_view caption = {}) {
    Control& c = form_[name];
    c.kind = kind;
    c.parent = std::string(parent);
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.caption = std::string(caption);
    // A parent seen for the first time gets a counter of 0 from the map, so its first child takes
    // 0 and the next takes 1.
    c.tabOrder = nextTab_[c.parent]++;
    return c;
  }
  Control& Label(std::string_view name, std::string_view parent, int left, int top, int width,
                 int height, std::string_view caption, bool wrap = false) {
    Control& c = Add(name, ControlKind::Label, parent, left, top, width, height, caption);
    c.wordWrap = wrap;
    c.tabOrder = -1;  // labels take no focus
    // Gives back the number that Add just used up, so labels leave no gaps. Under "AppTitle",
    // bPrev gets 0 and bNext 1, the title label gets -1, and bHelp still gets 2.
    --nextTab_[c.parent];
    return c;
  }
  Control& Radio(std::string_view name, std::string_view parent, int left, int top, int width,
                 std::string_view caption, int tag = 0) {
    Control& c = Add(name, ControlKind::RadioButton, parent, left, top, width, 25, caption);
    c.tag = tag;
    return c;
  }
  // `names` and `captions` must both hold at least `count` entries. The index goes into the tag,
  // because that is how a notebook's position finds its page.
  void Pages(std::string_view notebook, const std::string_view* names, const char* const* captions,
             int count, int width, int height) {
    for (int i = 0; i < count; ++i) {
      Control& p = Add(names[i], ControlKind::TabSheet, notebook, 0, 0, width, height, captions[i]);
      p.tag = i;
    }
  }

 private:
  Form& form_;
  std::map<std::string, int> nextTab_;
};

// Overwrites all three font fields: a style or family left out is reset, not kept. Code that wants
// to change only the style sets `fontStyle` directly instead.
void SetFont(Control& c, int pixels, std::uint8_t style = 0, std::string_view family = {}) {
  c.fontPixels = pixels;
  c.fontStyle = style;
  c.fontFamily = std::string(family);
}

constexpr std::uint8_t kBold = static_cast<std::uint8_t>(FontStyle::Bold);
constexpr std::uint8_t kUnderline = static_cast<std::uint8_t>(FontStyle::Underline);

// The coordinates are worked out for a width of 697: bHelp ends at 583 + 57 = 640, where
// CloseButton starts, and that ends at 697. They do not follow a change of kWindowWidth.
void BuildTitleBar(Builder& b) {
  b.Add("AppBar", ControlKind::Panel, "", 0, 0, kWindowWidth, 57);
  b.Add("GradientPanel1", ControlKind::Panel, "AppBar", 0, 0, kWindowWidth, 57);
  // Paints its parent's background: the gradient shows through.
  b.Add("AppTitle", ControlKind::Panel, "AppBar", 0, 0, kWindowWidth, 57);
  b.Add("bPrev", ControlKind::ImageButton, "AppTitle", 0, 0, 57, 57).visible = false;
  b.Add("bNext", ControlKind::ImageButton, "AppTitle", 55, 0, 57, 57).visible = false;
  Control& title = b.Label("LabelAppTile", "AppTitle", 118, 16, 459, 25, text::kWindowTitle);
  SetFont(title, 19, kBold, "Segoe UI Semibold");
  b.Add("bHelp", ControlKind::ImageButton, "AppTitle", 583, 0, 57, 57);
  b.Add("CloseButton", ControlKind::ImageButton, "AppTitle", 640, 0, 57, 57);
}

void BuildFrame(Builder& b) {
  // The window is stacked from three strips that must add up to kWindowHeight: title bar 57, pages
  // 348, button bar 65, together 470. Changing one height means moving everything below it.
  b.Add("Panel1", ControlKind::Panel, "", 0, 57, kWindowWidth, 348);
  b.Add("tcMain", ControlKind::PageControl, "Panel1", 0, 0, kWindowWidth, 348);
  // Runs parallel to kMainPages, entry by entry; a page added there needs a caption here and a
  // higher count in the call below.
  static const char* const kCaptions[] = {"Srodowisko", "Wersja", "2", "3", "4", "5",
                                          "Uprawnienia", "Finish"};
  b.Pages("tcMain", kMainPages, kCaptions, 8, kWindowWidth, 348);
  b.Add("Bevel1", ControlKind::Bevel, "", 0, 405, kWindowWidth, 65);
  b.Add("BtnPrev", ControlKind::Button, "", 437, 418, 109, 36, text::kBtnPrev).visible = false;
  b.Add("BtnNext", ControlKind::Button, "", 552, 418, 109, 36, text::kBtnNext).visible = false;
}

void BuildEnvironmentPage(Builder& b, const ShellSettings& settings) {
  const std::string_view page = kMainPages[0];
  b.Label("Label1", page, 32, 30, 649, 81, text::kLabel1, true);
  b.Add("gbSrod", ControlKind::GroupBox, page, 32, 117, 249, 196, text::kGbSrod);
  // The tab order inside the group is the environment number.
  for (const CadProgram& program : settings.programs) {
    Control& c = b.Radio(program.environmentButton, "gbSrod", 25, program.environmentTop, 200, program.name);
    // A program that is not shown still gets its button and uses up a tab position, so the numbers
    // of the programs after it do not shift.
    c.visible = program.environmentShown;
    c.enabled = program.environmentEnabled;
  }
  b.Label("Label4", page, 348, 217, 320, 25, text::kLabel4);
  Control& web = b.Label("lWeb", page, 453, 248, 192, 25, settings.webUrl);
  web.fontStyle = kUnderline;
  web.fontColor = kBlack;
}

// A program's release buttons, one for each of its rows, in columns of
// `buttonsPerColumn`; hidden buttons take no place in the grid.
void ReleaseGrid(Builder& b, const CadProgram& program) {
  // Used as a divisor below, so a descriptor with releases must give at least 1.
  const int rows = program.buttonsPerColumn;
  int slot = 0;
  for (const ReleaseRow& r : program.releases) {
    // Fills downwards first, then to the right. With 5 buttons per column, slot 7 is column 1, row
    // 2, which puts the button at left 140, top 68.
    const int column = slot / rows, row = slot % rows;
    Control& c = b.Radio(r.button, program.releasePage, 40 + 100 * column, 8 + 30 * row, 90, r.caption, r.tag);
    c.visible = (r.flags & kHidden) == 0;
    // A hidden button leaves the slot free, so it shares its position with the next visible one.
    // It still exists under its name and still takes a tab position.
    if (c.visible) ++slot;
  }
}

// Along the bottom edge of the page; its underlined caption is drawn
// left-aligned along its top edge, the two buttons side by side below it.
void AddOnPanel(Builder& b, std::string_view page) {
  // These three names are fixed, and names identify controls across the whole form, so at most one
  // program may have `addOns` set.
  Control& panel2 = b.Add("Panel2", ControlKind::Panel, page, 32, 140, 300, 80, text::kPanel2);
  panel2.fontStyle = kUnderline;
  b.Radio("rbExtender", "Panel2", 8, 40, 140, "LT-Extender");
  b.Radio("rbToolkit", "Panel2", 152, 40, 140, "CADSTA Max");
}

// The release notebook: one page for each program (its Tag the
// environment number), each with its release buttons.
void BuildReleasePages(Builder& b, std::span<const CadProgram> programs) {
  b.Add("tcWersja", ControlKind::PageControl, "gbWersja", -16, 98, 350, 228);
  for (const CadProgram& program : programs) {
    // The tag must be the environment number because ShowReleaseButtons assigns that number
    // directly to the notebook's position.
    b.Add(program.releasePage, ControlKind::TabSheet, "tcWersja", 0, 0, 350, 228, program.name).tag =
        program.environment;
  }
  for (const CadProgram& program : programs) {
    ReleaseGrid(b, program);
    if (program.addOns) AddOnPanel(b, program.releasePage);
  }
}

void BuildVersionPage(Builder& b, const ShellSettings& settings) {
  const std::string_view page = kMainPages[1];
  // The blank caption is a placeholder: ShowReleaseButtons puts the chosen program's name there,
  // with a space on either side.
  b.Add("gbWersja", ControlKind::GroupBox, page, 16, 10, 353, 331, " ");
  SetFont(b.Label("Label6", "gbWersja", 16, 28, 329, 64, text::kLabel6, true), 16);
  BuildReleasePages(b, settings.programs);

  b.Add("GroupBox1", ControlKind::GroupBox, page, 396, 6, 281, 307, text::kGroupBox1);
  std::string credit(text::kDudodizDescription);
  credit += "\r";
  credit += settings.authorCredit;
  SetFont(b.Label("Label5", "GroupBox1", 12, 35, 255, 129, credit, true), 16);
  b.Add("cbDudodiz", ControlKind::CheckBox, "GroupBox1", 22, 146, 250, 25, text::kDudodiz);
  Control& l13 = b.Label("Label13", "GroupBox1", 12, 201, 255, 44, text::kLabel13, true);
  SetFont(l13, 16);
  // Disabled together with the two check boxes below it, which it stands above in the group.
  l13.enabled = false;
  b.Add("cbRad2Evo", ControlKind::CheckBox, "GroupBox1", 22, 249, 240, 25, "Rad2Evo").enabled =
      false;
  b.Add("cbVozeRureru", ControlKind::CheckBox, "GroupBox1", 22, 274, 240, 25, "VozeRureru")
      .enabled = false;
}

void BuildOwnerPage(Builder& b) {
  const std::string_view page = kMainPages[2];
  b.Label("Label8", page, 40, 16, 593, 25, text::kLabel8);
  b.Add("eFirma", ControlKind::Edit, page, 40, 47, 593, 31);
  b.Label("Label12", page, 40, 96, 593, 97, "", true);
  // Only the prefix is set here; NextFromRelease rebuilds the caption from the same prefix plus
  // the program's group word.
  b.Add("gbFolder", ControlKind::GroupBox, page, 24, 224, 649, 73, std::string(text::kFolderGroupPrefix));
  b.Label("LabelFolder", "gbFolder", 16, 27, 488, 25, "");
  b.Add("BtnPrzegl", ControlKind::Button, "gbFolder", 512, 24, 118, 33, text::kBtnPrzegl);
}

void BuildReadyPage(Builder& b) {
  const std::string_view page = kMainPages[3];
  b.Label("Label9", page, 40, 16, 617, 25, text::kLabel9);
  b.Label("LabelFolderLast", page, 40, 46, 617, 25, "").fontStyle = kBold;
  b.Label("Label10", page, 40, 90, 617, 25, text::kLabel10);
  // Filled by NextFromOwner with the owner as the state holds it after SetOwner, not with the raw
  // text of the edit field.
  b.Label("LabelFirma", page, 40, 120, 617, 25, "").fontStyle = kBold;
  b.Label("Label11", page, 40, 168, 617, 75, text::kLabel11, true);
  b.Add("cbPonownie", ControlKind::CheckBox, page, 40, 270, 400, 25, text::kCbPonownie);
}

void BuildProgressPage(Builder& b) {
  const std::string_view page = kMainPages[4];
  b.Label("lAkcja", page, 40, 24, 617, 25, "");
  // Captions and values form two columns: a caption ends at 40 + 70 = 110 and its value starts at
  // 112 on the same top, so a wider caption needs the value moved too.
  b.Label("Label15", page, 40, 64, 70, 25, text::kFolderCaption);
  b.Label("lFoderOut", page, 112, 64, 545, 25, "");
  b.Label("Label16", page, 40, 96, 70, 25, text::kFileCaption);
  b.Label("lPlik", page, 112, 96, 545, 25, "");
  b.Add("Saczek", ControlKind::ProgressBar, page, 40, 140, 617, 25);
  b.Add("bCopyBrak", ControlKind::Button, page, 540, 186, 117, 33, text::kBCopyBrak);
  b.Label("LabelGEA", page, 40, 236, 617, 90, "", true).visible = false;
}

void BuildClosingPages(Builder& b) {
  // LabelWersja receives the version warning from ShowWarningPage; the numeric indexes used here
  // must stay in step with the order of kMainPages.
  b.Label("LabelWersja", kMainPages[5], 40, 24, 617, 230, "", true);
  b.Add("bInstalujMimo", ControlKind::Button, kMainPages[5], 540, 280, 117, 33,
        text::kBInstalujMimo);
  b.Label("LabelAdmistr", kMainPages[6], 40, 16, 617, 316, "", true);
  b.Label("LabelFinish", kMainPages[7], 40, 24, 617, 190, "", true);
  b.Add("cbShowNews", ControlKind::CheckBox, kMainPages[7], 40, 230, 480, 25, text::kCbShowNews);
  b.Add("bFinish", ControlKind::Button, kMainPages[7], 540, 280, 117, 33, text::kBFinish);
}

}  // namespace

void BuildLayout(Form& form, const ShellSettings& settings) {
  Builder b(form);
  BuildTitleBar(b);
  BuildFrame(b);
  BuildEnvironmentPage(b, settings);
  BuildVersionPage(b, settings);
  BuildOwnerPage(b);
  BuildReadyPage(b);
  BuildProgressPage(b);
  BuildClosingPages(b);
}

}  // namespace tvk
