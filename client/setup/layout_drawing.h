#pragma once
// What the receipt layout forms share when they draw a page: fonts kept as
// stored font records, texts placed in millimetres, text blocks split at
// their line breaks.
#include <array>
#include <string>
#include <vector>

#include "engine/array.h"
#include "ui/graphics.h"

namespace layout_drawing {

// A sales screen's line grid as the layouts read it: one row of its 16
// display texts per order line (no header row).
using LineRows = std::vector<std::array<std::string, 16>>;

// The font of a stored 60-byte font record in its stored colour; the
// fallback when the record is too short.
ui::TFont storedFont(const dbArray<signed char>& record, int color, const ui::TFont& fallback);
// A font of that face, pixel height and weight (layouts that start without
// a stored record).
ui::TFont makeFont(const char* face, int pixelHeight, bool bold);
// Writes the text with its left edge at x and its top at y (millimetres).
void textAt(ui::TCanvas& canvas, double xMm, double yMm, const std::string& text);
// Writes the text so that it ends at x (millimetres): its left edge at x
// less its printed width, cut to whole millimetres.
void textEndingAt(ui::TCanvas& canvas, double xMm, double yMm, const std::string& text);
// The printed width of the text in the canvas's font, in millimetres.
double widthMm(const ui::TCanvas& canvas, const std::string& text);
// The lines of a text block (CR LF, LF or CR between lines).
std::vector<std::string> blockLines(const std::string& text);
// Screen pixels of a layout's column widths in millimetres (96 per inch).
double pixelsToMm(double pixels);

}  // namespace layout_drawing
