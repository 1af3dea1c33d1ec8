// label_bench: a goods-received note's labels as the clerk prints them, timed
// at the till on the headless back end: the terminal's default sheet (A4,
// 3 x 10 labels) loaded into the label form, 300 EAN-13 labels drawn one
// per unit over 10 pages, and the pages handed to the printer. The peer is
// the same run of Code 128B labels (the bars libzint makes without check
// digits or padding).
//
//   label_bench [--labels N] [--rounds N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/layouts/label_barcode.h"
#include "client/setup/barcode_net_form.h"
#include "client/setup/label_sheet.h"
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
  std::printf("%-40s %8.2f %8.2f %8.2f ms (median, 90th, longest)\n", what, at(0.5), at(0.9), times.back());
}

void run(int code, int labels) {
  TBarcodeNetForm designer(nullptr);
  LabelSheet sheet(designer);
  designer.code.setItemIndex(code);
  designer.refreshPreview();
  designer.id.setText("P0001");
  designer.string1.setText("招牌凍檸檬茶");
  designer.price.setText("35.00");
  designer.barcode.setText("471123456789");
  sheet.place(labels);
  designer.printActionExecute(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  int labels = 300, rounds = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--labels") == 0) labels = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  testing_support::TempDir dir;
  if (::chdir(dir.path().c_str()) != 0) return 1;
  ui::headless::install();
  ui::headless::current().printers = {"標籤機"};
  ui::headless::current().defaultPrinterIndex = 0;
  std::printf("%d labels, %d rounds\n", labels, rounds);
  measure("EAN-13 labels: drawn and printed", rounds, [&] { run(label_barcode::ean13, labels); });
  measure("Code 128B labels: drawn and printed", rounds, [&] { run(label_barcode::code128B, labels); });
  return 0;
}
