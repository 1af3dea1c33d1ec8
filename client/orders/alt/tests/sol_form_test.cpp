// The alternate order screen as a till runs it: a real ZorvantaServer
// process on a loopback port, the client logged in through its main
// window, the screen on the headless back end with every pad and message
// answered by the scripted responder.
#include "client/orders/alt/tests/sol_form_fixture.h"

namespace {

// ---- the window ------------------------------------------------------------------------------

TEST_F(SOLFormTest, OnlyA1024By768ScreenOpensMaximisedAndColumnZeroAlwaysReadsID) {
  // Only the exact pair 1024 x 768 counts. One pixel less either way leaves the window normal, and
  // so does the larger 1280 x 1024, so a test for "at least this size" would fail here.
  const struct {
    int width, height;
    bool maximised;
  } cases[] = {{1024, 768, true}, {1023, 768, false}, {1024, 767, false}, {1280, 1024, false}};
  for (const auto& c : cases) {
    // The size is set before openForm() because the window state is checked without showing the
    // form: it has to be settled while the form is opened.
    ui::Screen().Width = c.width;
    ui::Screen().Height = c.height;
    auto f = openForm();
    EXPECT_EQ(f->WindowState == ui::TWindowState::wsMaximized, c.maximised) << c.width << "x" << c.height;
  }
  // The language file names the headers; column 0 keeps its plain "ID".
  const std::string path = openForm()->languageFilePath();
  {
    // Append mode keeps what the language file already holds, and the inner block closes the
    // stream so that the text is on disk before the next form reads it.
    std::ofstream out(path, std::ios::app);
    out << "\n[STRING]\nLabelName=Name\nLabelQty=Qty\n";
  }
  auto f = openForm();
  EXPECT_EQ(f->grid.Cells[0][0], "ID");
  EXPECT_EQ(f->grid.Cells[2][0], "Name");
  EXPECT_EQ(f->grid.Cells[3][0], "Qty");
  EXPECT_EQ(f->grid.Cells[4][0], "單價");
  // Column 0 carries the product oid of each line and column 6 its mark. The columns are squeezed
  // to 1 and 0 pixels rather than dropped, because code and tests go on reading their cells.
  EXPECT_EQ(f->grid.ColWidths[0], 1);
  EXPECT_EQ(f->grid.ColWidths[2], 165);
  EXPECT_EQ(f->grid.ColWidths[6], 0);
}

TEST_F(SOLFormTest, TheButtonGridsTakeTheRowOfTheirScreenWidth) {
  const struct {
    // The limits are exclusive: 1901 takes the widest row and 1900 the next one down, 1201 still
    // takes that next row and 1200 the one below it. The drink mode picks a second set of figures
    // at the same width, for example 12 columns of 112 against 7 of 190 at 1901.
    int width;
    bool drinkMode;
    int columns, buttonWidth, rowHeight, font, optionColumns;
  } cases[] = {
      {1901, true, 12, 112, 45, 12, 6}, {1901, false, 7, 190, 50, 24, 16}, {1900, true, 10, 75, 40, 10, 6},
      {1201, false, 6, 120, 60, 24, 10}, {1200, true, 8, 60, 35, 8, 6},
  };
  for (const auto& c : cases) {
    ui::Screen().Width = c.width;
    currentSystemOption.record.drinkMode = c.drinkMode;
    auto f = openForm();
    // The boards are laid out in FormShow, not while the form is opened, so it is called directly
    // with no sender.
    f->FormShow(nullptr);
    SCOPED_TRACE(std::to_string(c.width) + (c.drinkMode ? " drinks" : ""));
    for (ui::TStringGrid* g : {&f->category, &f->product}) {
      EXPECT_EQ(g->ColCount(), c.columns);
      EXPECT_EQ(g->ColWidths.front(), c.buttonWidth);
      EXPECT_EQ(g->DefaultRowHeight(), c.rowHeight);
      EXPECT_EQ(g->Font.Size(), c.font);
    }
    EXPECT_EQ(f->option.ColCount(), c.optionColumns);
    EXPECT_EQ(f->Memo1.Width, c.buttonWidth);
  }
  // 1200 or less without drinks keeps the designed boards.
  ui::Screen().Width = 1200;
  // The last case above left the drink mode on, which at 1200 would give 8 columns of 60 instead
  // of the designed boards.
  currentSystemOption.record.drinkMode = false;
  auto designed = openForm();
  // Read before FormShow, so the comparison below shows that FormShow left the count alone without
  // naming the designed number.
  const int columns = designed->category.ColCount();
  designed->FormShow(nullptr);
  EXPECT_EQ(designed->category.ColCount(), columns);
}

// ---- the lists -------------------------------------------------------------------------------

TEST_F(SOLFormTest, OnePaymentMethodFillsAllThreeListsTwoGiveTheThirdTheFirst) {
  onlyPayments({{"現金", true}});
  auto one = openForm();
  one->FormShow(nullptr);
  EXPECT_EQ(one->payment.Items, (std::vector<std::string>{"現金"}));
  for (ui::TComboBox* box : {&one->payment, &one->payment2, &one->payment3}) EXPECT_EQ(box->ItemIndex(), 0);
  onlyPayments({{"現金", true}, {"信用卡", false}});
  auto two = openForm();
  two->FormShow(nullptr);
  EXPECT_EQ(two->payment.ItemIndex(), 0);
  // Each box proposes the method at its own position: the second box index 1. With two methods
  // there is no index 2, so the third box falls back to 0.
  EXPECT_EQ(two->payment2.ItemIndex(), 1);
  EXPECT_EQ(two->payment3.ItemIndex(), 0);
  // paymentIds runs parallel to the items of the boxes: the oid at an index belongs to the name at
  // the same index, which is how a chosen item becomes the stored method.
  EXPECT_EQ(two->paymentIds.size(), 2u);
  // Shown again (a refused hold): the lists are not asked for twice.
  two->FormShow(nullptr);
  // Filling the lists a second time without clearing them would make this 4.
  EXPECT_EQ(two->payment.Items.size(), 2u);
}

// A plain TEST, since the choice is a function of its arguments alone and needs neither server nor
// form. It returns an index into the rows, or 0 when nothing fits, so the caller can select the
// result without checking it.
TEST(SeatCategory, ALoadedOrdersCategoryWinsUnlessItIsTheFirstAndALaterNameBeginsTheSeat) {
  // The codes start at 11 so that a code returned by mistake for an index would show: code 13 must
  // come back as 2.
  const std::vector<orders::ListedCode> rows = {{11, "外帶"}, {12, "堂食"}, {13, "外送"}};
  const struct {
    std::int32_t preset;
    const char* seat;
    int chosen;
  } cases[] = {
      {0, "堂食 3", 1},   // the seat's category when the order names none
      {13, "堂食 3", 2},  // a loaded order's category wins
      {11, "堂食 3", 1},  // ... unless it is the first and a later name begins the seat
      {11, "A3", 0},      // no name begins the seat: the first stays
      {0, "", 0},
      {0, "外帶 1", 0},   // the first item matching keeps the index at 0, no later one does
  };
  // Traced for preset 11 and seat "堂食 3": 11 is found at index 0, the first item, so the later
  // names are still compared; "堂食" begins the seat and index 1 wins. With preset 13 the index is
  // 2, not the first, and the seat is not consulted.
  for (const auto& c : cases)
    EXPECT_EQ(orders::chooseSoCategory(rows, c.preset, c.seat, orders::SeatCategoryRule::seatOverFirst), c.chosen)
        << c.preset << " " << c.seat;
  // The sales order screen's rule: the preset always wins.
  EXPECT_EQ(orders::chooseSoCategory(rows, 11, "堂食 3", orders::SeatCategoryRule::presetFirst), 0);
}

TEST_F(SOLFormTest, ASeatSelectsItsCategoryAndTheButtonsFollowTheList) {
  onlyPayments({{"現金", true}});
  onlySoCategories({"外帶", "堂食"});
  auto f = openForm("堂食 3");
  f->FormShow(nullptr);
  EXPECT_EQ(f->soCategory.Text(), "堂食");
  // The button row holds one column per category in the order of the list, and its selected column
  // equals the index of the list, here 1 for the second category.
  EXPECT_EQ(f->catGrid.ColCount(), 2);
  EXPECT_EQ(f->catGrid.Cells[1][0], "堂食");
  EXPECT_EQ(f->catGrid.Col(), 1);
}

TEST_F(SOLFormTest, ANewOrderShowsTheNextNumberAStoredOneKeepsItsOwn) {
  onlyPayments({{"現金", true}});
  onlySoCategories({"堂食"});
  currentSystemOption.record.updateSOID = true;
  auto fresh = openForm();
  // The box is emptied first, so that a number found afterwards can only have been put there by
  // FormShow.
  fresh->id.setText("");
  fresh->FormShow(nullptr);
  EXPECT_FALSE(fresh->id.Text().empty());
  EXPECT_TRUE(fresh->id.Enabled);
  const std::string next = fresh->id.Text();

  // A stored order keeps the number it has.
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  auto f = openForm();
  f->FormShow(nullptr);
  f->order().lines.push_back(lineOf(tea, "30"));
  f->showLines();
  f->saveActionExecute(nullptr);
  ASSERT_EQ(f->ModalResult, sol_result::saved) << ::testing::PrintToString(responder().messages());
  const std::int32_t stored = f->order().orderOid;
  auto again = openForm();
  ASSERT_TRUE(again->openStoredOrder(stored, false));
  // Taken between loading and showing: FormShow is the step that gives a new order its next
  // number, and here it must leave the box as openStoredOrder filled it.
  const std::string own = again->id.Text();
  again->FormShow(nullptr);
  EXPECT_EQ(again->id.Text(), own);
  EXPECT_FALSE(again->id.Enabled);
  // The option belongs to no form and would stay on after these forms are gone.
  currentSystemOption.record.updateSOID = false;
}

// ---- options and drawing ---------------------------------------------------------------------

TEST_F(SOLFormTest, ALineIsOfferedOneOptionOfEachGroupItDoesNotUseYet) {
  onlyPayments({{"現金", true}});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  std::vector<std::int32_t> options;
  // Two options share group 2 and the others have a group each. The line below uses "少冰", so "去冰"
  // must disappear with it although the line does not carry it; "大杯" and "熱" remain.
  for (auto [name, group] : {std::tuple("少冰", 2), std::tuple("去冰", 2), std::tuple("大杯", 0), std::tuple("熱", 1)}) {
    ProductCategoryOption o;
    o.name = name;
    o.category = static_cast<std::int8_t>(group);
    // The request is built in the order it is sent: the record type, the oid of the product
    // category that owns the option, then the option. exchange() sends it and answers with the new
    // oid, which is why anything not above 0 stops the test.
    putString(con(), "ProductCategoryOption");
    putValue<std::int32_t>(con(), productCategory);
    writeRecord(o, con());
    options.push_back(exchange(INSERT));
    ASSERT_GT(options.back(), 0);
  }
  auto f = openForm();
  f->FormShow(nullptr);
  orders::OrderLine line = lineOf(tea, "30");
  line.optionNames = "少冰";
  // Every oid in this text is followed by a semicolon, the last one too.
  line.optionIds = std::to_string(options[0]) + ";";
  f->order().lines.push_back(line);
  f->order().lines.push_back(orders::OrderLine{});  // a row without a product
  // Product 0 is what makes a row count as empty; it is set outright so that the test does not
  // lean on the default of the structure.
  f->order().lines.back().product = 0;
  f->showLines();
  // loadOptions() takes a grid row, and row 0 is the header, so row 1 is the line at index 0.
  f->loadOptions(1);
  ASSERT_TRUE(f->option.Visible);
  EXPECT_FALSE(f->PageControl1.Visible);
  std::vector<std::string> offered;
  // Read row by row and left to right, skipping blank cells, which gives the options in the order
  // the cashier sees them whatever the number of columns.
  for (int r = 0; r < f->option.RowCount(); ++r)
    for (int c = 0; c < f->option.ColCount(); ++c)
      if (!f->option.Cells[c][r].empty()) offered.push_back(f->option.Cells[c][r]);
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0], "0;清除選項");
  // A cell carries the option's oid in front of its name, so a tap can be resolved from the cell
  // text alone. options[2] is the third option stored, "大杯".
  EXPECT_EQ(offered[1], std::to_string(options[2]) + ";0@大杯");
  EXPECT_EQ(offered[2], std::to_string(options[3]) + ";0@熱");
  // No product on the row: the option grid stays as it was.
  f->loadOptions(2);
  EXPECT_EQ(f->option.Cells[0][0], "0;清除選項");
}

TEST_F(SOLFormTest, SetGroupsDrawAquaAndLimeTheCurrentRowYellowOverBoth) {
  auto f = openForm();
  auto line = [](std::int32_t package, std::int32_t mark) {
    orders::OrderLine l = lineOf(1, "10");
    l.package = package;
    l.mark = mark;
    return l;
  };
  // One line for each colour: sets 3 and 4, then three lines outside a set with marks -1, 0 and 7,
  // then set 3 again. Row 6 would be aqua like row 1, but it is the current row, so yellow has to
  // win over the set colour.
  f->order().lines = {line(3, -1), line(4, -1), line(0, -1), line(0, 0), line(0, 7), line(3, -1)};
  f->showLines();
  f->currentRow = 6;
  const struct {
    int row;
    ui::TColor colour;
  } cases[] = {{1, ui::clAqua},
               {2, ui::clLime},
               {3, static_cast<ui::TColor>(12582911)},
               {4, static_cast<ui::TColor>(12910532)},
               {5, f->grid.Color},
               {6, ui::clYellow},
               {0, f->grid.FixedColor}};
  for (const auto& c : cases) {
    // Cleared before each draw so that front() is the first operation of this cell, whose brush is
    // the background, and not one left from the row before.
    f->grid.Canvas.recorder().ops.clear();
    f->gridDrawCell(&f->grid, 2, c.row, ui::TRect{0, 0, 165, 24}, {});
    ASSERT_FALSE(f->grid.Canvas.recorder().ops.empty());
    EXPECT_EQ(f->grid.Canvas.recorder().ops.front().brushColor, c.colour) << "row " << c.row;
  }
  // A name too wide for its column: two lines in size 10.
  f->grid.Cells[2][5] = "特大杯珍珠奶茶加布丁加椰果加仙草少冰半糖";
  f->grid.Canvas.recorder().ops.clear();
  f->gridDrawCell(&f->grid, 2, 5, ui::TRect{0, 0, 100, 44}, {});
  // Operations without text, such as fills, are passed over. The count matters as much as the
  // size: one text in size 10 would mean that the name was shrunk but not broken.
  int texts = 0;
  for (const ui::CanvasOp& op : f->grid.Canvas.recorder().ops)
    if (!op.text.empty()) {
      ++texts;
      EXPECT_EQ(op.font.Size(), 10);
    }
  EXPECT_EQ(texts, 2);
}

// ---- save and cancel -------------------------------------------------------------------------

TEST_F(SOLFormTest, F2StoresTheOrderWithTheAmountKeptAndClosesWithOne) {
  onlyPayments({{"現金", true}});
  onlySoCategories({"堂食"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 80.0f);
  auto f = openForm();
  f->Show();
  f->order().lines.push_back(lineOf(tea, "80"));
  f->showLines();
  f->receive.Enabled = false;  // the cashier typed the amount
  f->receive.setText("100");
  f->saveAction.Execute();
  ASSERT_EQ(f->ModalResult, sol_result::saved) << ::testing::PrintToString(responder().messages());
  const std::int32_t stored = f->order().orderOid;
  ASSERT_GT(stored, 0);
  putString(con(), "SO");
  putValue<std::int32_t>(con(), stored);
  // The order is read back from the server, so the checks below concern what was stored and not
  // what the form still shows.
  ASSERT_NE(exchange(SELECT), STATUS_REFUSED);
  SO so;
  readRecord(so, con());
  // 100 typed for a sale of 80 gives 20 change, and 100 - 20 = 80 is what the till kept.
  EXPECT_FLOAT_EQ(so.receive1, 80.0f);  // received less the change
  EXPECT_EQ(static_cast<std::int32_t>(so.payment.getOid()), f->paymentIds[0]);
}

TEST_F(SOLFormTest, EscClearsANewOrderOnlyAfterYesAndClosesAStoredOne) {
  onlyPayments({{"現金", true}});
  onlySoCategories({"堂食"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 50.0f);
  auto f = openForm();
  f->Show();
  // Nothing on it: closes at once.
  f->cancelAction.Execute();
  EXPECT_EQ(f->ModalResult, sol_result::cancelled);
  // Put back by hand, so that the checks that follow see whether the next Esc sets a result of its
  // own.
  f->ModalResult = ui::mrNone;
  f->order().lines.push_back(lineOf(tea, "50"));
  f->showLines();
  // The question must be queued before Esc is pressed, because the answer is needed while
  // Execute() is still running. Cancel leaves both the line and the form in place.
  expectQuestion("清除以上銷售資料?", ui::mrCancel);
  f->cancelAction.Execute();
  EXPECT_EQ(f->ModalResult, ui::mrNone);
  EXPECT_EQ(f->grid.Cells[0][1], std::to_string(tea));
  // Yes empties the order but does not close the screen: the result stays mrNone and the same form
  // takes the next sale below.
  expectQuestion("清除以上銷售資料?", ui::mrOk);
  f->cancelAction.Execute();
  EXPECT_EQ(f->ModalResult, ui::mrNone);
  EXPECT_EQ(f->grid.Cells[0][1], "");
  EXPECT_EQ(f->totalAmount.Text(), "0");

  f->order().lines.push_back(lineOf(tea, "50"));
  f->showLines();
  f->saveAction.Execute();
  ASSERT_EQ(f->ModalResult, sol_result::saved);
  auto stored = openForm();
  ASSERT_TRUE(stored->openStoredOrder(f->order().orderOid, false));
  // The stored order has a line, yet no question is queued here: Esc throws nothing away, as the
  // order is already on the server.
  stored->cancelAction.Execute();
  EXPECT_EQ(stored->ModalResult, sol_result::cancelled);
}

// ---- totals ----------------------------------------------------------------------------------

TEST_F(SOLFormTest, TotalsShowSaleOriginalRatesAndTheServiceFeeOfThisFace) {
  auto f = openForm();
  // 2 x 50 at a list price of 60, 1 x 30 without one.
  f->order().lines = {lineOf(1, "50", 2, "60"), lineOf(2, "30", 1, "0")};
  ASSERT_TRUE(f->recomputeTotals());
  EXPECT_EQ(f->saleAmount.Text(), "130.00");
  // The first line counts at its list price and the second, which has none, at its sale price: 2 x
  // 60 + 30 = 150.
  EXPECT_EQ(f->orgAmount.Text(), "150.00");
  // The rate is the sale price as a whole percentage of the list price: 50 / 60 = 0.833, shown as
  // 83. Without a list price there is nothing to divide by, and the cell reads NA.
  EXPECT_EQ(f->grid.Cells[9][1], "83");
  EXPECT_EQ(f->grid.Cells[9][2], "NA");
  EXPECT_EQ(f->grid.Cells[5][1], "100.00");
  EXPECT_EQ(f->totalTitle.Caption, "總數量: 3 總金額: 130.00");
  EXPECT_EQ(f->toButton.Caption, "儲存暫存單");

  // The fee: 10 % on unit prices; a take-away line carries none with serviceChargeOutNo.
  const struct {
    // The other line costs 100 and so brings a fee of 10. The take-away line adds nothing when it
    // is exempt, 5 when it costs 50, and 0.5 when it costs 5; that 10.5 is then rounded to whole
    // units.
    bool outNo;
    const char* takeAwayPrice;
    const char* fee;
  } fees[] = {{true, "50", "10.00"}, {false, "50", "15.00"}, {false, "5", "11.00"}};  // 10.5 shows 11
  for (const auto& c : fees) {
    currentFloorPlan.record.serviceCharge = 10.0f;
    currentFloorPlan.record.serviceChargeMethod = 2;
    currentFloorPlan.record.serviceChargeOutNo = c.outNo;
    currentFloorPlan.record.hasServiceCharge = true;
    auto g = openForm();
    orders::OrderLine away = lineOf(2, c.takeAwayPrice);
    // The option name is what makes this a take-away line; nothing else sets it apart from the
    // first one.
    away.optionNames = "外帶";
    g->order().lines = {lineOf(1, "100"), away};
    ASSERT_TRUE(g->recomputeTotals());
    EXPECT_EQ(g->totalFee.Text(), c.fee) << c.outNo << " " << c.takeAwayPrice;
  }
  // Without this the service charge would also enter the totals of the forms opened below.
  currentFloorPlan.clear();

  // A return: payable -80, nothing received: change 80, receive stays 0.
  auto r = openForm();
  r->order().lines = {lineOf(1, "80", -1)};
  ASSERT_TRUE(r->recomputeTotals());
  EXPECT_EQ(r->payable.Text(), "-80.00");
  // Change is received less payable, 0 - (-80) = 80, so a refund appears as money to hand back.
  EXPECT_EQ(r->change.Text(), "80.00");
  EXPECT_EQ(r->receive.Text(), "0");

  // This face never rounds the goods amount.
  currentSystemOption.record.roundTotal = true;
  currentSystemOption.record.roundAll = true;
  auto round = openForm();
  // 12.6 would become 13 if either rounding option reached the goods amount.
  round->order().lines = {lineOf(1, "12.6")};
  ASSERT_TRUE(round->recomputeTotals());
  EXPECT_EQ(round->totalAmount.Text(), "12.60");
  currentSystemOption.record.roundTotal = currentSystemOption.record.roundAll = false;

  // A line of quantity 0: the message, and false.
  auto zero = openForm();
  zero->order().lines = {lineOf(1, "10"), lineOf(1, "10", 0)};
  // The message names the grid row, counted from 1. The return above passed with quantity -1, so
  // it is the 0 that is refused here.
  expectMessage("行的數量不能少於0: 2");
  EXPECT_FALSE(zero->recomputeTotals());
}

// Puts a pseudo-terminal in the place of the serial port. The screen opens the slave end by its
// path as it would a real device, and the test reads from the master end exactly the bytes that
// were sent.
class SOLPoleDisplay : public SOLFormTest {
 protected:
  void SetUp() override {
    SOLFormTest::SetUp();
    // The master has to be granted and unlocked before its slave end can be opened, hence the
    // order of these calls. O_NOCTTY keeps the terminal from becoming the controlling one of the
    // test process.
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // Copied into a string at once, because ptsname() returns a buffer that a later call may
    // overwrite.
    const std::string device = ::ptsname(master);
    // Kept open so what the display was sent waits for the test to read it.
    slave = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // Entry 1 is the port that a test selects with display_port or cashier_port set to 1. It must
    // be filled in before the form is opened, since opening already writes to the display.
    clientSettings().serialPorts[1] = device;
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, so either descriptor may still be -1.
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
    SOLFormTest::TearDown();
  }
  // Returns what has arrived since the last call and empties the line, so calling it and dropping
  // the result discards earlier output.
  std::string received() {
    std::string out;
    char buffer[256];
    pollfd p{master, POLLIN, 0};
    // A timeout of 0 makes poll() answer at once: the loop ends when nothing more is waiting, and
    // a silent display gives an empty string instead of a hanging test.
    while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  int master = -1, slave = -1;
};

TEST_F(SOLPoleDisplay, TheDisplayShowsZeroAtTheStartAndTheTotalAtEachRecomputation) {
  setting([](ReceiptSetting& r) { r.display_port = 1; });
  auto f = openForm();
  EXPECT_EQ(f->polePort, 1);
  EXPECT_EQ(received(), std::string("\x1bs1\x1bQA 0\r"));
  f->order().lines = {lineOf(1, "12.5", 2)};
  ASSERT_TRUE(f->recomputeTotals());
  // 12.5 x 2 = 25.00. The comparison is with the whole output, so a total sent twice or a stray
  // byte would fail it.
  EXPECT_EQ(received(), std::string("\x1bs1\x1bQA 25.00\r"));
  f->order().lines.push_back(lineOf(1, "5"));
  ASSERT_TRUE(f->recomputeTotals());
  EXPECT_EQ(received(), std::string("\x1bs1\x1bQA 30.00\r"));
}

TEST_F(SOLFormTest, TheCustomerDisplayShowsTheRateTheNumbersAndTheCallNumber) {
  setting([](ReceiptSetting&) {});
  main->customerDisplay = new TReceiptFRForm(main.get());
  TReceiptFRForm& d = *main->customerDisplay;
  auto f = openForm();
  f->Show();
  f->order().lines = {lineOf(1, "100")};
  // A rate below 1 is shown as the share still to be paid, with a trailing zero dropped: 0.75
  // gives 75折 and 0.8 gives 8折, not 80折. A value such as 20 is an amount off and is shown as a
  // negative sum.
  const struct {
    const char* rate;
    const char* shown;
  } rates[] = {{"0.75", "75折"}, {"0.8", "8折"}, {"20", "-20.00"}};
  for (const auto& c : rates) {
    // The order and the box are given the same rate, so that the recomputation finds no difference
    // between the two.
    f->order().discountRate = Money::parse(c.rate);
    f->discountRate.setText(c.rate);
    ASSERT_TRUE(f->recomputeTotals());
    EXPECT_EQ(d.labelText("discountString"), c.shown) << c.rate;
  }
  currentSystemOption.record.resetInvoice = true;
  f->id.setText("S1234567");
  f->order().tid = "";
  ASSERT_TRUE(f->recomputeTotals());
  // Both labels are cut from the end of S1234567: the last four characters here and the last three
  // below. Once the order has a tid, the third label shows that in full instead.
  EXPECT_EQ(d.labelText("invoice_no"), "4567");
  EXPECT_EQ(d.labelText("invoice_no3"), "567");
  f->order().tid = "0042";
  ASSERT_TRUE(f->recomputeTotals());
  EXPECT_EQ(d.labelText("invoice_no3"), "0042");
  currentSystemOption.record.resetInvoice = false;
}

// ---- validation ------------------------------------------------------------------------------

TEST_F(SOLFormTest, ValidationRefusesWithOneMessageInItsOrder) {
  // The credit card comes first on purpose: it becomes the proposed first method, which the check
  // on change further down depends on.
  onlyPayments({{"信用卡", false}, {"現金", true}});
  onlySoCategories({"堂食"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  auto f = openForm();
  f->Show();
  f->order().lines = {lineOf(tea, "30")};
  f->showLines();
  // Guests.
  for (auto [count, passes] : {std::pair{"128", false}, {"-1", false}, {"0", true}, {"127", true}}) {
    f->personCount.setText(count);
    // A message is expected only for a refused count; 0 and 127 are the inclusive ends of the
    // range and must pass without one.
    if (!passes) expectMessage("入數必須0-127.");
    EXPECT_EQ(f->validateOrder(), passes) << count;
  }
  // On account without a customer, before the stored-value check.
  f->ar.setText("10");
  // Both amounts are now wrong for an order without a customer, but a single message is expected:
  // validation stops at its first refusal, and the account is checked before the stored value.
  f->couponBuy.setText("5");
  expectMessage("必須選擇客戶才能輸入賒帳金額.");
  EXPECT_FALSE(f->validateOrder());
  f->ar.setText("0.00");  // an amount of nothing is nothing
  expectMessage("必須選擇客戶才能輸入購買儲值.");
  EXPECT_FALSE(f->validateOrder());
  f->couponBuy.setText("0");
  // Change with a first method that is no cash.
  f->receive.Enabled = false;
  // 50 against 30 payable means 20 change, and the first method is the credit card. The box is
  // disabled so that the 50 counts as typed in and is not replaced.
  f->receive.setText("50");
  expectMessage("收取一必需是現金才能找贖.");
  EXPECT_FALSE(f->validateOrder());
  f->receive.Enabled = true;
  f->receive.setText("30");  // exactly the amount payable: no change, any method passes
  EXPECT_TRUE(f->validateOrder());
  // A customer's payment on account with goods on the order.
  f->balance.setText("100");
  f->pay.setText("10");
  expectMessage("如果是客戶支付賒帳, 不能有銷售貨品.");
  EXPECT_FALSE(f->validateOrder());
  f->pay.setText("0");
  // An empty row between lines is closed up; the line after it stays.
  f->order().lines = {lineOf(tea, "30"), lineOf(tea, "31"), orders::OrderLine{}, lineOf(tea, "32")};
  // Prices 30, 31 and 32 tell the lines apart. After validation the 32 must have moved up from row
  // 4 to row 3, which leaves three lines and, with the header, four grid rows.
  f->order().lines[2].product = 0;
  f->showLines();
  EXPECT_TRUE(f->validateOrder());
  ASSERT_EQ(f->order().lines.size(), 3u);
  // validateOrder() changes the order itself, so the grid is filled again before its cells are
  // read.
  f->showLines();
  EXPECT_EQ(f->grid.Cells[4][2], "31.00");
  EXPECT_EQ(f->grid.Cells[4][3], "32.00");
  EXPECT_EQ(f->grid.RowCount(), 4);
}

// ---- stored orders ---------------------------------------------------------------------------

TEST_F(SOLFormTest, AStoredOrderLoadsItsSetsPrintedAndItsCustomersBalancesButNotTheRate) {
  onlyPayments({{"現金", true}});
  onlySoCategories({"堂食"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  const std::int32_t customer = addCustomer(0.8f, 250.0f);
  ASSERT_GT(customer, 0);
  auto f = openForm();
  f->Show();
  orders::OrderLine a = lineOf(tea, "30"), b = lineOf(tea, "30"), c = lineOf(tea, "30");
  a.package = 1;
  b.package = 3;
  f->order().lines = {a, b, c};
  f->order().customer = customer;
  f->showLines();
  f->saveAction.Execute();
  ASSERT_EQ(f->ModalResult, sol_result::saved) << ::testing::PrintToString(responder().messages());

  // The sales order list opens it before showing the screen.
  auto stored = openForm();
  ASSERT_TRUE(stored->openStoredOrder(f->order().orderOid, false));
  // The highest set number on the order, not the number of sets: there are two sets, numbered 1
  // and 3. A new set can go on counting from here without taking a number already in use.
  EXPECT_EQ(stored->order().lastPackageNo, 3);
  ASSERT_EQ(stored->order().lines.size(), 3u);
  for (int r = 1; r <= 3; ++r) {
    // N marks a ticket or sticker as already printed. Lines loaded from the server come back that
    // way, so saving the order again does not print them again.
    EXPECT_EQ(stored->grid.Cells[13][r], "N");
    EXPECT_EQ(stored->grid.Cells[14][r], "N");
  }
  EXPECT_EQ(stored->customer.Text(), "林小姐");
  EXPECT_EQ(stored->balance.Text(), "250.00");
  EXPECT_EQ(stored->grid.Cells[4][1], "30.00");  // no category rate applied
  EXPECT_FALSE(stored->saleReportButton.Visible);
  EXPECT_FALSE(stored->toButton.Visible);
  EXPECT_TRUE(stored->exPanel.Visible);

  // The same customer chosen on a showing screen takes the rate at once.
  auto showing = openForm();
  showing->Show();
  showing->order().lines = {lineOf(tea, "30")};
  showing->showLines();
  ASSERT_GT(customer, 0);
  // The difference from the stored order above is that this screen is already showing when the
  // customer is chosen: 30 x 0.8 = 24, whereas loading left the stored price of 30 alone.
  chooseCustomer(*showing, "C9");
  EXPECT_EQ(showing->grid.Cells[4][1], "24.00");
}

// ---- item entry by barcode -------------------------------------------------------------------

TEST_F(SOLPoleDisplay, AnEmptyEnterOpensThePaymentPageAndShowsTheTotal) {
  setting([](ReceiptSetting& r) { r.display_port = 1; });
  onlyPayments({{"現金", true}});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  auto f = openForm();
  f->Show();
  scan(*f, "4710001");
  ASSERT_EQ(f->grid.Cells[0][1], std::to_string(tea));
  // Drops what the first scan sent, so that the last check sees the output of the empty entry
  // alone.
  received();
  // Blanks count as nothing entered. That is how a cashier goes from scanning to payment: the page
  // changes and the keypad types into the first amount box.
  scan(*f, "   ");
  EXPECT_EQ(f->PageControl1.ActivePageIndex(), 1);
  EXPECT_EQ(f->keypadTarget, &f->receive);
  EXPECT_EQ(received(), std::string("\x1bs1\x1bQA 30.00\r"));
}

TEST_F(SOLFormTest, PriceBarcodesTakeTheirSplitAndOtherLengthsAreOrdinaryCodes) {
  onlyPayments({{"現金", true}});
  const std::int32_t six = addProduct("散裝糖果", "123456", 1.0f);
  const std::int32_t four = addProduct("秤重肉品", "1234", 1.0f);
  const std::int32_t twelve = addProduct("十二碼", "912345601234", 7.0f);
  const std::int32_t fourteen = addProduct("十四碼", "91234560123456", 8.0f);
  // Traced for 9123456012345. With barcode9 it splits into 9, product 123456, price 01234 and a
  // last digit that is left out. With barcode947 the product is 1234 and the price 5601234. When
  // both are on, barcode9 is taken. Codes of 12 or 14 digits also begin with 9 but are looked up
  // whole, at the product's own price.
  const struct {
    bool barcode9, barcode947;
    const char* code;
    std::int32_t product;
    const char* price;
    std::int32_t mark;
  } cases[] = {
      {true, false, "9123456012345", six, "1234", 0},   {true, true, "9123456012345", six, "1234", 0},
      {false, true, "9123456012345", four, "5601234", 0}, {true, true, "912345601234", twelve, "7", 0},
      {true, true, "91234560123456", fourteen, "8", 0},
  };
  for (const auto& c : cases) {
    currentSystemOption.record.barcode9 = c.barcode9;
    currentSystemOption.record.barcode947 = c.barcode947;
    auto f = openForm();
    f->Show();
    scan(*f, c.code);
    SCOPED_TRACE(c.code);
    ASSERT_EQ(f->order().lines.size(), 1u);
    EXPECT_EQ(f->order().lines[0].product, c.product);
    EXPECT_EQ(f->order().lines[0].price, Money::parse(c.price));
    // The 13-digit codes are the ones that carry their own price, so only their lines are checked
    // for mark 0.
    if (std::string(c.code).size() == 13) EXPECT_EQ(f->grid.Cells[6][1], "0");
    EXPECT_EQ(f->barcode.Text(), "");
  }
  currentSystemOption.record.barcode9 = currentSystemOption.record.barcode947 = false;
}

TEST_F(SOLFormTest, ScansMergeIntoAnUnprintedLineAndQuantityBreaksAndDiscountLinesFollowTheSale) {
  onlyPayments({{"現金", true}});
  const std::int32_t tea = addProduct("紅茶", "4710001", 50.0f);
  // From 3 pieces on the unit price is 40 instead of 50. The break is stored before the form is
  // opened, like the discount products that follow, whose negative price marks them as a discount.
  ASSERT_GT(addBreak(tea, 3, 40.0f), 0);
  ASSERT_GT(addProduct("九折", "D90", -0.9f), 0);
  ASSERT_GT(addProduct("八折", "D80", -0.8f), 0);
  ASSERT_GT(addProduct("全單免費", "FREE", -0.01f), 0);
  currentSystemOption.record.sellSameLine = true;
  auto f = openForm();
  f->Show();
  scan(*f, "4710001");
  scan(*f, "4710001");
  ASSERT_EQ(f->order().lines.size(), 1u);
  EXPECT_EQ(f->grid.Cells[3][1], "2");
  // A printed line takes no more: the next scan is a line of its own, and
  // the three pieces take the quantity price.
  f->order().lines[0].ticketMark = 'N';
  scan(*f, "4710001");
  ASSERT_EQ(f->order().lines.size(), 2u);
  EXPECT_EQ(f->grid.Cells[3][2], "1");
  // The pieces are counted over all lines of the product: 2 on the printed line and 1 on the new
  // one make 3. Both lines are therefore repriced, the printed one included.
  EXPECT_EQ(f->order().lines[0].price, Money::parse("40"));
  EXPECT_EQ(f->order().lines[1].price, Money::parse("40"));
  currentSystemOption.record.sellSameLine = false;

  // -0.8 on a sale of 500 is -100; -0.01 the whole sale off.
  auto g = openForm();
  g->Show();
  g->order().lines = {lineOf(tea, "100", 5)};
  g->showLines();
  ASSERT_TRUE(g->recomputeTotals());
  scan(*g, "D80");
  ASSERT_EQ(g->order().lines.size(), 2u);
  // A product price of -0.8 means that 80 % remains to be paid, so 20 % of 500 comes off as a line
  // of its own.
  EXPECT_EQ(g->order().lines[1].price, Money::parse("-100"));
  EXPECT_EQ(g->grid.Cells[6][2], "-1");
  scan(*g, "FREE");
  ASSERT_EQ(g->order().lines.size(), 3u);
  // The second discount works on what the first one left, 500 - 100 = 400, which brings the total
  // to exactly 0.
  EXPECT_EQ(g->order().lines[2].price, Money::parse("-400"));
  EXPECT_EQ(g->totalAmount.Text(), "0");
}

TEST_F(SOLFormTest, AHeldOrderJoinsOnceAndLetterCodesChangeOnlyWithANumber) {
  onlyPayments({{"現金", true}});
  onlySoCategories({"堂食"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  // A held order of two teas, stored by another till.
  std::string number;
  {
    // The inner block destroys this form before the joining one is opened, so the order can reach
    // the second till only through the server.
    auto other = openForm();
    other->FormShow(nullptr);
    other->order().lines = {lineOf(tea, "30", 2)};
    other->remark.setText("新客人");
    TO held;
    // The header is taken from the boxes before the record is filled; otherwise the remark typed
    // just above would not be on the order yet.
    other->takeHeader();
    other->core().fillTO(held);
    held.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
    std::vector<std::int32_t> loaded;
    // The record goes out first and the callback adds the lines to the same request. The last
    // argument lists held orders already joined to this one, and for a fresh one it is empty.
    const orders::HeldOrderAnswer a = orders::storeHeldOrder(
        main->connection, held, [&](WWWconnection& c) { other->core().putLineBlocks(c, true); }, "", loaded);
    ASSERT_TRUE(a.stored) << a.refusal;
    putString(con(), "TO_B");
    putString(con(), "T");
    const std::int32_t oid = exchange(LISTRECORD);
    ASSERT_GT(oid, 0);
    putString(con(), "TO");
    putValue<std::int32_t>(con(), oid);
    ASSERT_EQ(exchange(SELECT), STATUS_DONE);
    TO t;
    readRecord(t, con());
    // The number to scan is read from the stored record, because the form that held the order
    // never showed it.
    number = t.barcode;
  }
  ASSERT_FALSE(number.empty());
  currentSystemOption.record.toAppend = true;
  auto f = openForm();
  f->Show();
  scan(*f, number);
  ASSERT_EQ(f->order().lines.size(), 1u);
  // The line arrives with its quantity of 2 as one line. From here on the order is tied to the
  // held one: its number stands in tid, and the hold key offers to delete it instead of storing
  // it.
  EXPECT_EQ(f->grid.Cells[3][1], "2");
  EXPECT_EQ(f->tid.Text(), number);
  EXPECT_EQ(f->remark.Color, ui::clYellow);
  EXPECT_EQ(f->toButton.Caption, "刪除暫存單");
  EXPECT_EQ(f->PageControl1.ActivePageIndex(), 0);  // "堂食"
  expectMessage("此暫存單已加入, 不能再加入.");
  scan(*f, number);
  EXPECT_EQ(f->order().lines.size(), 1u);
  // A refused code stays in the box, whereas an accepted or ignored entry empties it, as the
  // letter codes below do.
  EXPECT_EQ(f->barcode.Text(), number);  // the box keeps the code

  // Letter codes: alone they change nothing; with a number the last line or the order.
  for (const char* code : {"D", "W", "d"}) {
    scan(*f, code);
    EXPECT_EQ(f->order().lines[0].price, Money::parse("30")) << code;
    EXPECT_EQ(f->barcode.Text(), "") << code;
  }
  // D works on the last line as a percentage of its price: 50 % of 30 is 15.
  scan(*f, "D50");
  EXPECT_EQ(f->order().lines[0].price, Money::parse("15"));
  scan(*f, "W120");
  // W120 gives the order no rate; the text goes into the remark instead.
  EXPECT_TRUE(f->order().discountRate.isZero());
  EXPECT_EQ(f->remark.Text(), "W120");
  auto empty = openForm();
  empty->Show();
  scan(*empty, "D50");  // no line: nothing opens, nothing changes
  // An empty order may hold no line at all or one blank row, and either is accepted here.
  EXPECT_TRUE(empty->order().lines.empty() || empty->order().lines[0].product == 0);
}

// ---- tender ----------------------------------------------------------------------------------

TEST_F(SOLPoleDisplay, TenderGivesChangeOpensTheDrawerCarriesTheRestAndTakesOverpaymentOffTheAccount) {
  setting([](ReceiptSetting& r) {
    r.display_port = 1;
    // Drawer pulse and display text arrive mixed in one stream, so this test searches the bytes
    // for each part instead of comparing the whole output.
    r.cashier_port = 1;  // display and drawer on the same port
  });
  // The second method is a foreign currency at 7.8.
  onlyPayments({{"現金", true}});
  PaymentMethod hkd;
  hkd.name = "港幣";
  hkd.cash = true;
  hkd.rate = 7.8f;
  // Stored after onlyPayments(), so it stands second in the list and is the method proposed in the
  // second box.
  ASSERT_GT(admin->insert("PaymentMethod", hkd), 0);
  const std::int32_t tea = addProduct("紅茶", "4710001", 80.0f);
  auto f = openForm();
  f->Show();
  scan(*f, "4710001");
  received();
  // The key is handed over as a variable and set again before each call, so that every call starts
  // with Enter whatever the previous one did to it.
  char enter = '\r';
  f->receive.Enabled = false;
  f->receive.setText("100");
  f->receiveKeyPress(&f->receive, enter);
  EXPECT_EQ(f->change.Text(), "20.00");
  const std::string bytes = received();
  EXPECT_NE(bytes.find(std::string("\x07")), std::string::npos);
  // The change is sent with s4, while the totals in the other tests are sent with s1; that is how
  // the display tells the two amounts apart.
  EXPECT_NE(bytes.find("\x1bs4\x1bQA 20.00\r"), std::string::npos) << bytes;

  // 50 of 80: the rest is proposed in the second box at its rate.
  auto g = openForm();
  g->Show();
  scan(*g, "4710001");
  g->receive.Enabled = false;
  g->receive.setText("50");
  enter = '\r';
  g->receiveKeyPress(&g->receive, enter);
  // The 30 still owed is converted at the rate of the second method and rounded to two decimals:
  // 30 / 7.8 = 3.846, so 3.85.
  EXPECT_EQ(g->order().receive2, Money::parse("3.85"));  // 30 / 7.8
  EXPECT_EQ(g->keypadTarget, &g->receive2);

  // 30 on account and 20 paid over: the account takes it.
  const std::int32_t customer = addCustomer(0.0f, 0.0f);
  auto h = openForm();
  h->Show();
  ASSERT_GT(customer, 0);
  // The customer is needed before an amount can go on account. Its rate of 0 means no discount, so
  // the line stays at 80.
  chooseCustomer(*h, "C9");
  h->order().lines = {lineOf(tea, "80")};
  h->showLines();
  h->ar.setText("30");
  h->receive.Enabled = false;
  ASSERT_TRUE(h->recomputeTotals());
  ASSERT_EQ(h->payable.Text(), "50.00");
  h->receive.setText("70");
  enter = '\r';
  h->receiveKeyPress(&h->receive, enter);
  // Payable is 80 - 30 = 50, and 70 is handed over. The 20 too much lowers the amount on account
  // from 30 to 10 instead of coming back as change, so payable rises to 70 and the account and the
  // cash still add up to 80.
  EXPECT_EQ(h->change.Text(), "0");
  EXPECT_EQ(h->ar.Text(), "10.00");
  EXPECT_EQ(h->payable.Text(), "70.00");
}

// ---- line editing ----------------------------------------------------------------------------

TEST_F(SOLFormTest, MarksFlipOnlyInWideColumnsAndASetHeadScalesItsSet) {
  auto f = openForm();
  f->Show();
  orders::OrderLine head = lineOf(1, "100", 2), side = lineOf(2, "0", 2), drink = lineOf(3, "0", 4);
  head.package = side.package = drink.package = 1;
  f->order().lines = {head, side, drink, lineOf(4, "30")};
  f->showLines();
  bool canSelect = true;
  // The mark flips only if its column is wide enough to be seen and printing marks may be changed.
  // Each of the other two cases breaks one of these conditions and must leave Y as it was.
  const struct {
    int width;
    bool noChangePrint;
    const char* after;
  } flips[] = {{30, false, "N"}, {10, false, "Y"}, {30, true, "Y"}};
  for (const auto& c : flips) {
    // Reset every time, because the first case has turned the mark to N.
    f->order().lines[3].stickerMark = 'Y';
    f->showLines();
    // Set after showLines(), immediately before the tap, so that the width under test is the one
    // the handler reads.
    f->grid.ColWidths[14] = c.width;
    currentSystemOption.record.noChangePrint = c.noChangePrint;
    f->gridSelectCell(&f->grid, 14, 4, canSelect);
    // Refused so that the grid does not move its selection: the tap is an action on the cell and
    // not a change of row.
    EXPECT_FALSE(canSelect);
    EXPECT_EQ(f->grid.Cells[14][4], c.after) << c.width << " " << c.noChangePrint;
  }
  currentSystemOption.record.noChangePrint = false;
  // The head from 2 to 4 doubles its set.
  responder().expectForm("TNumPadPForm").answer([](ui::TForm& pad) {
    // Queued before the tap, because the keypad is modal and the tap does not return until it is
    // closed.
    dynamic_cast<TNumPadPForm&>(pad).num.setText("4");
    pad.ModalResult = ui::mrOk;
  });
  f->gridSelectCell(&f->grid, 3, 1, canSelect);
  EXPECT_EQ(f->grid.Cells[3][1], "4");
  EXPECT_EQ(f->grid.Cells[3][2], "4");
  // The set grows by the factor of its head, not by the same number of pieces: 4 / 2 = 2, so the
  // side goes from 2 to 4 and the drink from 4 to 8. The line outside the set keeps its 1.
  EXPECT_EQ(f->grid.Cells[3][3], "8");
  EXPECT_EQ(f->grid.Cells[3][4], "1");
  // The receive box has not been typed in, so it follows the new amount payable.
  EXPECT_EQ(f->receive.Text(), f->payable.Text());
  // The line-number cell of a set line: the next product joins this set.
  f->gridSelectCell(&f->grid, 1, 2, canSelect);
  EXPECT_TRUE(f->packageInsertMode);
  EXPECT_TRUE(f->productPanelActive);
}

// Runs the client through a relay in front of the real server, so that a test can count requests
// that leave no trace on the screen. Everything is passed on unchanged.
class SOLRelayed : public SOLFormTest {
 protected:
  void SetUp() override {
    relay = std::make_unique<testing_support::LinkRelay>(server.port());
    // The relay and the port it redirects to must be in place before the base SetUp(), which logs
    // the client in and would otherwise connect straight to the server.
    redirect = relay->port();
    relay->setRule([this](std::int32_t code, const std::string& request) {
      // Counts inserts that name SOProductDel anywhere in the request, that is, the log entries
      // for removed lines. Other inserts, such as saving the order, do not match.
      if (code == INSERT && request.find("SOProductDel") != std::string::npos) ++removals;
      return testing_support::LinkRelay::Action::pass;
    });
    SOLFormTest::SetUp();
  }
  std::unique_ptr<testing_support::LinkRelay> relay;
  // Atomic because the relay may run its rule on another thread than the test that reads the
  // count.
  std::atomic<int> removals{0};
};

TEST_F(SOLRelayed, RemovingASetHeadTakesItsSetAndOnlyAStoredOrderLogsTheRemoval) {
  onlyPayments({{"現金", true}});
  onlySoCategories({"堂食"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  auto lines = [&] {
    // Two sets of two lines each, followed by a single line. Removing the first head must leave
    // the second set and the single line.
    orders::OrderLine a = lineOf(tea, "30"), b = lineOf(tea, "0"), c = lineOf(tea, "30"), d = lineOf(tea, "0"),
                      e = lineOf(tea, "10");
    a.package = b.package = 1;
    c.package = d.package = 2;
    return std::vector<orders::OrderLine>{a, b, c, d, e};
  };
  auto f = openForm();
  f->Show();
  f->lineDeletePermission = 4096;
  f->removeProductButton.Visible = true;
  f->order().lines = lines();
  f->showLines();
  f->currentRow = 1;
  f->removeLineClick(nullptr);
  ASSERT_EQ(f->order().lines.size(), 3u);
  // Set numbers stay without gaps: with set 1 gone, both lines of set 2 become set 1, and the line
  // outside a set keeps 0. The line numbers close up as well, so the last line now reads 3.
  EXPECT_EQ(f->grid.Cells[15][1], "1");  // the second set is now the first
  EXPECT_EQ(f->grid.Cells[15][2], "1");
  EXPECT_EQ(f->grid.Cells[15][3], "0");
  EXPECT_EQ(f->grid.Cells[1][3], "3");
  EXPECT_EQ(removals.load(), 0);  // a new order logs nothing

  f->saveAction.Execute();
  ASSERT_EQ(f->ModalResult, sol_result::saved) << ::testing::PrintToString(responder().messages());
  auto stored = openForm();
  ASSERT_TRUE(stored->openStoredOrder(f->order().orderOid, false));
  stored->Show();
  stored->lineUpdatePermission = 1 << 14;
  stored->removeProductButton.Visible = true;
  // Row 3 is the line outside a set, so exactly one line goes and one removal is logged. This
  // order is on the server, which is what makes the removal worth recording.
  stored->currentRow = 3;
  stored->removeLineClick(nullptr);
  EXPECT_EQ(stored->order().lines.size(), 2u);
  EXPECT_EQ(removals.load(), 1);
  // A printed line goes to the removed lines for the kitchen.
  EXPECT_EQ(stored->dgrid.RowCount(), 2);
  // The removed line was loaded from the server and so counts as printed. It is kept in a grid of
  // its own, one row under the header, to tell the kitchen about it.
  EXPECT_EQ(stored->dgrid.Cells[0][1], std::to_string(tea));
}

TEST_F(SOLFormTest, CtrlAEntersThePickedProductsAtTheirBranchPrices) {
  onlyPayments({{"現金", true}});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  // A product entered without a barcode (the server gives it its number).
  Product loose;
  loose.id = "P77";
  loose.name = "散裝茶葉";
  loose.barcode = "";
  loose.category = dbReference<ProductCategory>(static_cast<oid_t>(productCategory));
  putString(con(), "Product");
  writeRecord(loose, con());
  // The number of branch blocks that follow. The price of 45 is given in that block, for the
  // branch, and this is the price the order line has to show later.
  putValue<std::int32_t>(con(), 1);
  BranchInfo at;
  at.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
  at.quantity = 10;
  at.price = 45.0f;
  writeRecord(at, con());
  putString(con(), "");
  putValue<std::int32_t>(con(), 0);
  const std::int32_t looseOid = exchange(INSERT);
  ASSERT_GT(looseOid, 0);
  auto f = openForm();
  f->Show();
  // Each pick queues its answer first and then presses Ctrl+A, since the product list is modal and
  // is filled in while the key press is still running.
  auto pick = [&](const char* name, std::int32_t oid) {
    responder().expectForm("貨品列表").answer([name, oid](ui::TForm& form) {
      auto& list = dynamic_cast<TProductListForm&>(form);
      // A barcode left in the box would narrow the search as well, so it is cleared and the name
      // alone decides.
      list.barcode.setText("");
      list.name.setText(name);
      ASSERT_TRUE(list.searchButton.click());
      // The row is found by its oid and not by its position, so other products with a similar name
      // do not matter. Row 0 is the header.
      for (int r = 1; r < list.grid.RowCount(); ++r)
        if (list.grid.cell(0, r) == std::to_string(oid)) ASSERT_TRUE(list.grid.dblClickCell(3, r));
    });
    f->pressKey('A', ui::ssCtrl);
    // An answer still pending would mean that the product list never opened.
    EXPECT_TRUE(responder().pending().empty());
  };
  pick("紅茶", tea);
  ASSERT_EQ(f->order().lines.size(), 1u);
  EXPECT_EQ(f->grid.Cells[0][1], std::to_string(tea));
  EXPECT_EQ(f->grid.Cells[10][1], "4710001");  // through the barcode lookup
  pick("散裝茶葉", looseOid);
  ASSERT_EQ(f->order().lines.size(), 2u);
  EXPECT_EQ(f->grid.Cells[0][2], std::to_string(looseOid));
  EXPECT_EQ(f->grid.Cells[2][2], "散裝茶葉");
  // Without a barcode there is nothing to look up, so the line is built from the picked product
  // itself and must still carry the branch price.
  EXPECT_EQ(f->order().lines[1].price, Money::parse("45"));
  EXPECT_EQ(f->totalAmount.Text(), "75.00");
}

TEST_F(SOLFormTest, ATapOnASetMealLineShowsItsBrandsProductsToSwapIn) {
  ProductBrand burgers;
  burgers.name = "漢堡類";
  const std::int32_t brand = admin->insert("ProductBrand", burgers);
  ASSERT_GT(brand, 0);
  std::vector<std::int32_t> made;
  for (auto [name, code] : {std::pair{"牛肉堡", "4719001"}, {"雞腿堡", "4719002"}}) {
    made.push_back(addProduct(name, code, 60.0f, brand));
    ASSERT_GT(made.back(), 0);
  }
  ASSERT_NE(productListForm, nullptr);
  productListForm->brand.Items.push_back("漢堡類");
  // The brand names and their oids are parallel lists, so both get their entry together; with only
  // one of them extended, an index would lead to the wrong brand. The brand was created after the
  // client had logged in.
  productListForm->brandOids.push_back(brand);
  auto f = openForm();
  f->Show();
  // The first line belongs to a set and the second does not. That is the only difference that
  // decides which panel a tap on the name opens.
  orders::OrderLine set = lineOf(made[0], "60");
  set.package = 1;
  f->order().lines = {set, lineOf(made[1], "60")};
  f->showLines();
  bool canSelect = true;
  f->gridSelectCell(&f->grid, 2, 1, canSelect);
  EXPECT_TRUE(f->packagePanelActive);
  EXPECT_TRUE(f->packageSlotMode);
  std::string cells;
  // The text of the whole board is joined, so the test asks only whether both products are offered
  // and not in which button they stand.
  for (int r = 0; r < f->product.RowCount(); ++r)
    for (int c = 0; c < f->product.ColCount(); ++c) cells += f->product.Cells[c][r] + "|";
  EXPECT_NE(cells.find("@#牛肉堡##"), std::string::npos) << cells;
  EXPECT_NE(cells.find("@#雞腿堡##"), std::string::npos) << cells;
  // A line outside a set meal: the product panel.
  f->gridSelectCell(&f->grid, 2, 2, canSelect);
  EXPECT_TRUE(f->productPanelActive);
}

TEST_F(SOLFormTest, AHoldOnlyEmployeeGetsTheHeldOrderLayoutAndTheHoldKeyClosesWithFour) {
  onlyPayments({{"現金", true}});
  onlySoCategories({"堂食"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  currentEmployee.record.toOnly = true;
  auto f = openForm();
  f->Show();
  // Put back as soon as the screen is shown, so the layout checked below has to be the one decided
  // while it opened.
  currentEmployee.record.toOnly = false;
  EXPECT_FALSE(f->saveButton.Visible);
  EXPECT_FALSE(f->savePrintButton.Visible);
  EXPECT_TRUE(f->toButton.Visible);
  EXPECT_TRUE(f->preOrder.Visible);
  EXPECT_TRUE(f->totalTitle.Visible);
  EXPECT_FALSE(f->receipt.Visible);
  EXPECT_EQ(f->product.DefaultRowHeight(), 80);
  EXPECT_EQ(f->saleReportButton.Caption, "刪除");
  // With lines the key holds the order: checked, then result 4.
  f->order().lines = {lineOf(tea, "30")};
  f->showLines();
  ASSERT_TRUE(f->recomputeTotals());
  EXPECT_EQ(f->toButton.Caption, "儲存暫存單");
  // The key runs the checks on the order before it sets the result, so the line and its totals
  // have to be in place first.
  f->toButton.click();
  EXPECT_EQ(f->ModalResult, sol_result::hold);
  // The buttons hidden for this employee are not gone for good: after the hold this one is visible
  // again.
  EXPECT_TRUE(f->savePrintButton.Visible);
}

TEST_F(SOLFormTest, TheSeatMapOpensThisScreenForTheAlternateKind) {
  // The factory finds a screen by its kind, so the alternate one has to be registered before it is
  // asked for.
  registerAlternateOrderScreen();
  auto screen = makeOrderScreen(OrderScreenKind::alternate, main.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->kind(), OrderScreenKind::alternate);
  // kind() is only what the screen says of itself; the cast checks that the form behind it really
  // is this one.
  EXPECT_NE(dynamic_cast<TSOLForm*>(&screen->form()), nullptr);
}

}  // namespace
