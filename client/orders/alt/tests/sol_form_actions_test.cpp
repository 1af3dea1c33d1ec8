// The alternate order screen's whole-order actions as a till runs them: a
// real ZorvantaServer process on a loopback port with a floor plan, open
// seat tickets and invoiced sales; the client logged in through its main
// window; TSOLForm headless with every dialog answered by the scripted
// responder; a loopback relay for the lost links.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/orders/order_screens.h"
#include "client/orders/alt/sol_form.h"
#include "client/orders/alt/tests/sol_till.h"
#include "client/records/branch_list_form.h"
#include "schema/branch.h"
#include "client/orders/tests/seat_orders_test.h"

namespace {

using namespace seat_orders_test;

class AltSeatOrders : public SeatOrders {
 protected:
  // The shop shows the hold-seat and split buttons.
  void SetUp() override {
    SeatOrders::SetUp();
    changeOptions([](SystemOption& o) {
      o.holdSeat = true;
      o.split = true;
    });
  }
  // TSOLForm as the seat map prepares it for a seat: a stored order there
  // (`oid`) or a new one, shown.
  std::unique_ptr<TSOLForm> altScreen(std::int16_t row, std::int16_t col, std::int32_t oid = 0,
                                      bool completed = false) {
    auto f = sol_test::openSolForm(*main);
    DeskTicket t;
    t.row = row;
    t.col = col;
    t.so = dbReference<SO>(static_cast<oid_t>(oid));
    f->order().seatTicket = t;
    const std::string seat = std::to_string(row * 3 + col + 1);
    f->seatNo.setText(seat);
    f->order().seatNo = seat;
    if (oid != 0) EXPECT_TRUE(f->openStoredOrder(oid, completed));
    return sol_test::showSolForm(std::move(f));
  }
  // A new order at a free seat with one scanned product.
  std::unique_ptr<TSOLForm> altNewOrderAt(std::int16_t row, std::int16_t col) {
    auto f = altScreen(row, col);
    f->barcode.SetFocus();
    f->barcode.type("4710001");
    f->barcode.pressKey(ui::vk::Return);
    EXPECT_EQ(f->order().lines.size(), 1u);
    return f;
  }
  // The shop's branch record, changed (read by the till at its login).
  void changeBranch(const std::function<void(Branch&)>& change) {
    ASSERT_EQ(ask(SELECT,
                  [&](WWWconnection& c) {
                    putString(c, "Branch");
                    putValue<std::int32_t>(c, branch);
                  }),
              STATUS_DONE);
    Branch b;
    readRecord(b, link());
    std::string keep[2] = {b.so, b.name};  // the texts outlive the next request
    b.so = keep[0].c_str();
    b.name = keep[1].c_str();
    change(b);
    ASSERT_GE(ask(UPDATE,
                  [&](WWWconnection& c) {
                    putString(c, "Branch");
                    putValue<std::int32_t>(c, branch);
                    writeRecord(b, c);
                  }),
              STATUS_DONE);
  }
  // The category of a product.
  std::int32_t categoryOf(std::int32_t productOid) {
    if (ask(SELECT, [&](WWWconnection& c) {
          putString(c, "Product");
          putValue<std::int32_t>(c, productOid);
        }) != STATUS_DONE)
      return 0;
    Product p;
    readRecord(p, link());
    return static_cast<std::int32_t>(p.category.getOid());
  }
  // A product of `stock` pieces at the branch (barcode = id); its object id.
  std::int32_t scarceProduct(const char* name, const char* barcode, std::int32_t stock) {
    Product p;
    p.id = barcode;
    p.name = name;
    p.barcode = barcode;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(categoryOf(product)));
    return ask(INSERT, [&](WWWconnection& c) {
      putString(c, "Product");
      writeRecord(p, c);
      putValue<std::int32_t>(c, 1);
      BranchInfo line;
      line.branch = dbReference<Branch>(static_cast<oid_t>(branch));
      line.quantity = stock;
      line.price = 300.0f;
      writeRecord(line, c);
      putString(c, "");
      putValue<std::int32_t>(c, 0);
    });
  }
  // The stored order's version byte.
  std::int32_t storedVersion(std::int32_t oid) {
    if (ask(SELECT, [&](WWWconnection& c) {
          putString(c, "SO");
          putValue<std::int32_t>(c, oid);
        }) == STATUS_REFUSED)
      return -1;
    SO so;
    readRecord(so, link());
    return so.version;
  }
  // The terminal's highest order number seen (EmployeeLogin.soId).
  static std::int32_t terminalOrderNumber() {
    dbCursor<EmployeeLogin> c;
    return c.selectAll() > 0 ? c.current()->soId : -1;
  }
  // The quick transfer the stock room would open, recorded.
  struct Transfer {
    std::int32_t from = 0, to = 0;
    std::string barcode;
    std::vector<std::string> branches;
  };
  std::vector<Transfer> transfers;
  void recordTransfers() {
    tillForms().insertQuickTransfer = [this](ui::TComponent*, const QuickTransfer& t) {
      transfers.push_back({t.fromBranch, t.toBranch, t.barcode, t.branchNames});
    };
  }
  void TearDown() override {
    tillForms().insertQuickTransfer = nullptr;
    SeatOrders::TearDown();
  }

  static std::vector<std::pair<std::int32_t, std::int32_t>> linesOf(const TSOLForm& f) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const orders::OrderLine& l : const_cast<TSOLForm&>(f).order().lines) out.emplace_back(l.quantity, l.package);
    return out;
  }
};

class AltSeatOrdersOnRelay : public AltSeatOrders {
 protected:
  void SetUp() override {
    AltSeatOrders::SetUp();
    relay = std::make_unique<LinkRelay>(server.port());
  }
  void TearDown() override {
    AltSeatOrders::TearDown();
    relay.reset();
  }
  std::unique_ptr<LinkRelay> relay;
};

// ---- call number, print switches, octopus, seat buttons ----------------------------------------

TEST_F(AltSeatOrders, TheCallNumberAndThePrintSwitchesWorkOnTheAlternateScreensButtons) {
  logIn();
  auto f = altScreen(0, 0);
  // Shown on a terminal that calls numbers.
  f->completeOrderButton.Visible = true;
  const struct {
    const char *tid, *id, *number;
  } cases[] = {{"0012", "S1", "0012"}, {"12", "SO000345", "345"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    f->tid.setText(c.tid);
    f->id.setText(c.id);
    expectBox(std::string(c.number) + "顯示中");
    ASSERT_TRUE(f->completeOrderButton.click());
    // The display's list shows the number the till sent (number + "U00").
    putString(link(), "CompleteOrder");
    ASSERT_TRUE(orders::exchange(link(), LISTRECORD));
    EXPECT_NE(std::string(getString(link())).find(std::string(c.number) + "-0"), std::string::npos);
    expectBox(std::string(c.number) + "已不顯示");
    ASSERT_TRUE(f->completeOrderButton.click());
  }
  EXPECT_TRUE(responder().pending().empty());

  // Two lines; "單不印" twice leaves every kitchen mark "Y" and the caption
  // as it started; "貼不印" once marks every sticker "N".
  f->id.setText("");
  for (int i = 0; i < 2; ++i) {
    f->barcode.SetFocus();
    f->barcode.type("4710001");
    f->barcode.pressKey(ui::vk::Return);
  }
  ASSERT_EQ(f->order().lines.size(), 2u);
  ASSERT_EQ(f->noPrintButton.Caption, "單不印");
  ASSERT_TRUE(f->noPrintButton.click());
  EXPECT_EQ(f->noPrintButton.Caption, "單全印");
  for (const orders::OrderLine& l : f->order().lines) EXPECT_EQ(l.ticketMark, 'N');
  EXPECT_EQ(f->grid.cell(13, 1), "N");
  ASSERT_TRUE(f->noPrintButton.click());
  EXPECT_EQ(f->noPrintButton.Caption, "單不印");
  for (const orders::OrderLine& l : f->order().lines) EXPECT_EQ(l.ticketMark, 'Y');
  ASSERT_TRUE(f->noPrintButton2.click());
  EXPECT_EQ(f->noPrintButton2.Caption, "貼全印");
  for (const orders::OrderLine& l : f->order().lines) EXPECT_EQ(l.stickerMark, 'N');

  // The reprint asks no ticket question when every line is "N" in both.
  ASSERT_TRUE(f->noPrintButton.click());
  expectQuestion("重印收據碼?", false);
  ASSERT_TRUE(f->rePrintButton.click());
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());

  // "八達通" changes nothing.
  const auto before = linesOf(*f);
  ASSERT_TRUE(f->octopusButton.click());
  EXPECT_EQ(linesOf(*f), before);
  EXPECT_EQ(f->ModalResult, 0);
  EXPECT_TRUE(responder().pending().empty());
}

TEST_F(AltSeatOrders, SeatButtonsHandTheirDecisionToTheSeatMapAndTheClockRestarts) {
  setFloorPlan(2, 3, 30);
  logIn();
  SO late;
  late.id = 61;
  late.startDate = dbDateTime::fromTime(static_cast<std::int64_t>(dbDateTime::current().getStamp()) - 45 * 60);
  const std::int32_t oid = storeOrder(late, {{1}});
  auto f = altScreen(0, 0, oid);
  const struct {
    ui::TButton& button;
    int result;
  } cases[] = {{f->breakButton, sol_result::hold},
               {f->changeButton, sol_result::changeSeat},
               {f->mergeButton, sol_result::merge}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button.Name);
    f->ModalResult = 0;
    c.button.Visible = true;
    ASSERT_TRUE(c.button.click());
    EXPECT_EQ(f->ModalResult, c.result);
  }
  f->ModalResult = 0;
  ASSERT_TRUE(f->resetTimeButton.Visible);
  const std::int64_t before = dbDateTime::current().getStamp();
  ASSERT_TRUE(f->resetTimeButton.click());
  EXPECT_FALSE(f->resetTimeButton.Visible);
  EXPECT_GE(static_cast<std::int64_t>(f->order().startStamp.getStamp()), before);
  f->saveActionExecute(nullptr);
  EXPECT_EQ(f->ModalResult, sol_result::saved) << ::testing::PrintToString(responder().messages());
  // Opened again, its time is not up.
  EXPECT_FALSE(altScreen(0, 0, oid)->resetTimeButton.Visible);
}

// ---- hold seat ---------------------------------------------------------------------------------

TEST_F(AltSeatOrders, HoldSeatOnANewOrderTicketsTheSeatAndARefusedReleaseSaysSo) {
  logIn();
  auto f = altNewOrderAt(0, 1);
  expectTender();
  expectChange();
  ASSERT_TRUE(f->holdSeatButton.click());
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  ASSERT_EQ(f->ModalResult, sol_result::settledKeepSeat);
  const std::int32_t oid = f->order().orderOid;
  ASSERT_GT(oid, 0);
  EXPECT_EQ(f->holdSeatButton.Caption, "結帳佔位");
  EXPECT_TRUE(stored(oid).completed);
  EXPECT_TRUE(stored(oid).hasTicket);
  EXPECT_EQ(ticketOrder(0, 1), oid);

  // Opened again: only the release; another till freed the seat meanwhile,
  // so the release is refused and the screen stays.
  auto kept = altScreen(0, 1, oid, true);
  EXPECT_EQ(kept->holdSeatButton.Caption, "取消佔位");
  for (ui::TButton* b : {&kept->saveButton, &kept->savePrintButton, &kept->deleteButton, &kept->splitButton})
    EXPECT_FALSE(b->Visible) << b->Name;
  DeskTicket t;
  t.so = dbReference<SO>(static_cast<oid_t>(oid));
  ASSERT_EQ(ask(REMOVE,
                [&](WWWconnection& c) {
                  putString(c, "DeskTicket");
                  putValue<std::int32_t>(c, oid);
                  writeRecord(t, c);
                }),
            STATUS_DONE);
  expectBox("無法埋單");
  ASSERT_TRUE(kept->holdSeatButton.click());
  EXPECT_EQ(kept->ModalResult, 0);
  EXPECT_EQ(kept->holdSeatButton.Caption, "取消佔位");
  EXPECT_TRUE(responder().pending().empty());
}

// ---- split ---------------------------------------------------------------------------------

TEST_F(AltSeatOrders, ASplitRefusedByTheOtherSeatBringsItsSetsBackAboveTheHighestLeft) {
  logIn();
  // Sets 1 and 3 leave; sets 2 and 4 stay, as the dialog numbers them 1
  // and 2: the returning sets follow as 3 and 4.
  const std::int32_t a = orderAt(0, 0, 201, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5}});
  const std::int32_t b = orderAt(0, 1, 202, {{6}}, false);
  ASSERT_EQ(removeRequest("SO", b), STATUS_DONE);  // voided: it takes no lines
  auto f = altScreen(0, 0, a);
  ASSERT_TRUE(f->splitButton.Visible);
  pickOrder(b);
  expectSplit({"q1", "q3"}, ui::mrOk);
  expectBox("無法併單");
  ASSERT_TRUE(f->splitButton.click());
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(linesOf(*f),
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 1}, {4, 2}, {5, 0}, {1, 3}, {3, 4}}));
  // Saved twice: reduced, then with the lines back.
  EXPECT_EQ(quantities(a), (std::vector<std::int32_t>{2, 4, 5, 1, 3}));
  EXPECT_EQ(quantities(b), (std::vector<std::int32_t>{6}));
  EXPECT_EQ(f->grid.cell(15, 5), "4");
}

TEST_F(AltSeatOrders, SettledLinesLeaveOnlyOnceTheMainScreenSettledThem) {
  logIn();
  const std::int32_t a = orderAt(0, 0, 401, {{1}, {2}, {3}});
  auto f = altScreen(0, 0, a);

  // Cancelled on the settle screen: nothing moves.
  expectSplit({"q2"}, ui::mrYes);
  responder().expectForm("TSOForm").answer([](ui::TForm& s) {
    auto& second = dynamic_cast<TSOForm&>(s);
    EXPECT_EQ(second.order().lines.size(), 1u);
    EXPECT_FALSE(second.saveButton.Visible);
    second.cancelActionExecute(nullptr);
  });
  ASSERT_TRUE(f->splitButton.click());
  EXPECT_EQ(quantities(a), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(f->order().lines.size(), 3u);

  // Settled there: two orders whose lines add up to the original.
  expectSplit({"q2"}, ui::mrYes);
  std::int32_t settled = 0;
  responder().expectForm("TSOForm").answer([this, &settled](ui::TForm& s) {
    auto& second = dynamic_cast<TSOForm&>(s);
    expectTender();
    expectChange();
    second.savePrintActionExecute(nullptr);
    settled = -second.order().orderOid;
  });
  ASSERT_TRUE(f->splitButton.click());
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  ASSERT_GT(settled, 0);
  EXPECT_EQ(quantities(a), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(quantities(settled), (std::vector<std::int32_t>{2}));
  EXPECT_TRUE(stored(settled).completed);
  EXPECT_EQ(ticketOrder(0, 0), a);
}

TEST_F(AltSeatOrdersOnRelay, ASplitWhoseReducedSaveIsLostSendsNoLines) {
  logIn("ADMIN", "OPEN", relay->port());
  const std::int32_t a = orderAt(0, 0, 501, {{1}, {2}, {3}});
  const std::int32_t b = orderAt(0, 1, 502, {{6}});
  auto f = altScreen(0, 0, a);
  pickOrder(b);
  // The reduced save never reaches the server: the lines stay here.
  relay->cutNext(UPDATE, std::string("SO") + '\0', LinkRelay::Action::loseRequest);
  expectSplit({"q3"}, ui::mrOk);
  responder().expectForm("TYesNoForm").answer(ui::mrOk);  // the lost link's text
  ASSERT_TRUE(f->splitButton.click());
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(quantities(a), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(quantities(b), (std::vector<std::int32_t>{6}));
  std::vector<std::int32_t> shown;
  for (const orders::OrderLine& l : f->order().lines) shown.push_back(l.quantity);
  EXPECT_EQ(shown, (std::vector<std::int32_t>{1, 2, 3}));
}


// ---- saving ------------------------------------------------------------------------------------

TEST_F(AltSeatOrders, TheSaveKeyInsertsThenUpdatesAndANewSeatOrderTicketsItsSeat) {
  changeBranch([](Branch& b) { b.so = "S"; });
  logIn();
  // Two options of the product's category.
  const std::int32_t category = categoryOf(product);
  ASSERT_GT(category, 0);
  std::vector<std::int32_t> options;
  for (const char* name : {"少冰", "大杯"}) {
    ProductCategoryOption o;
    o.name = name;
    options.push_back(ask(INSERT, [&](WWWconnection& c) {
      putString(c, "ProductCategoryOption");
      putValue<std::int32_t>(c, category);
      writeRecord(o, c);
    }));
    ASSERT_GT(options.back(), 0);
  }
  const std::string a = std::to_string(options[0]), b = std::to_string(options[1]);
  const std::int32_t seen = terminalOrderNumber();

  auto f = altNewOrderAt(0, 2);
  // The option cells as the grid may hold them; the last line in set 300.
  const std::string cells[] = {a + ";" + b + ";", a + ";" + b, a, ""};
  const orders::OrderLine first = f->order().lines.front();
  f->order().lines.clear();
  for (const std::string& cell : cells) {
    orders::OrderLine l = first;
    l.optionIds = cell;
    f->order().lines.push_back(l);
  }
  f->order().lines.back().package = 300;
  f->showLines();
  f->saveActionExecute(nullptr);
  ASSERT_EQ(f->ModalResult, sol_result::saved) << ::testing::PrintToString(responder().messages());
  const std::int32_t oid = f->order().orderOid;
  ASSERT_GT(oid, 0);
  // The branch's prefix on the number shown; the terminal's number stays.
  EXPECT_EQ(f->id.Text(), "S" + std::to_string(stored(oid).id));
  EXPECT_EQ(terminalOrderNumber(), seen);
  // The seat's first ticket, for the order just stored.
  EXPECT_EQ(ticketOrder(0, 2), oid);
  const auto lines = orders::readStoredLines(link(), oid, 2);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 4u);
  const std::string both = a + ";" + b;
  EXPECT_EQ((*lines)[0].optionIds, both);
  EXPECT_EQ((*lines)[1].optionIds, both);
  EXPECT_EQ((*lines)[2].optionIds, a);
  EXPECT_EQ((*lines)[3].optionIds, "");
  EXPECT_EQ((*lines)[3].package, 44) << "a set number travels as one byte";

  // Saved again: updates with the version the server holds, each time.
  for (int i = 1; i <= 2; ++i) {
    f->ModalResult = 0;
    f->saveActionExecute(nullptr);
    ASSERT_EQ(f->ModalResult, sol_result::saved) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(f->order().orderOid, oid);
    EXPECT_EQ(storedVersion(oid), i);
  }
  EXPECT_EQ(ticketsAt(0, 2), 1);

  // A new order of a seat settled at once takes no ticket.
  auto g = altNewOrderAt(1, 0);
  expectTender();
  expectChange();
  g->savePrintActionExecute(nullptr);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(g->ModalResult, sol_result::settled);
  EXPECT_LT(g->order().orderOid, 0);
  EXPECT_EQ(ticketsAt(1, 0), 0);
}

TEST_F(AltSeatOrders, AStockRefusalOffersTheBranchesHoldingStockThenTheTransfer) {
  logIn();
  recordTransfers();
  scarceProduct("咖啡豆", "4710009", 2);
  scarceProduct("茶葉", "4710010", 0);
  struct Case {
    const char* barcode;
    std::vector<std::string> said;  // texts shown after the question
  } cases[] = {{"4710009", {}}, {"4710010", {"沒有分店有庫存可調貨."}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barcode);
    auto f = altScreen(1, 1);
    f->barcode.SetFocus();
    f->barcode.type(c.barcode);
    f->barcode.pressKey(ui::vk::Return);
    ASSERT_EQ(f->order().lines.size(), 1u);
    f->order().lines[0].quantity = 3;
    f->showLines();
    expectQuestion("沒有足夠庫存, 現在由另一分店調入?", true);
    if (c.said.empty()) {
      responder().expectForm("TBranchListForm").answer([this](ui::TForm& form) {
        auto& list = dynamic_cast<TBranchListForm&>(form);
        EXPECT_EQ(list.Caption, "請選擇調出分店");
        EXPECT_FALSE(list.actionPanel.Visible);
        ASSERT_EQ(list.grid.RowCount(), 2);
        EXPECT_EQ(list.grid.cell(0, 1), std::to_string(branch));
        EXPECT_EQ(list.grid.cell(2, 0), "庫存");
        EXPECT_EQ(list.grid.cell(2, 1), "2");
        list.grid.setRow(1);
        form.ModalResult = ui::mrOk;
      });
    }
    for (const std::string& text : c.said) expectBox(text);
    f->saveActionExecute(nullptr);
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(f->ModalResult, 0);
    EXPECT_EQ(f->order().orderOid, 0);
  }
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0].from, branch);
  EXPECT_EQ(transfers[0].to, branch);
  EXPECT_EQ(transfers[0].barcode, "4710009");
  EXPECT_EQ(transfers[0].branches, main->branch.Items);

  // The list closed without a branch: nothing is sent.
  auto f = altScreen(1, 1);
  f->barcode.SetFocus();
  f->barcode.type("4710009");
  f->barcode.pressKey(ui::vk::Return);
  f->order().lines[0].quantity = 3;
  expectQuestion("沒有足夠庫存, 現在由另一分店調入?", true);
  responder().expectForm("TBranchListForm").answer(ui::mrCancel);
  f->saveActionExecute(nullptr);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(transfers.size(), 1u);
}

TEST_F(AltSeatOrders, AWarehouseBranchIsTheSourceAndAnEmployeeWithoutTheRightOnlyHearsTheServer) {
  const std::int32_t store = admin.addBranch("W1", "倉庫");
  ASSERT_GT(store, 0);
  changeBranch([store](Branch& b) { b.wBranch = store; });
  ASSERT_GT(admin.addEmployee("CLERK", "5678", -1, -1 & ~2, -1, -1), 0);
  scarceProduct("咖啡豆", "4710009", 2);
  auto shortSale = [this] {
    auto f = altScreen(1, 1);
    f->barcode.SetFocus();
    f->barcode.type("4710009");
    f->barcode.pressKey(ui::vk::Return);
    f->order().lines[0].quantity = 3;
    f->saveActionExecute(nullptr);
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(f->order().orderOid, 0);
  };
  logIn();
  recordTransfers();
  expectQuestion("沒有足夠庫存, 現在由另一分店調入?", true);
  shortSale();
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0].from, store);

  logIn("CLERK", "5678");
  expectBox("咖啡豆 沒有足夠庫存");
  shortSale();
  EXPECT_EQ(transfers.size(), 1u);
}

TEST_F(AltSeatOrdersOnRelay, ACheckoutWhoseAnswerIsLostIsStoredOnceWhenF3IsPressedAgain) {
  logIn("ADMIN", "OPEN", relay->port());
  auto nextNumber = [this] {
    return ask(SELECT, [&](WWWconnection& c) {
      putString(c, "SO_NextID");
      putValue<std::int32_t>(c, branch);
    });
  };
  const std::int32_t before = nextNumber();
  auto f = altNewOrderAt(1, 1);
  relay->cutNext(INSERT, std::string("SO") + '\0', LinkRelay::Action::loseReply);
  expectTender();
  expectBox("未能確認銷售單是否已儲存");
  f->savePrintActionExecute(nullptr);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(f->ModalResult, 0);
  EXPECT_EQ(relay->cuts(), 1);
  // Again: the server holds it, so it is taken as stored, not sent twice;
  // the tender is not asked again.
  expectChange();
  f->savePrintActionExecute(nullptr);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  ASSERT_EQ(f->ModalResult, sol_result::settled);
  const std::int32_t oid = -f->order().orderOid;
  ASSERT_GT(oid, 0);
  EXPECT_TRUE(stored(oid).completed);
  EXPECT_EQ(nextNumber(), before + 1) << "one order stored";
}

// ---- void and delete ---------------------------------------------------------------------------

TEST_F(AltSeatOrders, TheVoidTakesAScannedCodesCharactersAndReopensTheSaleAsANewOrder) {
  logIn();
  const std::int32_t sale = invoicedSale(601, "AB", 12345678, 1, false);
  invoicedSale(602, "CD", 1, 367, false);
  auto f = altScreen(0, 2);
  expectInvoiceEntry("CD00000001");
  expectBox("找不到發票編號CD00000001");
  ASSERT_TRUE(f->voidButton.click());
  expectInvoiceEntry("XXXXXAB12345678YYYY");
  expectQuestion("作廢銷售編號 ", true);
  expectQuestion("注消銷售編號'", true);  // the sales list's own question
  expectQuestion("銷售單已經成功作廢, 是否重開?", true);
  ASSERT_TRUE(f->voidButton.click());
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_TRUE(stored(sale).cancel);
  EXPECT_EQ(stored(sale).employee, admin.employee());
  EXPECT_EQ(f->order().orderOid, 0);
  EXPECT_EQ(f->init.Text(), "");
  EXPECT_EQ(f->count.Text(), "0");
  EXPECT_EQ(f->id.Text(), "");
  ASSERT_EQ(f->order().lines.size(), 1u);
  EXPECT_EQ(f->grid.cell(3, 1), "1");

  // With a line on the screen the void does nothing.
  expectBox("已有銷售, 不能執行這功能.");
  ASSERT_TRUE(f->voidButton.click());
  EXPECT_TRUE(responder().pending().empty());
}

TEST_F(AltSeatOrders, DeleteNeedsTheRightOrASupervisorWhomTheSeatMapDeletesAs) {
  const std::int32_t boss = admin.addEmployee("BOSS", "1234", -1, -1, -1, 1);
  ASSERT_GT(boss, 0);
  ASSERT_GT(admin.addEmployee("CLERK", "5678", -1, -1, -1, 0), 0);
  logIn("CLERK", "5678");
  const std::int32_t oid = orderAt(0, 0, 801, {{1}});
  {
    auto f = altScreen(0, 0, oid);
    expectQuestion("刪除此單嗎?", true);
    expectApproval("BOSS", "wrong");
    expectApproval("BOSS'--", "x' or '1'='1");  // a quote matches nobody
    responder().expectForm("TEmployeeLoginForm").answer(ui::mrCancel);
    ASSERT_TRUE(f->deleteButton.click());
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(f->ModalResult, 0);
    EXPECT_FALSE(stored(oid).cancel);
  }
  // The seat map opens the alternate screen; the supervisor's approval
  // deletes as the supervisor.
  registerAlternateOrderScreen();
  {
    dbCursor<ReceiptSetting> c(dbCursorForUpdate);
    ASSERT_GT(c.selectAll(), 0);
    c.current()->useSOL = true;
    c.update();
    localDatabase().commit();
  }
  responder().expectForm("TSOLForm").answer([this](ui::TForm& s) {
    auto& f = dynamic_cast<TSOLForm&>(s);
    expectQuestion("刪除此單嗎?", true);
    expectApproval("BOSS", "1234");
    ASSERT_TRUE(f.deleteButton.click());
    EXPECT_EQ(f.ModalResult, sol_result::deleted);
    EXPECT_NE(f.approvedLink, nullptr);
  });
  main->openSeat(0, 0);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  const Stored gone = stored(oid);
  EXPECT_TRUE(gone.cancel);
  EXPECT_EQ(gone.employee, boss);
  EXPECT_EQ(ticketsAt(0, 0), 0);
}

}  // namespace
