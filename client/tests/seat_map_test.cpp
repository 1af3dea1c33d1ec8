// The seat map and the opening of a seat's order screen as a till runs
// them: a real ZorvantaServer process on a loopback port, stocked through a
// raw administrator's link (floors, seats, orders with their tickets, held
// orders); the client's main window in this process on the headless back
// end with its clock fixed; the order screen a stand-in behind the
// screens' opening interface, answered through the responder.
#include <gtest/gtest.h>

#include "client/tests/seat_shop.h"

namespace {

using namespace seat_test;

// ---- loading the floor plan -----------------------------------------------------------------

TEST_F(SeatMap, TheServersFloorPlanFillsTheGridAndTheFloorList) {
  // A negative height asks for a character height in pixels, so -30 is checked further down as a
  // pixelHeight of 30.
  ui::LogFont seatFont;
  seatFont.height = -30;
  seatFont.weight = 400;
  seatFont.charSet = 136;
  seatFont.faceName = "標楷體";
  setFloorPlan(5, 6, 0, 0, &seatFont);
  seatPlan(5, 6);
  addFloor(3, 4);
  addFloor(2, 2);
  addSeat("二樓1", 1, 2, 1);
  auto form = login();
  ASSERT_TRUE(form);
  ui::TStringGrid& grid = form->grid;
  EXPECT_EQ(grid.ColCount(), 6);
  EXPECT_EQ(grid.RowCount(), 5);
  // Cells are addressed column first, and the numbers run along each row: column 5 of row 4 is 4 *
  // 6 + 5 + 1 = 30.
  EXPECT_EQ(grid.cell(0, 0), "1");
  EXPECT_EQ(grid.cell(5, 0), "6");
  EXPECT_EQ(grid.cell(0, 1), "7");
  EXPECT_EQ(grid.cell(5, 4), "30");
  ASSERT_GT(grid.Height, 100);
  // Integer division shares out what remains after 5 pixels are taken off, so every row is equally
  // high and a remainder of up to 4 pixels goes unused. The columns do the same with 6.
  for (int r = 0; r < 5; ++r) EXPECT_EQ(grid.RowHeights[r], (grid.Height - 5) / 5);
  for (int c = 0; c < 6; ++c) EXPECT_EQ(grid.ColWidths[c], (grid.Width - 5) / 6);
  // Entry 0 is the plan itself; the two added floors follow it as 1 and 2.
  EXPECT_EQ(form->floor.Items, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(form->floor.ItemIndex(), 0);
  EXPECT_TRUE(form->floorPanel.Visible);
  EXPECT_TRUE(form->Panel1.Visible);
  EXPECT_EQ(grid.Font.Name, "標楷體");
  EXPECT_EQ(grid.Font.pixelHeight(), 30);
  EXPECT_EQ(currentFloorPlan->row, 5);
  EXPECT_FLOAT_EQ(currentFloorPlan->serviceCharge, 10.0f);

  // Floor 1 has its own grid and seats.
  form->floor.setItemIndex(1);
  // The load takes its floor from the list's index, so the index has to be set before the call.
  form->loadFloorPlan();
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.cell(2, 1), "二樓1");
  EXPECT_EQ(grid.cell(0, 0), "");
  EXPECT_EQ(form->floor.ItemIndex(), 1);

  // The terminal's own plan: its floors and seats, the font stays.
  {
    // These records go into the till's local database, not to the server. Floor 1 is still
    // selected, so the next load must show the local 4 by 3 floor in place of the server's 3 by 4
    // one.
    FloorPlan own;
    own.row = 2;
    own.col = 2;
    own.minuteLimit = 45;
    insert(own);
    FloorSize upstairs;
    upstairs.row = 4;
    upstairs.col = 3;
    insert(upstairs);
    Desk seat;
    seat.name = "本機";
    seat.row = 3;
    seat.col = 2;
    seat.floor = 1;
    insert(seat);
    localDatabase().commit();
  }
  form->loadFloorPlan();
  EXPECT_EQ(grid.ColCount(), 3);
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.cell(2, 3), "本機");
  // The server's seat for this cell must be gone: local seats replace the server's and are not
  // mixed with them.
  EXPECT_EQ(grid.cell(2, 1), "");
  EXPECT_EQ(form->floor.Items, (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(grid.Font.Name, "標楷體");
  EXPECT_EQ(currentFloorPlan->minuteLimit, 45);
  // The local plan was inserted without a font, so a full-sized one here can only have been
  // carried over while the other settings, such as the limit of 45, were replaced.
  EXPECT_EQ(currentFloorPlan->tableNoFont.length(), ui::LogFont::kSize) << "the server's font is kept";
  localDatabase().commit();
}

// The window made smaller after the floor was loaded (the work area a
// window manager leaves): the seats share what is left, and an order
// opened and closed at a seat of the last row leaves the first row in
// sight (the map has no scroll bar to bring it back).
TEST_F(SeatMap, TheSeatsFollowTheWindowAndALowerSeatKeepsTheFirstRowInSight) {
  setFloorPlan(5, 6);
  seatPlan(5, 6);
  auto form = login();
  ASSERT_TRUE(form);
  registerOrderScreens();
  ui::TStringGrid& grid = form->grid;
  const int before = grid.Height;
  // Only the height shrinks, and the floor plan is not loaded again, so the new row heights must
  // come from the resize itself.
  form->resizeByUser(form->Width, form->Height - 60);
  ASSERT_LT(grid.Height, before);
  int rows = 0;
  // Each row also costs one grid line. The sum has to fit the grid's height, or selecting a seat
  // in the last row would scroll the first one away.
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(grid.RowHeights[r], (grid.Height - 5) / 5);
    rows += grid.RowHeights[r] + grid.GridLineWidth;
  }
  EXPECT_LE(rows, grid.Height);
  // The answer is queued before the click because the click opens the order screen, which the
  // responder then closes as cancelled.
  responder().expectForm("TSOForm").answer(ui::mrCancel);
  ASSERT_TRUE(grid.clickCell(0, 4));
  EXPECT_EQ(grid.TopRow(), 0);
  EXPECT_EQ(grid.cell(0, 0), "1");
}

// Loads the plan once with the server up, then again with it stopped. The column check before the
// stop matters: it proves there was a loaded grid to keep, so the later checks cannot pass on an
// untouched default.
TEST_F(SeatMap, ALostLinkKeepsTheGridAndTheFloorSettings) {
  setFloorPlan(2, 3, 30, 5);
  seatPlan(2, 3);
  auto form = login();
  ASSERT_TRUE(form);
  ASSERT_EQ(form->grid.ColCount(), 3);
  server.stop();
  form->floor.setItemIndex(0);
  form->loadFloorPlan();
  EXPECT_EQ(form->grid.ColCount(), 3);
  EXPECT_EQ(form->grid.RowCount(), 2);
  EXPECT_EQ(form->grid.cell(2, 1), "6");
  EXPECT_EQ(currentFloorPlan->minuteLimit, 30);
  EXPECT_EQ(form->floor.Items, (std::vector<std::string>{"0"}));
  localDatabase().commit();
}

// ---- the open tickets ---------------------------------------------------------------------------

TEST_F(SeatMap, RefreshCopiesTheBranchsTicketsAndALostLinkKeepsThem) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  // The arguments start with row, column, order number, quantity and price, and the result is the
  // server's object id for the order, compared with the local copy below.
  const std::int32_t first = openOrder(0, 0, 10021, 2, 40.0f);
  openOrder(0, 0, 10025, 1, 40.0f);
  openOrder(1, 2, 10023, 3, 40.0f);
  auto form = login();
  ASSERT_TRUE(form);
  {
    dbCursor<DeskTicket> tickets;
    ASSERT_EQ(tickets.selectAll(), 3u);
    dbCursor<SO> orders;
    ASSERT_EQ(orders.selectAll(), 3u);
    dbQuery byNumber;
    std::int32_t number = 10021;
    byNumber = "id=", number;
    ASSERT_EQ(orders.select(byNumber), 1u);
    // Tickets refer to orders by object id, so the copy has to keep the server's ids for those
    // references to hold locally.
    EXPECT_EQ(orders.current()->oid, first) << "the server's object id";
    ASSERT_EQ(orders.current()->items.length(), 1u);
    dbCursor<SItem> lines;
    // The order holds references to its lines, not the lines themselves, so the line is fetched
    // through a cursor of its own type.
    const SItem* line = lines.at(orders.current()->items[0]);
    EXPECT_EQ(line->quantity, 2);
    EXPECT_STREQ(line->remark, "少冰");
    ASSERT_EQ(line->options.length(), 1u);
    EXPECT_EQ(line->options[0].getOid(), 7u);
    dbCursor<EmployeeLogin> saved;
    ASSERT_EQ(saved.selectAll(), 1u);
    // The number kept is the highest of the three, not that of the order opened last, which is
    // 10023.
    EXPECT_EQ(saved.current()->soId, 10025);
    localDatabase().commit();
  }
  const auto drawn = texts(drawCell(*form, 0, 0, {0, 0, 200, 120}));

  // The server goes away: the copy and the drawing stay.
  ASSERT_EQ(server.stop(), 0);
  // A refresh that emptied the local tables before the server had answered would leave none of the
  // three tickets, orders and lines counted here.
  form->refreshSeats();
  EXPECT_EQ(dbCursor<DeskTicket>().selectAll(), 3u);
  EXPECT_EQ(dbCursor<SO>().selectAll(), 3u);
  EXPECT_EQ(dbCursor<SItem>().selectAll(), 3u);
  const auto after = texts(drawCell(*form, 0, 0, {0, 0, 200, 120}));
  ASSERT_EQ(after.size(), drawn.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].text, drawn[i].text);
  localDatabase().commit();
}

// Amounts come from quantity times price: 3 at 40 is drawn as 120. With three tickets at the seat
// only the first two get a line, the second marked with an A, and the count in brackets covers all
// three.
TEST_F(SeatMap, ASeatShowsTwoTicketsThenTheirCountAndNumbersAsDailyNumbers) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  openOrder(0, 0, 10023, 3, 40.0f);
  openOrder(0, 0, 10000, 1, 40.0f);
  openOrder(0, 0, 10001, 1, 40.0f);
  openOrder(0, 1, 12345, 1, 1234.5f, 0, true);
  auto form = login();
  ASSERT_TRUE(form);

  // With this option on, the last four digits are shown as a plain number: 10023 becomes 23 and
  // 10000 becomes 0. The option is read while drawing, so switching it needs no refresh of the
  // tickets.
  currentSystemOption->resetInvoice = true;
  auto drawn = texts(drawCell(*form, 0, 0, {0, 0, 200, 120}));
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].text, "120@23");
  EXPECT_EQ(drawn[1].text, "A 40@0");
  EXPECT_EQ(drawn[2].text, "(3)");
  EXPECT_EQ(drawn[3].text, "1") << "the seat's name last";
  EXPECT_EQ(drawn[3].background, ui::clNavy);
  EXPECT_EQ(drawn[0].background, ui::clWhite);
  // Line boxes: one text height below the top, then 40 apart.
  EXPECT_EQ(drawn[0].box.Top, 37 + 7);
  EXPECT_EQ(drawn[1].box.Top, 37 + 40 + 7);
  // The box stops 5 pixels short of the cell's right edge at 200.
  EXPECT_EQ(drawn[0].box.Right, 195);

  currentSystemOption->resetInvoice = false;
  drawn = texts(drawCell(*form, 0, 0, {0, 0, 200, 120}));
  EXPECT_EQ(drawn[0].text, "120@10023");

  // A settled first order: its amount positive on light green.
  const auto ops = drawCell(*form, 1, 0, {200, 0, 400, 120});
  drawn = texts(ops);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].text, "1,234.50@12345");
  EXPECT_EQ(drawn[0].background, ui::RGB(185, 255, 185));
  EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [](const ui::CanvasOp& op) {
    return op.kind == ui::CanvasOpKind::FillRect && op.rect == ui::TRect{205, 5, 395, 115} &&
           op.brushColor == ui::RGB(185, 255, 185);
  }));

  // A free seat is silver with its name; no seat at all is grey.
  drawn = texts(drawCell(*form, 2, 0, {400, 0, 600, 120}));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "3");
  // A cell with no name counts as no seat, so a single grey fill is all that may be drawn, with no
  // text after it.
  form->grid.Cells[2][1] = "";
  const auto empty = drawCell(*form, 2, 1, {400, 120, 600, 240});
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].brushColor, ui::clGray);

  // The grid paints through the same handler.
  const auto painted = texts(ui::headless::paint(form->grid));
  EXPECT_TRUE(std::any_of(painted.begin(), painted.end(), [](const DrawnText& t) { return t.text == "120@10023"; }));
  localDatabase().commit();
}

// The order was opened just now under a limit of 30, so the line starts with the full 30 minutes.
// The text must stay complete at every width; only its font may change.
TEST_F(SeatMap, AnOrderNumberTooWideForItsSeatIsWrittenSmallerAndWhole) {
  setFloorPlan(2, 3, 30, 5);
  seatPlan(2, 3);
  stock();
  openOrder(0, 0, 11524, 1, 315.0f);
  auto form = login();
  ASSERT_TRUE(form);
  // Cells of a small screen's seat map, and of a wide one.
  for (int width : {90, 120, 200}) {
    const auto ops = drawCell(*form, 0, 0, {0, 0, width, 120});
    // The order line is found by its @ sign, which the seat's own name does not contain.
    const auto it = std::find_if(ops.begin(), ops.end(), [](const ui::CanvasOp& op) {
      return op.kind == ui::CanvasOpKind::TextRect && op.text.find("@") != std::string::npos;
    });
    ASSERT_NE(it, ops.end()) << width;
    EXPECT_EQ(it->text, "30 $315@11524");
    // Measured in the font recorded with the drawing operation, since that font may differ from
    // one width to the next. At a width of 90 the text has to lie between 5 and 85.
    const int shown = ui::measureText(it->font, it->text).cx;
    EXPECT_LE(it->x + shown, width - 5) << width << ": the line ends inside the seat's box";
    EXPECT_GE(it->x, 5) << width;
  }
  localDatabase().commit();
}

// Minutes left are 30 less the order's age: 26 gives 4, within the warning of 5 and so yellow; 31
// gives -1, red; 10 gives 20, white.
TEST_F(SeatMap, MinutesLeftColourTheTicketsByTheTimeLimit) {
  setFloorPlan(2, 3, 30, 5);
  seatPlan(2, 3);
  stock();
  openOrder(0, 0, 101, 1, 40.0f, 26);
  openOrder(0, 1, 102, 1, 40.0f, 31);
  openOrder(0, 2, 103, 1, 40.0f, 10);
  // Three at one seat: the second is late, the first in good time.
  openOrder(1, 0, 104, 1, 40.0f, 10);
  openOrder(1, 0, 105, 1, 40.0f, 28);
  auto form = login();
  ASSERT_TRUE(form);
  // Column comes before row here, as drawCell takes them, while openOrder takes the row first.
  struct Case {
    int col, row;
    std::string line;
    ui::TColor colour;
  };
  for (const Case& c : {Case{0, 0, "4 $40@101", ui::clYellow}, Case{1, 0, "-1 $40@102", ui::clRed},
                        Case{2, 0, "20 $40@103", ui::clWhite}}) {
    SCOPED_TRACE(c.line);
    const auto ops = drawCell(*form, c.col, c.row, {0, 0, 200, 120});
    const auto drawn = texts(ops);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].text, c.line);
    EXPECT_EQ(drawn[0].background, c.colour);
    // The first ticket's colour fills the whole seat, not just the box behind its text.
    EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const ui::CanvasOp& op) {
      return op.kind == ui::CanvasOpKind::FillRect && op.rect == ui::TRect{5, 5, 195, 115} && op.brushColor == c.colour;
    }));
  }
  // A later ticket colours its own line only.
  const auto ops = drawCell(*form, 0, 1, {0, 0, 200, 120});
  const auto drawn = texts(ops);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].text, "20 $40@104");
  EXPECT_EQ(drawn[0].background, ui::clWhite);
  EXPECT_EQ(drawn[1].text, "A 2 $40@105");
  EXPECT_EQ(drawn[1].background, ui::clYellow);
  // The second order is 28 minutes old, which leaves 2. Its yellow must fill exactly the box of
  // its own line, while the first line stays white.
  EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const ui::CanvasOp& op) {
    return op.kind == ui::CanvasOpKind::FillRect && op.rect == drawn[1].box && op.brushColor == ui::clYellow;
  }));
  localDatabase().commit();
}

// ---- opening the order screen ---------------------------------------------------------------

TEST_F(SeatMap, TheTerminalsSettingsChooseTheScreenAndWhatItIsGiven) {
  const std::int32_t booking = seatShopWithAGuest();
  auto form = login();
  ASSERT_TRUE(form);
  // A terminal with no settings of its own.
  dbCursor<ReceiptSetting>(dbCursorForUpdate).removeAll();
  localDatabase().commit();

  SeatTicket ticket = freeSeat(2, 1);
  ticket.desk.floor = 0;
  // The booking is what brings the guest's name into the screen's remark.
  ticket.pendingBooking = booking;
  expectScreen([](TStandInOrderForm& s) { s.ModalResult = 2; });
  EXPECT_EQ(form->openSaleForSeat(*form->mainMenu, "6", ticket), 0);
  EXPECT_EQ(log.kind, OrderScreenKind::sales);
  EXPECT_TRUE(log.gotTicket);
  EXPECT_EQ(log.ticket.col, 2);
  EXPECT_EQ(log.ticket.row, 1);
  EXPECT_EQ(log.seatNo, "6");
  EXPECT_EQ(log.remark, "陳先生");
  EXPECT_FALSE(log.singlePrint);
  EXPECT_EQ(log.connection, &form->connection);
  EXPECT_EQ(log.employee, currentEmployeeOid);
  EXPECT_EQ(log.branch, branch);
  EXPECT_EQ(log.branchNames, form->branch.Items);
  EXPECT_EQ(log.branchIndex, 0);
  EXPECT_FALSE(log.branchLocked) << "ADMIN is of every branch";
  EXPECT_TRUE(log.saveShown);
  EXPECT_EQ(log.colours, (std::vector<ui::TColor>{ui::clSkyBlue}));
  EXPECT_EQ(productListForm->priceBranch, branch);
  EXPECT_FALSE(productListForm->actionPanel.Visible);
  EXPECT_EQ(productListForm->actionButton.Caption, "多項選擇");

  // Both screens switched on: the night-market screen, no ticket, no guest.
  {
    ReceiptSetting setting;
    setting.useSOS = true;
    setting.useSOL = true;
    insert(setting);
    localDatabase().commit();
  }
  // The log is replaced before each opening, so that values left by the screen before cannot
  // satisfy the checks.
  log = ScreenLog();
  form->mainMenu->messagesSeen = true;
  expectScreen([](TStandInOrderForm& s) {
    // A result is planted although the screen is cancelled: the 0 expected below then shows that
    // the opener ignores it, rather than that there was none.
    s.resultValue = 77;
    s.ModalResult = 2;
  });
  EXPECT_EQ(form->openSaleForSeat(*form->mainMenu, "6", ticket), 0) << "cancelled: 0";
  EXPECT_EQ(log.kind, OrderScreenKind::nightMarket);
  EXPECT_FALSE(log.gotTicket);
  EXPECT_EQ(log.remark, "");
  EXPECT_EQ(log.colours, (std::vector<ui::TColor>{ui::clBtnFace}));
  {
    // With useSOS off and useSOL still on, the alternate screen is chosen, and unlike the
    // night-market screen it is given the ticket.
    dbCursor<ReceiptSetting> setting(dbCursorForUpdate);
    ASSERT_EQ(setting.selectAll(), 1u);
    setting.current()->useSOS = false;
    setting.update();
    localDatabase().commit();
  }
  log = ScreenLog();
  expectScreen([](TStandInOrderForm& s) { s.ModalResult = 2; });
  form->openSaleForSeat(*form->mainMenu, "6", ticket);
  EXPECT_EQ(log.kind, OrderScreenKind::alternate);
  EXPECT_TRUE(log.gotTicket);

  // A shop without a seat plan: the save button goes.
  form->grid.setColCount(1);
  form->grid.setRowCount(1);
  log = ScreenLog();
  expectScreen([](TStandInOrderForm& s) {
    s.resultValue = 55;
    s.ModalResult = ui::mrOk;
  });
  EXPECT_EQ(form->openSaleForSeat(*form->mainMenu, "", freeSeat(0, 0)), 55);
  EXPECT_FALSE(log.saveShown);

  // The start routine declines: no screen, 0, nothing sent.
  prepare = [](TStandInOrderForm& s) { s.startAnswer = false; };
  log = ScreenLog();
  EXPECT_EQ(form->openSaleForSeat(*form->mainMenu, "1", freeSeat(0, 0)), 0);
  EXPECT_EQ(log.made, 1);
  EXPECT_EQ(log.shows, 0);
  EXPECT_EQ(log.seatNo, "");
  localDatabase().commit();
}

// The counter is set to 7 before login, and the number comes out padded to three digits as T007.
// It is shown on the screen, and the stored order can be found under it.
TEST_F(SeatMap, AHeldOrderGoesWithItsLinesAndPrintsTwice) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  changeOptions([](SystemOption& o) { o.takeawayCount = 7; });
  auto form = login();
  ASSERT_TRUE(form);
  // The lines cover the conversions made on storing: a quantity of 2.7 is cut to 2, not rounded,
  // and the trailing semicolon of 12;15; is dropped. A result of 4 is what makes the opener hold
  // the order.
  expectScreen([this](TStandInOrderForm& s) {
    s.addLine(product, "2.7", "40", "12;15;");
    s.addLine(product, "1", "35.5", "12;15");
    s.addLine(product, "3", "40", "");
    s.ModalResult = 4;
  });
  EXPECT_EQ(form->openSaleForSeat(*form->mainMenu, "1", freeSeat(0, 0)), 0);
  EXPECT_EQ(log.preOrder, "上次暫存單編號: T007");
  EXPECT_EQ(log.orderNumber, "T007");
  EXPECT_TRUE(log.printShown);
  EXPECT_EQ(log.prints, (std::vector<int>{1, 2}));
  const std::int32_t held = heldOrderOid("T007");
  ASSERT_GT(held, 0);
  TO header;
  const auto lines = heldLines(held, &header);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"2", "少冰", "12;15"}));
  EXPECT_EQ(lines[1], (std::vector<std::string>{"1", "少冰", "12;15"}));
  EXPECT_EQ(lines[2], (std::vector<std::string>{"3", "少冰", ""}));
  EXPECT_EQ(static_cast<std::int32_t>(header.employee.getOid()), currentEmployeeOid);
  EXPECT_EQ(static_cast<std::int32_t>(header.branch.getOid()), branch);
  localDatabase().commit();
}

// One call to openSaleForSeat passes through three forms: the order screen, the message with the
// server's refusal, and the order screen again. Their answers are used in that order, so all of
// them are queued before the call.
TEST_F(SeatMap, HoldingOverLoadedHeldOrdersStoresFirstAndRemovesAfter) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  const std::int32_t a = holdOrder(1);
  const std::int32_t b = holdOrder(2);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  ASSERT_NE(a, b);
  auto form = login();
  ASSERT_TRUE(form);

  // A line the server cannot take: its text, the screen again, both stay.
  bool bothStayedOnRefusal = false;
  expectScreen([&, a, b](TStandInOrderForm& s) {
    // The screen reports which held orders it was built from; these ids are what the opener
    // removes once the new order is stored.
    s.held = {a, b};
    s.addLine(999999, "1", "40", "");
    s.ModalResult = 4;
  });
  // The held orders are looked up while the message is open, the only moment between the refusal
  // and the second attempt. After the call they are gone, so a check made there could not tell
  // whether they had survived the refusal.
  responder().expectForm("TYesNoForm").answer([&, a, b](ui::TForm& f) {
    EXPECT_NE(f.transcriptText().find("找不到貨品"), std::string::npos);
    bothStayedOnRefusal = !heldLines(a).empty() && !heldLines(b).empty();
    f.ModalResult = ui::mrOk;
  });
  // Only the product is corrected. The line is still the one added the first time, so nothing the
  // cashier entered is lost by a refusal.
  expectScreen([this](TStandInOrderForm& s) {
    ASSERT_EQ(s.lines.size(), 1u) << "the order is still on the screen";
    s.lines[0].product = product;
    s.ModalResult = 4;
  });
  EXPECT_EQ(form->openSaleForSeat(*form->mainMenu, "1", freeSeat(0, 0)), 0);
  EXPECT_TRUE(bothStayedOnRefusal);
  EXPECT_EQ(log.shows, 2);
  // The new one is stored, both old ones are gone.
  EXPECT_TRUE(heldLines(a).empty());
  EXPECT_TRUE(heldLines(b).empty());
  const std::int32_t merged = heldOrderOid(log.orderNumber);
  ASSERT_GT(merged, 0);
  EXPECT_EQ(heldLines(merged).size(), 1u);

  // One loaded: stored again under its number.
  log = ScreenLog();
  // The number is read before storing again so that it can be compared afterwards. With a single
  // held order the lines are replaced, two for one, while the number and object id remain; two
  // held orders were merged under a new number instead.
  TO before;
  ASSERT_EQ(heldLines(merged, &before).size(), 1u);
  expectScreen([this, merged](TStandInOrderForm& s) {
    s.held = {merged};
    s.addLine(product, "5", "40", "");
    s.addLine(product, "6", "40", "");
    s.ModalResult = 4;
  });
  form->openSaleForSeat(*form->mainMenu, "1", freeSeat(0, 0));
  TO after;
  EXPECT_EQ(heldLines(merged, &after).size(), 2u);
  EXPECT_EQ(after.id, before.id);
  char number[16];
  // Built in the same three-digit form as the number on the screen, for example T007 for an id of
  // 7.
  std::snprintf(number, sizeof number, "T%03d", before.id);
  EXPECT_EQ(log.orderNumber, number);
  localDatabase().commit();
}

TEST_F(SeatMap, SavingAnOrderMadeFromHeldOrdersRemovesThemUnlessTheShopKeepsThem) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  const std::int32_t a = holdOrder(1);
  const std::int32_t b = holdOrder(2);
  auto form = login();
  ASSERT_TRUE(form);
  int polls = 0;
  // The timer's handler is replaced by a counter. It must run once when held orders are removed
  // after a save, and not at all in the two cases where they stay.
  form->Timer1.OnTimer = [&polls](ui::TObject*) { ++polls; };

  // Closed with nothing stored: they stay.
  expectScreen([a](TStandInOrderForm& s) {
    s.held = {a};
    s.resultValue = 0;
    s.ModalResult = ui::mrOk;
  });
  form->openSaleForSeat(*form->mainMenu, "1", freeSeat(0, 0));
  EXPECT_FALSE(heldLines(a).empty());
  EXPECT_EQ(polls, 0);

  // Here an order was stored, with 500 as its result, and this option alone keeps the held one.
  currentSystemOption->keepTO = true;
  expectScreen([a](TStandInOrderForm& s) {
    s.held = {a};
    s.resultValue = 500;
    s.ModalResult = ui::mrOk;
  });
  EXPECT_EQ(form->openSaleForSeat(*form->mainMenu, "1", freeSeat(0, 0)), 500);
  EXPECT_FALSE(heldLines(a).empty());
  EXPECT_EQ(polls, 0);

  currentSystemOption->keepTO = false;
  // A negative result still counts as stored: it is handed back unchanged and the held orders go.
  // Two are removed, yet the timer's handler runs only once.
  expectScreen([a, b](TStandInOrderForm& s) {
    s.held = {a, b};
    s.resultValue = -501;  // settled in the screen
    s.ModalResult = ui::mrOk;
  });
  EXPECT_EQ(form->openSaleForSeat(*form->mainMenu, "1", freeSeat(0, 0)), -501);
  EXPECT_TRUE(heldLines(a).empty());
  EXPECT_TRUE(heldLines(b).empty());
  EXPECT_EQ(polls, 1);
  localDatabase().commit();
}

// ---- the real order screen -------------------------------------------------------------------

TEST_F(SeatMap, TheSalesOrderScreenOpensForASeatAndHoldsItsOrder) {
  const std::int32_t booking = seatShopWithAGuest();
  auto form = login();
  ASSERT_TRUE(form);
  // A terminal with no settings of its own.
  dbCursor<ReceiptSetting>(dbCursorForUpdate).removeAll();
  localDatabase().commit();
  registerOrderScreens();

  SeatTicket ticket = freeSeat(2, 1);
  ticket.pendingBooking = booking;
  // The checks run while the screen is open, because its fields are out of reach once
  // openSaleForSeat returns. The cast to a reference throws if a different form was opened.
  responder().expectForm("TSOForm").answer([this, &form](ui::TForm& f) {
    auto& screen = dynamic_cast<TSOForm&>(f);
    EXPECT_EQ(screen.seatNo.Text(), "6");
    EXPECT_EQ(screen.remark.Text(), "陳先生");
    EXPECT_EQ(screen.order().seatTicket.col, 2);
    EXPECT_EQ(screen.order().seatTicket.row, 1);
    EXPECT_EQ(screen.order().employee, currentEmployeeOid);
    EXPECT_EQ(screen.branch.Items, form->branch.Items);
    EXPECT_EQ(screen.branchId, branch);
    EXPECT_EQ(screen.link, &form->connection);
    EXPECT_TRUE(screen.saveButton.Visible);
    EXPECT_FALSE(screen.singleCopyReceipt);
    // The order's one line, in the order the screen runs on.
    orders::OrderLine line;
    line.product = product;
    line.quantity = 2;
    line.price = line.actualPrice = line.listPrice = orders::Money::parse("40");
    screen.order().lines.push_back(line);
    screen.ModalResult = 4;
  });
  EXPECT_EQ(form->openSaleForSeat(*form->mainMenu, "6", ticket), 0);
  const std::int32_t held = heldOrderOid("T001");
  ASSERT_GT(held, 0);
  const auto lines = heldLines(held);
  ASSERT_EQ(lines.size(), 1u);
  // The first text of a stored line is its quantity.
  EXPECT_EQ(lines[0][0], "2");
  localDatabase().commit();
}

}  // namespace
