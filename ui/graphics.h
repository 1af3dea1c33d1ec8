#pragma once
// Fonts, pictures and the canvas that owner-drawn cells, shapes and printed
// pages are drawn on. A canvas keeps its brush, pen and font and hands every
// drawing call to a device: the headless device records the calls (so tests
// read positions and colours), the Qt device paints.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"

namespace ui {

// ---- fonts ---------------------------------------------------------------
using TFontStyles = unsigned;
constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;
constexpr int kBig5Charset = 136;

// The 60-byte stored font record: five little-endian int32 (height, width,
// escapement, orientation, weight), eight bytes (italic, underline,
// strike-out, character set, output precision, clip precision, quality,
// pitch and family) and a 32-byte NUL-terminated face name in Big5.
struct LogFont {
  std::int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  std::uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0,
               quality = 0, pitchAndFamily = 0;
  std::string faceName;  // at most 31 bytes are kept
  static constexpr std::size_t kSize = 60;
  // Reads the first 60 bytes; nothing when fewer are given.
  static std::optional<LogFont> fromBytes(const void* data, std::size_t size);
  std::array<std::uint8_t, kSize> toBytes() const;
};

class TFont {
 public:
  std::string Name = "Tahoma";
  // Character height in pixels when negative (cell height when positive).
  int Height = -11;
  TFontStyles Style = 0;
  TColor Color = clWindowText;
  int Charset = kBig5Charset;

  // Size in points at the screen's 96 pixels per inch.
  int Size() const;
  void setSize(int points);
  // Pixel height of a character, whatever the sign of Height.
  int pixelHeight() const { return Height < 0 ? -Height : Height; }
  bool bold() const { return (Style & fsBold) != 0; }

  // A font of the stored record's face, height and weight (700 or more is
  // bold), italic, underline, strike-out and character set.
  void assign(const LogFont& lf);
  LogFont logFont() const;
  bool operator==(const TFont&) const = default;
};

// ---- pictures ------------------------------------------------------------
// A decoded picture: 32-bit pixels, 0xAARRGGBB, rows top to bottom.
class TBitmap {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  void setSize(int w, int h);
  std::uint32_t pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  void setPixel(int x, int y, std::uint32_t argb) { pixels_[static_cast<std::size_t>(y) * width_ + x] = argb; }
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

// Image files held whole in records and files. Decoding answers false on
// bytes that are not a JPEG or BMP picture, or one of more than
// kMaxImagePixels pixels (refused before anything is allocated for it), and
// leaves the bitmap unchanged.
constexpr long long kMaxImagePixels = 64LL * 1024 * 1024;
bool decodeImage(std::string_view bytes, TBitmap& out);
std::string encodeJpeg(const TBitmap& bmp, int quality = 75);
std::string encodeBmp(const TBitmap& bmp);

class TPicture {
 public:
  TBitmap Bitmap;
  bool Empty() const { return Bitmap.Empty(); }
  void Clear() { Bitmap = TBitmap(); }
  bool loadFromBytes(std::string_view bytes) { return decodeImage(bytes, Bitmap); }
  bool LoadFromFile(const std::string& path);
};

// ---- canvas ----------------------------------------------------------------
enum class TBrushStyle { bsSolid, bsClear };
struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};
struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

enum class CanvasOpKind { FillRect, TextOut, TextRect, Line, Rectangle, RoundRect, Ellipse, Draw, StretchDraw };

// One drawing call as a device receives it (colours as given, not resolved).
struct CanvasOp {
  CanvasOpKind kind = CanvasOpKind::FillRect;
  TRect rect;           // area, clip rectangle or line from (Left,Top) to (Right,Bottom)
  int x = 0, y = 0;     // text origin
  std::string text;     // Big5
  TColor brushColor = clWhite;
  bool brushClear = false;
  TColor penColor = clBlack;
  int penWidth = 1;
  TFont font;
  int radius = 0;       // rounded corners
  const TBitmap* bitmap = nullptr;  // Draw / StretchDraw; valid during the paint only
};

class CanvasDevice {
 public:
  virtual ~CanvasDevice() = default;
  virtual void draw(const CanvasOp& op) = 0;
  virtual TSize textExtent(const TFont& font, std::string_view text) = 0;
};

// Keeps every call; text measures with the layer's fixed metrics.
class RecordingDevice : public CanvasDevice {
 public:
  void draw(const CanvasOp& op) override { ops.push_back(op); }
  TSize textExtent(const TFont& font, std::string_view text) override;
  std::vector<CanvasOp> ops;
};

// Text measure of the running back end (fixed metrics when headless).
TSize measureText(const TFont& font, std::string_view text);
// The headless metrics: a character is as high as the font's pixel height;
// each Big5 byte is half that wide (at least 1), so a double-byte character
// is square.
TSize fixedTextExtent(const TFont& font, std::string_view text);

class TCanvas {
 public:
  TCanvas();
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBrush Brush;
  TPen Pen;
  TFont Font;

  void FillRect(const TRect& r);
  void TextOut(int x, int y, const std::string& text);
  // Text clipped to the rectangle.
  void TextRect(const TRect& clip, int x, int y, const std::string& text);
  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;
  TSize TextExtent(const std::string& text) const;
  void MoveTo(int x, int y) { penPos_ = {x, y}; }
  void LineTo(int x, int y);
  void Rectangle(const TRect& r);
  void RoundRect(const TRect& r, int radius);
  void Ellipse(const TRect& r);
  void Draw(int x, int y, const TBitmap& bmp);
  void StretchDraw(const TRect& r, const TBitmap& bmp);

  // The device the calls go to; a canvas starts with its own recorder.
  void setDevice(CanvasDevice* device) { device_ = device ? device : &recorder_; }
  CanvasDevice* device() const { return device_; }
  RecordingDevice& recorder() { return recorder_; }

 private:
  CanvasOp makeOp(CanvasOpKind kind) const;
  RecordingDevice recorder_;
  CanvasDevice* device_;
  TPoint penPos_;
};

}  // namespace ui
