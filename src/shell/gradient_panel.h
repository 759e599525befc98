// TGradientPanel: fills its rectangle with a gradient of a fixed number of
// solid bands. It has no toolkit of its own: it paints into a pixel buffer
// (one 0x00BBGGRR colour per pixel, rows top to bottom) with the pixel
// coverage of GDI's Rectangle and Ellipse drawn with a clear pen, and a
// window shows that buffer behind the title bar.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tvk {

// Layout of the bands (ordinals 0 to 15 are part of the contract).
enum class TDirection : std::uint8_t {
  TopToBottom, BottomToTop, LeftToRight, RightToLeft, EdgesToCenter,
  CenterToEdges, HCenterToEdges, EdgesToHCenter, VCenterToEdges,
  EdgesToVCenter, TopLeft, BottomLeft, TopRight, BottomRight, EllipticIn,
  EllipticOut,
};

// Windows' MulDiv: a * b / c with a 64-bit intermediate, rounded to the
// nearest integer (halves away from zero); -1 when c is 0.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// One shape of a paint, with the coordinates exactly as computed (before
// the ordering and clipping that the drawing applies).
struct GradientShape {
  bool ellipse = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  std::uint32_t color = 0;  // 0x00BBGGRR
};

class TGradientPanel {
 public:
  // ColorFrom 0xFF0000 (blue), ColorTo 0 (black), 64 bands, TopToBottom,
  // 100 x 100; paints once.
  TGradientPanel();

  std::uint32_t ColorFrom() const { return FColorFrom; }
  std::uint32_t ColorTo() const { return FColorTo; }
  std::uint8_t ColorCount() const { return FCount; }
  TDirection Direction() const { return FDirection; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Each setter stores a different value and repaints at once; an equal
  // value changes nothing. ColorCount is kept within 1..255.
  void SetColorFrom(std::uint32_t color);
  void SetColorTo(std::uint32_t color);
  void SetColorCount(std::uint8_t count);
  void SetDirection(TDirection direction);
  // A new size repaints too (negative sizes count as 0).
  void SetSize(int width, int height);

  // Paints the whole gradient into the pixel buffer.
  void Paint();

  // 0x00BBGGRR of a pixel inside the panel.
  std::uint32_t Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }
  // The same buffer with red and blue exchanged (0x00RRGGBB), as image
  // libraries take it.
  std::vector<std::uint32_t> PixelsRgb() const;
  // The shapes of the last paint in drawing order.
  const std::vector<GradientShape>& shapes() const { return shapes_; }
  // How often the panel has painted itself.
  std::uint32_t paintCount() const { return paintCount_; }
  // Called after every paint (a window repaints its copy then).
  std::function<void()> onPaint;

 private:
  void Rectangle(int left, int top, int right, int bottom, std::uint32_t color);
  void Ellipse(int left, int top, int right, int bottom, std::uint32_t color);
  void PaintBands(double sx, double sy, std::uint32_t start, std::uint32_t end);
  void PaintFinalFill(double sx, double sy, std::uint32_t end);

  std::uint32_t FColorFrom = 0xFF0000;
  std::uint32_t FColorTo = 0;
  std::uint8_t FCount = 64;
  TDirection FDirection = TDirection::TopToBottom;
  int width_ = 100, height_ = 100;
  std::vector<std::uint32_t> pixels_;
  std::vector<GradientShape> shapes_;
  std::uint32_t paintCount_ = 0;
};

}  // namespace tvk
