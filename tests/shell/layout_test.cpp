// The environment buttons and the release pages are laid out from the CAD
// programs' descriptors: each row a button in its program's grid, hidden
// rows taking no place, the add-ons below AutoCAD LT's releases.
#include "shell/layout.h"

#include <gtest/gtest.h>

#include <string>

namespace tvk {
namespace {

// A release button's place follows from its count among the visible rows, while tabOrder and tag
// go on counting the hidden ones. For example, rb2016 has tabOrder 9, but the four rows before
// rb2011 are hidden, so it is the sixth visible button. With five to a column it opens the second
// column, at left 140 and top 8.
TEST(ReleaseLayout, ButtonsSitWhereTheGridOfTheirRowsPutsThem) {
  Form form;
  BuildLayout(form, ShellSettings::Defaults());
  // Release columns are 100 apart and rows 30 apart, starting at left 40 and top 8, but the column
  // length differs by program: five for AutoCAD and Bricscad, four for AutoCAD LT, three for
  // GstarCAD. So rbGstar2025, the ninth visible, lands in the third row of the third column, at
  // 240 and 68.
  const struct {
    const char* name;
    const char* parent;
    int left, top, width;
    bool visible, enabled;
    int tabOrder, tag;
    const char* caption;
  } rows[] = {
      {"rbAcFull", "gbSrod", 25, 33, 200, true, true, 0, 0, "AutoCAD"},
      {"rbAcLT", "gbSrod", 25, 65, 200, true, false, 1, 0, "AutoCAD LT"},
      {"rbBrics", "gbSrod", 25, 65, 200, true, true, 2, 0, "Bricscad"},
      {"rbGstar", "gbSrod", 25, 97, 200, true, true, 3, 0, "GstarCAD"},
      {"rbZwCAD", "gbSrod", 25, 129, 200, false, false, 4, 0, "ZwCAD"},
      {"rb2007", "tsAutoCAD", 40, 8, 90, false, true, 0, 4, "2007"},
      {"rb2011", "tsAutoCAD", 40, 8, 90, true, true, 4, 8, "2011"},
      {"rb2015", "tsAutoCAD", 40, 128, 90, true, true, 8, 12, "2015"},
      {"rb2016", "tsAutoCAD", 140, 8, 90, true, true, 9, 13, "2016"},
      {"rb2024", "tsAutoCAD", 240, 98, 90, true, true, 17, 21, "2024"},
      {"rbLT2007", "tsAutoCADLT", 40, 8, 90, true, true, 0, 2, "2007"},
      {"rbLT2011", "tsAutoCADLT", 140, 8, 90, true, true, 4, 6, "2011"},
      {"rbLT2016", "tsAutoCADLT", 240, 38, 90, true, true, 9, 11, "2016"},
      {"Panel2", "tsAutoCADLT", 32, 140, 300, true, true, 10, 0, "Program wspomagający:"},
      {"rbExtender", "Panel2", 8, 40, 140, true, true, 0, 0, "LT-Extender"},
      {"rbToolkit", "Panel2", 152, 40, 140, true, true, 1, 0, "CADSTA Max"},
      {"rbBrics13", "tsBricscad", 40, 8, 90, true, true, 0, 4, "V13"},
      {"rbBrics25", "tsBricscad", 240, 68, 90, true, true, 12, 16, "V25"},
      {"rbGstar8", "tsGstarCAD", 40, 8, 90, false, true, 0, 4, "V8"},
      {"rbGstar2016", "tsGstarCAD", 40, 8, 90, false, true, 2, 6, "2016"},
      {"rbGstar2017", "tsGstarCAD", 40, 8, 90, true, true, 3, 7, "2017"},
      {"rbGstar2025", "tsGstarCAD", 240, 68, 90, true, true, 11, 15, "2025"},
      {"rbZwCAD2017", "tsZwCAD", 40, 8, 90, true, true, 0, 0, "2017"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const Control* c = form.find(r.name);
    // A missing control ends the whole test here, before the pointer is read. The EXPECT checks
    // below let the remaining rows run after a mismatch.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent, r.parent);
    EXPECT_EQ(c->left, r.left);
    EXPECT_EQ(c->top, r.top);
    EXPECT_EQ(c->width, r.width);
    EXPECT_EQ(c->visible, r.visible);
    EXPECT_EQ(c->enabled, r.enabled);
    EXPECT_EQ(c->tabOrder, r.tabOrder);
    EXPECT_EQ(c->tag, r.tag);
    EXPECT_EQ(c->caption, r.caption);
  }
}

// The notebook's pages carry their program's name and environment number;
// the controls of the release notebook come in the order the form design
// adds them (a later sibling covers an earlier one).
TEST(ReleaseLayout, ThePagesAndTheOrderOfTheControls) {
  Form form;
  BuildLayout(form, ShellSettings::Defaults());
  std::vector<std::string> pages, order;
  // This relies on names() giving the controls in the order they were added. A sorted list would
  // put Panel2 ahead of rb2024 and fail the second comparison.
  for (const std::string& name : form.names()) {
    const Control& c = form[name];
    if (c.parent == "tcWersja") pages.push_back(name + " " + c.caption + " " + std::to_string(c.tag));
    if (name == "rbAcLT" || name == "rbBrics" || name == "rb2024" || name == "rbLT2007" ||
        name == "Panel2" || name == "rbToolkit" || name == "rbBrics13" || name == "rbZwCAD2017") {
      order.push_back(name);
    }
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"tsAutoCAD AutoCAD 0", "tsAutoCADLT AutoCAD LT 1",
                                             "tsBricscad Bricscad 2", "tsGstarCAD GstarCAD 3",
                                             "tsZwCAD ZwCAD 4"}));
  // rbBrics has to follow rbAcLT because both sit at left 25, top 65 in gbSrod: the later button
  // covers the disabled AutoCAD LT one.
  EXPECT_EQ(order, (std::vector<std::string>{"rbAcLT", "rbBrics", "rb2024", "rbLT2007", "Panel2", "rbToolkit",
                                             "rbBrics13", "rbZwCAD2017"}));
}

}  // namespace
}  // namespace tvk
