// receipt_bench: a sale's receipt as the checkout prints it, timed at the
// till on the headless back end: the print form made, a 40-line sale built
// (roll paper: one page as long as the sale; sheet paper: the branch's
// default layout, ten lines a page), a totals line drawn and the job handed
// to the printer, then the form freed. The peer of each is the same build
// without the form made anew (what a form kept between sales would cost).
//
//   receipt_bench [--lines N] [--rounds N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/setup/pos_receipt_form.h"
#include "client/setup/receipt_form.h"
#include "common/lang_form.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"

namespace {

double millisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void measure(const char* what, int rounds, const std::function<void()>& step) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    step();
    times.push_back(millisSince(start));
    ui::headless::current().printJobs.clear();
  }
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))]; };
  std::printf("%-44s %8.3f %8.3f %8.3f ms (median, 90th, longest)\n", what, at(0.5), at(0.9), times.back());
}

layout_drawing::LineRows sale(int lines) {
  layout_drawing::LineRows rows;
  for (int n = 1; n <= lines; ++n) {
    std::array<std::string, 16> l{};
    l[1] = std::to_string(4710000 + n);
    l[2] = "招牌凍檸檬茶 少冰少甜 加珍珠 " + std::to_string(n);
    l[3] = "2";
    l[4] = "32.00";
    l[5] = "64.00";
    l[8] = "35.00";
    rows.push_back(l);
  }
  return rows;
}

void rollReceipt(TPOSReceiptForm& f, const layout_drawing::LineRows& lines) {
  f.buildReceipt(lines, "17/12/2026 10:00", "S000123", false);
  ui::TCanvas& c = f.page.Canvas();
  c.Font = f.tableFont;
  const int y = f.tableBottomUnits / 100 + 5;
  layout_drawing::textAt(c, f.tableLeft, y, "總額:");
  layout_drawing::textEndingAt(c, f.tableRight() - 10, y, "2,560.00");
  f.page.setCustomPaperSize(f.pageWidth, y + 5);
  f.printReceipt();
}

void pageInvoice(TReceiptForm& f, const layout_drawing::LineRows& lines) {
  f.buildInvoice(lines, "黃小姐", "17/12/2026", "S000123");
  ui::TCanvas& c = f.page.Canvas();
  c.Font = f.tableFont();
  const int y = f.tableBottomUnits / 100 + 5;
  layout_drawing::textAt(c, f.tableRightMm - 30, y, "總額:");
  layout_drawing::textEndingAt(c, f.tableRightMm, y, "2,560.00");
  f.printInvoice("");
}

}  // namespace

int main(int argc, char** argv) {
  int lines = 40, rounds = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--lines") == 0) lines = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  testing_support::TempDir dir;
  if (::chdir(dir.path().c_str()) != 0) return 1;
  TLForm::setWorkingFolder(dir.path());
  ui::headless::install();
  ui::headless::current().printers = {"收據機"};
  ui::headless::current().defaultPrinterIndex = 0;
  const layout_drawing::LineRows rows = sale(lines);
  std::printf("%d lines, %d rounds\n", lines, rounds);

  measure("roll receipt: form made, built, printed", rounds, [&] {
    auto f = std::make_unique<TPOSReceiptForm>(nullptr);
    rollReceipt(*f, rows);
  });
  {
    TPOSReceiptForm kept(nullptr);
    measure("roll receipt: built, printed (form kept)", rounds, [&] { rollReceipt(kept, rows); });
  }
  measure("page invoice: form made, built, printed", rounds, [&] {
    auto f = std::make_unique<TReceiptForm>(nullptr);
    pageInvoice(*f, rows);
  });
  {
    TReceiptForm kept(nullptr);
    measure("page invoice: built, printed (form kept)", rounds, [&] { pageInvoice(kept, rows); });
  }
  return 0;
}
