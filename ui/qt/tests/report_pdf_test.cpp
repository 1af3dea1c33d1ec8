// A receipt built from a template with the Qt back end's text measures,
// written as PDF, read back with pdftotext and turned into a picture with
// pdftoppm (kept under ZORVANTA_SCREENSHOT_DIR for a person to look at).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/big5.h"
#include "testing/temp_dir.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/tests/qt_test_support.h"
#include "ui/report.h"

namespace {

using namespace ui;

// Returns what the command wrote to standard output. The exit status is dropped and a failed popen
// gives an empty string, so a missing tool shows up only as a failed expectation in the caller.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // Appending by count keeps zero bytes and output longer than one buffer.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The sources are UTF-8 while the report's texts are Big5, so Chinese literals pass through here.
// Plain ASCII ones are given directly.
std::string b5(const char* utf8) { return platform::utf8ToBig5(utf8); }

TEST(ReportPdfTest, BuiltReceiptWritesAsPdfWithItsLines) {
  qt_test::installQt();
  TReportDataSet data(nullptr, "ArrayDS");
  TReport report(nullptr, "frxReport1");
  report.DataSet = &data;
  report.Page = {76, 0, 3, 3, 3, 3};
  // Adds a text object 20 high to the band and returns a reference, so that the caller can still
  // change it, as the title does with its font style.
  auto text = [&](TReportBand& band, const char* name, int left, int top, int width, const std::string& content,
                  TAlignment align = TAlignment::taLeftJustify, int height = -12) -> TReportObject& {
    TReportObject& o = report.addObject(band, TReportObjectKind::Text, name, left, top, width, 20);
    o.Text = content;
    o.Alignment = align;
    o.Font.Height = height;
    o.Font.Name = "WenQuanYi Micro Hei";
    return o;
  };
  TReportBand& title = report.addBand(TBandKind::ReportTitle, "ReportTitle1", 50);
  text(title, "Memo1", 0, 0, 270, "Sales Memo", TAlignment::taCenter, -18).Font.Style = fsBold;
  text(title, "Memo2", 0, 26, 270, b5("Invoice No.: [invoice_no]"));
  report.addObject(title, TReportObjectKind::Line, "Line1", 0, 48, 270, 0);
  TReportBand& line = report.addBand(TBandKind::MasterData, "MasterData1", 22);
  text(line, "Memo3", 0, 0, 170, "[product_name]");
  text(line, "Memo4", 170, 0, 100, "[amount]", TAlignment::taRightJustify);
  TReportBand& summary = report.addBand(TBandKind::Summary, "ReportSummary1", 80);
  text(summary, "Memo5", 0, 0, 270, b5("Total: [totalAmount]"), TAlignment::taRightJustify);
  TReportObject& code = report.addObject(summary, TReportObjectKind::Barcode, "BarCode1", 20, 24, 230, 50);
  code.Text = "[invoice_no]";
  TReportBand& footer = report.addBand(TBandKind::PageFooter, "PageFooter1", 22);
  text(footer, "Memo6", 0, 0, 270, "Thank you & Have a Nice Day!", TAlignment::taCenter);
  const std::vector<std::pair<std::string, std::string>> lines = {
      {b5("珍珠奶茶"), "50"}, {b5("紅茶"), "30"}, {b5("咖啡"), "40"}};
  // Has to agree with the three entries in lines, because at() throws when RecNo runs past them.
  // The amounts 50, 30 and 40 add up to the 120 given for totalAmount.
  data.RecordCount = 3;
  // Answers each bracketed field by name, using RecNo as a zero-based index. It captures data and
  // lines by reference, so both must outlive prepare().
  data.OnGetValue = [&](const std::string& name, std::string& value) {
    if (name == "product_name") value = lines.at(static_cast<std::size_t>(data.RecNo)).first;
    else if (name == "amount") value = lines.at(static_cast<std::size_t>(data.RecNo)).second;
    else if (name == "invoice_no") value = "A0012345";
    else if (name == "totalAmount") value = "120";
  };
  report.prepare();
  ASSERT_EQ(report.PageCount(), 1);

  const TPrintDocument& doc = report.Prepared();
  PrintJob job;
  job.paper = doc.PaperSize();
  job.paperWidthMm = doc.PaperWidthMm();
  job.paperHeightMm = doc.PaperHeightMm();
  // Pages are numbered from 1, and the page count asserted above makes this one exist.
  job.pages = {doc.Page(1)};
  testing_support::TempDir dir;
  const std::string pdf = dir.file("receipt.pdf");
  ASSERT_TRUE(qt::writePdf(job, pdf));

  std::string texts = run("pdftotext -layout '" + pdf + "' -");
  // Each search starts where the last text was found, so the texts must also come in receipt
  // order. A miss leaves the position alone, and the later texts are still checked.
  std::size_t at = 0;
  for (const char* want : {"Sales Memo", "Invoice No.: A0012345", "珍珠奶茶", "50", "紅茶", "30", "咖啡", "40",
                           "Total: 120", "Thank you & Have a Nice Day!"}) {
    std::size_t p = texts.find(want, at);
    EXPECT_NE(p, std::string::npos) << want << " in\n" << texts;
    if (p != std::string::npos) at = p;
  }
  // The page is the receipt's own length: one page of 76 mm by the content.
  std::string info = run("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  // 76 mm is 76 / 25.4 * 72 = 215.4 points. The height is left open because it follows the
  // content.
  EXPECT_NE(info.find("Page size:       215 x "), std::string::npos) << info;

  const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR");
  std::string png = keep ? std::string(keep) + "/receipt" : dir.file("receipt");
  // With -singlefile pdftoppm adds just ".png" to the name, without a page number, which is the
  // name opened below.
  run("pdftoppm -png -r 150 -singlefile '" + pdf + "' '" + png + "'");
  // run() reports no failure, so opening the picture is the proof that it was made.
  FILE* f = std::fopen((png + ".png").c_str(), "rb");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
}

}  // namespace
