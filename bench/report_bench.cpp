// report_bench: a 40-line roll receipt built from its template and printed
// in two copies on a raw receipt printer (ESC/POS encoding and the write
// included), as the till does at checkout; then ten kitchen tickets in a
// row, as an order saved with ten kitchen printers prints them.
//
//   report_bench [rounds]      (default 200) prints median and 99th percentile
#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/headless.h"
#include "ui/raw_printer.h"
#include "ui/report.h"

namespace {

using namespace ui;
using Clock = std::chrono::steady_clock;

// The template's names tie it to code elsewhere: the bracketed fields are answered by name in
// main's OnGetValue, which also looks up Child1, and PrinterName must equal the name main
// registers as a raw printer.
void buildReceipt(TReport& report) {
  report.Page = {76, 0, 3, 3, 3, 3};
  report.PrinterName = "收據機";
  report.Copies = 2;
  auto text = [&](TReportBand& band, const char* name, int left, int top, int width, const char* content,
                  TAlignment align = TAlignment::taLeftJustify) {
    TReportObject& o = report.addObject(band, TReportObjectKind::Text, name, left, top, width, 18);
    o.Text = content;
    o.Alignment = align;
    o.Font.Height = -12;
  };
  TReportBand& title = report.addBand(TBandKind::ReportTitle, "ReportTitle1", 60);
  text(title, "Memo1", 0, 0, 270, "Sales Memo", TAlignment::taCenter);
  text(title, "Memo2", 0, 20, 270, "Invoice No.: [invoice_no]");
  text(title, "Memo3", 0, 40, 270, "Date: [date]  Sales: [employee]");
  TReportBand& line = report.addBand(TBandKind::MasterData, "MasterData1", 20);
  // The link is by name and is set before the Child1 band exists, so both strings must change
  // together.
  line.Child = "Child1";
  text(line, "Memo4", 0, 0, 140, "[product_name]");
  text(line, "Memo5", 140, 0, 40, "[quantity]", TAlignment::taRightJustify);
  text(line, "Memo6", 180, 0, 90, "[amount]", TAlignment::taRightJustify);
  TReportBand& child = report.addBand(TBandKind::Child, "Child1", 20);
  text(child, "Memo7", 10, 0, 260, "[sale_remark]");
  TReportBand& summary = report.addBand(TBandKind::Summary, "ReportSummary1", 150);
  text(summary, "Memo8", 0, 0, 270, "Total Qty: [totalQuantity]  Total: [totalAmount]");
  TReportObject& qr = report.addObject(summary, TReportObjectKind::Picture, "Picture1", 80, 24, 105, 105);
  TBitmap code;
  code.setSize(63, 63);
  // A fixed pattern of 3-pixel squares, 21 by 21, so every run encodes the same picture. Square
  // (0,0) gives 0 and is black, (1,0) gives 7 % 5 = 2 and stays unset, (1,1) gives 10 % 5 = 0 and
  // is black.
  for (int y = 0; y < 63; ++y)
    for (int x = 0; x < 63; ++x)
      if (((x / 3) * 7 + (y / 3) * 3) % 5 < 2) code.setPixel(x, y, 0xFF000000u);
  qr.setPictureData(encodeBmp(code));
  TReportBand& footer = report.addBand(TBandKind::PageFooter, "PageFooter1", 20);
  text(footer, "Memo9", 0, 0, 270, "Thank you & Have a Nice Day!", TAlignment::taCenter);
}

// All in milliseconds. Wall and processor times are sorted apart, so the two medians may come from
// different rounds.
struct Times {
  double median, p99, cpuMedian;
};

// Counts the calling thread only; work done on another thread would show in the wall time but not
// here. Only differences between two readings are used.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Needs at least one round, since the results are read from the sorted lists by index; both calls
// in main clamp to 1.
template <class F>
Times measure(int rounds, F&& f) {
  std::vector<double> ms, cpu;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    double c0 = threadCpuMs();
    f();
    cpu.push_back(threadCpuMs() - c0);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  // With 200 rounds the median is entry 100 and the 99th percentile entry 198, the second longest;
  // with 20 rounds it is entry 19, the longest.
  return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and becomes one round.
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  headless::install();
  setRawPrinters({{"收據機", RawPrinter{"/dev/null", {}, 0}}});
  TReportDataSet data(nullptr, "ArrayDS");
  TReport report(nullptr, "frxReport1");
  report.DataSet = &data;
  buildReceipt(report);
  data.RecordCount = 40;
  const std::map<std::string, std::string> fixed = {
      {"quantity", "2"}, {"amount", "100.00"}, {"sale_remark", "少冰 半糖"}, {"invoice_no", "A0012345"}};
  // Asking for product_name also decides whether the remark band shows for that record: numbers
  // divisible by 4, so 10 of 40 counted from 0.
  data.OnGetValue = [&](const std::string& name, std::string& value) {
    if (name == "product_name") {
      value = "珍珠奶茶 ";
      value += std::to_string(data.RecNo + 1);
      report.findObject("Child1")->Visible = data.RecNo % 4 == 0;
      return;
    }
    auto it = fixed.find(name);
    // A field without a fixed value, such as date or totalAmount, prints its own name.
    value = it != fixed.end() ? it->second : name;
  };
  std::size_t bytes = 0;
  Times receipt = measure(rounds, [&] {
    report.prepare();
    report.print();
  });
  {
    // Encoded once more outside the timing, only to learn the size. It reads the pages left by the
    // last prepare, so it must follow the receipt rounds.
    PrintJob job;
    job.paperWidthMm = report.Prepared().PaperWidthMm();
    job.copies = 2;
    job.pages = {report.Prepared().Page(1)};
    bytes = encodeEscPos(job, 45).size();
  }
  // Each round prepares and prints the same report ten times, and its time covers all ten; 200
  // rounds become 20 here.
  Times tickets = measure(std::max(1, rounds / 10), [&] {
    for (int printer = 0; printer < 10; ++printer) {
      report.prepare();
      report.print();
    }
  });
  // Wall time, and the thread's own processor time (what the work costs
  // when the machine is not shared).
  std::printf("40-line roll receipt, 2 copies, raw ESC/POS (%zu bytes): median %.2f ms, p99 %.2f ms, cpu median %.2f ms\n",
              bytes, receipt.median, receipt.p99, receipt.cpuMedian);
  std::printf("ten kitchen tickets in a row: median %.1f ms, p99 %.1f ms, cpu median %.1f ms\n", tickets.median,
              tickets.p99, tickets.cpuMedian);
  return 0;
}
