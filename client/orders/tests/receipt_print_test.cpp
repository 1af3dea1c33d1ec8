// The order screen's receipts as a till prints them: a real ZorvantaServer
// process on a loopback port, the client logged in through its main
// window, the screen and the print forms on the headless back end, the
// printed jobs read page by page with the texts' positions in millimetres.
#include <zint.h>

#include "client/orders/tests/receipt_shop.h"

namespace {

using namespace receipt_test;
using ReceiptPrint = ReceiptShop;

// ---- the choice of document and the copies -----------------------------------------------------

TEST_F(ReceiptPrint, AQuickSalePrintsOnceASeatsOrderItsCopiesAndTheSwitchesStopPrinting) {
  rollLayout(0, 2);
  setting([](ReceiptSetting& r) { r.pageHeight = 297; });
  auto f = openForm();
  scan(*f, "4710001", 2);
  for (int type : {2, 3}) {
    SCOPED_TRACE(type);
    f->receipt.setItemIndex(type);
    f->singleCopyReceipt = true;
    EXPECT_EQ(printF10(*f), 1u);
    f->singleCopyReceipt = false;
    EXPECT_EQ(printF10(*f), 3u);
  }
  // Roll paper prints its layout's copies, as wide as the layout.
  f->receipt.setItemIndex(1);
  f->singleCopyReceipt = true;
  ASSERT_EQ(printF10(*f), 2u);
  EXPECT_DOUBLE_EQ(jobs().at(0).paperWidthMm, 70);
  EXPECT_EQ(jobs().at(0).printer, "收據機");
  // No copies asked and no single copy: no designed form, no template.
  setting([](ReceiptSetting& r) { r.printCount = 0; });
  f->singleCopyReceipt = false;
  for (int type : {2, 3}) {
    f->receipt.setItemIndex(type);
    EXPECT_EQ(printF10(*f), 0u) << type;
  }
  setting([](ReceiptSetting& r) { r.printCount = 3; });
  // "不需要列印收據": nothing of any kind.
  f->noReceiptPrint = true;
  for (int type : {0, 1, 2, 3}) {
    f->receipt.setItemIndex(type);
    EXPECT_EQ(printF10(*f), 0u) << type;
  }
}

TEST_F(ReceiptPrint, APreOrderPrintIsRollPaperWhateverTheBoxAndFollowsItsSwitch) {
  rollLayout(1, 1);
  setting([](ReceiptSetting& r) { r.printPreOrder = true; });
  auto f = openForm();
  scan(*f, "4710001");
  f->receipt.setItemIndex(0);  // "A4"
  f->printKind = 1;
  ASSERT_EQ(printF10(*f), 1u);
  EXPECT_DOUBLE_EQ(jobs()[0].paperWidthMm, 70);
  EXPECT_EQ(f->printKind, 1);  // left as found
  setting([](ReceiptSetting& r) { r.printPreOrder = false; });
  EXPECT_EQ(printF10(*f), 0u);
  // Without a terminal settings row nothing prints.
  {
    dbCursor<ReceiptSetting> c(dbCursorForUpdate);
    c.selectAll();
    c.removeAllSelected();
    localDatabase().commit();
  }
  f->printKind = 0;
  f->receipt.setItemIndex(1);
  EXPECT_EQ(printF10(*f), 0u);
}

// ---- A4 page ------------------------------------------------------------------------------------

TEST_F(ReceiptPrint, AnA4PageOnStationeryPrintsAmountsWithoutCaptionsAndOneLinePerPayment) {
  // A layout on stationery (background off) for a branch of its own.
  const std::int32_t branch = addStationeryBranch(3, true);
  ASSERT_GT(branch, 0);

  auto f = openForm();
  scan(*f, "4710001", 2);
  orders::ReceiptScreen screen = f->receiptScreen();
  screen.branch = branch;
  screen.receiptType = 0;
  jobs().clear();
  tillPrinting().printReceipt(f->core(), screen);
  ASSERT_EQ(jobs().size(), 1u);
  EXPECT_EQ(jobs()[0].printer, "A4 印表機");
  EXPECT_DOUBLE_EQ(jobs()[0].paperWidthMm, 210);
  const ui::PrintedPage& page = jobs()[0].pages.at(0);
  // No number yet: "T123456" and the clock's time.
  const std::string now = orders::receiptDateText(dbDateTime::current().stamp);
  EXPECT_TRUE(hasText(page, "T123456")) << ::testing::PrintToString(page.texts());
  EXPECT_TRUE(hasText(page, now));
  EXPECT_FALSE(hasText(page, "編號: "));
  for (const char* caption : {"總額:", "支付:", "儲值:", "總數量: "}) EXPECT_EQ(hasText(page, caption), caption == std::string("總數量: ")) << caption;
  const Placed total = findText(page, "60.00");
  EXPECT_NEAR(rightOf(total, 13, true), 192, 1.0);
  const Placed employee = findText(page, std::string(15, ' '));
  EXPECT_EQ(employee.text, std::string(15, ' ') + f->order().employeeName);
  const Placed method = placed(page).back();
  EXPECT_EQ(method.text, std::string(15, ' ') + f->payment.Text());
  EXPECT_NEAR(method.y - employee.y, 5, 0.3);

  // A second payment: one line per paid amount in place of the method line.
  f->order().receive = orders::Money::parse("40");
  f->order().receive2 = orders::Money::parse("20");
  screen.paymentNames = {"現金", "信用卡", ""};
  jobs().clear();
  tillPrinting().printReceipt(f->core(), screen);
  ASSERT_EQ(jobs().size(), 1u);
  const ui::PrintedPage& paid = jobs()[0].pages.at(0);
  const Placed cash = findText(paid, "現金 :");
  const Placed card = findText(paid, "信用卡 :");
  EXPECT_NEAR(card.y - cash.y, 5, 0.3);
  EXPECT_NEAR(cash.x, 192 - 30, 0.3);
  EXPECT_TRUE(hasText(paid, "40.00"));
  EXPECT_TRUE(hasText(paid, "20.00"));
  EXPECT_FALSE(hasText(paid, std::string(15, ' ') + f->payment.Text()));
  // A quick sale printed once; a seat's order the layout's three copies.
  screen.singleCopy = false;
  jobs().clear();
  tillPrinting().printReceipt(f->core(), screen);
  EXPECT_EQ(jobs().size(), 3u);
}

// ---- designed form -----------------------------------------------------------------------------

TEST_F(ReceiptPrint, TheDesignedFormMergesEqualRowsAndPutsAFixedFooterOnANewPage) {
  setting([](ReceiptSetting& r) { r.pageHeight = 297; });
  auto f = openForm();
  scan(*f, "4710001", 3);
  scan(*f, "4710002");
  scan(*f, "4710001");
  f->receipt.setItemIndex(2);
  f->singleCopyReceipt = true;
  ASSERT_EQ(printF10(*f), 1u);
  // Three teas in a row are one line; the tea after the cake another.
  std::vector<std::string> body;
  for (const std::string& l : jobs()[0].pages.at(0).lines())
    if (l.find("紅茶") != std::string::npos || l.find("蛋糕") != std::string::npos) body.push_back(l);
  EXPECT_EQ(body, (std::vector<std::string>{"1 紅茶 3 30.00 90.00", "4 蛋糕 1 45.00 45.00", "5 紅茶 1 30.00 30.00"}));
  EXPECT_EQ(jobs()[0].pages.size(), 1u);

  // A fixed footer below more lines than fit: a new page, the head again,
  // the footer at its designed top.
  setting([](ReceiptSetting& r) {
    r.fixedFooter = true;
    r.pageHeight = 200;
  });
  for (int i = 0; i < 8; ++i) {
    scan(*f, "4710002");
    scan(*f, "4710001");
  }
  ASSERT_EQ(printF10(*f), 1u);
  ASSERT_EQ(jobs()[0].pages.size(), 2u);
  const ui::PrintedPage& second = jobs()[0].pages[1];
  EXPECT_TRUE(hasText(second, "銷售發票"));
  const Placed totalCaption = findText(second, "總金額:");
  EXPECT_NEAR(ui::mmToPagePixels(totalCaption.y), 545 - 182 + 52, 2);
  EXPECT_FALSE(hasText(jobs()[0].pages[0], "總金額:"));
}

// ---- roll paper --------------------------------------------------------------------------------

TEST_F(ReceiptPrint, ARollReceiptStacksPaymentsRightTotalsLeftAndEndsWithTheOrderBarcode) {
  rollLayout(0, 2);
  auto f = openForm();
  scan(*f, "4710001", 2);
  f->receipt.setItemIndex(1);
  f->singleCopyReceipt = true;
  orders::Order& o = f->order();
  o.id = "S10025";
  o.receive = orders::Money::parse("30");
  o.receive2 = orders::Money::parse("20");
  o.receive3 = orders::Money::parse("20");
  o.change = orders::Money::parse("10");
  orders::ReceiptScreen screen = f->receiptScreen();
  screen.paymentNames = {"現金", "信用卡", "禮券"};
  jobs().clear();
  tillPrinting().printReceipt(f->core(), screen);
  ASSERT_EQ(jobs().size(), 2u);  // the layout's copies
  const ui::PrintedPage& page = jobs()[0].pages.at(0);
  const Placed total = findText(page, "總額:");
  const Placed quantity = findText(page, "總數量: ");
  const Placed employee = findText(page, "員工: ");
  EXPECT_NEAR(quantity.y, total.y, 0.3);
  EXPECT_NEAR(employee.y - total.y, 5, 0.3);
  double y = total.y;
  for (const char* line : {"現金: 30.00", "信用卡: 20.00", "禮券: 20.00", "找贖: 10.00"}) {
    const Placed p = findText(page, line);
    EXPECT_NEAR(p.y - y, 5, 0.3) << line;
    y = p.y;
  }
  // The footer 5 mm below the lower column, lines 4 mm apart.
  const Placed foot = findText(page, "歡迎再次光臨");
  EXPECT_NEAR(foot.y - y, 5, 0.3);
  EXPECT_NEAR(findText(page, "THANK YOU").y - foot.y, 4, 0.3);
  // The bars are the order number in Code 128 set B.
  std::vector<int> edges;
  int barTop = 0;
  for (const ui::CanvasOp& op : page.ops)
    if (op.kind == ui::CanvasOpKind::FillRect && op.brushColor == ui::clBlack) {
      edges.push_back(op.rect.Left);
      edges.push_back(op.rect.Right);
      barTop = op.rect.Top;
    }
  std::vector<int> expected;
  zint_symbol* symbol = ZBarcode_Create();
  symbol->symbology = BARCODE_CODE128B;
  ASSERT_LT(ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>("S10025"), 6), ZINT_ERROR);
  for (int m = 0; m < symbol->width; ++m) {
    const bool dark = (symbol->encoded_data[0][m / 8] >> (m % 8)) & 1;
    const bool before = m > 0 && ((symbol->encoded_data[0][(m - 1) / 8] >> ((m - 1) % 8)) & 1);
    if (dark != before) expected.push_back(m);
  }
  if ((symbol->encoded_data[0][(symbol->width - 1) / 8] >> ((symbol->width - 1) % 8)) & 1)
    expected.push_back(symbol->width);
  ZBarcode_Delete(symbol);
  ASSERT_FALSE(edges.empty());
  const int origin = edges.front();
  for (int& e : edges) e -= origin;
  EXPECT_EQ(edges, expected);
  const double pageEnd = jobs()[0].paperHeightMm;

  // Without a footer the bars move up.
  {
    dbCursor<POSReceiptSetup> c(dbCursorForUpdate);
    ASSERT_GT(c.selectAll(), 0);
    c.current()->footLeft = 0;
    c.update();
    localDatabase().commit();
  }
  jobs().clear();
  tillPrinting().printReceipt(f->core(), screen);
  ASSERT_EQ(jobs().size(), 2u);
  EXPECT_FALSE(hasText(jobs()[0].pages[0], "歡迎再次光臨"));
  int movedTop = 0;
  for (const ui::CanvasOp& op : jobs()[0].pages[0].ops)
    if (op.kind == ui::CanvasOpKind::FillRect && op.brushColor == ui::clBlack) movedTop = op.rect.Top;
  EXPECT_NEAR(ui::pagePixelsToMm(barTop - movedTop), 8, 0.5);
  EXPECT_NEAR(pageEnd - jobs()[0].paperHeightMm, 8, 0.5);

  // Paid by the second method with nonCashExtraCopy: one copy more.
  clientSettings().nonCashExtraCopy = true;
  f->payment.setItemIndex(f->payment.Items.size() > 1 ? 1 : 0);
  screen.firstPaymentIsFirst = false;
  jobs().clear();
  tillPrinting().printReceipt(f->core(), screen);
  EXPECT_EQ(jobs().size(), 3u);
  screen.firstPaymentIsFirst = true;
  jobs().clear();
  tillPrinting().printReceipt(f->core(), screen);
  EXPECT_EQ(jobs().size(), 2u);
}

TEST_F(ReceiptPrint, AnEnglishRollReceiptAtRegularPricesHasNoDiscountLine) {
  rollLayout(0, 1, [](POSReceiptSetup& r) { r.isEnglish = true; });
  auto f = openForm();
  scan(*f, "4710001", 2);
  f->receipt.setItemIndex(1);
  ASSERT_EQ(printF10(*f), 1u);
  const ui::PrintedPage& page = jobs()[0].pages.at(0);
  EXPECT_FALSE(hasText(page, "DISCOUNT: "));
  const Placed total = findText(page, "TOTAL: ");
  const Placed change = findText(page, "CHANGE: ");
  EXPECT_NEAR(change.y - total.y, 10, 0.3);
  // Sold below the regular price: the discount at T0 + 5.
  f->order().lines[0].price = orders::Money::parse("25");
  ASSERT_TRUE(f->recomputeTotals());
  ASSERT_EQ(printF10(*f), 1u);
  const Placed discount = findText(jobs()[0].pages.at(0), "DISCOUNT: ");
  EXPECT_EQ(discount.text, "DISCOUNT: 5.00");
  EXPECT_NEAR(findText(jobs()[0].pages.at(0), "TOTAL: ").y - discount.y, 5, 0.3);
}

// ---- template ----------------------------------------------------------------------------------

TEST_F(ReceiptPrint, TheTemplatesSecondCopyIsMarkedAndResetInvoiceKeepsTheLastFourCharacters) {
  // A template that prints the call number too.
  ASSERT_TRUE(templateWithText("CallNumber", 120, 140, "Call: [invoice_no3]"));
  auto f = openForm();
  scan(*f, "4710001");
  f->receipt.setItemIndex(3);
  f->singleCopyReceipt = false;
  f->id.setText("12345");
  setting([](ReceiptSetting& r) { r.printCount = 2; });
  ASSERT_EQ(printF10(*f), 2u);
  auto lines = [&](std::size_t job) { return ::testing::PrintToString(jobs()[job].pages.at(0).texts()); };
  EXPECT_TRUE(hasText(jobs()[0].pages.at(0), "Call: 345")) << lines(0);
  EXPECT_FALSE(hasText(jobs()[0].pages.at(0), "Call: 345副")) << lines(0);
  EXPECT_TRUE(hasText(jobs()[1].pages.at(0), "Call: 345副")) << lines(1);
  EXPECT_TRUE(hasText(jobs()[1].pages.at(0), "Invoice No.: 12345副")) << lines(1);
  ASSERT_TRUE(admin->changeSystemOption([](SystemOption& o) { o.resetInvoice = true; }));
  currentSystemOption->resetInvoice = true;
  f->id.setText("S12345678");
  f->singleCopyReceipt = true;
  ASSERT_EQ(printF10(*f), 1u);
  EXPECT_TRUE(hasText(jobs()[0].pages.at(0), "Invoice No.: 5678")) << lines(0);
}

// ---- the customer display ----------------------------------------------------------------------

TEST_F(ReceiptPrint, TheCustomerDisplayFollowsEveryRecomputation) {
  main->customerDisplay = new TReceiptFRForm(main.get());
  auto f = openForm();
  scan(*f, "4710001");
  TReceiptFRForm& d = *main->customerDisplay;
  EXPECT_EQ(d.grid.RowCount(), 2);
  EXPECT_EQ(d.grid.Cells[TReceiptFRForm::colBarcode][1], "4710001");
  EXPECT_EQ(d.labelText("totalPayment"), "30.00");
  EXPECT_EQ(d.labelText("octopus"), "歡迎使用八達通");
  // A line at 120 with a regular price of 100 ends with 120 as its regular
  // price; 12 % off shows 15, 10 % shows 10, 3 % shows 0.
  f->order().lines[0].price = orders::Money::parse("120");
  f->order().lines[0].listPrice = orders::Money::parse("100");
  ASSERT_TRUE(f->recomputeTotals());
  EXPECT_EQ(f->order().lines[0].listPrice, orders::Money::parse("120"));
  EXPECT_EQ(d.labelText("totalPayment"), "120.00");
  for (auto [price, shown] : {std::pair{"88", "Discount 15% off"}, {"90", "Discount 10% off"}, {"97", "Discount 0% off"}}) {
    f->order().lines[0].price = orders::Money::parse(price);
    f->order().lines[0].listPrice = orders::Money::parse("100");
    ASSERT_TRUE(f->recomputeTotals());
    EXPECT_EQ(d.labelText("totalDiscountOff"), shown) << price;
  }
  // A held-order number of 4 characters is the call number as it stands.
  f->order().tid = "0042";
  ASSERT_TRUE(f->recomputeTotals());
  EXPECT_EQ(d.labelText("invoice_no3"), "0042");
}

}  // namespace
