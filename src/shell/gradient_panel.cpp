/*
 * Paints a banded gradient into a pixel buffer in memory. A setter that really changes something
 * calls Paint, which clears the buffer, works out the band steps for the direction, puts the two
 * colours in painting order and draws the bands, followed by a final fill where the layout has
 * one. Later shapes cover earlier ones, so the drawing order is part of the result. Everything is
 * drawn through Rectangle and Ellipse, which record each shape as requested and then clip it to
 * the buffer.
 */
#include "shell/gradient_panel.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tvk {
namespace {

using D = TDirection;

// The directions whose gradient runs from ColorTo to ColorFrom.
bool StartsWithColorTo(D d) {
  switch (d) {
    case D::BottomToTop: case D::RightToLeft: case D::CenterToEdges:
    case D::HCenterToEdges: case D::VCenterToEdges: case D::TopLeft:
    case D::BottomLeft: case D::TopRight: case D::BottomRight:
    case D::EllipticOut:
      return true;
    default:
      return false;
  }
}

int Channel(std::uint32_t color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

// Colour of band i of n between start and end; channels are not clamped
// because the interpolation never leaves the range of its two ends.
std::uint32_t BandColor(int i, int n, std::uint32_t start, std::uint32_t end) {
  // A single band has no second end to run to, and n - 1 would be a zero divisor below.
  if (n <= 1) return start & 0xFFFFFF;
  std::uint32_t color = 0;
  for (int shift : {0, 8, 16}) {
    int from = Channel(start, shift);
    // With the default colours and 64 bands, blue in band 1 is 255 + MulDiv(1, -255, 63) = 251.
    // Band 63 lands exactly on the end colour.
    int value = from + MulDiv(i, Channel(end, shift) - from, n - 1);
    color |= static_cast<std::uint32_t>(value & 0xFF) << shift;
  }
  return color;
}

int Trunc(double x) { return static_cast<int>(x); }

}  // namespace

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  std::int64_t product = static_cast<std::int64_t>(a) * b;
  std::int64_t divisor = c;
  // The sign moves to the product, so the rounding below has to look at one sign only. Half the
  // divisor is added away from zero: 5 * 1 / 2 becomes 6 / 2 = 3, and -5 * 1 / 2 becomes -6 / 2 =
  // -3.
  if (divisor < 0) {
    product = -product;
    divisor = -divisor;
  }
  std::int64_t half = divisor / 2;
  std::int64_t q = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
  return static_cast<std::int32_t>(q);
}

TGradientPanel::TGradientPanel() { Paint(); }

void TGradientPanel::SetColorFrom(std::uint32_t color) {
  if (color == FColorFrom) return;
  FColorFrom = color;
  Paint();
}

void TGradientPanel::SetColorTo(std::uint32_t color) {
  if (color == FColorTo) return;
  FColorTo = color;
  Paint();
}

void TGradientPanel::SetColorCount(std::uint8_t count) {
  // The limit is applied before the comparison, so setting 0 on a panel that already has one band
  // does not repaint.
  count = std::max<std::uint8_t>(count, 1);
  if (count == FCount) return;
  FCount = count;
  Paint();
}

void TGradientPanel::SetDirection(TDirection direction) {
  if (direction == FDirection) return;
  FDirection = direction;
  Paint();
}

void TGradientPanel::SetSize(int width, int height) {
  // Negative sizes must be gone before Paint, which converts the width to an unsigned size for the
  // buffer.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  Paint();
}

std::vector<std::uint32_t> TGradientPanel::PixelsRgb() const {
  std::vector<std::uint32_t> out(pixels_.size());
  std::transform(pixels_.begin(), pixels_.end(), out.begin(), [](std::uint32_t c) {
    // The outer bytes change places and green stays: 0x00FF0000 becomes 0x000000FF.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  });
  return out;
}

void TGradientPanel::Paint() {
  pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
  shapes_.clear();
  const double W = width_, H = height_;
  const unsigned n = FCount;
  double sx = 0, sy = 0;
  // One-way layouts divide the length into n + 1 strips, n bands and the final fill. Layouts that
  // are symmetric about the middle need that twice, hence 2n + 2. With a height of 100 and 9
  // bands, TopToBottom gets a step of 10.
  switch (FDirection) {
    case D::TopToBottom: case D::BottomToTop:
      sy = H / (n + 1);
      break;
    case D::LeftToRight: case D::RightToLeft:
      sx = W / (n + 1);
      break;
    case D::EdgesToCenter: case D::CenterToEdges: case D::EllipticIn: case D::EllipticOut:
      sx = W / (2 * n + 2);
      sy = H / (2 * n + 2);
      break;
    case D::HCenterToEdges: case D::EdgesToHCenter:
      sy = H / (2 * n + 2);
      break;
    case D::VCenterToEdges: case D::EdgesToVCenter:
      sx = W / (2 * n + 2);
      break;
    case D::TopLeft: case D::BottomLeft: case D::TopRight: case D::BottomRight:
      sx = W / (n + 1);
      sy = H / (n + 1);
      break;
  }
  std::uint32_t start = FColorFrom, end = FColorTo;
  // Only the local copies are exchanged, so ColorFrom and ColorTo still return what was set.
  if (StartsWithColorTo(FDirection)) std::swap(start, end);
  if (FDirection == D::EllipticIn || FDirection == D::EllipticOut) {
    // Ellipses leave the corners of the panel uncovered; without this background they would stay
    // at the cleared value 0.
    Rectangle(0, 0, width_, height_, start & 0xFFFFFF);
  }
  PaintBands(sx, sy, start, end);
  PaintFinalFill(sx, sy, end & 0xFFFFFF);
  ++paintCount_;
  // The callback comes last, so it sees the finished buffer and the new count. It is still empty
  // during the paint in the constructor.
  if (onPaint) onPaint();
}

void TGradientPanel::PaintBands(double sx, double sy, std::uint32_t start, std::uint32_t end) {
  const int W = width_, H = height_, n = FCount;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t c = BandColor(i, n, start, end);
    // Edges are computed from the band number instead of being added up, so truncation errors do
    // not accumulate and each band ends where the next is based. Starting one pixel earlier makes
    // neighbours overlap: with a step of 10, band 0 covers rows 0 to 9 and band 1 rows 9 to 19.
    const int a = Trunc(i * sx), b = Trunc(i * sy);
    const int a1 = Trunc((i + 1) * sx), b1 = Trunc((i + 1) * sy);
    switch (FDirection) {
      case D::TopToBottom: case D::BottomToTop:
        Rectangle(0, b - 1, W, b1, c);
        break;
      case D::LeftToRight: case D::RightToLeft:
        Rectangle(a - 1, 0, a1, H, c);
        break;
      case D::EdgesToCenter: case D::CenterToEdges:
        // Each rectangle lies inside the previous one and leaves only its frame visible. A width
        // of 100 with 4 bands gives a step of 10, so band 1 spans columns 9 to 89.
        Rectangle(a - 1, b - 1, W - a, H - b, c);
        break;
      case D::HCenterToEdges: case D::EdgesToHCenter:
        Rectangle(0, b - 1, W, b1, c);
        // The mirrored band arrives with top and bottom reversed, and Rectangle puts them in
        // order. For a height of 100 and a step of 10, band 1 is passed as 91 and 80 and covers
        // rows 80 to 90.
        Rectangle(0, H - b + 1, W, H - b1, c);
        break;
      case D::VCenterToEdges: case D::EdgesToVCenter:
        Rectangle(a - 1, 0, a1, H, c);
        Rectangle(W - a + 1, 0, W - a1, H, c);
        break;
      case D::TopLeft:
        // The corner layouts keep the named corner fixed while the rectangles shrink towards it,
        // so the last band stays visible there.
        Rectangle(0, 0, W - a + 1, H - b + 1, c);
        break;
      case D::BottomLeft:
        Rectangle(0, b - 1, W - a + 1, H, c);
        break;
      case D::TopRight:
        Rectangle(a - 1, 0, W, H - b + 1, c);
        break;
      case D::BottomRight:
        Rectangle(a - 1, b - 1, W, H, c);
        break;
      case D::EllipticIn: case D::EllipticOut:
        Ellipse(a - 1, b - 1, W - a, H - b, c);
        break;
    }
  }
}

void TGradientPanel::PaintFinalFill(double sx, double sy, std::uint32_t end) {
  const int W = width_, H = height_, n = FCount;
  switch (FDirection) {
    case D::TopToBottom: case D::BottomToTop:
      Rectangle(0, Trunc(n * sy) - 1, W, H, end);
      break;
    case D::LeftToRight: case D::RightToLeft:
      Rectangle(Trunc(n * sx) - 1, 0, W, H, end);
      break;
    case D::HCenterToEdges: case D::EdgesToHCenter: {
      const int h = Trunc(H / 2.0);
      Rectangle(0, Trunc(n * sy) - 1, W, h, end);
      // Starts one row above the middle to overlap the upper fill. Using n - 1 makes it reach over
      // the last mirrored band too, which has the same end colour when there are at least two
      // bands.
      Rectangle(0, h - 1, W, H - Trunc((n - 1) * sy), end);
      break;
    }
    case D::VCenterToEdges: case D::EdgesToVCenter: {
      const int w = Trunc(W / 2.0);
      Rectangle(Trunc(n * sx) - 1, 0, w, H, end);
      Rectangle(w - 1, 0, W - Trunc((n - 1) * sx), H, end);
      break;
    }
    // The nested and corner layouts need no fill, since their last band already covers the
    // innermost area.
    default:
      break;
  }
}

// GDI's Rectangle with a clear pen: the corners are put in order, then the
// left and top edges are covered and the right and bottom ones are not.
void TGradientPanel::Rectangle(int left, int top, int right, int bottom, std::uint32_t color) {
  // Recorded before the swaps and the clipping, so shapes() also reports reversed or outlying
  // coordinates.
  shapes_.push_back({false, left, top, right, bottom, color});
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const int x0 = std::max(left, 0), x1 = std::min(right, width_);
  const int y0 = std::max(top, 0), y1 = std::min(bottom, height_);
  for (int y = y0; y < y1; ++y) {
    std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x0,
                std::max(x1 - x0, 0), color);
  }
}

// GDI's Ellipse with a clear pen: the ellipse inscribed in the ordered
// bounding box with the same half-open edges as Rectangle; a pixel is
// covered when its centre lies inside or on the ellipse. Computed in
// integers (doubled coordinates) so both halves mirror exactly.
void TGradientPanel::Ellipse(int left, int top, int right, int bottom, std::uint32_t color) {
  shapes_.push_back({true, left, top, right, bottom, color});
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const std::int64_t w2 = right - left, h2 = bottom - top;
  if (w2 == 0 || h2 == 0) return;
  // The test is the ellipse equation multiplied out to avoid division. It needs 64 bits: a box of
  // 300 x 300 already gives 8,100,000,000.
  const std::int64_t limit = w2 * w2 * h2 * h2;
  for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y) {
    const std::int64_t dy = 2 * static_cast<std::int64_t>(y) + 1 - top - bottom;
    for (int x = std::max(left, 0); x < std::min(right, width_); ++x) {
      // Twice the distance from the pixel's centre to the middle of the box. For a box from 0 to
      // 4, columns 0 and 3 give -3 and 3, so both sides get the same answer. In a 4 x 4 box the
      // corner pixel gives 144 + 144 = 288, above the limit of 256, and stays unpainted.
      const std::int64_t dx = 2 * static_cast<std::int64_t>(x) + 1 - left - right;
      if (dx * dx * h2 * h2 + dy * dy * w2 * w2 <= limit) {
        pixels_[static_cast<std::size_t>(y) * width_ + x] = color;
      }
    }
  }
}

}  // namespace tvk
