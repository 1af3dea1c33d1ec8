/*
 * Drives a headless office suite to make workbooks for tests and to read workbooks back. A sheet
 * description becomes one flat ODF XML text, cell by cell, which is saved in a temporary folder
 * and converted to the wanted format. Reading goes the other way: a workbook is converted to CSV
 * for the shown texts, or to flat XML for merges, widths, formulas and number cells. Both
 * directions pass through one conversion step that runs the suite under a profile shared by the
 * whole process and throws when no output appears.
 */
#include "testing/office.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "platform/big5.h"
#include "testing/temp_dir.h"

namespace testing_support {

namespace {

// Texts come and go in Big5, the program's own encoding; the files are UTF-8.
std::string xmlText(const std::string& big5) {
  // Escaping works byte by byte after the conversion, because bytes of multi-byte UTF-8 characters
  // are all 0x80 or above and cannot match a case below. The double quote is escaped too, so the
  // result fits attribute values as well as element text.
  const std::string s = platform::big5ToUtf8(big5);
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Turns a column index counted from 0 into letters. There is no zero digit in this numbering,
// hence the minus one in both the remainder and the division: 27 becomes 28, which gives B and
// leaves 1, which gives A, so "AB"; 25 gives "Z" and 26 gives "AA".
std::string columnName(int c) {
  std::string s;
  for (++c; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

// "SUM(C2:D2)" in the document format's own notation: "of:=SUM([.C2:.D2])".
std::string odfFormula(const std::string& f) {
  std::string out = "of:=";
  for (std::size_t i = 0; i < f.size();) {
    // From i, capitals run up to j and the digits after them up to k; both runs may be empty.
    std::size_t j = i;
    while (j < f.size() && std::isupper(static_cast<unsigned char>(f[j]))) ++j;
    std::size_t k = j;
    while (k < f.size() && std::isdigit(static_cast<unsigned char>(f[k]))) ++k;
    // A cell reference needs both letters and digits and no opening parenthesis behind them. So
    // "LOG10(A1)" keeps LOG10 as a function name, copied in pieces, while A1 becomes "[.A1]".
    if (j > i && k > j && (k >= f.size() || f[k] != '(')) {
      std::string a = "." + f.substr(i, k - i);
      if (k < f.size() && f[k] == ':') {
        // The second corner is taken as the whole run of letters and digits after the colon, and
        // both corners must share one pair of brackets to form a range.
        std::size_t m = k + 1, n = m;
        while (n < f.size() && std::isalnum(static_cast<unsigned char>(f[n]))) ++n;
        out += "[" + a + ":." + f.substr(m, n - m) + "]";
        i = n;
      } else {
        out += "[" + a + "]";
        i = k;
      }
    } else {
      // Copies the capitals just scanned, or one character when there were none. The minimum of 1
      // keeps the loop moving on characters such as "(" or "+".
      out += f.substr(i, std::max<std::size_t>(1, j - i));
      i += std::max<std::size_t>(1, j - i);
    }
  }
  // The formula lands in an attribute, so comparison signs and quoted texts in it must be escaped.
  return xmlText(out);
}

// Builds the XML of one described cell, chosen by its first character. Numbers and dates are
// pasted in as given, without escaping, so they must already be in the form ODF expects: a point
// for decimals, dates as yyyy-mm-dd.
std::string cellXml(const std::string& c) {
  if (c.empty()) return "<table:table-cell/>";
  const std::string v = c.substr(1);
  // A Big5 character starts with a byte of 0x81 or above, so a Chinese text never looks like one
  // of these markers.
  switch (c[0]) {
    case '#':
      // A point right after "#" is a marker and not part of the number: "#.1234.5" stores 1234.5
      // with two decimals, and one half has to be written "#.0.5".
      if (!v.empty() && v[0] == '.')
        return "<table:table-cell table:style-name=\"ceThou2\" office:value-type=\"float\" office:value=\"" + v.substr(1) + "\"/>";
      return "<table:table-cell table:style-name=\"ceThou\" office:value-type=\"float\" office:value=\"" + v + "\"/>";
    case '=':
      return "<table:table-cell office:value-type=\"float\" office:value=\"" + v + "\"/>";
    case '@':
      return "<table:table-cell table:style-name=\"ceDate\" office:value-type=\"date\" office:date-value=\"" + v + "\"/>";
    case '%':
      return "<table:table-cell table:style-name=\"cePct\" office:value-type=\"percentage\" office:value=\"" + v + "\"/>";
    case '+':
      // No value is written beside the formula, so the result has to come from the suite's own
      // calculation.
      return "<table:table-cell table:style-name=\"ceThou2\" table:formula=\"" + odfFormula(v) + "\"/>";
    case '^': {
      // For "^title^4", v is "title^4", the caret is at 5 and span is 4, followed by a covered
      // cell repeated 3 times. The span must be at least 2 to keep that repeat positive, and the
      // title cannot hold a caret itself.
      std::size_t bar = v.find('^');
      const int span = std::atoi(v.c_str() + bar + 1);
      return "<table:table-cell table:number-columns-spanned=\"" + std::to_string(span) +
             "\" office:value-type=\"string\"><text:p>" + xmlText(v.substr(0, bar)) +
             "</text:p></table:table-cell><table:covered-table-cell table:number-columns-repeated=\"" +
             std::to_string(span - 1) + "\"/>";
    }
    case '\'':
      return "<table:table-cell office:value-type=\"string\"><text:p>" + xmlText(v) + "</text:p></table:table-cell>";
    default:
      // Here the first character belongs to the text, so the whole of c is written and not v.
      return "<table:table-cell office:value-type=\"string\"><text:p>" + xmlText(c) + "</text:p></table:table-cell>";
  }
}

std::string flatOds(const OfficeRows& rows, double widthCm) {
  // Starts at 1 so that an empty sheet still declares a column; a repeat count of 0 would not be
  // valid.
  std::size_t cols = 1;
  for (const auto& r : rows) cols = std::max(cols, r.size());
  // The cell style names declared here must match those cellXml writes, and each one points to its
  // number or date format through the data style name. A width of 2.5 is written as "2.500000cm".
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
      "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\" "
      "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
      "<office:automatic-styles>\n"
      "<number:date-style style:name=\"Dymd\"><number:year number:style=\"long\"/><number:month "
      "number:style=\"long\"/><number:day number:style=\"long\"/></number:date-style>\n"
      "<number:number-style style:name=\"Nthou\"><number:number number:decimal-places=\"0\" "
      "number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>\n"
      "<number:number-style style:name=\"Nthou2\"><number:number number:decimal-places=\"2\" "
      "number:min-decimal-places=\"2\" number:min-integer-digits=\"1\" number:grouping=\"true\"/></number:number-style>\n"
      "<number:percentage-style style:name=\"Npct\"><number:number number:decimal-places=\"1\" "
      "number:min-decimal-places=\"1\" number:min-integer-digits=\"1\"/><number:text>%</number:text></number:percentage-style>\n"
      "<style:style style:name=\"ceDate\" style:family=\"table-cell\" style:data-style-name=\"Dymd\"/>\n"
      "<style:style style:name=\"ceThou\" style:family=\"table-cell\" style:data-style-name=\"Nthou\"/>\n"
      "<style:style style:name=\"ceThou2\" style:family=\"table-cell\" style:data-style-name=\"Nthou2\"/>\n"
      "<style:style style:name=\"cePct\" style:family=\"table-cell\" style:data-style-name=\"Npct\"/>\n"
      "<style:style style:name=\"coW\" style:family=\"table-column\"><style:table-column-properties "
      "style:column-width=\"" + std::to_string(widthCm) + "cm\"/></style:style>\n"
      "</office:automatic-styles>\n<office:body><office:spreadsheet><table:table table:name=\"Sheet1\">\n"
      "<table:table-column table:style-name=\"coW\" table:number-columns-repeated=\"" + std::to_string(cols) + "\"/>\n";
  for (const auto& r : rows) {
    x += "<table:table-row>";
    // A merged cell also writes the cells it covers, so the entry after "^title^4" at the start of
    // a row lands in column E.
    for (const auto& c : r) x += cellXml(c);
    x += "</table:table-row>\n";
  }
  x += "</table:table></office:spreadsheet></office:body></office:document>\n";
  return x;
}

// The profile folder is made on the first call and kept until the process ends, so later
// conversions reuse it. The folder must be set up before the URL that is built from its path.
const std::string& profileUrl() {
  static TempDir profile;
  static const std::string url = "file://" + profile.path();
  return url;
}

// The office suite converts `source` into `folder` with `filter`; returns the output's path.
std::string convert(const std::string& source, const std::string& filter, const std::string& ext,
                    const std::string& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  // The single quotes hold together filters and paths with spaces or parentheses, so none of these
  // strings may contain a single quote. A conversion running past 180 seconds is ended by timeout
  // with a non-zero status.
  const std::string command = "timeout 180 soffice -env:UserInstallation=" + profileUrl() +
                              " --headless --norestore --convert-to '" + filter + "' --outdir '" + folder + "' '" +
                              source + "' >/dev/null 2>&1";
  const int rc = std::system(command.c_str());
  // The suite names its output after the source: "a/b.xls" converted to pdf gives "b.pdf" in the
  // folder. The extension is passed apart from the filter because a filter may carry options, as
  // the CSV one does.
  const std::string out = folder + "/" + fs::path(source).stem().string() + "." + ext;
  // The exit status alone does not count as success; the expected file must be there too.
  if (rc != 0 || !fs::exists(out)) throw std::runtime_error("the office suite could not convert " + source);
  return out;
}

// Reads the bytes unchanged; a file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

std::string officeWorkbook(const OfficeRows& rows, const std::string& folder, const std::string& stem,
                           const std::string& format, double colWidthCm) {
  TempDir work;
  const std::string source = work.file(stem + ".fods");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the suite opens it.
  std::ofstream(source, std::ios::binary) << flatOds(rows, colWidthCm);
  // The format name serves as both filter and extension, and the output goes to a subfolder apart
  // from the source.
  const std::string made = convert(source, format, format, work.file("out"));
  std::filesystem::create_directories(folder);
  const std::string target = folder + "/" + stem + "." + format;
  std::filesystem::copy_file(made, target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

OfficeRows officeShownRows(const std::string& workbook) {
  TempDir work;
  // Comma, double quote, UTF-8, from line 1, ..., cells saved as shown.
  const std::string csv = readAll(convert(workbook, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true",
                                          "csv", work.file("out")));
  // One row is open from the start, so rows.back() is valid for the first field.
  OfficeRows rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    // The split is done on UTF-8 bytes; the conversion to Big5 waits until the fields are whole.
    const char c = csv[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one, while commas and line breaks are plain text.
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') field += csv[++i];
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(std::move(field));
      // A moved-from string has no promised content, so it is cleared before the next field.
      field.clear();
    } else if (c == '\n' || c == '\r') {
      // A CR and LF pair ends one row, not two.
      if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') ++i;
      rows.back().push_back(std::move(field));
      field.clear();
      rows.emplace_back();
    } else {
      field += c;
    }
  }
  // Keeps a last field that no line break follows.
  if (!field.empty()) rows.back().push_back(std::move(field));
  // Only blanks at the end are dropped, so positions still match the sheet: "a,,b,," becomes "a",
  // "", "b". A wholly blank sheet gives no rows.
  for (auto& r : rows) {
    for (std::string& f : r) f = platform::utf8ToBig5(f);
    while (!r.empty() && r.back().empty()) r.pop_back();
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::string officePdf(const std::string& workbook, const std::string& folder) {
  return convert(workbook, "pdf", "pdf", folder);
}

OfficeLayout officeLayout(const std::string& workbook) {
  TempDir work;
  const std::string fods = convert(workbook, "fods", "fods", work.file("out"));
  pugi::xml_document doc;
  if (!doc.load_file(fods.c_str())) throw std::runtime_error("unreadable " + fods);
  OfficeLayout out;
  std::map<std::string, double> widths;
  // pugixml does not resolve namespaces, so elements and attributes are matched by the literal
  // prefixes the suite writes.
  for (pugi::xpath_node n : doc.select_nodes("//style:style[@style:family='table-column']")) {
    std::string w = n.node().child("style:table-column-properties").attribute("style:column-width").value();
    // atof stops at the unit, which then decides the scale: "1in" becomes 2.54 and "25mm" becomes
    // 2.5; a value with neither unit is taken as centimetres.
    double v = std::atof(w.c_str());
    if (w.find("in") != std::string::npos) v *= 2.54;
    else if (w.find("mm") != std::string::npos) v /= 10;
    widths[n.node().attribute("style:name").value()] = v;
  }
  pugi::xml_node table = doc.select_node("//table:table").node();
  for (pugi::xml_node col : table.children("table:table-column")) {
    const int repeat = std::max(1, col.attribute("table:number-columns-repeated").as_int(1));
    // One column element can stand for a long run of equal columns, so the list stops at 64
    // entries. A style without a recorded width gives 0.
    for (int k = 0; k < repeat && out.columnWidthsCm.size() < 64; ++k)
      out.columnWidthsCm.push_back(widths[col.attribute("table:style-name").value()]);
  }
  int row = 0;
  for (pugi::xml_node r : table.children("table:table-row")) {
    const int rowRepeat = std::max(1, r.attribute("table:number-rows-repeated").as_int(1));
    int col = 0;
    for (pugi::xml_node c : r.children()) {
      const std::string name = c.name();
      // Other child elements take up no column and must not move the count.
      if (name != "table:table-cell" && name != "table:covered-table-cell") continue;
      const int span = c.attribute("table:number-columns-spanned").as_int(1);
      const int rowSpan = c.attribute("table:number-rows-spanned").as_int(1);
      // Both row and col count from 0. With row 0, col 0, span 4 and rowSpan 1 the range is
      // "A1:D1"; row + rowSpan is already the last row counted from 1.
      if (name == "table:table-cell" && (span > 1 || rowSpan > 1))
        out.merged.push_back(columnName(col) + std::to_string(row + 1) + ":" + columnName(col + span - 1) +
                             std::to_string(row + rowSpan));
      // A missing attribute reads as an empty string, so the test on *f passes only real formulas.
      if (const char* f = c.attribute("table:formula").value(); *f)
        out.formulas.emplace_back(columnName(col) + std::to_string(row + 1), f);
      // Dates and currency count as numbers here. A repeated cell is listed once per column, up to
      // 64, but a repeated row only under its first row number.
      const std::string type = c.attribute("office:value-type").value();
      if (type == "float" || type == "percentage" || type == "currency" || type == "date")
        for (int k = 0; k < std::max(1, c.attribute("table:number-columns-repeated").as_int(1)) && k < 64; ++k)
          out.numberCells.push_back(columnName(col + k) + std::to_string(row + 1));
      // The full repeat is added even where the listing above stopped at 64, or the cells after it
      // would get wrong names.
      col += std::max(1, c.attribute("table:number-columns-repeated").as_int(1));
    }
    row += rowRepeat;
    // Ends the walk once the row count has passed this limit, which a single long run of repeated
    // rows can do.
    if (row > 70000) break;
  }
  return out;
}

}  // namespace testing_support
