#include "common/grid_export.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "common/amount_format.h"
#include "common/xls_file.h"
#include "platform/big5.h"
#include "ui/grids.h"

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const bool opened = out.is_open();
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    // A file cut short is worse than none: it would open as if complete.
    std::error_code ignored;
    if (opened) std::filesystem::remove(path, ignored);
    throw std::runtime_error("無法寫入檔案 " + path + ".");
  }
}

using Bytes = XlsBytes;

// ---- spreadsheet: workbook records -------------------------------------------------------

constexpr std::size_t kMaxRecordData = 8224;
constexpr unsigned kXfDefault = 15;    // the plain cell format
constexpr unsigned kXfBoldNumber = 16; // bold font, "#,##0.00"
constexpr unsigned kXfGeneralNumber = 17;  // then one with 1 to 6 decimals each

void record(Bytes& out, unsigned type, const std::string& data) {
  out.u16(type);
  out.u16(static_cast<unsigned>(data.size()));
  out.bytes(data);
}

// Characters a cell takes on the page, in widths of a digit: a Chinese
// character takes two; an amount shows with its separators and decimals.
int cellChars(const XlsCell& cell) {
  if (cell.number) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", cell.general ? std::clamp(cell.decimals, 0, 6) : 2, cell.value);
    const std::string t = b;
    const std::size_t point = t.find('.');
    const int whole = static_cast<int>(point == std::string::npos ? t.size() : point) - (cell.value < 0 ? 1 : 0);
    return static_cast<int>(t.size()) + (cell.general ? 0 : (whole - 1) / 3 + 1);  // bold is a little wider
  }
  int n = 0;
  if (!cell.wide.empty()) {
    for (char16_t c : cell.wide) n += c < 0x80 ? 1 : 2;
    return n;
  }
  for (std::size_t i = 0; i < cell.text.size(); ++i) {
    const auto u = static_cast<unsigned char>(cell.text[i]);
    if (u >= 0x81 && i + 1 < cell.text.size()) ++i;  // a double-byte character
    n += u >= 0x80 ? 2 : 1;
  }
  return n;
}

// Each column as wide as its widest cell (a blank either side) or as the
// grid had it, whichever is wider, in 1/256 of a digit's width: a bar code
// or a name is never cut on the printed page.
std::vector<unsigned> fittedWidths(const XlsSheet& s) {
  const int cols = std::clamp(s.cols, 0, 256);
  std::vector<int> chars(static_cast<std::size_t>(cols), 0);
  for (const XlsCell& cell : s.cells)
    if (cell.col >= 0 && cell.col < cols) chars[cell.col] = std::max(chars[cell.col], cellChars(cell));
  std::vector<unsigned> out;
  for (int c = 0; c < cols; ++c) {
    int units = chars[c] > 0 ? (std::min(chars[c], 250) + 2) * 256 : 0;
    if (static_cast<std::size_t>(c) < s.colWidths.size()) units = std::max(units, std::max(0, s.colWidths[c]) * 256 / 7);
    if (units == 0) units = 8 * 256 + 110;  // an empty column: the program's own default
    out.push_back(static_cast<unsigned>(std::min(255 * 256, units)));
  }
  return out;
}

// Up to this many digits' widths a sheet prints across an upright A4 page.
constexpr unsigned kUprightPageChars = 95;

std::string bof(unsigned kind) {
  Bytes d;
  d.u16(0x0600);  // version 8
  d.u16(kind);    // 5 workbook globals, 0x10 worksheet
  d.u16(0x0DBB);
  d.u16(0x07CC);
  d.u32(0);
  d.u32(6);
  return d.b;
}

std::string font(bool bold) {
  Bytes d;
  d.u16(200);  // 10 points, in twips
  d.u16(0);
  d.u16(0x7FFF);  // automatic colour
  d.u16(bold ? 700 : 400);
  d.u16(0);
  d.u8(0);
  d.u8(0);
  d.u8(0);
  d.u8(0);
  d.u8(5);
  d.u8(0);  // 8-bit characters
  d.bytes("Arial");
  return d.b;
}

std::string xf(unsigned fontIndex, unsigned format, bool style, unsigned usedAttributes) {
  Bytes d;
  d.u16(fontIndex);
  d.u16(format);
  d.u16(style ? 0xFFF5 : 0x0001);  // locked; a style format has no parent
  d.u16(0x0020);                   // bottom aligned
  d.u16(usedAttributes << 8);
  d.u32(0);       // no borders
  d.u32(0);
  d.u16(0x20C0);  // automatic pattern colours
  return d.b;
}

// The shared strings: the texts, each as 16-bit characters, in records of
// at most 8224 bytes; a text cut by a record boundary goes on in the next
// record after one byte saying its characters are 16-bit.
void sharedStrings(Bytes& out, const std::vector<std::u16string>& texts, std::uint32_t uses) {
  std::string cur;
  bool first = true;
  auto flush = [&] {
    record(out, first ? 0x00FC : 0x003C, cur);
    first = false;
    cur.clear();
  };
  Bytes head;
  head.u32(uses);
  head.u32(static_cast<std::uint32_t>(texts.size()));
  cur = head.b;
  for (const std::u16string& t : texts) {
    if (cur.size() + 5 > kMaxRecordData) flush();
    Bytes h;
    h.u16(static_cast<unsigned>(t.size()));
    h.u8(1);
    cur += h.b;
    for (char16_t c : t) {
      if (cur.size() + 2 > kMaxRecordData) {
        flush();
        cur.push_back('\x01');
      }
      cur.push_back(static_cast<char>(c & 0xFF));
      cur.push_back(static_cast<char>(c >> 8));
    }
  }
  flush();
}

std::string workbookStream(const std::vector<XlsSheet>& sheets) {
  for (const XlsSheet& s : sheets)
    if (s.rows > 65536 || s.cols > 256)
      throw std::runtime_error("資料太多, 無法輸出到 Excel 檔 (最多 65536 列, 256 欄).");

  // Texts go to the shared strings, in the order the cells come.
  std::vector<std::u16string> texts;
  std::vector<std::vector<std::uint32_t>> textIndex(sheets.size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    for (const XlsCell& cell : sheets[i].cells) {
      if (cell.row < 0 || cell.row >= 65536 || cell.col < 0 || cell.col >= 256)
        throw std::runtime_error("資料太多, 無法輸出到 Excel 檔 (最多 65536 列, 256 欄).");
      textIndex[i].push_back(static_cast<std::uint32_t>(texts.size()));
      if (!cell.number) texts.push_back(cell.wide.empty() ? platform::big5ToUtf16(cell.text) : cell.wide);
    }
  }

  Bytes globals;
  record(globals, 0x0809, bof(0x0005));
  {
    Bytes d;
    d.u16(1200);  // text is UTF-16
    record(globals, 0x0042, d.b);
  }
  {
    Bytes d;
    d.u16(0);
    d.u16(0);
    d.u16(0x4000);
    d.u16(0x2000);
    d.u16(0x0038);
    d.u16(0);
    d.u16(0);
    d.u16(1);
    d.u16(0x0258);
    record(globals, 0x003D, d.b);
  }
  // Fonts 0-3 plain (index 4 is never used), font 5 bold.
  for (int i = 0; i < 4; ++i) record(globals, 0x0031, font(false));
  record(globals, 0x0031, font(true));
  for (int d = 1; d <= 6; ++d) {
    if (d == 2) continue;
    Bytes f;
    const std::string code = "0." + std::string(static_cast<std::size_t>(d), '0');
    f.u16(static_cast<unsigned>(163 + d));
    f.u16(static_cast<unsigned>(code.size()));
    f.u8(0);
    f.bytes(code);
    record(globals, 0x041E, f.b);
  }
  for (int i = 0; i < 15; ++i) record(globals, 0x00E0, xf(0, 0, true, i == 0 ? 0 : 0xF4));
  record(globals, 0x00E0, xf(0, 0, false, 0));
  record(globals, 0x00E0, xf(5, 4, false, 0x0C));  // built-in format 4 is "#,##0.00"
  record(globals, 0x00E0, xf(0, 0, false, 0));
  // Plain numbers with 1 to 6 decimals: "0.00" is built in (2), the others
  // get formats of their own from 164 on.
  for (int d = 1; d <= 6; ++d) record(globals, 0x00E0, xf(0, d == 2 ? 2 : 163 + d, false, 0x04));
  {
    Bytes d;
    d.u16(0x8000);  // built-in style "Normal" on format 0
    d.u8(0);
    d.u8(0xFF);
    record(globals, 0x0293, d.b);
  }
  std::vector<std::size_t> boundSheetAt;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::string name = sheets[i].name.empty() ? "Sheet" + std::to_string(i + 1) : sheets[i].name;
    if (name.size() > 31) name.resize(31);
    boundSheetAt.push_back(globals.b.size());
    Bytes d;
    d.u32(0);  // filled in below
    d.u16(0);
    d.u8(static_cast<unsigned>(name.size()));
    d.u8(0);
    d.bytes(name);
    record(globals, 0x0085, d.b);
  }
  sharedStrings(globals, texts, static_cast<std::uint32_t>(texts.size()));
  record(globals, 0x000A, "");

  std::string body;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const XlsSheet& s = sheets[i];
    // Each sheet follows the globals and the sheets before it; its place goes into its sheet record.
    auto at = static_cast<std::uint32_t>(globals.b.size() + body.size());
    for (int k = 0; k < 4; ++k) globals.b[boundSheetAt[i] + 4 + k] = static_cast<char>((at >> (8 * k)) & 0xFF);

    Bytes sheet;
    record(sheet, 0x0809, bof(0x0010));
    const std::vector<unsigned> widths = fittedWidths(s);
    unsigned total = 0;
    for (unsigned w : widths) total += w / 256;
    {
      // Printed one page wide (as tall as it needs): a wide list shrinks to
      // the paper instead of spreading its columns over pages, and turns
      // across the page when upright would shrink it too far.
      Bytes d;
      d.u16(0x05C1);  // the usual sheet flags, with "fit to pages"
      record(sheet, 0x0081, d.b);
    }
    {
      Bytes d;
      d.u16(9);    // A4
      d.u16(100);  // scale (unused while fitting)
      d.u16(1);    // first page number
      d.u16(1);    // one page wide
      d.u16(0);    // as many pages tall as needed
      d.u16(total > kUprightPageChars ? 0x0000 : 0x0002);  // bit 1: upright
      d.u16(600);
      d.u16(600);
      d.f64(0.5);  // header and footer margins, inches
      d.f64(0.5);
      d.u16(1);  // copies
      record(sheet, 0x00A1, d.b);
    }
    {
      Bytes d;
      d.u32(0);
      d.u32(static_cast<std::uint32_t>(s.rows));
      d.u16(0);
      d.u16(static_cast<unsigned>(s.cols));
      d.u16(0);
      record(sheet, 0x0200, d.b);
    }
    for (std::size_t c = 0; c < widths.size(); ++c) {
      Bytes d;
      d.u16(static_cast<unsigned>(c));
      d.u16(static_cast<unsigned>(c));
      d.u16(widths[c]);  // 1/256 of a digit's width
      d.u16(kXfDefault);
      d.u16(0);
      d.u16(0);
      record(sheet, 0x007D, d.b);
    }
    for (std::size_t k = 0; k < s.cells.size(); ++k) {
      const XlsCell& cell = s.cells[k];
      Bytes d;
      d.u16(static_cast<unsigned>(cell.row));
      d.u16(static_cast<unsigned>(cell.col));
      d.u16(!cell.number    ? kXfDefault
            : cell.general ? kXfGeneralNumber + static_cast<unsigned>(std::clamp(cell.decimals, 0, 6))
                           : kXfBoldNumber);
      if (cell.number) {
        d.f64(cell.value);
        record(sheet, 0x0203, d.b);
      } else {
        d.u32(textIndex[i][k]);
        record(sheet, 0x00FD, d.b);
      }
    }
    {
      Bytes d;
      d.u16(i == 0 ? 0x06B6 : 0x00B6);  // the first sheet is the selected one
      d.u16(0);
      d.u16(0);
      d.u32(64);
      d.u16(0);
      d.u16(0);
      d.u32(0);
      record(sheet, 0x023E, d.b);
    }
    record(sheet, 0x000A, "");
    body += sheet.b;
  }
  return globals.b + body;
}

XlsSheet gridSheet(ui::TStringGrid& grid, int lastTextColumn) {
  XlsSheet sheet;
  sheet.rows = grid.RowCount();
  sheet.cols = grid.ColCount();
  if (sheet.rows > 65536 || sheet.cols > 256)
    throw std::runtime_error("資料太多, 無法輸出到 Excel 檔 (最多 65536 列, 256 欄).");
  for (int c = 0; c < sheet.cols; ++c) sheet.colWidths.push_back(grid.ColWidths[c]);
  // Texts stay texts; amounts in the columns after lastTextColumn become numbers.
  for (int r = 0; r < sheet.rows; ++r) {
    for (int c = 0; c < sheet.cols; ++c) {
      const std::string& s = grid.cell(c, r);
      if (s.empty()) continue;
      XlsCell cell{r, c, s, false, 0};
      if (lastTextColumn != -1 && c > lastTextColumn) {
        try {
          cell.value = parseAmount(s);
          cell.number = true;
          cell.text.clear();
        } catch (const EConvertError&) {
        }
      }
      sheet.cells.push_back(std::move(cell));
    }
  }
  return sheet;
}

// ---- text formats --------------------------------------------------------------------------

std::string csvField(const std::string& s) {
  bool quote = s.find_first_of(",\"\r\n") != std::string::npos ||
               (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string htmlText(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto u = static_cast<unsigned char>(s[i]);
    if (u >= 0x81 && i + 1 < s.size()) {  // a double-byte character is taken whole
      out += s[i];
      out += s[++i];
      continue;
    }
    switch (s[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': break;
      case '\n': out += "<br>"; break;
      default: out += s[i];
    }
  }
  return out;
}

std::string rtfText(const std::string& s) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto u = static_cast<unsigned char>(s[i]);
    auto escaped = [&](unsigned char b) {
      out += "\\'";
      out += hex[b >> 4];
      out += hex[b & 15];
    };
    if (u >= 0x81 && i + 1 < s.size()) {  // both bytes escaped: a trail byte may be \ { or }
      escaped(u);
      escaped(static_cast<unsigned char>(s[++i]));
    } else if (u >= 0x80) {
      escaped(u);
    } else if (s[i] == '\\' || s[i] == '{' || s[i] == '}') {
      out += '\\';
      out += s[i];
    } else if (s[i] == '\n') {
      out += "\\line ";
    } else if (s[i] != '\r') {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

void writeGridXls(ui::TStringGrid& grid, const std::string& path, int lastTextColumn) {
  writeFile(path, compoundFile(workbookStream({gridSheet(grid, lastTextColumn)})));
}

void writeSheetsXls(const std::vector<XlsSheet>& sheets, const std::string& path) {
  writeFile(path, compoundFile(workbookStream(sheets)));
}

void writeGridCsv(ui::TStringGrid& grid, const std::string& path) {
  std::string out;
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) {
      if (c > 0) out += ',';
      out += csvField(grid.cell(c, r));
    }
    out += "\r\n";
  }
  writeFile(path, out);
}

void writeGridHtml(ui::TStringGrid& grid, const std::string& path) {
  std::string out =
      "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">\r\n</head>\r\n"
      "<body>\r\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n";
  for (int r = 0; r < grid.RowCount(); ++r) {
    out += "<tr>";
    for (int c = 0; c < grid.ColCount(); ++c) out += "<td>" + htmlText(grid.cell(c, r)) + "</td>";
    out += "</tr>\r\n";
  }
  out += "</table>\r\n</body>\r\n</html>\r\n";
  writeFile(path, out);
}

void writeGridDoc(ui::TStringGrid& grid, const std::string& path) {
  std::string out = "{\\rtf1\\ansi\\ansicpg950\\deff0{\\fonttbl{\\f0\\fnil\\fcharset136 " + rtfText("細明體") +
                    ";}}\r\n\\f0\\fs20\r\n";
  for (int r = 0; r < grid.RowCount(); ++r) {
    out += "\\trowd\\trgaph60";
    int right = 0;
    for (int c = 0; c < grid.ColCount(); ++c) {
      right += std::max(1, grid.ColWidths[c]) * 15;  // twips at 96 pixels per inch
      out += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" + std::to_string(right);
    }
    out += "\r\n";
    for (int c = 0; c < grid.ColCount(); ++c) out += "\\pard\\intbl " + rtfText(grid.cell(c, r)) + "\\cell";
    out += "\\row\r\n";
  }
  out += "}\r\n";
  writeFile(path, out);
}
