// label_bench: a goods-received note's labels as the clerk prints them, timed
// at the till on the headless back end: the terminal's default sheet (A4,
// 3 x 10 labels) loaded into the label form, 300 EAN-13 labels drawn one
// per unit over 10 pages, and the pages handed to the printer. The peer is
// the same run of Code 128B labels (the bars libzint makes without check
// digits or padding).
//
//   label_bench [--labels N] [--rounds N]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_options.h"
#include "bench/print_timing.h"
#include "client/layouts/label_barcode.h"
#include "client/setup/barcode_net_form.h"
#include "client/setup/label_sheet.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"

namespace {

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
    if (std::strcmp(argv[i], "--labels") == 0)
      labels = static_cast<int>(bench_options::readNumber("label_bench", "--labels", argv[i + 1], 1, 100000));
    if (std::strcmp(argv[i], "--rounds") == 0)
      rounds = static_cast<int>(bench_options::readNumber("label_bench", "--rounds", argv[i + 1], 1, 100000));
  }
  testing_support::TempDir dir;
  if (::chdir(dir.path().c_str()) != 0) return 1;
  ui::headless::install();
  ui::headless::current().printers = {"標籤機"};
  ui::headless::current().defaultPrinterIndex = 0;
  std::printf("%d labels, %d rounds\n", labels, rounds);
  print_timing::measure("EAN-13 labels: drawn and printed", rounds, [&] { run(label_barcode::ean13, labels); });
  print_timing::measure("Code 128B labels: drawn and printed", rounds, [&] { run(label_barcode::code128B, labels); });
  return 0;
}
