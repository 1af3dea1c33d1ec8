/*
 * Small helpers for drawing in millimetres: positions become page pixels just before output, and
 * widths are measured in the font the canvas holds at that moment, so the font must be set first.
 */
#include "client/setup/layout_drawing.h"

#include <cmath>

#include "ui/printers.h"

namespace layout_drawing {

ui::TFont storedFont(const dbArray<signed char>& record, int color, const ui::TFont& fallback) {
  const auto lf = ui::LogFont::fromBytes(record.base(), record.length());
  if (!lf) return fallback;
  ui::TFont f;
  f.assign(*lf);
  f.Color = static_cast<ui::TColor>(color);
  return f;
}

ui::TFont makeFont(const char* face, int pixelHeight, bool bold) {
  ui::TFont f;
  f.Name = face;
  f.Height = -pixelHeight;
  f.Style = bold ? ui::fsBold : 0;
  return f;
}

void textAt(ui::TCanvas& canvas, double xMm, double yMm, const std::string& text) {
  canvas.TextOut(ui::mmToPagePixels(xMm), ui::mmToPagePixels(yMm), text);
}

void textEndingAt(ui::TCanvas& canvas, double xMm, double yMm, const std::string& text) {
  // 70 mm less a width of 12.4 mm gives 57.6, cut to 57, so the text can end up to 1 mm short of
  // x.
  textAt(canvas, std::trunc(xMm - widthMm(canvas, text)), yMm, text);
}

double widthMm(const ui::TCanvas& canvas, const std::string& text) {
  return ui::pagePixelsToMm(canvas.TextWidth(text));
}

std::vector<std::string> blockLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  // Text after the last break still counts as a line, but a closing break adds none: a, LF, LF, b,
  // LF gives a, an empty line and b.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

double pixelsToMm(double pixels) { return pixels * 25.4 / 96.0; }

}  // namespace layout_drawing
