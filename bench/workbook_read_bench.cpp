// workbook_read_bench: reading a large workbook the way the imports do,
// against the reader this one replaced (values through FreeXL alone, each
// cell as its stored value), in the same run.
//
//   workbook_read_bench [--rows N]
//
// A sheet of N rows and 17 columns, texts and amounts ("#,##0.00"), written
// as .xls (and, through the wrapper, as .xlsx); each reader opens it and
// reads every cell's text. Times are the best of three.
#include <freexl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/grid_export.h"
#include "common/jov_excel.h"
#include "common/workbook_reader.h"
#include "common/xls_file.h"
#include "testing/temp_dir.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The previous reader: every cell's stored value as text, no formats.
std::size_t valuesOnly(const std::string& path) {
  const void* book = nullptr;
  if (freexl_open(path.c_str(), &book) != FREEXL_OK) return 0;
  std::size_t bytes = 0;
  unsigned int rows = 0;
  unsigned short cols = 0;
  freexl_select_active_worksheet(book, 0);
  freexl_worksheet_dimensions(book, &rows, &cols);
  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < cols; ++c) {
      FreeXL_CellValue v;
      if (freexl_get_cell_value(book, r, c, &v) != FREEXL_OK) continue;
      char text[64];
      if (v.type == FREEXL_CELL_DOUBLE) bytes += static_cast<std::size_t>(std::snprintf(text, sizeof text, "%g", v.value.double_value));
      else if (v.type == FREEXL_CELL_INT) bytes += std::to_string(v.value.int_value).size();
      else if (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT) bytes += std::strlen(v.value.text_value);
    }
  }
  freexl_close(book);
  return bytes;
}

std::size_t shownTexts(const std::string& path, int rows) {
  TJovExcel excel(path);
  std::size_t bytes = 0;
  for (int r = 1; r <= rows + 1; ++r)
    for (int c = 1; c <= 17; ++c) bytes += excel.getCellText(c, r).size();
  return bytes;
}

template <typename F>
double best(F&& f) {
  double b = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    b = std::min(b, secondsSince(start));
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 60000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);
  testing_support::TempDir dir;
  const std::string xls = dir.file("large.xls"), xlsx = dir.file("large.xlsx");
  XlsSheet sheet;
  sheet.rows = rows + 1;
  sheet.cols = 17;
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c < 17; ++c) {
      XlsCell cell{r, c, "P" + std::to_string(r) + "-" + std::to_string(c), false, 0};
      if (r > 0 && c >= 8) {
        cell.number = true;
        cell.value = r * 10.5 + c;
        cell.text.clear();
      }
      sheet.cells.push_back(std::move(cell));
    }
  }
  writeSheetsXls({sheet}, xls);
  {
    TJovExcel copy(xls);  // the same cells as they show, saved zipped
    copy.save(xlsx);
  }
  std::size_t a = 0, b = 0, x = 0;
  const double before = best([&] { a = valuesOnly(xls); });
  const double after = best([&] { b = shownTexts(xls, rows); });
  const double zipped = best([&] { x = shownTexts(xlsx, rows); });
  std::size_t formatted = 0;
  const double formats = best([&] { formatted = readXlsCellFormats(readWorkbookStream(xls)).sheets.at(0).size(); });
  const double model = best([&] { formatted += readWorkbookFile(xls).sheets.at(0).cells.size(); });
  std::printf("cells %d x 17\n", rows + 1);
  std::printf(".xls  values through FreeXL alone (before): %8.3f s  (%zu bytes of text)\n", before, a);
  std::printf(".xls  shown texts, formats applied (now):    %8.3f s  (%zu bytes of text)  ratio %.2f\n", after, b,
              after / before);
  std::printf(".xlsx shown texts through orcus (new):       %8.3f s  (%zu bytes of text)\n", zipped, x);
  std::printf("  of the .xls read: cell formats from the records %.3f s, the values and formats read %.3f s (%zu)\n",
              formats, model, formatted);
  return 0;
}
