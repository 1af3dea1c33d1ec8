// Receipts from report templates, headless: the QR bitmap writer checked
// byte by byte and read back by a scanner, the receipt form filled as the
// order screens fill it and printed, its recorded job read line by line,
// and a raw receipt printer's bytes read from its device file.
#include <gtest/gtest.h>
#include <qrencode.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/dialogs/qr_bitmap.h"
#include "client/dialogs/receipt_fr_form.h"
#include "client/dialogs/tests/program_folder_test.h"
#include "client/session/session.h"
#include "platform/big5.h"
#include "platform/clock.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"
#include "ui/raw_printer.h"
#include "ui/testing/barcode_reader.h"
#include "ui/testing/ui_test.h"
#include "ui/testing/designer_driver.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::int32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

// A fresh program folder, also the current folder (the QR scratch files
// go there), with one printer.
class ReceiptTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ui::headless::current().printers = {"Receipt"};
    ui::headless::current().defaultPrinterIndex = 0;
  }
  static void fillOrder(TReceiptFRForm& f) {
    f.grid.setRowCount(1);
    addGridRow(f, {"4711", "1", "咖啡", "2", "50", "100", "飲品", "50", "50", "100", "L1", "", "咖啡"});
    addGridRow(f, {"4712", "2", "紅茶", "1", "30", "30", "飲品", "30", "30", "100", "L2", "", "紅茶"});
    f.label("invoice_no").Caption = "S0001234";
    f.label("date").Caption = "2026/12/17";
    f.label("employee").Caption = "ADMIN";
    f.label("totalQuantity").Caption = "3";
    f.label("totalAmount").Caption = "130";
    f.label("payment1").Caption = "現金";
    f.label("payment1_amount").Caption = "130";
  }
};

TEST_F(ReceiptTest, TheQRBitmapIsTheCodeModuleByModule) {
  ASSERT_TRUE(writeQRCodeBitmap("123", "data.bmp", 3));
  const std::string bmp = slurp("data.bmp");
  ASSERT_EQ(bmp.size(), 12150u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(le32(bmp, 2), 12150);
  EXPECT_EQ(le32(bmp, 10), 54);
  EXPECT_EQ(le32(bmp, 14), 40);
  EXPECT_EQ(le32(bmp, 18), 63);
  EXPECT_EQ(le32(bmp, 22), -63);
  EXPECT_EQ(bmp[28], 24);
  // Every module as the encoder made it; rows of 192 bytes, padding white.
  QRcode* code = QRcode_encodeString("123", 0, QR_ECLEVEL_H, QR_MODE_KANJI, 1);
  ASSERT_NE(code, nullptr);
  ASSERT_EQ(code->width, 21);
  int wrong = 0;
  for (int y = 0; y < 63; ++y) {
    const std::size_t row = 54 + static_cast<std::size_t>(y) * 192;
    for (int x = 0; x < 63; ++x) {
      const bool dark = code->data[(y / 3) * 21 + x / 3] & 1;
      for (int b = 0; b < 3; ++b)
        if (static_cast<unsigned char>(bmp[row + static_cast<std::size_t>(x) * 3 + b]) != (dark ? 0 : 0xFF)) ++wrong;
    }
    for (int pad = 189; pad < 192; ++pad)
      if (static_cast<unsigned char>(bmp[row + static_cast<std::size_t>(pad)]) != 0xFF) ++wrong;
  }
  QRcode_free(code);
  EXPECT_EQ(wrong, 0);
  ui::TBitmap picture;
  ASSERT_TRUE(ui::decodeImage(bmp, picture));
  EXPECT_EQ(scanPrinted(picture), Lines{"123"});

  // Module size 4: rows of 252 bytes, no padding.
  ASSERT_TRUE(writeQRCodeBitmap("123", "data4.bmp", 4));
  EXPECT_EQ(slurp("data4.bmp").size(), 54u + 252u * 84u);
  // Case is kept.
  ASSERT_TRUE(writeQRCodeBitmap("abc", "lower.bmp", 3));
  ASSERT_TRUE(writeQRCodeBitmap("ABC", "upper.bmp", 3));
  EXPECT_NE(slurp("lower.bmp"), slurp("upper.bmp"));
  ASSERT_TRUE(ui::decodeImage(slurp("lower.bmp"), picture));
  EXPECT_EQ(scanPrinted(picture), Lines{"abc"});
  // Nothing to encode.
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(writeQRCodeBitmap("", "empty.bmp", 3));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "NULL returned\n");
  EXPECT_FALSE(fs::exists("empty.bmp"));
}

TEST_F(ReceiptTest, AFreshFolderGetsTheBuiltInReceipt) {
  TReceiptFRForm form(nullptr);
  ASSERT_TRUE(fs::exists(dir.file("invoice.fr3")));
  const std::string builtIn = slurp(dir.file("invoice.fr3"));
  fillOrder(form);
  form.printButtonClick(nullptr);
  ASSERT_EQ(ui::headless::current().printJobs.size(), 1u);
  const auto& job = ui::headless::current().printJobs[0];
  ASSERT_EQ(job.pages.size(), 1u);
  Lines lines = job.pages[0].lines();
  ASSERT_GE(lines.size(), 9u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 9),
            (Lines{"Sales Memo", "Invoice No.: S0001234", "Date: 2026/12/17", "Sales: ADMIN", "咖啡 2 50 100",
                   "紅茶 1 30 30", "Total Qty: 3", "Total: 130", "現金 130"}));
  EXPECT_EQ(lines.at(9), "Thank you & Have a Nice Day!");
  EXPECT_EQ(lines.at(10), "1 / 1");
  EXPECT_FALSE(form.printing);

  // A template switched to a file that is not there starts as a copy of
  // the one loaded, whatever the last print changed.
  form.setTemplate("invoiceNew.fr3");
  EXPECT_EQ(slurp(dir.file("invoiceNew.fr3")), builtIn);
  EXPECT_EQ(form.templateFile, "invoiceNew.fr3");
}

TEST_F(ReceiptTest, LineAndDocumentVariables) {
  TReceiptFRForm form(nullptr);
  struct Case {
    Lines line;  // columns 3, 4, 8, 9: quantity, price, original, rate
    std::string discountOff, discountAmount;
  };
  const Case cases[] = {
      {{"2", "50", "50", "100"}, "", ""},
      {{"2", "40", "0", "NA"}, "", "80.00"},
      {{"2", "85", "100", "85"}, "Discount 15% off", "-30.00"},
      {{"1", "1,000", "1,200", "83.5"}, "Discount 17% off", "-200.00"},
  };
  for (const Case& c : cases) {
    form.grid.setRowCount(1);
    addGridRow(form, {"", "1", "X", c.line[0], c.line[1], "", "", c.line[1], c.line[2], c.line[3], "", "", ""});
    SCOPED_TRACE(c.line[3]);
    EXPECT_EQ(askValue(form, "discountOff"), c.discountOff);
    EXPECT_EQ(askValue(form, "discountAmount"), c.discountAmount);
    EXPECT_EQ(askValue(form, "discount"), c.line[3]);
  }
  // orginal_total: the original price (separators ignored) times the
  // quantity's whole number.
  form.grid.setRowCount(1);
  addGridRow(form, {"", "1", "X", "3", "", "", "", "", "1,200", "100", "", "", ""});
  EXPECT_EQ(askValue(form, "orginal_total"), "3,600.00");
  // A payment whose amount reads "0" is not printed; "0.00" is.
  form.label("payment1").Caption = "現金";
  form.label("payment1_amount").Caption = "0";
  form.label("payment2").Caption = "信用卡";
  form.label("payment2_amount").Caption = "0.00";
  EXPECT_EQ(askValue(form, "payment1"), "");
  EXPECT_EQ(askValue(form, "payment1_amount"), "");
  EXPECT_EQ(askValue(form, "payment2"), "信用卡");
  EXPECT_EQ(askValue(form, "payment2_amount"), "0.00");
  // Held texts, the hidden label and an unknown name.
  form.couponLeft = "2";
  form.label("discountAmount").Caption = "-15";
  EXPECT_EQ(askValue(form, "couponLeft"), "2");
  EXPECT_EQ(askValue(form, "discountValue"), "-15");
  EXPECT_EQ(askValue(form, "no_such_variable"), "untouched");
  // The wide name: the grid's wide text, in Big5 for the page.
  form.grid.setWideCell(TReceiptFRForm::colWideName, 1, u"珈琲");
  EXPECT_EQ(askValue(form, "productUniName"), platform::utf16ToBig5(u"珈琲"));
}

TEST_F(ReceiptTest, OptionTextsShowTheChildBandOnlyOnTheirLines) {
  TReceiptFRForm form(nullptr);
  fillOrder(form);
  form.printButtonClick(nullptr);
  Lines plain = ui::headless::current().printJobs.at(0).pages[0].lines();
  EXPECT_EQ(std::count(plain.begin(), plain.end(), ""), 0) << "no empty option line on any line";
  EXPECT_FALSE(form.frxReport1.findObject("Child1")->Visible);

  form.grid.Cells[TReceiptFRForm::colRemark][1] = "少冰";
  form.printButtonClick(nullptr);
  Lines withRemark = ui::headless::current().printJobs.at(1).pages[0].lines();
  auto at = std::find(withRemark.begin(), withRemark.end(), "咖啡 2 50 100");
  ASSERT_NE(at, withRemark.end());
  EXPECT_EQ(*(at + 1), "少冰");
  EXPECT_EQ(*(at + 2), "紅茶 1 30 30");
}

// A shop template with the order number as a barcode and the call number
// as a QR picture.
void addCodes(ui::TReport& r, const char* barcodeName) {
  ui::TReportBand& title = *r.findBand("ReportTitle1");
  title.Height = 200;
  if (barcodeName) {
    ui::TReportObject& code = r.addObject(title, ui::TReportObjectKind::Barcode, barcodeName, 0, 84, 260, 40);
    code.Text = "0";
  }
  r.addObject(title, ui::TReportObjectKind::Picture, "Picture1", 0, 90, 105, 105);
  r.addObject(title, ui::TReportObjectKind::Text, "CallNumber", 120, 130, 140, 18).Text = "[invoice_no3]";
}

TEST_F(ReceiptTest, OrderNumberAsBarcodeAndCallNumberAsQRCode) {
  for (const char* name : {"barcode", "BarCode1"}) {
    SCOPED_TRACE(name);
    fs::remove(dir.file("invoice.fr3"));
    {
      ui::TReport shop(nullptr, "shop");
      buildReceiptTemplate(shop);
      addCodes(shop, name);
      ASSERT_TRUE(shop.save(dir.file("invoice.fr3")));
    }
    TReceiptFRForm form(nullptr);
    fillOrder(form);
    form.label("invoice_no3").Caption = "A12";
    form.printButtonClick(nullptr);
    EXPECT_EQ(form.frxReport1.findView(name)->Text, "S0001234");
    const ui::TReportObject& qr = *form.frxReport1.findView("Picture1");
    EXPECT_EQ(qr.Picture().Width(), 63);
    EXPECT_EQ(scanPrinted(qr.Picture()), Lines{"A12"});
    EXPECT_FALSE(fs::exists(dir.file("data.bmp")));
    EXPECT_FALSE(fs::exists(dir.file("data.jpg")));
  }
  // Neither barcode name: the number prints as text only.
  fs::remove(dir.file("invoice.fr3"));
  TReceiptFRForm plain(nullptr);
  fillOrder(plain);
  plain.printButtonClick(nullptr);
  EXPECT_EQ(ui::headless::current().printJobs.back().pages[0].lines().at(1), "Invoice No.: S0001234");
}

TEST_F(ReceiptTest, CopiesBusyWaitsAndAnUnchangedTemplateFile) {
  {
    ui::TReport shop(nullptr, "shop");
    buildReceiptTemplate(shop);
    addCodes(shop, "barcode");
    shop.Copies = 0;
    ASSERT_TRUE(shop.save(dir.file("invoice.fr3")));
  }
  const std::string loaded = slurp(dir.file("invoice.fr3"));
  TReceiptFRForm form(nullptr);
  fillOrder(form);
  form.printButtonClick(nullptr);
  EXPECT_TRUE(ui::headless::current().printJobs.empty());
  EXPECT_FALSE(form.printing);

  // A print still on its way (its event never comes) holds the next one
  // 10 seconds on the clock, no more.
  form.frxReport1.Copies = 2;
  form.printing = true;
  const std::uint64_t start = platform::clock::tickCount();
  form.grid.Cells[TReceiptFRForm::colRemark][1] = "少冰";
  form.label("invoice_no3").Caption = "A12";
  form.printButtonClick(nullptr);
  EXPECT_EQ(platform::clock::tickCount() - start, 10000u);
  ASSERT_EQ(ui::headless::current().printJobs.size(), 1u);
  EXPECT_EQ(ui::headless::current().printJobs[0].copies, 2);
  // What the print changed (the child band, the QR picture, the copy
  // count set by the program) stays out of the shop's file, also when the
  // closing form writes it anew.
  fs::remove(dir.file("invoice.fr3"));
  form.Close();
  EXPECT_EQ(slurp(dir.file("invoice.fr3")), loaded);
}

TEST_F(ReceiptTest, WhatTheDesignerSavedIsWhatIsWrittenBack) {
  TReceiptFRForm form(nullptr);
  responder().expectForm("TReportDesignerForm").answer(
      [](ui::TForm& f) { ui::testing::retextAndSave(f, "Memo1", "銷售收據"); });
  form.designButtonClick(nullptr);
  const std::string designed = slurp(dir.file("invoice.fr3"));
  ASSERT_NE(designed.find(platform::big5ToUtf8("銷售收據")), std::string::npos);
  fillOrder(form);
  form.grid.Cells[TReceiptFRForm::colRemark][1] = "少冰";
  form.printButtonClick(nullptr);
  EXPECT_EQ(ui::headless::current().printJobs.at(0).pages[0].lines().at(0), "銷售收據");
  fs::remove(dir.file("invoice.fr3"));
  form.Close();
  EXPECT_EQ(slurp(dir.file("invoice.fr3")), designed);
}

TEST_F(ReceiptTest, ARawReceiptPrinterGetsTheReceiptAsEscPos) {
  const std::string device = dir.file("receipt-printer");
  ui::setRawPrinters({{"收據機", ui::RawPrinter{device, {}, 0}}});
  TReceiptFRForm form(nullptr);
  form.frxReport1.PrinterName = "收據機";
  fillOrder(form);
  form.printButtonClick(nullptr);
  ui::setRawPrinters({});
  const std::string bytes = slurp(device);
  ASSERT_GT(bytes.size(), 10u);
  EXPECT_EQ(bytes.substr(0, 2), "\x1b@");
  std::size_t from = 0;
  for (const char* t : {"Sales Memo", "S0001234", "咖啡", "紅茶", "Total Qty: 3", "Total: 130", "現金",
                        "Thank you & Have a Nice Day!"}) {
    std::size_t at = bytes.find(t, from);
    ASSERT_NE(at, std::string::npos) << t;
    from = at;
  }
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x1dV\x01");

  // A printer that cannot be reached: said, and the form stays usable.
  ui::setRawPrinters({{"收據機", ui::RawPrinter{dir.file("no-such-folder/printer"), {}, 0}}});
  responder().expectMessage("無法列印.").answer(ui::mrOk);
  form.printButtonClick(nullptr);
  ui::setRawPrinters({});
  EXPECT_FALSE(form.printing);
}

}  // namespace
