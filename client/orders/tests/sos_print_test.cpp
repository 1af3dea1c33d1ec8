// The night-market screen's paper as a till prints it: a real ZorvantaServer
// process on a loopback port answering "Branch", "ReceiptSetup", "Product"
// and "Customer", the client logged in through its main window, TSOSForm
// driven headless, the terminal's printers installed per case, every job
// read line by line with the texts' positions in millimetres and the bars
// read back by a barcode scanner library.
#include <algorithm>
#include <map>

#include "client/orders/night/sos_form.h"
#include "client/orders/order_screens.h"
#include "client/orders/tests/receipt_shop.h"
#include "client/orders/tests/ticket_shop.h"
#include "client/setup/layout_drawing.h"
#include "platform/clock.h"
#include "ui/testing/barcode_reader.h"

namespace {

using namespace receipt_test;

// The night-market screen of the fixture's till, shown.
template <class Shop>
std::unique_ptr<TSOSForm> openNight(Shop& shop) {
  auto f = std::make_unique<TSOSForm>(shop.window());
  f->prepareOpening(shop.window()->branch.ItemIndex());
  f->Show();
  return f;
}

// The black bars of a page as a picture a scanner reads.
ui::TBitmap barsOf(const ui::PrintedPage& page) {
  std::vector<ui::TRect> bars;
  for (const ui::CanvasOp& op : page.ops)
    if (op.kind == ui::CanvasOpKind::FillRect && op.brushColor == ui::clBlack) bars.push_back(op.rect);
  ui::TBitmap picture;
  if (bars.empty()) return picture;
  ui::TRect box = bars[0];
  for (const ui::TRect& r : bars) {
    box.Left = std::min(box.Left, r.Left);
    box.Top = std::min(box.Top, r.Top);
    box.Right = std::max(box.Right, r.Right);
    box.Bottom = std::max(box.Bottom, r.Bottom);
  }
  constexpr int scale = 3, margin = 20;
  picture.setSize((box.Right - box.Left + 2 * margin) * scale, (box.Bottom - box.Top + 2 * margin) * scale);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) picture.setPixel(x, y, 0xFFFFFFFFu);
  for (const ui::TRect& r : bars)
    for (int y = (r.Top - box.Top + margin) * scale; y < (r.Bottom - box.Top + margin) * scale; ++y)
      for (int x = (r.Left - box.Left + margin) * scale; x < (r.Right - box.Left + margin) * scale; ++x)
        picture.setPixel(x, y, 0xFF000000u);
  return picture;
}

// The order's lines made of the products' codes and quantities, one line
// each (a scan of the same product would join the line before it).
void compose(TSOSForm& f, const std::vector<std::pair<const char*, std::int32_t>>& rows) {
  std::map<std::string, orders::OrderLine> scanned;
  for (const auto& [code, quantity] : rows) {
    if (scanned.count(code) != 0) continue;
    f.barcode.setText(code);
    f.barcode.pressKey(ui::vk::Return);
    ASSERT_FALSE(f.order().lines.empty());
    scanned[code] = f.order().lines.back();
  }
  std::vector<orders::OrderLine> lines;
  for (const auto& [code, quantity] : rows) {
    orders::OrderLine l = scanned.at(code);
    l.item = static_cast<std::int32_t>(lines.size()) + 1;
    l.quantity = quantity;
    lines.push_back(l);
  }
  f.order().lines = lines;
  // Lines of no or negative pieces are not recomputed (the screen would
  // refuse them); the others are.
  if (std::all_of(lines.begin(), lines.end(), [](const orders::OrderLine& l) { return l.quantity > 0; }))
    f.recomputeTotals();
  f.showLines();
}

class NightReceipt : public ReceiptShop {
 public:
  TMainForm* window() { return main.get(); }

 protected:
  // Three payment methods, and a branch whose page layout is on stationery
  // (no payment method line), there before the till logs in.
  void seed() override {
    ReceiptShop::seed();
    addPaymentMethods({"信用卡", "禮券"});
    addStationeryBranch(1, false);
  }
  static int itemOf(const ui::TComboBox& box, const std::string& text) {
    for (std::size_t i = 0; i < box.Items.size(); ++i)
      if (box.Items[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
  // Lines of a printed page that hold a product's name.
  static std::vector<std::string> productLines(const ui::PrintedPage& page) {
    std::vector<std::string> out;
    for (const std::string& l : page.lines())
      if (l.find("紅茶") != std::string::npos || l.find("蛋糕") != std::string::npos) out.push_back(l);
    return out;
  }
  // The screen's amount boxes as the cashier left them.
  static void tender(TSOSForm& f, const char* first, const char* second, const char* change) {
    f.receive.setText(first);
    f.receive2.setText(second);
    f.change.setText(change);
  }
};

// ---- roll paper and the held-order slips ---------------------------------------------------------

TEST_F(NightReceipt, RollCopiesComeFromTheSignedCountAndTheExtraCopyStillPrints) {
  // printCount as stored (a byte of 200 reads -56), the first payment box's
  // entry, the copies printed.
  const struct {
    std::int8_t count;
    int payment;
    std::size_t copies;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {static_cast<std::int8_t>(200), 0, 0}, {static_cast<std::int8_t>(200), 1, 1},
               {2, 0, 2}, {2, 1, 3}};
  clientSettings().nonCashExtraCopy = true;
  rollLayout(0, 0);
  auto f = openNight(*this);
  ASSERT_GT(f->payment.Items.size(), 1u);
  scan(*f, "4710001");
  f->receipt.setItemIndex(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.count) << " " << c.payment);
    {
      dbCursor<POSReceiptSetup> rows(dbCursorForUpdate);
      ASSERT_GT(rows.selectAll(), 0);
      rows.current()->printCount = c.count;
      rows.update();
      localDatabase().commit();
    }
    f->payment.setItemIndex(c.payment);
    EXPECT_EQ(printF10(*f), c.copies);
  }
}

TEST_F(NightReceipt, RollPrintsTheBoxesAsShownAndTheEnglishTotalStaysTenBelowTheTable) {
  rollLayout(0, 1);
  auto f = openNight(*this);
  scan(*f, "4710001", 2);
  f->receipt.setItemIndex(1);
  // A typed "0.00" is not "0": its line prints; a change of "0" does not.
  tender(*f, "60.00", "0.00", "0");
  ASSERT_EQ(printF10(*f), 1u);
  const ui::PrintedPage& page = jobs()[0].pages.at(0);
  const Placed total = findText(page, "總額:");
  const Placed first = findText(page, f->payment.Text() + ": 60.00");
  const Placed second = findText(page, f->payment2.Text() + ": 0.00");
  EXPECT_NEAR(first.y - total.y, 5, 0.3);
  EXPECT_NEAR(second.y - first.y, 5, 0.3);
  EXPECT_FALSE(hasText(page, "找贖: "));
  // The line figures as the night grid shows them.
  EXPECT_EQ(f->grid.cell(4, 1), "30");

  // English at the regular prices: no DISCOUNT line, and TOTAL where it
  // stands when there is one (10 mm below the table), with DISCOUNT 5 mm
  // above it.
  {
    dbCursor<POSReceiptSetup> rows(dbCursorForUpdate);
    ASSERT_GT(rows.selectAll(), 0);
    rows.current()->isEnglish = true;
    rows.update();
    localDatabase().commit();
  }
  ASSERT_EQ(printF10(*f), 1u);
  const ui::PrintedPage& english = jobs()[0].pages.at(0);
  EXPECT_FALSE(hasText(english, "DISCOUNT: "));
  const double totalAt = findText(english, "TOTAL: ").y;
  EXPECT_EQ(findText(english, f->payment.Text() + ": ").text, f->payment.Text() + ": 60.00");
  f->order().lines[0].price = orders::Money::parse("25");
  ASSERT_TRUE(f->recomputeTotals());
  ASSERT_EQ(printF10(*f), 1u);
  const ui::PrintedPage& discounted = jobs()[0].pages.at(0);
  const Placed discount = findText(discounted, "DISCOUNT: ");
  EXPECT_NEAR(findText(discounted, "TOTAL: ").y, totalAt, 0.3);
  EXPECT_NEAR(totalAt - discount.y, 5, 0.3);
  // The table ends above the DISCOUNT line: its last row is above it.
  double lastRow = 0;
  for (const Placed& p : placed(discounted))
    if (p.text.find("紅茶") != std::string::npos) lastRow = std::max(lastRow, p.y);
  EXPECT_LT(lastRow, discount.y);
}

TEST_F(NightReceipt, HeldOrderSlipsCarryTheHeldNumberAsBarsOnTheRollWhateverTheBox) {
  rollLayout(0, 1);
  rollLayout(1, 1);
  rollLayout(2, 2);
  setting([](ReceiptSetting& r) {
    r.printPreOrder = true;
    r.printPickOrder = true;
  });
  auto f = openNight(*this);
  scan(*f, "4710001");
  f->receipt.setItemIndex(0);  // "A4"
  f->id.setText("T0042");      // the held-order number, as the shell puts it
  f->printKind = 1;
  ASSERT_EQ(printF10(*f), 1u);
  EXPECT_DOUBLE_EQ(jobs()[0].paperWidthMm, 70);
  const ui::PrintedPage& slip = jobs()[0].pages.at(0);
  EXPECT_EQ(ui::testing::readBarcodes(barsOf(slip)), (std::vector<std::string>{"T0042"}));
  EXPECT_FALSE(hasText(slip, "日期: "));
  EXPECT_FALSE(hasText(slip, "DATE: "));
  EXPECT_TRUE(hasText(slip, orders::receiptDateText(f->order().transDate.stamp)));
  // The second slip: its own layout's two copies; off by its switch.
  f->printKind = 2;
  EXPECT_EQ(printF10(*f), 2u);
  setting([](ReceiptSetting& r) { r.printPickOrder = false; });
  EXPECT_EQ(printF10(*f), 0u);
  // The receipt: the order number as 20-pixel bars under the footer.
  f->printKind = 0;
  f->receipt.setItemIndex(1);
  f->id.setText("S10077");
  ASSERT_EQ(printF10(*f), 1u);
  const ui::PrintedPage& receipt = jobs()[0].pages.at(0);
  EXPECT_EQ(ui::testing::readBarcodes(barsOf(receipt)), (std::vector<std::string>{"S10077"}));
  EXPECT_TRUE(hasText(receipt, "日期: "));
  int barTop = 0;
  for (const ui::CanvasOp& op : receipt.ops)
    if (op.kind == ui::CanvasOpKind::FillRect && op.brushColor == ui::clBlack) barTop = op.rect.Top;
  EXPECT_GT(ui::pagePixelsToMm(barTop), findText(receipt, "THANK YOU").y);
}

TEST_F(NightReceipt, TheShellsHeldOrderPassesPrintBothSlipsOfTheHeldNumber) {
  registerOrderScreens();
  rollLayout(1, 1, [](POSReceiptSetup& r) { r.title = "預購單"; });
  rollLayout(2, 1, [](POSReceiptSetup& r) { r.title = "取貨單"; });
  setting([](ReceiptSetting& r) {
    r.useSOS = true;
    r.printPreOrder = true;
    r.printPickOrder = true;
  });
  // The cashier scans two teas and holds the order (modal result 4).
  responder().expectForm("TSOSForm").answer([](ui::TForm& form) {
    auto& f = dynamic_cast<TSOSForm&>(form);
    f.barcode.setText("4710001");
    f.barcode.pressKey(ui::vk::Return);
    f.barcode.setText("4710001");
    f.barcode.pressKey(ui::vk::Return);
    f.ModalResult = 4;
  });
  jobs().clear();
  main->openSaleForSeat(*main->mainMenu, "", SeatTicket{});
  EXPECT_TRUE(responder().pending().empty());
  ASSERT_EQ(jobs().size(), 2u) << ::testing::PrintToString(responder().messages());
  const ui::PrintedPage& first = jobs()[0].pages.at(0);
  const ui::PrintedPage& second = jobs()[1].pages.at(0);
  EXPECT_TRUE(hasText(first, "預購單"));
  EXPECT_TRUE(hasText(second, "取貨單"));
  const std::vector<std::string> number = ui::testing::readBarcodes(barsOf(first));
  ASSERT_EQ(number.size(), 1u);
  EXPECT_FALSE(number[0].empty());
  EXPECT_TRUE(hasText(first, "單號: " + number[0]));
  EXPECT_EQ(ui::testing::readBarcodes(barsOf(second)), number);
  for (const ui::PrintedPage* slip : {&first, &second}) {
    EXPECT_FALSE(hasText(*slip, "日期: "));
    EXPECT_TRUE(hasText(*slip, "紅茶"));
  }
}

// ---- A4 page -----------------------------------------------------------------------------------

TEST_F(NightReceipt, AnA4PageOfAnUnstoredOrderOnStationeryAndWithoutALayout) {
  auto f = openNight(*this);
  scan(*f, "4710001", 2);
  f->receipt.setItemIndex(0);
  const int stationery = itemOf(f->branch, "A4 分店");
  ASSERT_GE(stationery, 0) << ::testing::PrintToString(f->branch.Items);
  f->branch.setItemIndex(stationery);
  tender(*f, "60.00", "0", "0");
  f->receive3.setText("0");
  ASSERT_EQ(printF10(*f), 1u);
  const ui::PrintedPage& page = jobs()[0].pages.at(0);
  // Not stored: "T123456" and the clock's time.
  EXPECT_TRUE(hasText(page, "T123456"));
  EXPECT_TRUE(hasText(page, orders::receiptDateText(dbDateTime::current().stamp)));
  for (const char* caption : {"總額:", "負責員工: ", "付款方式: "}) EXPECT_FALSE(hasText(page, caption)) << caption;
  EXPECT_TRUE(hasText(page, "60.00"));
  const std::string blanks(15, ' ');
  EXPECT_EQ(findText(page, blanks).text, blanks + f->order().employeeName);
  // One payment and printMethod off: no payment line at all.
  EXPECT_FALSE(hasText(page, blanks + f->payment.Text()));
  EXPECT_FALSE(hasText(page, f->payment.Text() + " :"));
  // Two payments: every paid one, a typed "0.00" counting as paid.
  tender(*f, "40.00", "0.00", "0");
  ASSERT_EQ(printF10(*f), 1u);
  const ui::PrintedPage& two = jobs()[0].pages.at(0);
  const Placed first = findText(two, f->payment.Text() + " :");
  const Placed second = findText(two, f->payment2.Text() + " :");
  EXPECT_NEAR(second.y - first.y, 5, 0.3);
  EXPECT_TRUE(hasText(two, "0.00"));

  // No branch chosen: the order's own, whose branch has no layout to fetch;
  // the built-in table's right edge (left 10 mm and 80 + 320 + 50 + 80 +
  // 80 + 80 pixels) places the totals.
  f->branch.setItemIndex(-1);
  tender(*f, "60.00", "0", "0");
  ASSERT_EQ(printF10(*f), 1u);
  const ui::PrintedPage& builtIn = jobs()[0].pages.at(0);
  const int right = static_cast<int>(10 + layout_drawing::pixelsToMm(690));
  EXPECT_GT(right, 100);
  const Placed caption = findText(builtIn, "總額:");
  EXPECT_NEAR(caption.x, right - 30, 0.3);
  EXPECT_TRUE(hasText(builtIn, "付款方式: " + f->payment.Text()));
}

// ---- designed form and template ----------------------------------------------------------------

TEST_F(NightReceipt, OnlyTheDesignedFormFoldsEqualRowsAndOnlyTheTemplateDropsZeroPrices) {
  setting([](ReceiptSetting& r) { r.pageHeight = 297; });
  ASSERT_TRUE(admin->changeSystemOption([](SystemOption& o) {
    o.noPrintZero = true;
    o.combinePrint = true;
  }));
  currentSystemOption->noPrintZero = true;
  currentSystemOption->combinePrint = true;
  auto f = openNight(*this);
  // Rows: tea, tea (one designed line), tea at 25 (its own), cake, tea
  // (its own), cake at 0.
  compose(*f, {{"4710001", 1}, {"4710001", 1}, {"4710001", 1}, {"4710002", 1}, {"4710001", 1}, {"4710002", 1}});
  std::vector<orders::OrderLine>& lines = f->order().lines;
  ASSERT_EQ(lines.size(), 6u);
  lines[2].price = orders::Money::parse("25");
  lines[5].price = orders::Money();
  ASSERT_TRUE(f->recomputeTotals());
  f->showLines();
  f->singleCopyReceipt = true;

  f->receipt.setItemIndex(2);
  ASSERT_EQ(printF10(*f), 1u);
  EXPECT_EQ(productLines(jobs()[0].pages.at(0)),
            (std::vector<std::string>{"1 紅茶 2 30 60.00", "3 紅茶 1 25 25", "4 蛋糕 1 45 45", "5 紅茶 1 30 30",
                                      "6 蛋糕 1 0 0"}));
  f->receipt.setItemIndex(3);
  ASSERT_EQ(printF10(*f), 1u);
  const std::vector<std::string> templ = productLines(jobs()[0].pages.at(0));
  EXPECT_EQ(templ.size(), 5u) << ::testing::PrintToString(templ);
  f->receipt.setItemIndex(0);
  ASSERT_EQ(printF10(*f), 1u);
  const std::vector<std::string> a4 = productLines(jobs()[0].pages.at(0));
  EXPECT_EQ(a4.size(), 6u) << ::testing::PrintToString(a4);
  // "不需要列印貨品": the template lists no lines.
  f->noProductPrint = true;
  f->receipt.setItemIndex(3);
  ASSERT_EQ(printF10(*f), 1u);
  EXPECT_TRUE(productLines(jobs()[0].pages.at(0)).empty());
}

TEST_F(NightReceipt, TheTemplateNamesTheOrdersCustomerAsTheServerHoldsThem) {
  // A template that prints the customer's fields.
  ASSERT_TRUE(templateWithText(
      "CustomerLine", 0, 400,
      "C|[customer_name]|[customer_id]|[customer_person]|[address1]|[customer_markLeft]|[mark]|[totalPayment]"));
  const std::int32_t customer = addCustomer("C7", "", 0, 120, 0, [](Customer& c) {
    c.person = "林先生";
    c.address1 = "夜市路 1 號";
  });
  ASSERT_GT(customer, 0);
  auto f = openNight(*this);
  scan(*f, "4710001");
  f->receipt.setItemIndex(3);
  auto customerLine = [&] {
    for (const std::string& t : jobs().at(0).pages.at(0).texts())
      if (t.rfind("C|", 0) == 0) return t;
    return std::string("none");
  };
  ASSERT_EQ(printF10(*f), 1u);
  EXPECT_EQ(customerLine(), "C|||||||" + f->totalAmount.Text());
  f->order().customer = customer;
  ASSERT_EQ(printF10(*f), 1u);
  const std::string shown = customerLine();
  EXPECT_EQ(shown.rfind("C|林小姐|C7|林先生|夜市路 1 號|120", 0), 0u) << shown;
}

// ---- labels and kitchen tickets ----------------------------------------------------------------

using namespace ticket_test;

class NightTickets : public TicketShop {
 public:
  TMainForm* window() { return main.get(); }

 protected:
};

TEST_F(NightTickets, LabelsComeFirstOnePerUnitNumberedByTheirRow) {
  auto f = openNight(*this);
  // Row 1 a soup off the tickets, row 2 a beef noodle without labels, row 3
  // three beef noodles, row 4 no soup at all, row 5 a tea of -1.
  compose(*f, {{"9004", 1}, {"9001", 1}, {"9001", 3}, {"9004", 0}, {"9003", -1}});
  ASSERT_EQ(f->order().lines.size(), 5u);
  f->order().lines[0].ticketMark = 'N';
  f->order().lines[1].stickerMark = 'N';
  const std::vector<Ticket> all = reprint(*f);
  const std::vector<Ticket> labels = barOnly(all);
  ASSERT_EQ(labels.size(), 4u);
  Fields items, names, unis, totals;
  for (const Ticket& t : labels) {
    items.push_back(t.head[1]);
    totals.push_back(t.head[2]);
    names.push_back(t.head[3]);
    unis.push_back(t.head[4]);
    EXPECT_EQ(t.printer, "水吧");
  }
  EXPECT_EQ(items, (Fields{"1", "3", "3.1", "3.2"}));
  EXPECT_EQ(totals, (Fields{"5", "5", "5", "5"}));
  EXPECT_EQ(names, (Fields{"酸辣湯X1", "牛肉麵X3", "牛肉麵X3", "牛肉麵X3"}));
  EXPECT_EQ(unis, (Fields{"酸辣湯X1", "牛肉麵WX3", "牛肉麵WX3", "牛肉麵WX3"}));
  // Every label before the first kitchen ticket.
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(all.at(i).head[0], "B") << i;
  // The soup of row 1 is on no ticket though it got its label, the beef of
  // row 2 on both kitchens without one; the lines carry their grid row and
  // "X" with the quantity.
  const std::vector<Ticket> one = on(kitchenOnly(all), "廚房一");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].column(1), (Fields{"2", "3"}));
  EXPECT_EQ(one[0].column(2), (Fields{"牛肉麵X1", "牛肉麵X3"}));
  const std::vector<Ticket> two = on(kitchenOnly(all), "廚房二");
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].column(1), (Fields{"2", "3", "4"}));
  EXPECT_EQ(two[0].column(2), (Fields{"牛肉麵X1", "牛肉麵X3", "酸辣湯X0"}));
  EXPECT_EQ(all.size(), labels.size() + 2);
  EXPECT_TRUE(responder().messages().empty()) << ::testing::PrintToString(responder().messages());
}

TEST_F(NightTickets, OnePrintGivesEachLineItsOwnTicketOnEveryPrinterAndOtherSwitchesDoNothing) {
  setting([](ReceiptSetting& r) {
    r.onePrint = true;
    r.accuPrint = true;  // not this screen's
    r.barType = 1;       // no stickers here
    r.deletePrint = 3;
    r.sleepCount = 1;
    r.sleepSecond = 5;
  });
  auto f = openNight(*this);
  compose(*f, {{"9001", 1}, {"9002", 2}, {"9001", 1}});
  const std::uint64_t before = platform::clock::tickCount();
  const std::vector<Ticket> all = reprint(*f);
  EXPECT_LT(platform::clock::tickCount() - before, 5000u);  // no pause
  // Labels on the bar form, one per unit, equal lines not added up.
  EXPECT_EQ(barOnly(all).size(), 2u);
  const std::vector<Ticket> one = on(kitchenOnly(all), "廚房一");
  ASSERT_EQ(one.size(), 3u);
  for (std::size_t i = 0; i < one.size(); ++i) EXPECT_EQ(one[i].column(1), (Fields{std::to_string(i + 1)})) << i;
  const std::vector<Ticket> two = on(kitchenOnly(all), "廚房二");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].column(1), (Fields{"1"}));
  EXPECT_EQ(two[1].column(1), (Fields{"3"}));

  // A terminal without its settings row prints the tickets, onePrint off.
  {
    dbCursor<ReceiptSetting> c(dbCursorForUpdate);
    c.selectAll();
    c.removeAllSelected();
    localDatabase().commit();
  }
  jobs().clear();
  question("重印收據碼?", false);
  question("重印單貼碼?", true);
  EXPECT_TRUE(f->rePrintButton.click());
  std::vector<Ticket> rows;
  for (const ui::PrintJob& j : jobs()) rows.push_back(ticketOf(j));
  const std::vector<Ticket> collected = on(kitchenOnly(rows), "廚房一");
  ASSERT_EQ(collected.size(), 1u);
  EXPECT_EQ(collected[0].column(1), (Fields{"1", "2", "3"}));
}

TEST_F(NightTickets, OneButtonSwitchesBothColumnsAndTheReprintAsksOnlyForTheReceiptWhenAllAreOff) {
  auto f = openNight(*this);
  EXPECT_FALSE(f->noPrintButton2.Visible);
  compose(*f, {{"9001", 1}, {"9003", 1}});
  f->order().lines[0].ticketMark = 'N';
  ASSERT_EQ(f->noPrintButton.Caption, "單貼全不印");
  ASSERT_TRUE(f->noPrintButton.click());
  EXPECT_EQ(f->noPrintButton.Caption, "單貼全印");
  for (int r = 1; r <= 2; ++r) EXPECT_EQ(f->grid.cell(13, r) + f->grid.cell(14, r), "NN") << r;
  // Every line off: the reprint asks only for the receipt.
  jobs().clear();
  question("重印收據碼?", false);
  EXPECT_TRUE(f->rePrintButton.click());
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_TRUE(jobs().empty());
  ASSERT_TRUE(f->noPrintButton.click());
  EXPECT_EQ(f->noPrintButton.Caption, "單貼全不印");
  for (int r = 1; r <= 2; ++r) EXPECT_EQ(f->grid.cell(13, r) + f->grid.cell(14, r), "YY") << r;
  EXPECT_FALSE(kitchenOnly(reprint(*f)).empty());
}

}  // namespace
