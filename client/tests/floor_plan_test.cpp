// The floor plan form as the setup menu's editor and as the seat actions'
// picker, driven by clicks and keys against a real ZorvantaServer process
// stocked with floors, seats and open orders; what the picker draws is read
// from the recorded canvas calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/setup/floor_plan_form.h"
#include "client/forms/back_office_forms.h"
#include "client/tests/seat_shop.h"
#include "common/dialogs.h"

namespace {

using namespace seat_test;

// One floor as the server lists it.
struct ServerFloor {
  std::int16_t rows = 0, cols = 0;
  float serviceCharge = 0;
  // The face name, a space and the signed height, as in "標楷體 -40". It stays empty when the plan's
  // font bytes do not decode to a font.
  std::string seatFont;
  std::vector<std::pair<std::string, std::pair<int, int>>> seats;  // name, (col, row)
};

// Holds a logged-in main window and a floor plan form that works on that window's link. The tests
// queue the answers to dialogs first, then click or press keys on the form, and compare three
// places: the form itself, the server's plan read back through link(), and the terminal's local
// tables.
class FloorPlanEditor : public SeatMap {
 protected:
  void TearDown() override {
    // The form keeps a pointer to the main window's connection, so it has to go before the main
    // window, and both before the base fixture takes down what they run on.
    editor.reset();
    main.reset();
    SeatMap::TearDown();
  }
  // The editor on the main window's link, shown as the setup menu shows it.
  TFloorPlanForm& open(int startFloor = 0) {
    // A main window the test has already logged in is kept. That lets a test log in first and
    // change the server afterwards, so that the till works from an older copy of the tickets.
    if (!main) main = login();
    // A second call replaces the form, and a reference returned by the first call is dangling from
    // here on. Tests that open twice keep the first reference in a block of its own.
    editor = std::make_unique<TFloorPlanForm>(nullptr);
    editor->connection = &main->connection;
    editor->startFloor = startFloor;
    editor->Show();
    return *editor;
  }
  // The seat dialog answered with a name typed and F4, or cancelled.
  void typeSeat(const std::string& name) {
    // Only queues the answer: the lambda runs later, when a click opens the dialog. It therefore
    // holds its own copy of the name, since the caller's string may be gone by then.
    responder().expectForm("TInputForm").answer([name](ui::TForm& f) {
      auto& box = dynamic_cast<TInputForm&>(f);
      EXPECT_EQ(box.msg.Caption, "請輸入座號: ");
      box.inputText.setText(name);
      box.pressKey(ui::vk::F4);
    });
  }
  void cancelSeatDialog() { responder().expectForm("TInputForm").answer(ui::mrCancel); }

  // Counts the floors above the main one. The main floor is kept in FloorPlan and the others in
  // FloorSize, so a form listing floors 0 to 3 matches a count of 3 here.
  std::int32_t serverFloors() {
    return ask(LISTRECORD, [](WWWconnection& c) { putString(c, "FloorSize"); });
  }
  // Reads floor k back from the server, 0 being the main floor. The reply is the plan record, a
  // seat count and then that many Desk records. It must be read whole and in this order, or the
  // bytes left over would be taken for the start of the next reply.
  ServerFloor serverFloor(std::int16_t k) {
    ServerFloor f;
    putString(link(), "FloorPlan");
    putValue<std::int16_t>(link(), k);
    // An EXPECT because the function returns a value; gtest's ASSERT macros can only be used where
    // the function returns void.
    EXPECT_TRUE(orders::exchange(link(), LISTRECORD));
    FloorPlan plan;
    readRecord(plan, link());
    f.rows = plan.row;
    f.cols = plan.col;
    f.serviceCharge = plan.serviceCharge;
    if (auto font = ui::LogFont::fromBytes(plan.tableNoFont.base(), plan.tableNoFont.length()))
      f.seatFont = font->faceName + " " + std::to_string(font->height);
    const std::int32_t n = getValue<std::int32_t>(link());
    for (std::int32_t i = 0; i < n; ++i) {
      Desk d;
      readRecord(d, link());
      f.seats.push_back({d.name, {d.col, d.row}});
    }
    return f;
  }
  // Takes the column first, as the grid does. An empty string means that the server lists no seat
  // at that place.
  static std::string seatAt(const ServerFloor& f, int col, int row) {
    for (const auto& [name, at] : f.seats)
      if (at == std::pair{col, row}) return name;
    return {};
  }
  // The number of rows of T in the terminal's own database, as opposed to serverFloor(), which
  // asks the server.
  template <class T>
  static std::uint32_t localRows() {
    dbCursor<T> rows;
    return rows.selectAll();
  }

  // Declared before the editor so that members destroyed in reverse order also let the form go
  // before the connection it points to.
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<TFloorPlanForm> editor;
};

// ---- the editor ------------------------------------------------------------------------------

TEST_F(FloorPlanEditor, AFloorIsAddedAfterTheLastAndTheHighestIsDeletedWhateverIsShown) {
  // Rows come before columns here and in addFloor(), so the main floor is 2 rows by 3 columns; the
  // two calls below make floors 1 and 2.
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  addFloor(2, 2);
  addFloor(3, 3);
  TFloorPlanForm& f = open(2);
  ASSERT_EQ(f.floor.Items, (ui::TStrings{"0", "1", "2"}));
  EXPECT_EQ(f.floor.ItemIndex(), 2);
  EXPECT_EQ(f.grid.RowCount(), 3);
  f.row.setText("4");
  f.col.setText("5");
  expectQuestion("是否新增一層嗎?", true);
  f.addButton.click();
  EXPECT_EQ(f.floor.Items, (ui::TStrings{"0", "1", "2", "3"}));
  EXPECT_EQ(f.floor.ItemIndex(), 3);
  EXPECT_EQ(f.grid.RowCount(), 4);
  EXPECT_EQ(f.grid.ColCount(), 5);
  EXPECT_EQ(serverFloors(), 3);

  // A middle floor is shown on purpose. The delete must still take floor 3, the 4 by 5 one just
  // added, and then go back to showing floor 0.
  ASSERT_TRUE(f.floor.select(1));
  EXPECT_EQ(f.grid.ColCount(), 2);
  expectQuestion("刪除一層嗎?", true);
  f.deleteButton.click();
  EXPECT_EQ(f.floor.Items, (ui::TStrings{"0", "1", "2"}));
  EXPECT_EQ(f.floor.ItemIndex(), 0);
  EXPECT_EQ(serverFloors(), 2);
  // Floor 2 was made 3 by 3, so 3 rows here mean it is still in its place and no lower floor was
  // taken instead.
  EXPECT_EQ(serverFloor(2).rows, 3) << "the third floor went";
  // No: nothing goes.
  expectQuestion("刪除一層嗎?", false);
  f.deleteButton.click();
  EXPECT_EQ(serverFloors(), 2);
  // Removes floors 2 and 1. With only the main floor left, the next click brings the refusal and
  // no question.
  for (int i = 0; i < 2; ++i) {
    expectQuestion("刪除一層嗎?", true);
    f.deleteButton.click();
  }
  expectBox("最少要一層, 不能刪除");
  f.deleteButton.click();
  EXPECT_EQ(serverFloors(), 0);
}

TEST_F(FloorPlanEditor, ASizeChangedOnAFurtherFloorLeavesTheMainFloorsSizeToTheSave) {
  setFloorPlan(3, 4);
  seatPlan(3, 4);
  addFloor(2, 2);
  main = login();
  registerFloorPlanEditor();
  // The form runs modally inside openBackOfficeForm() below, so all the steps on it have to be
  // queued here beforehand. A failed ASSERT inside leaves only this lambda, not the test.
  responder().expectForm("TFloorPlanForm").answer([this](ui::TForm& form) {
    auto& f = dynamic_cast<TFloorPlanForm&>(form);
    EXPECT_EQ(f.Caption, "店舖設定");
    EXPECT_EQ(f.row.Text(), "3");
    EXPECT_EQ(f.col.Text(), "4");
    ASSERT_TRUE(f.floor.select(1));
    EXPECT_EQ(f.row.Text(), "2");
    f.row.setText("4");
    f.col.setText("5");
    f.updateRowColButton.click();
    EXPECT_EQ(f.grid.RowCount(), 4);
    EXPECT_EQ(f.grid.ColCount(), 5);
    // Already on the server before F4: the size key stores a further floor's size by itself.
    EXPECT_EQ(serverFloor(1).rows, 4);
    EXPECT_EQ(serverFloor(1).cols, 5);
    // A size that is no side of a grid stops the change.
    f.row.setText("0");
    responder().expectMessage("'0' 不是有效的整數.");
    f.updateRowColButton.click();
    EXPECT_EQ(f.grid.RowCount(), 4);
    f.pressKey(ui::vk::F4);
  });
  BackOfficeOpening o = openingOf(BackOfficeForm::floorPlan, main.get(), &main->connection);
  EXPECT_EQ(openBackOfficeForm(o), ui::mrOk);
  // F4 was pressed while floor 1 was shown with "0" and "5" in the size boxes. The main floor
  // keeps its 3 by 4 and all 3 x 4 = 12 seats, so neither those texts nor floor 1's size reached
  // it.
  EXPECT_EQ(serverFloor(0).rows, 3);
  EXPECT_EQ(serverFloor(0).cols, 4);
  EXPECT_EQ(serverFloor(0).seats.size(), 12u);
}

TEST_F(FloorPlanEditor, TheServiceChargeIsAWholeNumberAndTheSeatFontIsSaved) {
  setFloorPlan(2, 3);
  // `stored` is the charge the server holds after F4. The refused texts leave the earlier 10, and
  // the accepted "12" comes last because its F4 ends the form with mrOk.
  struct Case {
    const char* typed;
    bool saved;
    float stored;
  } cases[] = {{"10.5", false, 10.0f}, {"abc", false, 10.0f}, {"12", true, 12.0f}};
  TFloorPlanForm& f = open();
  ui::TFont big;
  big.Name = "標楷體";
  big.Height = -40;
  responder().expect(ui::headless::ModalKind::Font).answerFont(big);
  f.tableNoFont.click();
  EXPECT_EQ(f.tableNoFont.Font.Name, "標楷體");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    f.serviceCharge.setText(c.typed);
    // Queued only for a refused text; the accepted one must close the form without a message.
    if (!c.saved) responder().expectMessage(std::string("'") + c.typed + "' 不是有效的整數.");
    f.pressKey(ui::vk::F4);
    EXPECT_EQ(f.ModalResult, c.saved ? ui::mrOk : ui::mrNone);
    EXPECT_EQ(serverFloor(0).serviceCharge, c.stored);
  }
  EXPECT_EQ(serverFloor(0).seatFont, "標楷體 -40");
}

TEST_F(FloorPlanEditor, ASaveThatWouldCutAnOpenOrderOffIsRefusedAndTheFormStays) {
  setFloorPlan(3, 3);
  seatPlan(3, 3);
  stock();
  main = login();
  // Opened after the till copied the tickets: the copy does not know it.
  openOrder(2, 2, 701, 1, 40.0f);
  TFloorPlanForm& f = open();
  f.row.setText("2");
  f.col.setText("2");
  f.updateRowColButton.click();
  // The form has taken the smaller size, as the till's copy shows no order in the way. The order
  // sits at row 2, column 2, outside a 2 by 2 grid whose indexes end at 1, so it is the save that
  // gets refused.
  EXPECT_EQ(f.planRows, 2);
  expectBox("有座位己開單, 無法更新");
  f.pressKey(ui::vk::F4);
  EXPECT_EQ(f.ModalResult, ui::mrNone);
  EXPECT_EQ(serverFloor(0).rows, 3);

  // Once the till knows of it, the size itself is refused.
  main->refreshSeats();
  f.row.setText("3");
  f.col.setText("3");
  expectBox("有座位己開單, 無法更新直橫數");
  f.updateRowColButton.click();
  EXPECT_EQ(f.grid.RowCount(), 2);
}

TEST_F(FloorPlanEditor, SeatsOfTheShopsPlanAreNamedAndRemovedOnTheServerAtOnce) {
  setFloorPlan(2, 3);
  seatPlan(2, 2);  // the third column stays empty
  stock();
  openOrder(0, 0, 801, 1, 40.0f);
  TFloorPlanForm& f = open();
  ASSERT_EQ(f.grid.cell(2, 0), "");
  typeSeat("9");
  f.grid.clickCell(2, 0);
  EXPECT_EQ(f.grid.cell(2, 0), "9");
  EXPECT_EQ(seatAt(serverFloor(0), 2, 0), "9");
  // Names are unique: another cell, or the seat's own name again.
  for (auto [col, row] : {std::pair{2, 1}, {1, 0}}) {
    // The empty cell at column 2, row 1 is given "9", just used in the row above; the cell at
    // column 1, row 0 is given "2", the name it already has.
    typeSeat(col == 2 ? "9" : "2");
    expectBox("無法加入");
    f.grid.clickCell(col, row);
  }
  EXPECT_EQ(f.grid.cell(2, 1), "");
  EXPECT_EQ(seatAt(serverFloor(0), 2, 1), "");
  // Cancel on an empty cell removes nothing; on a seat it removes it.
  cancelSeatDialog();
  f.grid.clickCell(2, 1);
  EXPECT_EQ(f.grid.cell(2, 1), "");
  cancelSeatDialog();
  f.grid.clickCell(2, 0);
  EXPECT_EQ(f.grid.cell(2, 0), "");
  EXPECT_EQ(seatAt(serverFloor(0), 2, 0), "");
  // A seat with an open order stays.
  cancelSeatDialog();
  expectBox("有帳單使用這座位, 不能刪除.");
  f.grid.clickCell(0, 0);
  EXPECT_EQ(f.grid.cell(0, 0), "1");
  EXPECT_EQ(seatAt(serverFloor(0), 0, 0), "1");
}

TEST_F(FloorPlanEditor, TheTerminalsOwnPlanCopiesTheFormAndCancelRollsItBack) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  openOrder(0, 1, 901, 1, 40.0f);
  TFloorPlanForm& f = open();
  ASSERT_FALSE(f.local.Checked());
  // Typed before the box is ticked and never saved, so finding these times in the local row shows
  // that the copy is made from the form and not from the server's plan.
  f.feeFrom.setText("11:30");
  f.feeTo.setText("14:00");
  f.changeServiceCharge.click();
  f.local.click();
  ASSERT_EQ(localRows<FloorPlan>(), 1u);
  {
    dbCursor<FloorPlan> plan;
    plan.selectAll();
    EXPECT_EQ(plan.current()->row, 2);
    EXPECT_EQ(plan.current()->col, 3);
    EXPECT_TRUE(plan.current()->changeServiceCharge);
    EXPECT_EQ(plan.current()->feeFrom.hour(), 11);
    EXPECT_EQ(plan.current()->feeFrom.minute(), 30);
    EXPECT_EQ(plan.current()->tableNoFont.length(), ui::LogFont::kSize);
  }
  EXPECT_EQ(localRows<Desk>(), 6u);
  EXPECT_TRUE(f.local.Checked());
  EXPECT_EQ(f.feeFrom.Text(), "11:30");

  // "2" is the name of the neighbouring seat, so renaming seat "1" to it is refused and the cell
  // keeps its name.
  typeSeat("2");
  expectBox("名稱已存存, 不能加入或更改.");
  f.grid.clickCell(0, 0);
  EXPECT_EQ(f.grid.cell(0, 0), "1");
  typeSeat("A1");
  f.grid.clickCell(0, 0);
  EXPECT_EQ(f.grid.cell(0, 0), "A1");
  // The open order's seat stays.
  cancelSeatDialog();
  expectBox("有座位己開單, 無法更新");
  f.grid.clickCell(1, 0);
  EXPECT_EQ(f.grid.cell(1, 0), "2");
  expectQuestion("是否新增一層嗎?", true);
  f.addButton.click();
  EXPECT_EQ(localRows<FloorSize>(), 1u);
  EXPECT_EQ(serverFloors(), 0) << "the shop's plan is not touched";

  f.pressKey(ui::vk::Escape);
  EXPECT_EQ(f.ModalResult, ui::mrCancel);
  EXPECT_EQ(localRows<FloorPlan>(), 0u);
  EXPECT_EQ(localRows<Desk>(), 0u);
  EXPECT_EQ(localRows<FloorSize>(), 0u);
  EXPECT_EQ(seatAt(serverFloor(0), 0, 0), "1");
}

TEST_F(FloorPlanEditor, TheTerminalsOwnPlanIsSavedLocallyAndGivenUpByUnticking) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  {
    TFloorPlanForm& f = open();
    f.local.click();
    f.minSale.setText("300");
    typeSeat("A1");
    f.grid.clickCell(0, 0);
    f.pressKey(ui::vk::F4);
    EXPECT_EQ(f.ModalResult, ui::mrOk);
  }
  localDatabase().rollback();  // what F4 committed stays
  ASSERT_EQ(localRows<FloorPlan>(), 1u);
  {
    dbCursor<FloorPlan> plan;
    plan.selectAll();
    EXPECT_EQ(plan.current()->minSale, 300.0f);
  }
  EXPECT_EQ(seatAt(serverFloor(0), 0, 0), "1");
  TFloorPlanForm& f = open();
  EXPECT_TRUE(f.local.Checked());
  EXPECT_EQ(f.grid.cell(0, 0), "A1");
  EXPECT_EQ(f.minSale.Text(), "300");
  f.local.click();
  // The counts are unsigned, so a sum of 0 means that each of the three tables is empty.
  EXPECT_EQ(localRows<FloorPlan>() + localRows<Desk>() + localRows<FloorSize>(), 0u);
  EXPECT_EQ(f.grid.cell(0, 0), "1") << "the shop's plan again";
  f.pressKey(ui::vk::F4);
  EXPECT_EQ(f.ModalResult, ui::mrOk);
  localDatabase().rollback();
  EXPECT_EQ(localRows<FloorPlan>(), 0u);
}

TEST_F(FloorPlanEditor, OnlyAnEightHundredBySixHundredScreenOpensItMaximised) {
  // The 800 by 768 case shows that the width alone is not enough: both sides must match.
  for (auto [w, h, maximised] : {std::tuple{800, 600, true}, {1024, 768, false}, {800, 768, false}}) {
    ui::Screen().Width = w;
    ui::Screen().Height = h;
    TFloorPlanForm f(nullptr);
    EXPECT_EQ(f.WindowState == ui::TWindowState::wsMaximized, maximised) << w << "x" << h;
    EXPECT_EQ(f.Width, 860);
    EXPECT_EQ(f.Height, 703);
  }
}

// ---- the picker ------------------------------------------------------------------------------

class SeatPicker : public FloorPlanEditor {
 protected:
  // Opens the form as the picker, with its action panel hidden. `order` is the caller's order, or
  // 0 when any other named seat will do. pickedOrder works both ways: it goes in as the caller's
  // order and comes out as the order of the picked seat.
  TFloorPlanForm& openPicker(const std::string& ownSeat, std::int32_t order) {
    if (!main) main = login();
    editor = std::make_unique<TFloorPlanForm>(nullptr);
    editor->connection = &main->connection;
    editor->actionPanel.Visible = false;
    editor->currentSeat = ownSeat;
    editor->seatBranch = branch;
    editor->pickedOrder = order;
    editor->Show();
    return *editor;
  }
};

TEST_F(SeatPicker, ASeatShowsTwoTicketsThenTheirCountAndASubSeatByItsLetter) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  // openOrder() takes the row first, while drawCell() and clickCell() take the column first: the
  // order opened at (0, 1) below is drawn by cell (1, 0).
  const std::int32_t first = openOrder(0, 0, 101, 3, 40.0f);
  const std::int32_t second = openOrder(0, 0, 102, 1, 40.0f);
  openOrder(0, 0, 103, 1, 40.0f);
  const std::int32_t lone = openOrder(0, 1, 104, 1, 55.5f);
  main = login();
  {
    // The till's copy gives the lone ticket sub-seat 2.
    dbQuery ofLone;
    const dbReference<SO> order(static_cast<oid_t>(lone));
    ofLone = "so=", order;
    dbCursor<DeskTicket> t(dbCursorForUpdate);
    ASSERT_EQ(t.select(ofLone), 1u);
    t.current()->seat = 2;
    t.update();
  }
  TFloorPlanForm& f = openPicker("3", 0);
  auto drawn = texts(drawCell(f, 0, 0, {0, 0, 200, 120}));
  ASSERT_EQ(drawn.size(), 4u);
  // The orders by the numbers the seat map shows them by.
  (void)first, (void)second;
  // Quantity times price, 3 x 40 = 120, then the order's number. A whole amount is drawn without
  // decimals, while 55.5 becomes "55.50" below.
  EXPECT_EQ(drawn[0].text, "120@101");
  EXPECT_EQ(drawn[1].text, "A 40@102");
  EXPECT_EQ(drawn[2].text, "(3)");
  EXPECT_EQ(drawn[3].text, "1");
  EXPECT_EQ(drawn[3].background, ui::clNavy);
  EXPECT_EQ(drawn[0].background, ui::clWhite);
  drawn = texts(drawCell(f, 1, 0, {200, 0, 400, 120}));
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].text, "B 55.50@104");
  // The caller's own seat is red; a cell without a seat black.
  auto ops = drawCell(f, 2, 0, {400, 0, 600, 120});
  EXPECT_EQ(ops.at(0).brushColor, ui::clRed);
  // The plan has a seat in every cell, so this one is blanked by hand to get a cell without a
  // seat.
  f.grid.Cells[2][1] = "";
  ops = drawCell(f, 2, 1, {400, 120, 600, 240});
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].brushColor, ui::clBlack);
  localDatabase().commit();
}

// A seat's name is drawn in the cell's font (4 points smaller in a narrow
// cell), whatever size a long ticket line was shrunk to above it.
TEST_F(SeatPicker, ASeatsNameKeepsTheCellsFontOverAShrunkTicketLine) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  openOrder(0, 0, 101, 3, 1234567.0f);
  main = login();
  TFloorPlanForm& f = openPicker("3", 0);
  const int gridSize = f.tableNoFont.Font.Size();
  for (const ui::TRect cell : {ui::TRect{0, 0, 200, 120}, ui::TRect{0, 0, 120, 120}}) {
    // The 200 wide cell leaves 190 and keeps the grid's size; the 120 wide one leaves 110, under
    // 150, and gets 4 points less.
    const int cellSize = cell.Width() - 10 < 150 ? gridSize - 4 : gridSize;
    const std::vector<ui::CanvasOp> ops = drawCell(f, 0, 0, cell);
    const ui::CanvasOp* line = nullptr;
    const ui::CanvasOp* name = nullptr;
    for (const ui::CanvasOp& op : ops) {
      if (op.text.find('@') != std::string::npos) line = &op;
      if (op.text == "1") name = &op;
    }
    ASSERT_NE(line, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_LT(line->font.Size(), cellSize) << "the long line was shrunk to fit";
    EXPECT_EQ(name->font.Size(), cellSize) << cell.Width();
  }
  localDatabase().commit();
}

TEST_F(SeatPicker, WithoutAnOrderAnyOtherNamedSeatIsPicked) {
  setFloorPlan(2, 3);
  seatPlan(2, 2);
  stock();
  openOrder(0, 0, 201, 1, 40.0f);
  openOrder(0, 0, 202, 1, 40.0f);
  TFloorPlanForm& f = openPicker("2", 0);
  for (auto [col, row] : {std::pair{2, 0}, {1, 0}}) {  // no seat, the caller's own
    f.grid.clickCell(col, row);
    EXPECT_EQ(f.ModalResult, ui::mrNone) << col << "," << row;
  }
  f.grid.clickCell(0, 0);  // two orders: any seat will do
  EXPECT_EQ(f.ModalResult, ui::mrOk);
  EXPECT_EQ(f.pickedOrder, 0);
  // With no order to hand back, the choice is read from the grid's current cell.
  EXPECT_EQ(f.grid.cell(f.grid.Col(), f.grid.Row()), "1");
  // The picker writes nothing, even on F4.
  f.ModalResult = ui::mrNone;
  f.pressKey(ui::vk::F4);
  EXPECT_EQ(f.ModalResult, ui::mrNone);
}

TEST_F(SeatPicker, WithAnOrderOnlyASeatHoldingOneOtherOrderIsPicked) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  const std::int32_t own = openOrder(0, 0, 301, 1, 40.0f);
  openOrder(0, 1, 302, 1, 40.0f);
  openOrder(0, 1, 303, 1, 40.0f);
  const std::int32_t other = openOrder(1, 0, 304, 1, 40.0f);
  // The order's second seat (a linked table) holds only its own ticket.
  openOrder(0, 2, 305, 1, 40.0f);
  {
    main = login();
    // Seat "3" shows the caller's order, as a linked table does.
    dbCursor<DeskTicket> t(dbCursorForUpdate);
    dbQuery at;
    const std::int16_t c = 2, r = 0;
    at = "col=", c, " and row=", r;
    ASSERT_EQ(t.select(at), 1u);
    // Moves the ticket at row 0, column 2 from order 305 to the caller's own order, in the till's
    // copy only; the request below sends the same record to the server so that both agree.
    t.current()->so = dbReference<SO>(static_cast<oid_t>(own));
    t.update();
  }
  ASSERT_EQ(ask(UPDATE,
                [&](WWWconnection& c) {
                  putString(c, "DeskTicket");
                  putValue<std::int32_t>(c, 0);
                  dbCursor<DeskTicket> t;
                  dbQuery at;
                  const std::int16_t col = 2, row = 0;
                  at = "col=", col, " and row=", row;
                  t.select(at);
                  writeRecord(*t.current(), c);
                }),
            STATUS_DONE);
  TFloorPlanForm& f = openPicker("1", own);
  for (auto [col, row] : {std::pair{0, 0}, {1, 0}, {2, 1}, {2, 0}}) {  // own seat, two orders, none, own order
    f.grid.clickCell(col, row);
    EXPECT_EQ(f.ModalResult, ui::mrNone) << col << "," << row;
    EXPECT_EQ(f.pickedOrder, own);
  }
  // Column 0, row 1 holds order 304 alone, so the pick succeeds and pickedOrder changes from the
  // caller's order to that one.
  f.grid.clickCell(0, 1);
  EXPECT_EQ(f.ModalResult, ui::mrOk);
  EXPECT_EQ(f.pickedOrder, other);
  localDatabase().commit();
}

}  // namespace
