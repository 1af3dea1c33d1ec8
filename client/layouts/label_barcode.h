#pragma once
// The bars of the shop's labels and receipts: the symbologies of the label
// designer's type list, their digit rules and check digits, and the bars
// drawn onto a page as filled rectangles.
#include <string>
#include <vector>

namespace ui {
class TCanvas;
}

namespace label_barcode {

// The designer's type list, in its order.
enum Symbology { code128B = 0, ean128B = 1, code39 = 2, code93 = 3, code25 = 4, ean13 = 5, ean8 = 6, code128C = 7 };
inline constexpr int symbologyCount = 8;
extern const char* const symbologyNames[symbologyCount];

// The types that take digits only (Interleaved 2 of 5, EAN-13, EAN-8,
// Code 128 set C).
bool digitsOnly(int code);
bool allDigits(const std::string& text);
// The GS1 check digit of a run of data digits (weights 3 and 1 from the
// right).
int gs1CheckDigit(const std::string& digits);
// EAN data as coded: `length` - 1 data digits (shorter data padded with
// zeros on the left, longer cut) and the check digit. `length` is 13 or 8.
std::string eanText(const std::string& digits, int length);

// The modules of the symbol (dark ones true), with no quiet zone; empty
// when the text cannot be coded in that type. EAN data is given as the
// data digits (eanText is applied).
std::vector<bool> modules(int code, const std::string& text);
// Code 128 in set B, with FNC1 first for GS1-128: our own encoder, for the
// any-text GS1 form that libzint only takes in GS1 syntax.
std::vector<bool> code128SetB(const std::string& text, bool fnc1);

// Draws the dark modules as black rectangles, `module` page pixels each,
// `height` pixels high, from (x, y).
void drawModules(ui::TCanvas& canvas, int x, int y, const std::vector<bool>& modules, int module, int height);

}  // namespace label_barcode
