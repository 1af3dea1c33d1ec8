// Table service and taking sales back on the order screen, as a till runs
// them: a real ZorvantaServer process on a loopback port with a floor plan,
// open seat tickets and invoiced sales; the client logged in through its
// main window; the screen headless with every dialog answered by the
// scripted responder; a loopback relay that loses the link for the split's
// failure cases.
#include "client/orders/tests/seat_orders_test.h"

#include <atomic>
#include <memory>

namespace {

using namespace seat_orders_test;

// ---- call number -----------------------------------------------------------------------------

TEST_F(SeatOrders, CallNumberIsTheFourCharacterTidOrTheOrdersLastThreeDigitsAndASecondCallTakesItBack) {
  logIn();
  const struct {
    const char *tid, *id, *number;
  } cases[] = {{"0012", "S1", "0012"}, {"12", "SO000345", "345"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // A free seat's new order.
    atSeat(1, 1, [&](TSOForm& f) {
      f.tid.setText(c.tid);
      f.id.setText(c.id);
      expectBox(std::string(c.number) + "顯示中");
      f.completeOrderButtonClick(nullptr);
      // The display's list shows the number the till sent (number + "U00").
      putString(link(), "CompleteOrder");
      ASSERT_TRUE(orders::exchange(link(), LISTRECORD));
      EXPECT_NE(std::string(getString(link())).find(std::string(c.number) + "-0"), std::string::npos);
      expectBox(std::string(c.number) + "已不顯示");
      f.completeOrderButtonClick(nullptr);
    });
  }
  EXPECT_TRUE(responder().pending().empty());
}

// ---- the seat map decides, the clock ------------------------------------------------------------

TEST_F(SeatOrders, SeatButtonsHandTheirDecisionToTheSeatMapOnlyWhileTheyShow) {
  logIn();
  orderAt(0, 0, 51, {{1}});
  atSeat(0, 0, [](TSOForm& f) {
    const struct {
      ui::TButton& button;
      void (TSOForm::*click)(ui::TObject*);
      int result;
    } cases[] = {{f.breakButton, &TSOForm::breakButtonClick, so_result::hold},
                 {f.changeButton, &TSOForm::changeButtonClick, so_result::changeSeat},
                 {f.mergeButton, &TSOForm::mergeButtonClick, so_result::merge}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.button.Name);
      c.button.Visible = false;
      (f.*c.click)(nullptr);
      EXPECT_EQ(f.ModalResult, 0);
      c.button.Visible = true;
      (f.*c.click)(nullptr);
      EXPECT_EQ(f.ModalResult, c.result);
      // The seat map's own steps after each are its tests'.
      f.ModalResult = 0;
    }
  });
}

TEST_F(SeatOrders, ASeatWhoseTimeIsUpOffersToRestartItsClockAndTheSaveKeepsTheNewStart) {
  setFloorPlan(2, 3, 30);
  logIn();
  const std::int32_t oid = orderAt(0, 0, 61, {{1}}, true, 45);
  atSeat(0, 0, [this](TSOForm& f) {
    ASSERT_TRUE(f.resetTimeButton.Visible);
    const std::int64_t before = dbDateTime::current().getStamp();
    ASSERT_TRUE(f.resetTimeButton.click());
    EXPECT_FALSE(f.resetTimeButton.Visible);
    EXPECT_GE(static_cast<std::int64_t>(f.order().startStamp.getStamp()), before);
    ASSERT_TRUE(f.saveButton.click());
    EXPECT_EQ(f.ModalResult, so_result::saved) << ::testing::PrintToString(responder().messages());
  });
  // Opened again, its time is not up.
  atSeat(0, 0, [](TSOForm& f) { EXPECT_FALSE(f.resetTimeButton.Visible); });
  EXPECT_EQ(quantities(oid), (std::vector<std::int32_t>{1}));
  // A seat within its time offers nothing.
  orderAt(0, 1, 62, {{1}});
  atSeat(0, 1, [](TSOForm& f) { EXPECT_FALSE(f.resetTimeButton.Visible); });
}

// ---- held orders merged into a seat's order ------------------------------------------------

TEST_F(SeatOrders, HeldOrdersMergedIntoASavedOrderGoAfterTheCloseUnlessTheShopKeepsThem) {
  logIn();
  const struct {
    bool keepTO;
    std::int16_t col;
  } cases[] = {{true, 0}, {false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keepTO ? "keepTO" : "no keepTO");
    const std::int32_t merged = holdOrder(1);
    const std::int32_t untouched = holdOrder(2);
    ASSERT_GT(untouched, 0);
    currentSystemOption.record.keepTO = c.keepTO;
    responder().expectForm("TSOForm").answer([merged](ui::TForm& s) {
      auto& f = dynamic_cast<TSOForm&>(s);
      f.order().heldOrderIds = {merged};
      f.barcode.SetFocus();
      f.barcode.type("4710001");
      f.barcode.pressKey(ui::vk::Return);
      ASSERT_TRUE(f.saveButton.click());
      EXPECT_EQ(f.ModalResult, so_result::saved);
    });
    main->openSeat(c.col, 0);
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(heldLines(merged).empty(), !c.keepTO);
    EXPECT_FALSE(heldLines(untouched).empty());
  }
  currentSystemOption.record.keepTO = false;
}

// ---- hold seat ---------------------------------------------------------------------------------

TEST_F(SeatOrders, HoldSeatOnAStoredOrderSettlesItAndKeepsItsTicket) {
  offerSeatKeys();
  std::int32_t id = 101;
  for (const bool oneBranch : {false, true}) {
    SCOPED_TRACE(oneBranch ? "an employee of one branch" : "an employee of every branch");
    logInAs(oneBranch);
    const std::int16_t col = oneBranch ? 1 : 0;
    const std::int32_t oid = orderAt(0, col, id++, {{2}});
    atSeat(0, col, [&](TSOForm& f) {
      expectTender();
      expectChange();
      ASSERT_TRUE(f.holdSeatButton.click());
      EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
      EXPECT_EQ(f.ModalResult, so_result::settledKeepSeat);
      EXPECT_EQ(f.order().orderOid, oid);
      EXPECT_EQ(f.holdSeatButton.Caption, "結帳佔位");
    });
    EXPECT_TRUE(stored(oid).completed);
    EXPECT_EQ(stored(oid).branch, branch);
    // No further ticket: the seat holds the one it had.
    EXPECT_EQ(ticketOrder(0, col), oid);
  }
}

TEST_F(SeatOrders, HoldSeatOnANewOrderTicketsTheSeatAndCancellingTheHoldReleasesIt) {
  offerSeatKeys();
  logIn();
  std::int32_t oid = 0;
  newOrderAt(0, 1, [&](TSOForm& f) {
    expectTender();
    expectChange();
    ASSERT_TRUE(f.holdSeatButton.click());
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    ASSERT_EQ(f.ModalResult, so_result::settledKeepSeat);
    oid = f.order().orderOid;
  });
  ASSERT_GT(oid, 0);
  EXPECT_TRUE(stored(oid).completed);
  EXPECT_TRUE(stored(oid).hasTicket);
  EXPECT_EQ(ticketOrder(0, 1), oid);

  // Opened again from its seat: only the release is offered.
  atSeat(0, 1, [this](TSOForm& kept) {
    EXPECT_EQ(kept.holdSeatButton.Caption, "取消佔位");
    for (ui::TButton* b : {&kept.saveButton, &kept.savePrintButton, &kept.deleteButton, &kept.breakButton,
                           &kept.changeButton, &kept.mergeButton})
      EXPECT_FALSE(b->Visible) << b->Name;
    // Closed so, the seat map offers to free the seat: kept.
    expectQuestion("這張單己結帳, 是否刪除座位?", false);
  });
  atSeat(0, 1, [&](TSOForm& kept) {
    // Another till freed the seat meanwhile: the release is refused and the
    // screen stays.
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
    ASSERT_TRUE(kept.holdSeatButton.click());
    EXPECT_EQ(kept.ModalResult, 0);
    EXPECT_EQ(kept.holdSeatButton.Caption, "取消佔位");

    // The seat taken again: the release goes through.
    DeskTicket back;
    back.row = 0;
    back.col = 1;
    back.so = t.so;
    ASSERT_GE(insertRecord("DeskTicket", back), 0);
    ASSERT_TRUE(kept.holdSeatButton.click());
    EXPECT_EQ(kept.ModalResult, so_result::settledKeepSeat);
    EXPECT_EQ(kept.holdSeatButton.Caption, "結帳佔位");
  });
  EXPECT_EQ(ticketsAt(0, 1), 0);
  EXPECT_FALSE(stored(oid).hasTicket);
  EXPECT_TRUE(stored(oid).completed);
  EXPECT_TRUE(responder().pending().empty());
}

TEST_F(SeatOrdersOnRelay, HoldSeatWhoseTicketIsRefusedEndsSettledWithoutTheSeat) {
  offerSeatKeys();
  logIn("ADMIN", "OPEN", relay->port());
  std::int32_t settled = 0;
  newOrderAt(1, 2, [&](TSOForm& f) {
    relay->cutNext(INSERT, std::string("DeskTicket") + '\0', LinkRelay::Action::loseRequest);
    expectTender();
    expectChange();
    expectBox("無法加入");
    ASSERT_TRUE(f.holdSeatButton.click());
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(relay->cuts(), 1);
    EXPECT_EQ(f.ModalResult, so_result::settled);
    // Settled, as the opener reads it: a negated object id.
    settled = -f.order().orderOid;
  });
  ASSERT_GT(settled, 0);
  EXPECT_TRUE(stored(settled).completed);
  EXPECT_EQ(ticketsAt(1, 2), 0);
}

// ---- split ---------------------------------------------------------------------------------

TEST_F(SeatOrders, ASetRefusedByTheOtherSeatComesBackAboveTheHighestSetLeft) {
  offerSeatKeys();
  logIn();
  const std::int32_t a = orderAt(0, 0, 201, {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5}});
  // The target was voided meanwhile: it takes no lines.
  const std::int32_t b = orderAt(0, 1, 202, {{6}}, false);
  ASSERT_EQ(removeRequest("SO", b), STATUS_DONE);
  atSeat(0, 0, [&](TSOForm& f) {
    pickOrder(b);
    expectSplit({"q1"}, ui::mrOk);
    expectBox("無法併單");
    ASSERT_TRUE(f.splitButton.click());
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    std::vector<std::pair<std::int32_t, std::int32_t>> lines;
    for (const orders::OrderLine& l : f.order().lines) lines.emplace_back(l.quantity, l.package);
    // The split left one set (3, 4), numbered 1: the set of 1 and 2 comes
    // back as set 2, never sharing a number with it.
    EXPECT_EQ(lines, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 1}, {4, 1}, {5, 0}, {1, 2}, {2, 2}}));
    EXPECT_EQ(f.grid.cell(15, 4), "2");
  });
  EXPECT_EQ(quantities(a), (std::vector<std::int32_t>{3, 4, 5, 1, 2}));
  EXPECT_EQ(quantities(b), (std::vector<std::int32_t>{6}));
}

TEST_F(SeatOrdersOnRelay, ALostLinkDuringTheMoveLeavesEachLineOnExactlyOneOrder) {
  offerSeatKeys();
  logIn("ADMIN", "OPEN", relay->port());
  const struct {
    LinkRelay::Action cut;
    std::vector<std::int32_t> own, target;
    bool told;
  } cases[] = {
      // The server stored the lines, the answer was lost.
      {LinkRelay::Action::loseReply, {1, 2}, {6, 3}, false},
      // The request never reached the server: the lines come back.
      {LinkRelay::Action::loseRequest, {1, 2, 3}, {6}, true},
  };
  std::int32_t number = 301;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told ? "request lost" : "reply lost");
    const std::int32_t a = orderAt(0, 0, number++, {{1}, {2}, {3}});
    const std::int32_t b = orderAt(0, 1, number++, {{6}});
    atSeat(0, 0, [&](TSOForm& f) {
      pickOrder(b);
      relay->cutNext(UPDATE, std::string("SOItem") + '\0', c.cut);
      expectSplit({"q3"}, ui::mrOk);
      if (c.told) expectBox("無法併單");
      const int cutsBefore = relay->cuts();
      ASSERT_TRUE(f.splitButton.click());
      EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
      EXPECT_EQ(relay->cuts(), cutsBefore + 1);
      EXPECT_EQ(quantities(a), c.own);
      EXPECT_EQ(quantities(b), c.target);
      std::vector<std::int32_t> shown;
      for (const orders::OrderLine& l : f.order().lines) shown.push_back(l.quantity);
      EXPECT_EQ(shown, c.own);
      // The screen holds the stored order: a save changes nothing.
      ASSERT_TRUE(f.saveButton.click());
      EXPECT_EQ(f.ModalResult, so_result::saved);
    });
    EXPECT_EQ(quantities(a), c.own);
    EXPECT_EQ(quantities(b), c.target);
    // Both seats' tickets stay for the next case's orders to be found.
    for (std::int32_t oid : {a, b}) {
      DeskTicket t;
      t.so = dbReference<SO>(static_cast<oid_t>(oid));
      ask(REMOVE, [&](WWWconnection& con) {
        putString(con, "DeskTicket");
        putValue<std::int32_t>(con, oid);
        writeRecord(t, con);
      });
    }
  }
}

TEST_F(SeatOrders, SettledLinesOfASplitLeaveThisOrderOnlyOnceTheSecondScreenSettledThem) {
  offerSeatKeys();
  logIn();
  const std::int32_t a = orderAt(0, 0, 401, {{1}, {2}, {3}});
  std::int32_t settled = 0;
  atSeat(0, 0, [&](TSOForm& f) {
    // A second screen ending otherwise comes back; cancelled, nothing moves.
    expectSplit({"q2"}, ui::mrYes);
    int shows = 0;
    responder().expectForm("TSOForm").answer([&shows](ui::TForm& s) {
      ++shows;
      s.ModalResult = so_result::hold;
    });
    responder().expectForm("TSOForm").answer([&shows](ui::TForm& s) {
      ++shows;
      auto& second = dynamic_cast<TSOForm&>(s);
      EXPECT_EQ(second.order().lines.size(), 1u);
      EXPECT_EQ(second.order().orderOid, 0);
      EXPECT_FALSE(second.saveButton.Visible);
      EXPECT_TRUE(second.savePrintButton.Visible);
      second.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(f.splitButton.click());
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(quantities(a), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(f.order().lines.size(), 3u);

    // Settled there: two orders whose lines add up to the original.
    expectSplit({"q2"}, ui::mrYes);
    responder().expectForm("TSOForm").answer([this, &settled](ui::TForm& s) {
      auto& second = dynamic_cast<TSOForm&>(s);
      expectTender();
      expectChange();
      second.pressKey(ui::vk::F3);
      settled = -second.order().orderOid;
    });
    ASSERT_TRUE(f.splitButton.click());
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(f.totalQuantity.Text(), "4");
  });
  ASSERT_GT(settled, 0);
  EXPECT_NE(settled, a);
  EXPECT_EQ(quantities(a), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(quantities(settled), (std::vector<std::int32_t>{2}));
  EXPECT_TRUE(stored(settled).completed);
  EXPECT_FALSE(stored(a).completed);
  // This order keeps its seat.
  EXPECT_EQ(ticketOrder(0, 0), a);
}

// ---- void --------------------------------------------------------------------------------------

TEST_F(SeatOrders, TheVoidFindsTheInvoiceOfTheLastYearAndRefusesWhatItCannotVoid) {
  logIn();
  const std::int32_t found = invoicedSale(501, "AB", 12345678, 1, false);
  invoicedSale(502, "CD", 1, 367, false);
  invoicedSale(503, "EF", 2, 2, true);
  const struct {
    const char *typed, *said;
  } cases[] = {
      {"ab12345678", "作廢銷售編號 "},                        // upper-cased: found, asked
      {"XXXXXAB12345678YYYY", "發票編號 AB12345678 嗎?"},  // a scan: characters 6 to 15
      {"AB123456789", "發票編號錯誤."},
      {"AB123456789012", "發票編號錯誤."},
      {"CD00000001", "找不到發票編號CD00000001"},           // 367 days ago
      {"EF00000002", "已經作廢, 不能再作廢."},
  };
  // A free seat's new order.
  atSeat(1, 0, [&](TSOForm& f) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.typed);
      expectInvoiceEntry(c.typed);
      expectQuestion(c.said, false);
      ASSERT_TRUE(f.voidButton.click());
      EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    }
    EXPECT_EQ(f.order().orderOid, 0);
    EXPECT_TRUE(f.order().lines.empty());

    // A screen with a sale on it voids nothing.
    f.barcode.SetFocus();
    f.barcode.type("4710001");
    f.barcode.pressKey(ui::vk::Return);
    expectBox("已有銷售, 不能執行這功能.");
    ASSERT_TRUE(f.voidButton.click());
    EXPECT_TRUE(responder().pending().empty());
  });
  // Asked about and answered no: the sale found stays, and the seat has no
  // order.
  EXPECT_FALSE(stored(found).cancel);
  EXPECT_EQ(ticketsAt(1, 0), 0);
}

TEST_F(SeatOrders, AVoidedSaleReopensAsANewOrderThatCheckoutStoresAgain) {
  logIn();
  const std::int32_t sale = invoicedSale(601, "AB", 12345678, 1, false);
  std::int32_t again = 0;
  // A free seat's new order.
  atSeat(1, 0, [&](TSOForm& f) {
    expectInvoiceEntry("AB12345678");
    expectQuestion("作廢銷售編號 ", true);
    expectQuestion("注消銷售編號'", true);  // the sales list's own question
    expectQuestion("銷售單已經成功作廢, 是否重開?", true);
    ASSERT_TRUE(f.voidButton.click());
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    EXPECT_TRUE(stored(sale).cancel);
    EXPECT_EQ(stored(sale).employee, admin.employee());
    EXPECT_EQ(f.order().orderOid, 0);
    EXPECT_EQ(f.init.Text(), "");
    EXPECT_EQ(f.count.Text(), "0");
    EXPECT_EQ(f.id.Text(), "");
    ASSERT_EQ(f.order().lines.size(), 1u);

    expectTender();
    expectChange();
    f.pressKey(ui::vk::F3);
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(f.ModalResult, so_result::settled);
    again = -f.order().orderOid;
  });
  ASSERT_GT(again, 0);
  EXPECT_NE(again, sale);
  EXPECT_TRUE(stored(again).completed);
  EXPECT_FALSE(stored(again).cancel);
  EXPECT_NE(stored(again).id, 601);
  EXPECT_EQ(quantities(again), (std::vector<std::int32_t>{1}));
}

// ---- delete ------------------------------------------------------------------------------------

TEST_F(SeatOrders, AnEmployeeWithTheRightDeletesWithoutAnyDialog) {
  logIn();  // ADMIN may delete sales
  const std::int32_t oid = orderAt(0, 0, 701, {{1}});
  atSeat(0, 0, [this](TSOForm& f) {
    expectQuestion("刪除此單嗎?", true);
    ASSERT_TRUE(f.deleteButton.click());
    EXPECT_TRUE(responder().pending().empty());
    EXPECT_EQ(f.ModalResult, so_result::deleted);
    EXPECT_EQ(f.approvedLink, nullptr);
  });
  // The seat map deletes it on the till's own link, as the employee.
  const Stored gone = stored(oid);
  EXPECT_TRUE(gone.cancel);
  EXPECT_EQ(gone.employee, admin.employee());
  EXPECT_EQ(ticketsAt(0, 0), 0);
}

TEST_F(SeatOrders, WithoutTheRightASupervisorApprovesAndTheServerRecordsTheSupervisor) {
  const std::int32_t boss = admin.addEmployee("BOSS", "1234", -1, -1, -1, 1);
  ASSERT_GT(boss, 0);
  ASSERT_GT(admin.addEmployee("CLERK", "5678", -1, -1, -1, 0), 0);
  ASSERT_GT(admin.addEmployee("HELPER", "9999", -1, -1, -1, 2), 0);
  logIn("CLERK", "5678");
  const std::int32_t oid = orderAt(0, 0, 801, {{1}});
  // A wrong password brings the dialog back; an employee without the
  // right is told and nothing is deleted.
  atSeat(0, 0, [&](TSOForm& f) {
    expectQuestion("刪除此單嗎?", true);
    expectApproval("BOSS", "wrong");
    expectApproval("HELPER", "9999");
    expectBox("員工沒有刪除銷售單權限.");
    ASSERT_TRUE(f.deleteButton.click());
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(f.ModalResult, 0);
  });
  EXPECT_FALSE(stored(oid).cancel);

  // From the seat map: the supervisor's approval deletes as the supervisor.
  responder().expectForm("TSOForm").answer([this](ui::TForm& s) {
    auto& f = dynamic_cast<TSOForm&>(s);
    expectQuestion("刪除此單嗎?", true);
    expectApproval("BOSS", "1234");
    f.deleteButtonClick(nullptr);
    EXPECT_NE(f.approvedLink, nullptr);
  });
  main->openSeat(0, 0);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  const Stored gone = stored(oid);
  EXPECT_TRUE(gone.cancel);
  EXPECT_EQ(gone.employee, boss);
  EXPECT_EQ(ticketsAt(0, 0), 0);
}

TEST_F(SeatOrders, ASupervisorTheServerWillNotLogInTwiceDeletesNothing) {
  ASSERT_GT(admin.addEmployee("BOSS", "1234", -1, -1, -1, 1), 0);
  ASSERT_GT(admin.addEmployee("CLERK", "5678", -1, -1, -1, 0), 0);
  changeOptions([](SystemOption& o) { o.loginOne = true; });
  logIn("CLERK", "5678");
  testing_support::ShopTill elsewhere(server.port(), "BOSS", "1234");
  ASSERT_GT(elsewhere.employee(), 0);
  const std::int32_t oid = orderAt(0, 0, 901, {{1}});
  atSeat(0, 0, [this](TSOForm& f) {
    expectQuestion("刪除此單嗎?", true);
    expectApproval("BOSS", "1234");
    responder().expectForm("TYesNoForm").answer(ui::mrOk);  // the server's refusal
    ASSERT_TRUE(f.deleteButton.click());
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(f.ModalResult, 0);
    EXPECT_EQ(f.approvedLink, nullptr);
  });
  EXPECT_FALSE(stored(oid).cancel);
}

// A supervisor's approval whose answer is lost on the way says so and
// deletes nothing: the supervisor check on the till's link (the dialog
// does not come back to ask again over a link that is gone), and the
// supervisor's own login on a link of its own.
TEST_F(SeatOrdersOnRelay, AnApprovalWhoseAnswerIsLostSaysSoAndDeletesNothing) {
  ASSERT_GT(admin.addEmployee("BOSS", "1234", -1, -1, -1, 1), 0);
  ASSERT_GT(admin.addEmployee("CLERK", "5678", -1, -1, -1, 0), 0);
  logIn("CLERK", "5678", relay->port());
  const std::int32_t oid = orderAt(0, 0, 811, {{1}});
  struct Case {
    std::int32_t code;
    std::string prefix;
    LinkRelay::Action cut;
    const char* said;
  };
  // The login's case first: it leaves the till's own link standing.
  for (const Case& c : {Case{LOGIN, "", LinkRelay::Action::loseRequest, "無法登入"},
                        Case{LISTRECORD, std::string("Employee") + '\0', LinkRelay::Action::loseReply,
                             "無法連線, 請從新連線."}}) {
    SCOPED_TRACE(c.said);
    atSeat(0, 0, [&](TSOForm& f) {
      const int cutsBefore = relay->cuts();
      relay->cutNext(c.code, c.prefix, c.cut);
      expectQuestion("刪除此單嗎?", true);
      expectApproval("BOSS", "1234");
      expectBox(c.said);
      ASSERT_TRUE(f.deleteButton.click());
      EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
      EXPECT_EQ(relay->cuts(), cutsBefore + 1);
      EXPECT_EQ(f.ModalResult, 0);
      EXPECT_EQ(f.approvedLink, nullptr);
    });
    EXPECT_FALSE(stored(oid).cancel);
  }
}

// ---- a chain's order numbers -------------------------------------------------------------------

namespace chain_numbers {

// The number each printed receipt carried.
struct NumberPrinting : orders::OrderPrinting {
  std::vector<std::string> receipts;
  void printReceipt(orders::OrderCore& core, const orders::ReceiptScreen&) override {
    receipts.push_back(core.order.id);
  }
  void printTickets(orders::OrderCore&, const orders::ReceiptScreen&) override {}
};

class ChainNumbers : public SeatOrdersOnRelay {
 protected:
  void SetUp() override {
    SeatOrdersOnRelay::SetUp();
    if (HasFatalFailure()) return;
    // A busier branch of the chain already used this branch's next three.
    ASSERT_GT(admin.sellNextNumbersElsewhere(branch, 3), 0);
    orders::registerOrderPrinting(&printing);
  }
  void TearDown() override {
    orders::registerOrderPrinting(nullptr);
    SeatOrdersOnRelay::TearDown();
  }
  std::int32_t nextNumber() {
    return ask(SELECT, [&](WWWconnection& c) {
      putString(c, "SO_NextID");
      putValue<std::int32_t>(c, branch);
    });
  }
  // The shop's two numbering switches, on the server and in the till's copy
  // (as its next login reads them).
  void numbering(bool sameIds, bool screenNumbers) {
    ASSERT_TRUE(admin.changeSystemOption([&](SystemOption& o) {
      o.allowSameId = sameIds;
      o.updateSOID = screenNumbers;
    }));
    currentSystemOption.record.allowSameId = sameIds;
    currentSystemOption.record.updateSOID = screenNumbers;
  }
  // F3 at a seat's screen, the pad's 1000, the change: settled, stored once
  // under the printed number, the seat free.
  void checkOutAt(TSOForm& f, std::int16_t row, std::int16_t col, std::int32_t next) {
    expectTender();
    expectChange();
    f.pressKey(ui::vk::F3);
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    ASSERT_EQ(f.ModalResult, so_result::settled) << ::testing::PrintToString(responder().messages());
    const std::int32_t oid = -f.order().orderOid;
    ASSERT_GT(oid, 0);
    const Stored s = stored(oid);
    EXPECT_TRUE(s.completed);
    EXPECT_EQ(s.id, next);
    ASSERT_EQ(printing.receipts.size(), 1u);
    EXPECT_EQ(orders::orderNumberOf(printing.receipts[0]), s.id);
    EXPECT_EQ(orders::orderNumberOf(f.id.Text()), s.id);
    EXPECT_EQ(ticketsAt(row, col), 0);
    EXPECT_EQ(nextNumber(), next + 1);  // one order, not two
  }
  NumberPrinting printing;
};

TEST_F(ChainNumbers, ASeatIsSettledWhateverNumbersAnotherBranchUsedUnderEitherSwitch) {
  logIn();
  struct Case {
    bool sameIds, screenNumbers;
  };
  std::int16_t col = 0;
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.sameIds ? "same numbers allowed" : "same numbers refused") +
                 (c.screenNumbers ? ", the screen shows the number" : ", the server numbers"));
    numbering(c.sameIds, c.screenNumbers);
    printing.receipts.clear();
    const std::int32_t next = nextNumber();
    newOrderAt(1, col, [&](TSOForm& f) {
      EXPECT_EQ(f.id.Text(), c.screenNumbers ? std::to_string(next) : "");
      checkOutAt(f, 1, col, next);
    });
    ++col;
  }
}

TEST_F(ChainNumbers, ASaveStoresTheSeatsOrderUnderTheBranchsNextNumberAndTicketsTheSeat) {
  for (const bool oneBranch : {false, true}) {
    SCOPED_TRACE(oneBranch ? "an employee of one branch" : "an employee of every branch");
    logInAs(oneBranch);
    numbering(false, false);
    const std::int32_t next = nextNumber();
    const std::int16_t col = oneBranch ? 2 : 1;
    std::int32_t oid = 0;
    newOrderAt(0, col, [&](TSOForm& f) {
      ASSERT_TRUE(f.saveButton.click());
      oid = f.order().orderOid;
    });
    ASSERT_GT(oid, 0) << ::testing::PrintToString(responder().messages());
    const Stored s = stored(oid);
    EXPECT_EQ(s.id, next);
    EXPECT_EQ(s.branch, branch);
    EXPECT_FALSE(s.completed);
    EXPECT_EQ(ticketOrder(0, col), oid);
    EXPECT_EQ(nextNumber(), next + 1);
    EXPECT_EQ(quantities(oid), (std::vector<std::int32_t>{1}));
  }
}

TEST_F(ChainNumbers, AShownNumberAnotherTillTookIsGivenUpOnceAndTheCashierToldTheNewOne) {
  logIn();
  numbering(false, true);
  const std::int32_t next = nextNumber();
  std::int32_t settled = 0;
  newOrderAt(1, 1, [&](TSOForm& f) {
    EXPECT_EQ(f.id.Text(), std::to_string(next));
    // Another till of this branch stores an order meanwhile: it gets that number.
    SO other;
    other.startDate = dbDateTime::current();
    storeOrder(other, {{1}});
    expectTender();
    expectBox("銷售編號已被使用, 新的銷售編號: ");
    expectChange();
    f.pressKey(ui::vk::F3);
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    ASSERT_EQ(f.ModalResult, so_result::settled);
    settled = -f.order().orderOid;
  });
  ASSERT_GT(settled, 0);
  EXPECT_EQ(stored(settled).id, next + 1);
  ASSERT_EQ(printing.receipts.size(), 1u);
  EXPECT_EQ(orders::orderNumberOf(printing.receipts[0]), next + 1);
  EXPECT_EQ(nextNumber(), next + 2);
}

TEST_F(ChainNumbers, AnAnswerLostOnTheWayBackLeavesOneSaleStoredAndPrintedOnce) {
  logIn("ADMIN", "OPEN", relay->port());
  for (const bool screenNumbers : {false, true}) {
    SCOPED_TRACE(screenNumbers ? "the screen shows the number" : "the server numbers");
    numbering(false, screenNumbers);
    printing.receipts.clear();
    const std::int32_t next = nextNumber();
    const std::int16_t col = screenNumbers ? 1 : 0;
    std::int32_t settled = 0;
    newOrderAt(0, col, [&](TSOForm& f) {
      // The answer of the INSERT that stores the sale is lost: the first one,
      // or, where the shown number is taken elsewhere, the one after the
      // refusal that lets the server number it.
      auto inserts = std::make_shared<std::atomic<int>>(0);
      const int losing = screenNumbers ? 2 : 1;
      relay->setRule([inserts, losing](std::int32_t code, const std::string& request) {
        if (code == INSERT && request.compare(0, 3, std::string("SO\0", 3)) == 0 && ++*inserts == losing)
          return LinkRelay::Action::loseReply;
        return LinkRelay::Action::pass;
      });
      expectTender();
      expectBox("未能確認銷售單是否已儲存");
      f.pressKey(ui::vk::F3);
      EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
      EXPECT_EQ(f.ModalResult, 0);
      EXPECT_TRUE(printing.receipts.empty());
      EXPECT_EQ(nextNumber(), next + 1);  // the server has it
      // F3 again: no pad, the stored sale adopted.
      expectChange();
      f.pressKey(ui::vk::F3);
      EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
      ASSERT_EQ(f.ModalResult, so_result::settled);
      settled = -f.order().orderOid;
    });
    ASSERT_GT(settled, 0);
    EXPECT_EQ(stored(settled).id, next);
    ASSERT_EQ(printing.receipts.size(), 1u);
    EXPECT_EQ(orders::orderNumberOf(printing.receipts[0]), next);
    EXPECT_EQ(nextNumber(), next + 1);
    EXPECT_EQ(ticketsAt(0, col), 0);
    relay->setRule(nullptr);
  }
}

}  // namespace chain_numbers

}  // namespace
