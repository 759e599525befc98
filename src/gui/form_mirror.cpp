/*
 * Keeps a tree of Qt widgets in step with the controls of a Form. The constructor runs SyncAll,
 * which creates missing widgets, stacks them and then brings each one up to date through Sync and
 * Apply. entries_ maps a control's name to its widget and to a copy of the control as last
 * applied, and Apply compares against that copy to skip unchanged work. User actions travel the
 * other way: widget signals call the MirrorEvents callbacks with the control's name, while this
 * code itself only reads the form.
 */
#include "gui/form_mirror.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "gui/gradient_widget.h"
#include "gui/image_button.h"
#include "gui/look.h"
#include "gui/path_elide.h"
#include "shell/layout.h"

namespace tvk::gui {
namespace {

// A control with this font colour keeps the text colours of its parent's palette.
constexpr std::uint32_t kDefaultColor = 0xFF000000;

bool IsTitleBar(std::string_view name) { return name == "AppBar" || name == "AppTitle"; }

// Labels that show a folder or file of any length within their own width.
bool ShowsPath(std::string_view name) {
  return name == "LabelFolder" || name == "LabelFolderLast" || name == "lFoderOut" || name == "lPlik";
}

// Controls that the original toolkit paints on their parent's surface:
// they always lie below the controls that are windows of their own.
bool PaintsOnParent(const Control& c) {
  return c.kind == ControlKind::Label || c.kind == ControlKind::Bevel || c.name == "GradientPanel1";
}

TitleIcon IconOf(std::string_view name) {
  if (name == "bPrev") return TitleIcon::Back;
  if (name == "bNext") return TitleIcon::Next;
  if (name == "bHelp") return TitleIcon::Help;
  return TitleIcon::Close;
}

// The colour counts as part of the font because Apply sets font and palette in one step.
bool SameFont(const Control& a, const Control& b) {
  return a.fontFamily == b.fontFamily && a.fontPixels == b.fontPixels &&
         a.fontStyle == b.fontStyle && a.fontColor == b.fontColor;
}

}  // namespace

FormMirror::FormMirror(Form& form, QWidget* window, MirrorEvents events, Selection selection)
    : form_(form), window_(window), events_(std::move(events)), selection_(std::move(selection)) {
  SyncAll();
}

// Asks the selection about the control and then about each ancestor, so one refusal higher up
// excludes it. The walk ends at an empty or unknown parent name.
bool FormMirror::Selected(const Control& c) const {
  if (!selection_) return true;
  for (const Control* at = &c; at != nullptr; at = at->parent.empty() ? nullptr : form_.find(at->parent)) {
    if (!selection_(*at)) return false;
  }
  return true;
}

QWidget* FormMirror::widget(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : it->second.widget;
}

// A control may come before its parent in the form's order; the parent's widget is then created
// here first, recursively up the chain. A parent without a widget is replaced by the window.
QWidget* FormMirror::ParentWidget(const Control& c) {
  if (c.parent.empty() || !form_.contains(c.parent)) return window_;
  auto it = entries_.find(c.parent);
  if (it == entries_.end()) {
    const Control& parent = *form_.find(c.parent);
    // The entry is stored with applied = false, so the first Sync sets the parent's full state.
    it = entries_.emplace(parent.name, Entry{Create(parent), {}, false}).first;
  }
  return it->second.widget ? it->second.widget : window_;
}

// Builds the bare widget and connects its signals; caption, geometry and state are left to Apply.
// A null result is stored in entries_ as well, so a control that is not selected or of unknown
// kind is not tried again.
QWidget* FormMirror::Create(const Control& c) {
  if (!Selected(c)) return nullptr;
  QWidget* parent = ParentWidget(c);
  // The callbacks run long after this call returns, so they capture a copy of the name and not the
  // control.
  const std::string name = c.name;
  auto click = [this, name] { if (events_.click) events_.click(name); };
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::Panel:
      if (c.name == "GradientPanel1") {
        auto* g = new GradientWidget(parent);
        g->panel().SetColorFrom(kGradientFrom);
        g->panel().SetColorTo(kGradientTo);
        g->panel().SetColorCount(kGradientColorCount);
        g->panel().SetDirection(TDirection::TopToBottom);
        w = g;
      } else {
        auto* p = new PanelWidget(parent);
        if (IsTitleBar(c.name)) {
          p->onPointer = [this](PointerEvent e, float x, float y) {
            if (events_.titleBarPointer) events_.titleBarPointer(e, x, y);
          };
        }
        w = p;
      }
      break;
    case ControlKind::Label: {
      auto* l = new ClickLabel(parent);
      l->setTextFormat(Qt::PlainText);
      l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      QObject::connect(l, &ClickLabel::clicked, click);
      // The title text lets the title bar below take the drag.
      if (IsTitleBar(c.parent)) l->setAttribute(Qt::WA_TransparentForMouseEvents);
      w = l;
      break;
    }
    case ControlKind::ImageButton: {
      auto* b = new ImageButton(IconOf(c.name), parent);
      QObject::connect(b, &QAbstractButton::clicked, click);
      w = b;
      break;
    }
    case ControlKind::Button: {
      auto* b = new LogicPushButton(parent);
      b->setAutoDefault(false);
      QObject::connect(b, &QAbstractButton::clicked, click);
      w = b;
      break;
    }
    case ControlKind::RadioButton: {
      auto* b = new LogicRadioButton(parent);
      // Opaque like a window of its own: a button laid over another hides it.
      b->setAutoFillBackground(true);
      b->setBackgroundRole(QPalette::Window);
      // Qt would otherwise uncheck sibling radio buttons by itself; ApplyContent sets the checked
      // state from the form.
      b->setAutoExclusive(false);
      QObject::connect(b, &QAbstractButton::clicked, click);
      w = b;
      break;
    }
    case ControlKind::CheckBox: {
      auto* b = new LogicCheckBox(parent);
      b->setAutoFillBackground(true);
      b->setBackgroundRole(QPalette::Window);
      QObject::connect(b, &QAbstractButton::clicked, click);
      w = b;
      break;
    }
    case ControlKind::Edit: {
      auto* e = new QLineEdit(parent);
      // textEdited reports only the user's edits, not setText, so text written by ApplyContent
      // does not come back as an edit event.
      QObject::connect(e, &QLineEdit::textEdited, [this, name](const QString& text) {
        if (events_.editChanged) events_.editChanged(name, text.toStdString());
      });
      w = e;
      break;
    }
    case ControlKind::ProgressBar: {
      auto* p = new QProgressBar(parent);
      p->setTextVisible(false);
      w = p;
      break;
    }
    case ControlKind::GroupBox:
      w = new GroupBoxWidget(parent);
      break;
    case ControlKind::PageControl:
    case ControlKind::TabSheet:
      w = new QWidget(parent);
      break;
    case ControlKind::Bevel:
      w = new BevelWidget(parent);
      break;
    case ControlKind::Unknown:
      return nullptr;
  }
  w->setObjectName(QString::fromStdString(c.name));
  return w;
}

// A tab sheet shows only while its tag equals the notebook's position: at position 2, the sheet
// with tag 2. A sheet whose notebook is not in the form counts as shown, as do controls of other
// kinds.
bool FormMirror::PageShown(const Control& c) const {
  if (c.kind != ControlKind::TabSheet) return true;
  const Control* notebook = form_.find(c.parent);
  return notebook == nullptr || notebook->position == c.tag;
}

// Creates first and applies afterwards, since applying a notebook also touches the widgets of its
// pages.
void FormMirror::SyncAll() {
  bool created = false;
  for (const std::string& name : form_.names()) {
    // The entry may already exist because a child created its parent earlier in this loop.
    if (entries_.find(name) == entries_.end()) {
      entries_.emplace(name, Entry{Create(*form_.find(name)), {}, false});
      created = true;
    }
  }
  if (created) Restack();
  for (const std::string& name : form_.names()) Sync(name);
}

void FormMirror::Sync(std::string_view name) {
  const Control* c = form_.find(name);
  auto it = entries_.find(name);
  if (c == nullptr) return;
  if (it == entries_.end()) {
    // SyncAll creates the missing entry and calls Sync for this name again; the entry is found
    // then, so the recursion ends.
    SyncAll();
    return;
  }
  if (it->second.widget != nullptr) Apply(it->second, *c);
}

void FormMirror::Apply(Entry& e, const Control& c) {
  QWidget* w = e.widget;
  const Control& old = e.shown;
  // On the first pass `shown` is a default Control, not a state the widget has, so everything is
  // applied without comparing.
  const bool first = !e.applied;
  if (first || !SameFont(old, c)) {
    w->setFont(ControlFont(c.fontFamily, c.fontPixels, c.fontStyle));
    // Starting from the parent's palette drops an earlier colour when the control returns to the
    // default. Only the active and inactive groups are recoloured, so a disabled control keeps the
    // parent's disabled colour.
    QPalette palette = w->parentWidget() ? w->parentWidget()->palette() : w->palette();
    if (c.fontColor != kDefaultColor && (c.fontColor >> 24) == 0) {
      const QColor color = FromColorRef(c.fontColor);
      for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
      }
    }
    w->setPalette(palette);
  }
  // The font belongs in this test because path shortening and the size hints in ApplyContent
  // depend on it.
  if (first || !SameFont(old, c) || old.caption != c.caption || old.wordWrap != c.wordWrap ||
      old.left != c.left || old.top != c.top || old.width != c.width || old.height != c.height ||
      old.checked != c.checked || old.position != c.position || old.minimum != c.minimum ||
      old.maximum != c.maximum) {
    ApplyContent(w, c);
  }
  if (first || old.enabled != c.enabled) w->setEnabled(c.enabled);
  const bool visible = c.visible && PageShown(c);
  // isVisibleTo asks whether the widget would show if its parent did, so a hidden window does not
  // look like a change. The widget itself is asked, not `old`, because the notebook branch below
  // also switches pages without updating their entries.
  if (first || w->isVisibleTo(w->parentWidget()) != visible) w->setVisible(visible);
  // A page's own control does not change when the notebook turns to another page, so syncing the
  // notebook alone must switch them.
  if (c.kind == ControlKind::PageControl && (first || old.position != c.position)) {
    // The pages follow the notebook's active page.
    for (const std::string& page : form_.names()) {
      const Control* p = form_.find(page);
      if (p->kind == ControlKind::TabSheet && p->parent == c.name && entries_.count(page)) {
        if (QWidget* pw = entries_.find(page)->second.widget) pw->setVisible(p->visible && PageShown(*p));
      }
    }
  }
  e.shown = c;
  e.applied = true;
}

// Expects the widget's font to be set already, as Apply does, because text is measured here. The
// geometry comes last since some kinds widen it to fit their text.
void FormMirror::ApplyContent(QWidget* w, const Control& c) {
  const QString caption = ToQt(c.caption);
  QRect geometry(c.left, c.top, c.width, c.height);
  switch (c.kind) {
    case ControlKind::Label: {
      auto* l = static_cast<QLabel*>(w);
      l->setWordWrap(c.wordWrap);
      if (ShowsPath(c.name)) {
        const QString shown = ElidePath(caption, l->fontMetrics(), c.width);
        l->setText(shown);
        // The full path goes into the tooltip only when the label shows a shortened one.
        l->setToolTip(shown == caption ? QString() : caption);
        break;
      }
      l->setText(caption);
      if (c.fontStyle & static_cast<std::uint8_t>(FontStyle::Underline)) l->setCursor(Qt::PointingHandCursor);
      // A label without word wrap grows to its text, as an auto-sized one does.
      if (!c.wordWrap) {
        const QSize hint = l->sizeHint();
        // The form's size is a minimum: at width 100, a text needing 130 gives 130 and one needing
        // 80 leaves 100.
        geometry.setSize({std::max(c.width, hint.width()), std::max(c.height, hint.height())});
      }
      break;
    }
    case ControlKind::Button:
      static_cast<QPushButton*>(w)->setText(caption);
      break;
    case ControlKind::RadioButton:
    case ControlKind::CheckBox: {
      auto* b = static_cast<QAbstractButton*>(w);
      b->setText(caption);
      b->setChecked(c.checked);
      geometry.setWidth(std::max(c.width, b->sizeHint().width()));
      break;
    }
    case ControlKind::Edit: {
      auto* e = static_cast<QLineEdit*>(w);
      // setText moves the cursor to the end and clears the undo history, so it is skipped when the
      // field already holds the text, as after the user's own typing.
      if (e->text() != caption) e->setText(caption);
      break;
    }
    case ControlKind::ProgressBar: {
      auto* p = static_cast<QProgressBar*>(w);
      p->setRange(c.minimum, c.maximum);
      // QProgressBar ignores a value outside its range; clamped, position 120 in a range of 0 to
      // 100 shows a full bar. The minimum must not exceed the maximum.
      p->setValue(std::clamp(c.position, c.minimum, c.maximum));
      break;
    }
    case ControlKind::GroupBox:
      static_cast<GroupBoxWidget*>(w)->setTitle(caption);
      break;
    case ControlKind::Panel:
      // The gradient panel has this kind too but is no PanelWidget; the cast then gives null and
      // no caption is set.
      if (auto* p = qobject_cast<PanelWidget*>(w)) p->setCaption(caption);
      break;
    default:
      break;
  }
  w->setGeometry(geometry);
}

// Raising in form order puts later controls on top, and lowering in reverse order leaves the first
// one at the bottom. Labels L1, L2 and buttons A, B end up, from the bottom, as L1, L2, A, B.
// Every name must have an entry by now, which SyncAll ensures.
void FormMirror::Restack() {
  const auto& names = form_.names();
  for (const std::string& name : names) {
    auto it = entries_.find(name);
    if (it->second.widget && !PaintsOnParent(*form_.find(name))) it->second.widget->raise();
  }
  for (auto n = names.rbegin(); n != names.rend(); ++n) {
    auto it = entries_.find(*n);
    if (it->second.widget && PaintsOnParent(*form_.find(*n))) it->second.widget->lower();
  }
  // Tab moves through the controls of one parent in their tab order.
  std::map<std::string, std::vector<const Control*>> byParent;
  for (const std::string& name : names) {
    const Control* c = form_.find(name);
    // A negative tab order keeps a control out of the chain.
    if (c->tabOrder >= 0 && entries_.find(name)->second.widget) byParent[c->parent].push_back(c);
  }
  for (auto& [parent, controls] : byParent) {
    // The stable sort keeps controls of equal tab order in form order.
    std::stable_sort(controls.begin(), controls.end(),
                     [](const Control* a, const Control* b) { return a->tabOrder < b->tabOrder; });
    for (std::size_t i = 1; i < controls.size(); ++i) {
      // Links neighbours from front to back, a to b and then b to c, as setTabOrder needs to build
      // a chain.
      QWidget::setTabOrder(widget(controls[i - 1]->name), widget(controls[i]->name));
    }
  }
}

}  // namespace tvk::gui
