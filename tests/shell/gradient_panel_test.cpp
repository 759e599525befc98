// The gradient title panel: band arithmetic, pixel coverage and repaints.
#include "shell/gradient_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tvk {
namespace {

// Colours keep red in the lowest byte and blue in the third, the reverse of the usual RRGGBB
// notation: 0x0000FF is red.
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kSkyBlue = 0xF0CAA6;  // red 166, green 202, blue 240
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;

// Packs the channels in the same order, so Rgb(166, 202, 240) equals kSkyBlue. Each channel must
// lie in 0..255, as a larger one would spill into its neighbour.
std::uint32_t Rgb(int r, int g, int b) { return static_cast<std::uint32_t>(r | (g << 8) | (b << 16)); }

// Right and bottom are exclusive, as in a Windows rectangle: a shape from top 27 to bottom 28
// covers row 27 alone.
bool SameShape(const GradientShape& s, bool ellipse, int l, int t, int r, int b, std::uint32_t c) {
  return s.ellipse == ellipse && s.left == l && s.top == t && s.right == r && s.bottom == b &&
         s.color == c;
}

// The fatal check leaves this helper at the first wrong pixel, so a bad row gives one message
// instead of one for each column. The calling test still goes on.
void ExpectRow(const TGradientPanel& p, int y, std::uint32_t color) {
  for (int x = 0; x < p.Width(); ++x) {
    ASSERT_EQ(p.Pixel(x, y), color) << "pixel " << x << "," << y;
  }
}

TGradientPanel TitleBar() {
  TGradientPanel p;
  p.SetSize(697, 57);
  p.SetColorFrom(kWhite);
  p.SetColorTo(kSkyBlue);
  return p;
}

TEST(MulDivTest, RoundsToNearestWithHalvesAwayFromZero) {
  struct Row { std::int32_t a, b, c, expected; };
  // The first three rows are the channel steps of band 32 of the title bar, from white to sky
  // blue: 32 * -89 / 63 = -45.2 gives -45, and 255 - 45 = 210 is its red. The exact halves 2.5 and
  // -2.5 go to 3 and -3. The product 4000000000 does not fit 32 bits and needs a wider
  // intermediate. A zero divisor gives -1.
  const Row rows[] = {
      {32, -89, 63, -45}, {32, -53, 63, -27}, {32, -15, 63, -8},
      {1, 1, 2, 1}, {-1, 1, 2, -1}, {1, 1, 3, 0}, {2, 1, 3, 1},
      {10, 1, -4, -3}, {-10, -1, 4, 3}, {2000000000, 2, 4, 1000000000},
      {5, 7, 0, -1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(MulDiv(r.a, r.b, r.c), r.expected) << r.a << "*" << r.b << "/" << r.c;
  }
}

// Construction already paints, so the count starts at 1 and pixels can be read before any setter
// is called.
TEST(GradientPanelTest, CreateHasTheDefaultsAndPaintsOnce) {
  TGradientPanel p;
  EXPECT_EQ(p.ColorFrom(), 0xFF0000u);
  EXPECT_EQ(p.ColorTo(), 0u);
  EXPECT_EQ(p.ColorCount(), 64);
  EXPECT_EQ(p.Direction(), TDirection::TopToBottom);
  EXPECT_EQ(p.Width(), 100);
  EXPECT_EQ(p.Height(), 100);
  EXPECT_EQ(p.paintCount(), 1u);
  ExpectRow(p, 99, 0u);  // the end colour fills the bottom
}

TEST(GradientPanelTest, TitleBarBandsAreTheComputedRectangles) {
  // The expected edges follow a step of 57 / 65, the height over the bands plus one, cut to whole
  // rows, with each top moved up by one. Band 32 starts at 28.06, cut to 28 and moved to 27, and
  // ends at 28.9, cut to 28. The final fill takes the last step.
  TGradientPanel p = TitleBar();
  const auto& s = p.shapes();
  ASSERT_EQ(s.size(), 65u);  // 64 bands and the final fill
  // This band ends at row 0, which is exclusive, so it covers no visible row and pure white does
  // not appear on the panel.
  EXPECT_TRUE(SameShape(s[0], false, 0, -1, 697, 0, kWhite));
  EXPECT_TRUE(SameShape(s[32], false, 0, 27, 697, 28, Rgb(210, 228, 247)));
  EXPECT_TRUE(SameShape(s[63], false, 0, 54, 697, 56, kSkyBlue));
  EXPECT_TRUE(SameShape(s[64], false, 0, 55, 697, 57, kSkyBlue));
}

TEST(GradientPanelTest, TitleBarPixelsFollowTheLastBandCoveringThem) {
  TGradientPanel p = TitleBar();
  // Row 0: band 2, drawn over band 1 (bands overlap by one row).
  ExpectRow(p, 0, Rgb(252, 253, 255));
  // Row 27: band 32 is drawn there first, then band 33 covers it.
  ExpectRow(p, 27, Rgb(208, 227, 247));
  // Band 63 and the final fill end the panel in the end colour.
  ExpectRow(p, 54, kSkyBlue);
  // The final fill starts at row 55 and overlaps the last row of band 63; both have the end
  // colour, so no seam shows.
  ExpectRow(p, 55, kSkyBlue);
  ExpectRow(p, 56, kSkyBlue);
  // Red and blue exchanged for image libraries.
  EXPECT_EQ(p.PixelsRgb()[0], 0xFCFDFFu);
}

// The start colour first fills the whole panel, then the ellipses are drawn over it from the
// outside in, which makes three shapes for two bands.
TEST(GradientPanelTest, EllipticInCoversPixelCentresInsideTheEllipse) {
  TGradientPanel p;
  p.SetSize(8, 8);
  p.SetColorCount(2);
  p.SetColorFrom(kRed);
  p.SetColorTo(kBlue);
  p.SetDirection(TDirection::EllipticIn);
  ASSERT_EQ(p.shapes().size(), 3u);
  EXPECT_TRUE(SameShape(p.shapes()[0], false, 0, 0, 8, 8, kRed));
  EXPECT_TRUE(SameShape(p.shapes()[1], true, -1, -1, 8, 8, kRed));
  EXPECT_TRUE(SameShape(p.shapes()[2], true, 0, 0, 7, 7, kBlue));
  // S is the start colour and E the end colour. The last ellipse (0, 0, 7, 7) has its centre at
  // 3.5 and a radius of 3.5. In row 0 the pixel centres lie 3 above it: column 2 gives 9 + 1 = 10,
  // below 12.25 and inside, while column 1 gives 9 + 4 = 13 and stays outside.
  const std::vector<std::string> expected = {
      "SSEEESSS", "SEEEEESS", "EEEEEEES", "EEEEEEES",
      "EEEEEEES", "SEEEEESS", "SSEEESSS", "SSSSSSSS",
  };
  for (int y = 0; y < 8; ++y) {
    std::string row;
    // A pixel of any third colour becomes '?', so a blended or unpainted one shows in the compared
    // row.
    for (int x = 0; x < 8; ++x) row += p.Pixel(x, y) == kRed ? 'S' : p.Pixel(x, y) == kBlue ? 'E' : '?';
    EXPECT_EQ(row, expected[y]) << "row " << y;
  }
}

// The reverse of EllipticIn: the corners lie outside the largest ellipse and keep the end colour,
// while the last and smallest ellipse carries the start colour.
TEST(GradientPanelTest, EllipticOutHasTheEndColourInTheCornersAndTheStartInTheMiddle) {
  TGradientPanel p;
  p.SetColorFrom(kRed);
  p.SetColorTo(kBlue);
  p.SetDirection(TDirection::EllipticOut);
  for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}}) {
    EXPECT_EQ(p.Pixel(x, y), kBlue) << x << "," << y;
  }
  // The innermost ellipse (47, 47, 52, 52) is red.
  EXPECT_TRUE(SameShape(p.shapes().back(), true, 47, 47, 52, 52, kRed));
  EXPECT_EQ(p.Pixel(49, 49), kRed);
  EXPECT_EQ(p.Pixel(50, 50), kRed);
  // The nested ellipses mirror about their common centre.
  for (int y = 0; y < 99; ++y) {
    // The common centre is 49.5 and a pixel's centre lies at x + 0.5, so x mirrors to 98 - x: 47
    // pairs with 51. Row and column 99 are left out because they would mirror to -1.
    for (int x = 0; x < 99; ++x) ASSERT_EQ(p.Pixel(x, y), p.Pixel(98 - x, 98 - y)) << x << "," << y;
  }
}

// Where ColorFrom and ColorTo end up, for every direction (100 x 60, four
// bands, red to blue).
struct DirectionCase {
  // The points must lie well inside their band. With four bands the vertical step is 60 / 5 = 12,
  // the second band begins at row 11 and the final fill at row 47, so rows 10 and 50 still show
  // the pure colours.
  TDirection direction;
  std::vector<std::pair<int, int>> from;  // pixels in ColorFrom
  std::vector<std::pair<int, int>> to;    // pixels in ColorTo
};

// The direction's name in the code, which names its case.
const char* DirectionName(TDirection d) {
  // The names become part of the test names, so they must be unique and consist of letters, digits
  // or underscores. There is no default branch, which lets a compiler warn about a direction added
  // without a name.
  switch (d) {
    case TDirection::TopToBottom: return "TopToBottom";
    case TDirection::BottomToTop: return "BottomToTop";
    case TDirection::LeftToRight: return "LeftToRight";
    case TDirection::RightToLeft: return "RightToLeft";
    case TDirection::EdgesToCenter: return "EdgesToCenter";
    case TDirection::CenterToEdges: return "CenterToEdges";
    case TDirection::HCenterToEdges: return "HCenterToEdges";
    case TDirection::EdgesToHCenter: return "EdgesToHCenter";
    case TDirection::VCenterToEdges: return "VCenterToEdges";
    case TDirection::EdgesToVCenter: return "EdgesToVCenter";
    case TDirection::TopLeft: return "TopLeft";
    case TDirection::BottomLeft: return "BottomLeft";
    case TDirection::TopRight: return "TopRight";
    case TDirection::BottomRight: return "BottomRight";
    case TDirection::EllipticIn: return "EllipticIn";
    case TDirection::EllipticOut: return "EllipticOut";
  }
  return "Unknown";
}

class GradientDirectionTest : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(GradientDirectionTest, PutsTheColoursWhereTheDirectionSays) {
  const DirectionCase& c = GetParam();
  TGradientPanel p;
  p.SetSize(100, 60);
  p.SetColorCount(4);
  p.SetColorFrom(kRed);
  p.SetColorTo(kBlue);
  p.SetDirection(c.direction);
  for (auto [x, y] : c.from) EXPECT_EQ(p.Pixel(x, y), kRed) << "from at " << x << "," << y;
  for (auto [x, y] : c.to) EXPECT_EQ(p.Pixel(x, y), kBlue) << "to at " << x << "," << y;
  // Zero can stand for "unpainted" because a blend between red and blue keeps at least one channel
  // above zero. The test colours must keep that property.
  for (std::uint32_t px : p.pixels()) ASSERT_NE(px, 0u) << "an unpainted pixel";
}

// Opposite directions use the same points with the two lists exchanged. For the four corner
// directions, one corner has the start colour and the other three already have the end colour.
INSTANTIATE_TEST_SUITE_P(
    AllSixteen, GradientDirectionTest,
    ::testing::Values(
        DirectionCase{TDirection::TopToBottom, {{50, 0}, {0, 10}}, {{50, 59}, {99, 50}}},
        DirectionCase{TDirection::BottomToTop, {{50, 59}, {99, 50}}, {{50, 0}, {0, 10}}},
        DirectionCase{TDirection::LeftToRight, {{0, 30}, {15, 0}}, {{99, 30}, {85, 59}}},
        DirectionCase{TDirection::RightToLeft, {{99, 30}, {85, 59}}, {{0, 30}, {15, 0}}},
        DirectionCase{TDirection::EdgesToCenter, {{0, 0}, {99, 30}, {50, 59}}, {{50, 30}}},
        DirectionCase{TDirection::CenterToEdges, {{50, 30}}, {{0, 0}, {99, 30}, {50, 59}}},
        DirectionCase{TDirection::HCenterToEdges, {{0, 30}, {99, 29}}, {{50, 0}, {50, 59}}},
        DirectionCase{TDirection::EdgesToHCenter, {{50, 0}, {50, 59}}, {{0, 30}, {99, 29}}},
        DirectionCase{TDirection::VCenterToEdges, {{50, 0}, {49, 59}}, {{0, 30}, {99, 30}}},
        DirectionCase{TDirection::EdgesToVCenter, {{0, 30}, {99, 30}}, {{50, 0}, {49, 59}}},
        DirectionCase{TDirection::TopLeft, {{0, 0}}, {{99, 59}, {99, 0}, {0, 59}}},
        DirectionCase{TDirection::BottomLeft, {{0, 59}}, {{99, 0}, {0, 0}, {99, 59}}},
        DirectionCase{TDirection::TopRight, {{99, 0}}, {{0, 59}, {0, 0}, {99, 59}}},
        DirectionCase{TDirection::BottomRight, {{99, 59}}, {{0, 0}, {99, 0}, {0, 59}}},
        DirectionCase{TDirection::EllipticIn, {{0, 0}, {99, 59}}, {{50, 30}}},
        DirectionCase{TDirection::EllipticOut, {{50, 30}}, {{0, 0}, {99, 59}}}),
    [](const auto& info) { return std::string(DirectionName(info.param.direction)); });

TEST(GradientPanelTest, OneBandIsTheStartColourThenTheFinalFill) {
  TGradientPanel p;
  p.SetSize(10, 60);
  p.SetColorFrom(kRed);
  p.SetColorTo(kBlue);
  p.SetColorCount(1);
  // sy = 30: the band (0, -1, 10, 30), the final fill (0, 29, 10, 60).
  ExpectRow(p, 28, kRed);
  // Row 29 belongs to both rectangles, and the final fill wins because it is drawn last.
  ExpectRow(p, 29, kBlue);
  ExpectRow(p, 59, kBlue);
}

// The highest byte is dropped before painting: 0xFF00000F is painted as 0x00000F.
TEST(GradientPanelTest, OnlyTheLowThreeBytesOfAColourCount) {
  TGradientPanel p;
  p.SetSize(4, 4);
  p.SetColorCount(1);
  p.SetColorTo(0xFF00000F);  // a system colour constant
  ExpectRow(p, 3, 0x00000Fu);
}

TEST(GradientPanelTest, SettersRepaintOnlyOnChange) {
  TGradientPanel p;
  // The callback is assigned after construction and misses the first paint, so it ends at 5 where
  // paintCount ends at 6.
  std::uint32_t notified = 0;
  p.onPaint = [&] { ++notified; };
  // The paint counts are running totals that include the one from construction, so the order of
  // the steps matters: a step inserted or moved shifts the numbers after it. A setter called with
  // the current value must leave the total as it was.
  struct Step { const char* what; std::function<void()> set; std::uint32_t paints; };
  const Step steps[] = {
      {"same ColorFrom", [&] { p.SetColorFrom(0xFF0000); }, 1},
      {"new ColorFrom", [&] { p.SetColorFrom(kWhite); }, 2},
      {"same ColorTo", [&] { p.SetColorTo(0); }, 2},
      {"new ColorTo", [&] { p.SetColorTo(kSkyBlue); }, 3},
      {"same count", [&] { p.SetColorCount(64); }, 3},
      {"new count", [&] { p.SetColorCount(8); }, 4},
      {"same direction", [&] { p.SetDirection(TDirection::TopToBottom); }, 4},
      {"new direction", [&] { p.SetDirection(TDirection::TopLeft); }, 5},
      {"same size", [&] { p.SetSize(100, 100); }, 5},
      {"new size", [&] { p.SetSize(50, 20); }, 6},
  };
  for (const Step& s : steps) {
    s.set();
    EXPECT_EQ(p.paintCount(), s.paints) << s.what;
  }
  EXPECT_EQ(notified, 5u);
}

}  // namespace
}  // namespace tvk
