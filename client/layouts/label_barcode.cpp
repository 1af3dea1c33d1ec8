#include "client/layouts/label_barcode.h"

#include <zint.h>

#include <algorithm>

#include "ui/graphics.h"

namespace label_barcode {

const char* const symbologyNames[symbologyCount] = {"Code 128B", "EAN128B", "Code 39", "Code 93",
                                                    "Code 25",   "EAN13",   "EAN8",    "Code 128C"};

namespace {

// Bar and space widths of the Code 128 symbol characters 0 to 105, and the
// stop character.
const char* const code128Widths[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};
constexpr int startB = 104, fnc1Value = 102, stopValue = 106;

void append(std::vector<bool>& out, int value) {
  bool dark = true;
  for (const char* w = code128Widths[value]; *w != '\0'; ++w) {
    out.insert(out.end(), static_cast<std::size_t>(*w - '0'), dark);
    dark = !dark;
  }
}

std::vector<bool> zintModules(int symbology, const std::string& text) {
  std::vector<bool> out;
  zint_symbol* symbol = ZBarcode_Create();
  if (symbol == nullptr) return out;
  symbol->symbology = symbology;
  const int rc =
      ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (rc < ZINT_ERROR)
    for (int m = 0; m < symbol->width; ++m) out.push_back(((symbol->encoded_data[0][m / 8] >> (m % 8)) & 1) != 0);
  ZBarcode_Delete(symbol);
  return out;
}

}  // namespace

bool digitsOnly(int code) { return code == code25 || code == ean13 || code == ean8 || code == code128C; }

bool allDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int gs1CheckDigit(const std::string& digits) {
  int sum = 0, weight = 3;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    sum += (*it - '0') * weight;
    weight = weight == 3 ? 1 : 3;
  }
  return (10 - sum % 10) % 10;
}

std::string eanText(const std::string& digits, int length) {
  const std::size_t data = static_cast<std::size_t>(length - 1);
  std::string d = digits.size() < static_cast<std::size_t>(length) ? std::string(data - std::min(data, digits.size()), '0') + digits
                                                                    : digits.substr(0, data);
  if (d.size() > data) d.resize(data);
  return d + static_cast<char>('0' + gs1CheckDigit(d));
}

std::vector<bool> code128SetB(const std::string& text, bool fnc1) {
  std::vector<bool> out;
  std::vector<int> values{startB};
  if (fnc1) values.push_back(fnc1Value);
  for (unsigned char c : text) {
    if (c < 32 || c > 127) return {};
    values.push_back(c - 32);
  }
  long sum = values[0];
  for (std::size_t i = 1; i < values.size(); ++i) sum += static_cast<long>(i) * values[i];
  values.push_back(static_cast<int>(sum % 103));
  values.push_back(stopValue);
  for (int v : values) append(out, v);
  return out;
}

std::vector<bool> modules(int code, const std::string& text) {
  if (text.empty()) return {};
  if (digitsOnly(code) && !allDigits(text)) return {};
  switch (code) {
    case code128B: return zintModules(BARCODE_CODE128B, text);
    case ean128B: return code128SetB(text, true);
    case code39: return zintModules(BARCODE_CODE39, text);
    case code93: return zintModules(BARCODE_CODE93, text);
    case code25: return zintModules(BARCODE_C25INTER, text);
    case ean13: return zintModules(BARCODE_EANX, eanText(text, 13).substr(0, 12));
    case ean8: return zintModules(BARCODE_EANX, eanText(text, 8).substr(0, 7));
    case code128C: return zintModules(BARCODE_CODE128, text);
    default: return {};
  }
}

void drawModules(ui::TCanvas& canvas, int x, int y, const std::vector<bool>& bars, int module, int height) {
  const ui::TBrush brush = canvas.Brush;
  canvas.Brush.Style = ui::TBrushStyle::bsSolid;
  canvas.Brush.Color = ui::clBlack;
  for (std::size_t m = 0; m < bars.size();) {
    if (!bars[m]) {
      ++m;
      continue;
    }
    std::size_t end = m;
    while (end < bars.size() && bars[end]) ++end;
    canvas.FillRect({x + static_cast<int>(m) * module, y, x + static_cast<int>(end) * module, y + height});
    m = end;
  }
  canvas.Brush = brush;
}

}  // namespace label_barcode
