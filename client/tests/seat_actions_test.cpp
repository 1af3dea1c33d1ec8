// A tap on a seat and what the cashier does from there (a further order at
// the table, a move, a merge, a join, a deletion, settling), and the main
// window's buttons, as a till runs them against a real ZorvantaServer
// process. The order screen, the seat picker and the other rooms' forms are
// stand-ins answered through the responder and the openers' interface.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "client/dialogs/number_pads.h"
#include "client/dialogs/receipt_fr_form.h"
#include "client/records/seat_list_form.h"
#include "client/setup/floor_plan_form.h"
#include "client/session/client_settings.h"
#include "client/forms/till_forms.h"
#include "client/tests/seat_shop.h"
#include "schema/employee.h"

namespace {

using namespace seat_test;

// Drives the main window through seat clicks and buttons and checks what is left on the server, in
// the local database and on the seats. A test lays out the floor, stores orders, logs in, queues
// the answers for the screens to come and then clicks; the click returns once those screens have
// closed. The order screen's ModalResult and resultValue tell the window what to do next, and the
// shared tillForms() table supplies the other rooms' forms as lambdas. That table is reset before
// and after each test, so no lambda outlives the fixture it captured.
class SeatActions : public SeatMap {
 protected:
  void SetUp() override {
    SeatMap::SetUp();
    tillForms() = TillForms();
    tillForms().pickSeat = [this](ui::TComponent*, SeatPick& pick) {
      // Cancelled pickers are counted too. The request is copied before the answer fills it in, so
      // `asked` holds what the window passed and not what was picked; an empty pickAnswer stands
      // for a cancel.
      ++picks;
      asked = pick;
      if (!pickAnswer) return false;
      pickAnswer(pick);
      return true;
    };
  }
  void TearDown() override {
    tillForms() = TillForms();
    SeatMap::TearDown();
  }

  // The stored order's screen ends with `modal`, its result `value` (the
  // order's object id when 0).
  void expectStoredScreen(int modal, std::int32_t value = 0) {
    // Both values are captured by copy because the lambda runs later, inside the click. The codes
    // used with it are 1 for done, 3 for a deleted order, 5 for a move, 8 for a merge and 9 for
    // settled with the seat kept; a negated order id as `value` means the order was settled.
    expectScreen([modal, value](TStandInOrderForm& f) {
      if (value != 0) f.resultValue = value;
      f.ModalResult = modal;
    });
  }
  // The customer display, as the polling timer opens it.
  TReceiptFRForm& giveDisplay(TMainForm& form) {
    form.customerDisplay = new TReceiptFRForm(&form);
    // The move test changes seats with this template loaded and expects the same file name
    // afterwards.
    form.customerDisplay->setTemplate("monitor1.fr3");
    return *form.customerDisplay;
  }
  // The employee check's dialog, typed in.
  void expectEmployeeCheck(const std::string& id, const std::string& password) {
    // Queues the dialog without opening it; the strings are copied since the answer runs after
    // this function has returned. A wrong login still closes the dialog, so tests that expect a
    // refusal queue its box as well.
    responder().expectForm("TEmployeeLoginForm").answer([id, password](ui::TForm& f) {
      auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
      EXPECT_FALSE(d.serverButton.Visible);
      d.id.setText(id);
      d.password.setText(password);
      ASSERT_TRUE(d.login.click());
    });
  }

  int picks = 0;
  SeatPick asked;
  std::function<void(SeatPick&)> pickAnswer;
};

// ---- opening a seat -------------------------------------------------------------------

TEST_F(SeatActions, EmptyCellsOpenNothingButAOneCellPlanOpensOrderAfterOrder) {
  // setFloorPlan and the other layout helpers take the row count or row first, while the grid's
  // cell and clickCell take the column first: cell(3, 2) is the last column of the third row.
  setFloorPlan(3, 4);
  seatPlan(2, 2);  // cells of the third row and the last two columns stay empty
  stock();
  auto form = login();
  ASSERT_EQ(form->grid.RowCount(), 3);
  ASSERT_TRUE(form->grid.cell(3, 2).empty());
  form->grid.clickCell(3, 2);
  EXPECT_EQ(log.made, 0);

  setFloorPlan(1, 1);
  // The window is already open, so the new one-cell plan shows after a reload.
  form->loadFloorPlan();
  ASSERT_EQ(form->grid.ColCount(), 1);
  // Settled at once (a negative result): the next order opens straight away.
  expectScreen([](TStandInOrderForm& f) {
    f.resultValue = -77;
    f.ModalResult = 1;
  });
  // One click opens both screens: the -77 above ends the first order and leads straight to the
  // next, and this cancel ends the chain. That makes log.made 2.
  expectScreen([](TStandInOrderForm& f) { f.ModalResult = ui::mrCancel; });
  form->grid.clickCell(0, 0);
  EXPECT_EQ(log.made, 2);
  EXPECT_EQ(log.ticket.col, 0);
  EXPECT_FALSE(log.saveShown);
}

TEST_F(SeatActions, ATypedSeatNameDecidesWhichSeatOpens) {
  setFloorPlan(2, 4);
  seatPlan(2, 4);
  stock();
  changeOptions([](SystemOption& o) { o.inputSeatNo = true; });
  auto form = login();
  // The typed name wins over the clicked cell. Seats are numbered along the rows, so in a plan of
  // 2 by 4 the "7" is row 1, column 2 (1 * 4 + 2 + 1), although cell (0, 0) was clicked.
  responder().expectForm("TNumPadPForm").answer([](ui::TForm& f) {
    auto& pad = dynamic_cast<TNumPadPForm&>(f);
    EXPECT_FALSE(pad.dPanel.Visible);
    pad.num.setText("7");
    f.ModalResult = ui::mrOk;
  });
  expectScreen([](TStandInOrderForm& f) { f.ModalResult = ui::mrCancel; });
  form->grid.clickCell(0, 0);
  EXPECT_EQ(log.seatNo, "7");
  EXPECT_EQ(log.ticket.col, 2);
  EXPECT_EQ(log.ticket.row, 1);

  responder().expectForm("TNumPadPForm").answer([](ui::TForm& f) {
    // With eight seats there is no "99": a box says so and log.made stays at 1, as no order screen
    // follows.
    dynamic_cast<TNumPadPForm&>(f).num.setText("99");
    f.ModalResult = ui::mrOk;
  });
  expectBox("找不到座號99");
  form->grid.clickCell(1, 0);
  EXPECT_EQ(log.made, 1);
}

TEST_F(SeatActions, TheNumberInTheOrderBoxPicksAnOrderOfASeatWithoutTheList) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  openOrder(0, 0, 101, 1, 40.0f);
  const std::int32_t second = openOrder(0, 0, 102, 2, 40.0f);
  auto form = login();
  // Two orders share this seat, which would otherwise bring up the seat list, as in the split test
  // below. The number in the box selects the second one directly, and no list is queued here.
  form->soID.setText("102");
  expectStoredScreen(ui::mrCancel);
  form->grid.clickCell(0, 0);
  EXPECT_EQ(log.storedOrder, second);
  EXPECT_EQ(ticketsAt(0, 0), 2);
}

TEST_F(SeatActions, ASplitGivesTheNextSeatAndItsLetter) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  openOrder(0, 1, 201, 1, 40.0f);
  openOrder(0, 1, 202, 1, 40.0f);
  auto form = login();
  responder().expectForm("TSeatListForm").answer([](ui::TForm& f) {
    auto& list = dynamic_cast<TSeatListForm&>(f);
    EXPECT_EQ(list.grid.RowCount(), 3);
    // Row 0 is the header. The first order at a table carries the plain seat name and the second
    // gets the letter A, so breaking off a third one gives "2B" with seat index 2.
    EXPECT_EQ(list.grid.cell(1, 1), "2");
    EXPECT_EQ(list.grid.cell(1, 2), "2A");
    EXPECT_EQ(list.grid.cell(2, 2), "202");
    list.breakAction.Execute();
  });
  expectScreen([](TStandInOrderForm& f) { f.ModalResult = ui::mrCancel; });
  form->grid.clickCell(1, 0);
  EXPECT_EQ(log.seatNo, "2B");
  EXPECT_EQ(log.ticket.seat, 2);
}

TEST_F(SeatActions, SettlingFreesTheSeatUnlessItKeepsItAndASettledOrderAsksFirst) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  // Three seats for three endings: the first is settled but stays taken, the second is settled and
  // freed, and the third holds an order that was already settled when stored (the last argument).
  const std::int32_t kept = openOrder(0, 0, 301, 1, 40.0f);
  const std::int32_t freed = openOrder(0, 1, 302, 1, 40.0f);
  openOrder(0, 2, 303, 1, 40.0f, 0, true);
  auto form = login();

  expectStoredScreen(9, -kept);  // "結帳佔位"
  form->grid.clickCell(0, 0);
  EXPECT_EQ(ticketsAt(0, 0), 1);

  expectStoredScreen(1, -freed);
  form->grid.clickCell(1, 0);
  EXPECT_EQ(ticketsAt(0, 1), 0);

  // An order settled before: closing its screen asks; No keeps the seat.
  expectStoredScreen(ui::mrCancel);
  expectQuestion("這張單己結帳, 是否刪除座位?", false);
  form->grid.clickCell(2, 0);
  EXPECT_TRUE(log.storedCompleted);
  EXPECT_EQ(ticketsAt(0, 2), 1);
  expectStoredScreen(ui::mrCancel);
  expectQuestion("這張單己結帳, 是否刪除座位?", true);
  form->grid.clickCell(2, 0);
  EXPECT_EQ(ticketsAt(0, 2), 0);
}

TEST_F(SeatActions, MovesAndMergesGoThroughThePickerAndTheDisplayComesBack) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  const std::int32_t moving = openOrder(0, 0, 401, 1, 40.0f);
  const std::int32_t target = openOrder(1, 2, 402, 1, 40.0f);
  auto form = login();
  TReceiptFRForm& display = giveDisplay(*form);

  // "換座" to the free seat "5" (row 1, column 1).
  pickAnswer = [](SeatPick& p) {
    p.col = 1;
    p.row = 1;
    p.pickedFloor = 0;
    p.pickedName = "5";
  };
  expectStoredScreen(5);
  form->grid.clickCell(0, 0);
  EXPECT_EQ(asked.order, 0);
  EXPECT_TRUE(asked.ownFloor);
  EXPECT_EQ(asked.seatName, "1");
  EXPECT_EQ(asked.caption, "換座") << "the picker says what it picks for";
  EXPECT_EQ(ticketsAt(0, 0), 0);
  EXPECT_EQ(ticketsAt(1, 1), 1);
  EXPECT_EQ(display.templateFile.substr(display.templateFile.rfind('/') + 1), "monitor1.fr3");

  // A cancelled picker changes nothing; the display is back all the same.
  pickAnswer = nullptr;
  expectStoredScreen(8);
  form->grid.clickCell(1, 1);
  EXPECT_EQ(asked.order, moving);
  EXPECT_EQ(ticketsAt(1, 1), 1);
  EXPECT_EQ(display.templateFile.substr(display.templateFile.rfind('/') + 1), "monitor1.fr3");

  // A merge into itself is refused.
  pickAnswer = [moving](SeatPick& p) {
    p.order = moving;
    p.pickedName = "5";
  };
  expectStoredScreen(8);
  expectQuestion("把座位 [5] 合併到座位 [5]?", true);
  expectBox("無法併單");
  form->grid.clickCell(1, 1);
  EXPECT_EQ(ticketsAt(1, 1), 1);
  EXPECT_EQ(asked.caption, "合併");

  // "併單" into the order at seat "6".
  pickAnswer = [target](SeatPick& p) {
    p.order = target;
    p.pickedName = "6";
  };
  expectStoredScreen(8);
  expectQuestion("把座位 [5] 合併到座位 [6]?", true);
  form->grid.clickCell(1, 1);
  // The merged order gives up its seat while the target keeps its single ticket. The four picks
  // are the move, the cancel, the refused merge and this one.
  EXPECT_EQ(ticketsAt(1, 1), 0);
  EXPECT_EQ(ticketsAt(1, 2), 1);
  EXPECT_EQ(display.templateFile.substr(display.templateFile.rfind('/') + 1), "monitor1.fr3");
  EXPECT_EQ(picks, 4);
}

TEST_F(SeatActions, TheFloorPlanPicksOnlyASeatHoldingOneOtherOrder) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  openOrder(0, 0, 451, 1, 40.0f);
  openOrder(0, 1, 452, 1, 40.0f);
  openOrder(0, 1, 453, 1, 40.0f);
  openOrder(0, 2, 454, 1, 40.0f);
  auto form = login();
  // Replaces the fixture's pickSeat lambda with the floor plan form itself, so the pick is now
  // answered through the responder.
  registerFloorPlanPicker();
  expectStoredScreen(8);
  responder().expectForm("TFloorPlanForm").answer([](ui::TForm& f) {
    auto& picker = dynamic_cast<TFloorPlanForm&>(f);
    EXPECT_FALSE(picker.actionPanel.Visible);
    EXPECT_EQ(picker.currentSeat, "1");
    // Pairs are column, row. A click on an unsuitable seat must leave ModalResult at mrNone, or
    // the picker would close; seat "3" holds exactly one other order and closes it with mrOk.
    for (auto [col, row] : {std::pair{0, 0}, {1, 0}, {1, 1}}) {  // its own seat, two orders, no order
      picker.grid.clickCell(col, row);
      EXPECT_EQ(f.ModalResult, ui::mrNone) << col << "," << row;
    }
    picker.grid.clickCell(2, 0);
    EXPECT_EQ(f.ModalResult, ui::mrOk);
  });
  expectQuestion("把座位 [1] 合併到座位 [3]?", true);
  form->grid.clickCell(0, 0);
  EXPECT_EQ(ticketsAt(0, 0), 0);
  EXPECT_EQ(ticketsAt(0, 2), 1);
}

TEST_F(SeatActions, ADeletedOrderLeavesTheSeatAndANewOrderCanJoinAnother) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  const std::int32_t gone = openOrder(0, 0, 501, 1, 40.0f);
  const std::int32_t host = openOrder(0, 2, 502, 1, 40.0f);
  auto form = login();
  // Code 3 reports that the order was deleted inside its screen; the window's part is to free the
  // seat.
  expectStoredScreen(3);
  form->grid.clickCell(0, 0);
  EXPECT_EQ(ticketsAt(0, 0), 0);
  EXPECT_EQ(log.storedOrder, gone);

  // A new order that asks to join seat "3".
  pickAnswer = [host](SeatPick& p) {
    p.order = host;
    p.pickedName = "3";
  };
  // A result of -1 with code 1 asks for a join, unlike other negative results, which mean settled.
  // The picker then gets order 1, neither the 0 of a move nor a stored order's id.
  expectScreen([](TStandInOrderForm& f) {
    f.resultValue = -1;
    f.ModalResult = 1;
  });
  expectQuestion("把座位 [2] 併座到座位 [3] ?", true);
  form->grid.clickCell(1, 0);
  EXPECT_EQ(asked.order, 1);
  // Joining differs from merging: the new order gets a ticket at its own seat "2" as well.
  EXPECT_EQ(ticketsAt(0, 1), 1);
}

// ---- the buttons ----------------------------------------------------------------------

// 支出 with a wrong password says what 開收銀機 says: the number or the
// password is wrong, not only the number.
TEST_F(SeatActions, AnExpenseWithAWrongPasswordSaysTheNumberOrThePasswordIsWrong) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  ASSERT_GT(admin.addEmployee("CASH", "RIGHT", 1, 0, 0, 0), 0);
  auto form = login();
  // "right" differs from the stored "RIGHT" in case alone, so the password check must tell
  // capitals from small letters.
  for (const char* password : {"WRONG", "right"}) {
    SCOPED_TRACE(password);
    expectEmployeeCheck("CASH", password);
    expectBox("找不到員工編號或密碼錯誤.");
    ASSERT_TRUE(form->expenseButton.click());
    // An empty queue shows that both the login dialog and the box really appeared.
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  }
}

TEST_F(SeatActions, TheEmployeeCheckKeepsTypedQuotesInsideTheLiteralAndTheDrawerAsksForTheRight) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  ASSERT_GT(admin.addEmployee("CASH", "RIGHT", 1, 0, 0, 0), 0);
  // The two employees differ in the third argument: 1 may open the drawer, 2 may not.
  ASSERT_GT(admin.addEmployee("NODRAW", "PASS", 2, 0, 0, 0), 0);
  auto form = login();
  std::vector<std::pair<int, std::int32_t>> opened;
  // Records the port and printer instead of opening a drawer, so the tests can count the openings
  // and compare the values.
  tillForms().openCashDrawer = [&opened](int port, std::int32_t printer) {
    opened.emplace_back(port, printer);
    return true;
  };
  {
    // The block ends the cursor's life before the buttons read the settings. Port 15 and printer 2
    // are the pair the drawer call must receive.
    dbCursor<ReceiptSetting> receipt(dbCursorForUpdate);
    ASSERT_GT(receipt.selectAll(), 0);
    receipt.current()->cashier_port = 15;
    receipt.current()->cashPrinter = 2;
    receipt.update();
  }
  ASSERT_TRUE(currentSystemOption->needLoginOpenDrawer);
  // The quotes belong to the password text. Were they to end the literal in the query, the
  // condition would be true for an employee and the drawer would open; the expected answer is the
  // ordinary "not found" box.
  expectEmployeeCheck("CASH", "X' OR 'A'='A");
  expectBox("找不到員工編號或密碼錯誤.");
  form->openDrawerButtonClick(nullptr);
  expectEmployeeCheck("NODRAW", "PASS");
  expectBox("員工沒有權限開收銀機.");
  form->openDrawerButtonClick(nullptr);
  EXPECT_TRUE(opened.empty());
  expectEmployeeCheck("CASH", "RIGHT");
  form->openDrawerButtonClick(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], std::make_pair(15, 2));

  // Without the option the drawer opens at once: no login is queued, and the count still rises to
  // 2.
  currentSystemOption->needLoginOpenDrawer = false;
  form->openDrawerButtonClick(nullptr);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(SeatActions, TheOrderBoxClockAndExpensesAnswerAsTheServerSays) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  const std::int32_t order = openOrder(1, 2, 23, 1, 40.0f);
  ASSERT_GT(admin.addEmployee("COOK", "PASS", 0, 0, 0, 0), 0);
  auto form = login();

  form->soID.setText("ab");
  // The handler takes the key by reference and sets it to 0 once it has used it, so the variable
  // is filled again before the second call. Letters are no order number: the text stays and no
  // screen opens.
  char enter = '\r';
  form->soIDKeyPress(&form->soID, enter);
  EXPECT_EQ(form->soID.Text(), "ab");
  EXPECT_EQ(log.made, 0);

  form->soID.setText("23");
  expectStoredScreen(ui::mrCancel);
  enter = '\r';
  form->soIDKeyPress(&form->soID, enter);
  EXPECT_EQ(enter, 0);
  EXPECT_EQ(log.storedOrder, order);
  EXPECT_EQ(form->soID.Text(), "");

  // Clocking in needs no special right, so COOK succeeds here and is turned away from the expenses
  // below with the same password.
  expectEmployeeCheck("COOK", "PASS");
  responder().expectForm("TYesNoForm").answer([](ui::TForm& f) {
    EXPECT_NE(f.transcriptText().find("己成功上班"), std::string::npos);
    f.ModalResult = ui::mrOk;
  });
  form->employeeWorkButtonClick(nullptr);

  bool entered = false;
  // The flag is set by the opener itself, which shows whether the entry form was reached after the
  // rights check.
  tillForms().enterExpense = [&entered](ui::TComponent*, ExpenseEntry&) { entered = true; };
  expectEmployeeCheck("COOK", "PASS");
  expectBox("員工沒有權限加入支出.");
  form->expenseButtonClick(nullptr);
  EXPECT_FALSE(entered);
  expectEmployeeCheck("ADMIN", "OPEN");
  form->expenseButtonClick(nullptr);
  EXPECT_TRUE(entered);
}

TEST_F(SeatActions, GoodsInNamesTheEmployeeTheLoginFindsAndOffersTheBranchesWithoutAll) {
  setFloorPlan(1, 1);
  seatPlan(1, 1);
  ASSERT_GT(admin.addEmployee("COOK", "PASS", 0, 0, 0, 0), 0);
  auto form = login();
  int opened = 0;
  GoodsIn seen;
  // The window hands over a reference, so the request is copied for the checks made after the
  // click.
  tillForms().takeGoodsIn = [&](ui::TComponent*, GoodsIn& goods) {
    ++opened;
    seen = goods;
  };
  ASSERT_TRUE(currentSystemOption->poLogin);
  expectEmployeeCheck("COOK", "WRONG");
  expectBox("找不到員工編號或密碼錯誤.");
  form->poButtonClick(nullptr);
  EXPECT_EQ(opened, 0);
  expectEmployeeCheck("COOK", "PASS");
  form->poButtonClick(nullptr);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(seen.employeeName, "COOK");
  // The employee responsible is the one found by the login, not the one signed in at the till.
  EXPECT_NE(seen.employee, currentEmployeeOid);
  EXPECT_EQ(seen.connection, &form->connection);
  ASSERT_FALSE(seen.branches.names.empty());
  // Goods arrive at one branch, so the list must not start with "所有" (all), while the sales
  // records further down do offer it.
  EXPECT_NE(seen.branches.names.front(), "所有");
  // Without the option the logged-in employee is responsible.
  currentSystemOption.record.poLogin = false;
  form->poButtonClick(nullptr);
  ASSERT_EQ(opened, 2);
  EXPECT_EQ(seen.employee, currentEmployeeOid);
}

TEST_F(SeatActions, PendingHeldOrdersShowTheirCountAndBecomeSeatOrders) {
  setFloorPlan(1, 3);
  stock();
  SOCategory dineIn;
  dineIn.name = "堂食";
  ASSERT_GT(insertRecord("SOCategory", dineIn), 0);
  // Lays out no numbered seats; the two named ones are placed by hand, with the take-away seat in
  // column 0.
  seatPlan(0, 0);
  addSeat("外賣1", 0, 0);
  addSeat("堂食1", 0, 1);
  const std::int32_t first = holdOrder(1);
  const std::int32_t second = holdOrder(2);
  auto form = login();
  form->takePendingOrders();
  EXPECT_TRUE(form->outBuyPanel.Visible);
  EXPECT_EQ(form->outBuyPanel.Color, ui::clRed);
  EXPECT_EQ(form->outBuyPanel.Caption, "2");

  // With the take-away seat taken nothing opens; free, it opens.
  const std::int32_t busy = openOrder(0, 0, 601, 1, 40.0f);
  // The order was stored behind the window's back; the reload lets the panel see that the
  // take-away seat is taken.
  form->refreshSeats();
  form->outBuyPanelClick(&form->outBuyPanel);
  EXPECT_EQ(log.made, 0);
  // Settling the order frees the seat. The two screens counted below are this stored order's and
  // the new one that the panel opens afterwards.
  expectStoredScreen(1, -busy);
  form->grid.clickCell(0, 0);
  expectScreen([](TStandInOrderForm& f) { f.ModalResult = ui::mrCancel; });
  form->outBuyPanelClick(&form->outBuyPanel);
  EXPECT_EQ(log.made, 2);
  EXPECT_EQ(log.seatNo, "外賣1");

  // A terminal that takes them: each becomes a seat order and is removed.
  {
    dbCursor<ReceiptSetting> receipt(dbCursorForUpdate);
    ASSERT_GT(receipt.selectAll(), 0);
    receipt.current()->createMobileOrder = true;
    receipt.update();
  }
  struct Taker : PendingOrderTaker {
    // Points at the list shared by the takers, since the window makes a new taker for each
    // attempt; it must be set before the first takePendingOrder.
    std::vector<std::int32_t>* queue;
    std::vector<std::int32_t> used;
    bool takePendingOrder() override {
      if (queue->empty()) return false;
      // Moves the id from the queue to this taker's own list, from which the window learns which
      // held order to remove.
      used.push_back(queue->front());
      queue->erase(queue->begin());
      return true;
    }
    std::vector<std::int32_t>& heldOrderIds() override { return used; }
  };
  std::vector<std::int32_t> pending{first, second};
  int made = 0;
  tillForms().makePendingOrderTaker = [&](ui::TComponent*, const PendingOrderTaking& t) {
    ++made;
    EXPECT_EQ(t.employee, currentEmployeeOid);
    auto taker = std::make_unique<Taker>();
    taker->queue = &pending;
    return std::unique_ptr<PendingOrderTaker>(std::move(taker));
  };
  form->takePendingOrders();
  // Two takers each use one held order and the third finds the queue empty, which ends the loop.
  EXPECT_EQ(made, 3);
  EXPECT_FALSE(form->outBuyPanel.Visible);
  for (std::int32_t held : {first, second}) {
    // A refused SELECT shows that the held order is gone from the server, not just from the panel.
    EXPECT_EQ(ask(SELECT,
                  [&](WWWconnection& c) {
                    putString(c, "TO");
                    putValue<std::int32_t>(c, held);
                  }),
              STATUS_REFUSED);
  }
}

TEST_F(SeatActions, FloorsWindowSizeAndTheInvoiceNumber) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  addFloor(2, 2);
  stock();
  auto form = login();
  form->upButton.click();
  EXPECT_EQ(form->selectedFloor(), 1);
  EXPECT_EQ(form->upButton.Caption, "上1");
  form->grid.setColCount(7);  // the reload puts the floor's own grid back
  // Floor 1 is the top one, so this click changes no floor but still reloads: the column count
  // goes from 7 back to 2.
  form->upButton.click();
  EXPECT_EQ(form->selectedFloor(), 1);
  EXPECT_EQ(form->grid.ColCount(), 2);
  form->downButton.click();
  EXPECT_EQ(form->selectedFloor(), 0);
  EXPECT_EQ(form->downButton.Caption, "下0");

  // The button toggles between two fixed sizes, and its caption names what the next click will do.
  form->miniButtonClick(nullptr);
  EXPECT_EQ(form->miniButton.Caption, "縮小");
  EXPECT_EQ(form->Width, 1024);
  EXPECT_EQ(form->Height, 768);
  form->miniButtonClick(nullptr);
  EXPECT_EQ(form->miniButton.Caption, "放大");
  EXPECT_EQ(form->Width, 80);
  EXPECT_EQ(form->Height, 150);

  int asked = 0;
  tillForms().enterInvoiceNumber = [&asked](ui::TComponent*, InvoiceNumberEntry& e) {
    ++asked;
    EXPECT_EQ(e.message, "請輸入最新的發票編號:");
    e.init = "AB";
    e.count = "120";
    return true;
  };
  // With no InvoicePort record the number is asked for but nothing is stored; the entry updates an
  // existing record and does not create one. After the insert the text "120" is stored as the
  // number 120.
  dbCursor<InvoicePort>(dbCursorForUpdate).removeAll();
  form->invoiceButtonClick(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(dbCursor<InvoicePort>().selectAll(), 0u);
  InvoicePort port;
  insert(port);
  form->invoiceButtonClick(nullptr);
  dbCursor<InvoicePort> stored;
  ASSERT_EQ(stored.selectAll(), 1u);
  EXPECT_STREQ(stored.current()->init, "AB");
  EXPECT_EQ(stored.current()->count, 120);
}

TEST_F(SeatActions, AQueueTicketGoesWithTheNextOrderAndTheListOpensAgainAfterTheSave) {
  const std::int32_t guest = seatShopWithAGuest();
  auto form = login();
  int lists = 0;
  tillForms().chooseBooking = [&lists, guest](ui::TComponent*, WWWconnection* c) {
    EXPECT_NE(c, nullptr);
    // The first call picks the guest, later ones return 0 for nobody, so the list that reopens
    // after the save leaves no booking pending.
    return ++lists == 1 ? guest : 0;
  };
  form->bookButtonClick(nullptr);
  ASSERT_EQ(form->pendingBooking, guest);
  expectScreen([](TStandInOrderForm& f) {
    // A positive result is a saved order, in contrast to the negative ones for settled orders. The
    // save uses up the booking, whose name reached the order as its remark.
    f.resultValue = 4321;  // saved
    f.ModalResult = 1;
  });
  form->grid.clickCell(0, 0);
  EXPECT_EQ(log.remark, "陳先生");
  EXPECT_EQ(lists, 2);  // the queue list opened again for the next guest
  EXPECT_EQ(form->pendingBooking, 0);
}

TEST_F(SeatActions, TheSalesRecordsMoveAnUnsettledOrderToThePickedSeat) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  const std::int32_t order = openOrder(0, 0, 901, 2, 40.0f);
  auto form = login();
  tillForms().showSalesRecords = [order](ui::TComponent*, SalesRecordChoice& choice) {
    EXPECT_EQ(choice.branches.names.front(), "所有");
    choice.order = order;
    choice.seatText = "1";
    choice.amountText = "80.00";
    // Code 7 asks the window to move the chosen order. From there it takes the same path as a move
    // from the seat: picker with order 0, then the ticket goes from seat "1" to "6".
    return 7;
  };
  pickAnswer = [](SeatPick& p) {
    p.col = 2;
    p.row = 1;
    p.pickedName = "6";
  };
  form->soButtonClick(nullptr);
  EXPECT_EQ(asked.seatName, "1");
  EXPECT_EQ(asked.caption, "換座");
  EXPECT_EQ(asked.order, 0);
  EXPECT_EQ(ticketsAt(0, 0), 0);
  EXPECT_EQ(ticketsAt(1, 2), 1);
}

TEST_F(SeatActions, TheReprintHandsTheLastInvoiceToTheInvoiceProgram) {
  setFloorPlan(2, 3);
  seatPlan(2, 3);
  stock();
  auto form = login();
  const std::string folder = dir.path() + "/invoices";
  std::filesystem::create_directory(folder);
  clientSettings().invoicePrinterFolder = folder;
  // The reprint checks its needs in turn: first the last invoice in dataN.txt, then the program.
  // Each stage below supplies one more of them.
  expectBox("找不到檔案: " + folder + "/dataN.txt");
  form->reprintButtonClick(nullptr);

  std::ofstream(folder + "/dataN.txt", std::ios::binary) << "AB12345678\r\n";
  expectBox("找不到檔案: " + folder + "/Bravik.exe");
  form->reprintButtonClick(nullptr);
  // The program: a stand-in that records that it started, and in which folder.
  const std::string started = folder + "/started";
  // The script copies data.txt into "started", so the test sees both that the program ran and what
  // it was given. It needs the execute permission set below.
  std::ofstream(folder + "/Bravik.exe", std::ios::binary) << "#!/bin/sh\ncat " << folder << "/data.txt > " << started
                                                      << "\n";
  std::filesystem::permissions(folder + "/Bravik.exe", std::filesystem::perms::owner_all);
  // Removing any earlier copy makes sure that the text read by the program was put there by this
  // reprint.
  std::filesystem::remove(folder + "/data.txt");
  form->reprintButtonClick(nullptr);
  // (A missing file's size reads as the largest number.)
  std::error_code ec;
  // The program runs on its own after the click returns, so the test waits up to 100 * 50 ms = 5 s
  // for all 12 bytes: ten characters plus CR and LF.
  for (int i = 0; i < 100 && (!std::filesystem::exists(started) || std::filesystem::file_size(started, ec) < 12); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream printed(started, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "AB12345678\r\n");

  // The last invoice cannot be put over data.txt (here a folder of that
  // name): said, and the reprint ends there rather than start the program
  // on an older file.
  std::filesystem::remove(folder + "/data.txt");
  // A folder of that name makes the copy fail.
  std::filesystem::create_directory(folder + "/data.txt");
  expectBox("無法複製檔案: " + folder + "/data.txt");
  form->reprintButtonClick(nullptr);
}

// The pending-order panel counts the held orders from start-up on, and a
// click looks for the take-away seat by its characters: "外賣" spelled by
// the bytes of two other characters ("\xA4\xA5" and "~" before 賣) is no
// take-away seat.
TEST_F(SeatActions, ThePendingPanelCountsFromStartUpAndFindsTakeAwaySeatsByCharacters) {
  setFloorPlan(1, 2);
  stock();
  SOCategory dineIn;
  dineIn.name = "堂食";
  ASSERT_GT(insertRecord("SOCategory", dineIn), 0);
  seatPlan(0, 0);
  // This seat comes first in the plan, so a search by bytes would stop here and open the wrong
  // seat instead of "外賣2".
  addSeat("\xA4\xA5~\xBD\xE6", 0, 0);
  addSeat("外賣2", 0, 1);
  // Stored before the login, so the panel can show it without a call to takePendingOrders.
  holdOrder(1);
  auto form = login();
  EXPECT_TRUE(form->outBuyPanel.Visible) << "counted at start-up";
  EXPECT_EQ(form->outBuyPanel.Color, ui::clRed);
  EXPECT_EQ(form->outBuyPanel.Caption, "1");
  expectScreen([](TStandInOrderForm& f) { f.ModalResult = ui::mrCancel; });
  ASSERT_TRUE(form->outBuyPanel.click());
  EXPECT_EQ(log.seatNo, "外賣2");
}

}  // namespace
