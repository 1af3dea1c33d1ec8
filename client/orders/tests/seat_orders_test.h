#pragma once
// The seat shop of the order screens' table-service tests: a real
// ZorvantaServer process on a loopback port with a floor plan, open seat
// tickets and invoiced sales; the client logged in through its main window;
// the screens headless with every dialog answered by the scripted
// responder; a loopback relay that loses the link for the failure cases.
// The order screen's tests open it as a cashier does, by a tap on a seat of
// the main window (atSeat).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/dialogs/number_pads.h"
#include "client/dialogs/split_form.h"
#include "client/orders/core/seats.h"
#include "client/orders/so_form.h"
#include "client/records/so_list_form.h"
#include "client/forms/till_forms.h"
#include "client/tests/seat_shop.h"
#include "common/dialogs.h"
#include "testing/link_relay.h"

namespace seat_orders_test {

using testing_support::LinkRelay;

constexpr std::int64_t day = 86400;

// One stored line: its quantity and set-meal group.
struct Line {
  std::int32_t quantity;
  std::int8_t package = 0;
};

class SeatOrders : public seat_test::SeatMap {
 protected:
  void SetUp() override {
    SeatMap::SetUp();
    setFloorPlan(2, 3);
    seatPlan(2, 3);
    stock();
    // The real screens, in place of the seat tests' stand-in.
    registerOrderScreens();
    keptPicker = tillForms().pickSeat;
  }
  void TearDown() override {
    tillForms().pickSeat = keptPicker;
    main.reset();
    SeatMap::TearDown();
  }

  // The main window logged in as this employee (through `port`, the
  // server's own when 0).
  void logIn(const std::string& id = "ADMIN", const std::string& password = "OPEN", int port = 0) {
    client_test::pointAtServer(clientFolder, port != 0 ? port : server.port());
    responder().expectForm("TEmployeeLoginForm").answer([id, password](ui::TForm& f) {
      auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
      d.id.setText(id);
      d.password.setText(password);
      ASSERT_TRUE(d.login.click());
    });
    main = std::make_unique<TMainForm>(nullptr);
    main->Show();
    ASSERT_FALSE(main->startupAborted) << ::testing::PrintToString(responder().messages());
  }

  // The shop offers "結帳佔位" and "分單" (the till reads it at its login).
  void offerSeatKeys() {
    changeOptions([](SystemOption& o) {
      o.holdSeat = true;
      o.split = true;
    });
  }

  // Who taps the seats: an employee of every branch, or one of the shop's
  // first branch only. The shop gets its second branch and that employee
  // at the first call; the main window is logged in anew.
  void logInAs(bool oneBranch) {
    if (!twoBranches) {
      ASSERT_GT(admin.addBranch("B2", "北店"), 0);
      ASSERT_GT(admin.addEmployee("SEATER", "2468", -1, -1, -1, -1, branch), 0);
      twoBranches = true;
    }
    main.reset();
    if (oneBranch) logIn("SEATER", "2468");
    else logIn();
  }

  // An order of these lines of the stocked product at 40 (each line's
  // remark its quantity, so lines can be told apart), stored as `so` says.
  std::int32_t storeOrder(SO& so, const std::vector<Line>& lines) {
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    so.payment = dbReference<PaymentMethod>(static_cast<oid_t>(payment));
    std::vector<std::string> remarks;
    for (const Line& l : lines) remarks.push_back("q" + std::to_string(l.quantity));
    const std::int32_t oid = ask(INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      putValue<std::int32_t>(c, static_cast<std::int32_t>(lines.size()));
      for (std::size_t i = 0; i < lines.size(); ++i) {
        SItem line;
        line.product = dbReference<Product>(static_cast<oid_t>(product));
        line.quantity = lines[i].quantity;
        line.price = line.fee = 40.0f;
        line.remark = remarks[i].c_str();
        line.package = lines[i].package;
        writeRecord(line, c);
        putValue<std::int32_t>(c, 0);
      }
    });
    EXPECT_GT(oid, 0);
    return oid;
  }
  std::int32_t removeRequest(const char* table, std::int32_t oid) {
    return ask(REMOVE, [&](WWWconnection& c) {
      putString(c, table);
      putValue<std::int32_t>(c, oid);
      putValue<std::int32_t>(c, admin.employee());
    });
  }

  // An open order at a seat, with its ticket unless told, started
  // `minutesAgo` minutes back.
  std::int32_t orderAt(std::int16_t row, std::int16_t col, std::int32_t id, const std::vector<Line>& lines,
                       bool ticket = true, std::int64_t minutesAgo = 0) {
    SO so;
    so.id = id;
    so.startDate =
        dbDateTime::fromTime(static_cast<std::int64_t>(dbDateTime::current().getStamp()) - minutesAgo * 60);
    const std::int32_t oid = storeOrder(so, lines);
    if (ticket) {
      DeskTicket t;
      t.row = row;
      t.col = col;
      t.so = dbReference<SO>(static_cast<oid_t>(oid));
      EXPECT_GE(insertRecord("DeskTicket", t), 0);
    }
    return oid;
  }

  // A settled, invoiced sale of one line dated `daysAgo` days back; voided
  // when asked.
  std::int32_t invoicedSale(std::int32_t id, const char* init, std::int32_t count, int daysAgo, bool voided) {
    SO so;
    so.id = id;
    so.receive1 = 40.0f;
    so.completed = true;
    so.init = init;
    so.count = count;
    so.transDate = dbDateTime::fromTime(static_cast<std::int64_t>(dbDateTime::current().getStamp()) - daysAgo * day);
    so.startDate = so.transDate;
    const std::int32_t oid = storeOrder(so, {{1}});
    if (voided) EXPECT_EQ(removeRequest("SO", oid), STATUS_DONE);
    return oid;
  }

  // What the server holds of a stored order.
  struct Stored {
    bool completed = false, cancel = false, hasTicket = false;
    std::int32_t id = 0, employee = 0, branch = 0;
  };
  Stored stored(std::int32_t oid) {
    Stored out;
    if (ask(SELECT, [&](WWWconnection& c) {
          putString(c, "SO");
          putValue<std::int32_t>(c, oid);
        }) == STATUS_REFUSED) {
      ADD_FAILURE() << "order " << oid << " cannot be read";
      return out;
    }
    SO so;
    readRecord(so, link());
    out.completed = so.completed;
    out.cancel = so.cancel;
    out.hasTicket = so.hasTicket;
    out.id = so.id;
    out.employee = static_cast<std::int32_t>(so.employee.getOid());
    out.branch = static_cast<std::int32_t>(so.branch.getOid());
    return out;
  }
  // The quantities of a stored order's lines, in order.
  std::vector<std::int32_t> quantities(std::int32_t oid) {
    std::vector<std::int32_t> q;
    const auto lines = orders::readStoredLines(link(), oid, 2);
    EXPECT_TRUE(lines.has_value());
    if (lines)
      for (const orders::OrderLine& l : *lines) q.push_back(l.quantity);
    return q;
  }
  // The order of the one ticket at a place (0 when none or several).
  std::int32_t ticketOrder(std::int16_t row, std::int16_t col) {
    const std::int32_t n = ticketsAt(row, col);
    if (n != 1) return 0;
    DeskTicket t;
    readRecord(t, link());
    return static_cast<std::int32_t>(t.so.getOid());
  }

  // A tap on the seat of (row, col) in the main window's seat map, as the
  // cashier opens it: the order screen of the seat's one order, or of a new
  // order at a free seat. `drive` works the screen while it shows; the
  // screen then ends as `drive` left it (Esc's result when it set none) and
  // the seat map does with that what it does.
  void atSeat(std::int16_t row, std::int16_t col, const std::function<void(TSOForm&)>& drive) {
    bool shown = false;
    responder().expectForm("TSOForm").answer([&](ui::TForm& s) {
      shown = true;
      drive(dynamic_cast<TSOForm&>(s));
      if (s.ModalResult == 0) s.ModalResult = so_result::cancelled;
    });
    main->openSeat(col, row);
    EXPECT_TRUE(shown) << ::testing::PrintToString(responder().messages());
  }
  // A new order at a free seat with one product scanned, then `drive`.
  void newOrderAt(std::int16_t row, std::int16_t col, const std::function<void(TSOForm&)>& drive) {
    atSeat(row, col, [&](TSOForm& f) {
      f.barcode.SetFocus();
      f.barcode.type("4710001");
      f.barcode.pressKey(ui::vk::Return);
      EXPECT_EQ(f.order().lines.size(), 1u);
      drive(f);
    });
  }

  // The tender pad answered with enough cash.
  void expectTender() {
    responder().expectForm("TNumPadPForm").answer([](ui::TForm& f) {
      auto& pad = dynamic_cast<TNumPadPForm&>(f);
      pad.num.setText("1000");
      ASSERT_TRUE(pad.YesButton.click());
    });
  }
  // The change notice after a tender of 1000.
  void expectChange() {
    responder().expectForm("TYesNoForm").answer([](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find("請找錢"), std::string::npos) << f.transcriptText();
      f.ModalResult = ui::mrOk;
    });
  }
  // The split dialog: the rows of these remarks move to the right, then
  // `button` closes it.
  void expectSplit(std::vector<std::string> moving, int button) {
    responder().expectForm("TSplitForm").answer([moving, button](ui::TForm& f) {
      auto& d = dynamic_cast<TSplitForm&>(f);
      for (const std::string& remark : moving) {
        for (int r = 1; r < d.grid.RowCount(); ++r) {
          if (d.grid.cell(11, r) != remark) continue;
          d.gridClick(&d.grid, r, 0);
          break;
        }
      }
      if (button == ui::mrOk) d.YesActionExecute(nullptr);
      else if (button == ui::mrYes) d.savePrintButtonClick(nullptr);
      else d.NoActionExecute(nullptr);
      ASSERT_EQ(f.ModalResult, button);
    });
  }
  // The seat picker answers with this order's seat.
  void pickOrder(std::int32_t target) {
    tillForms().pickSeat = [target](ui::TComponent*, SeatPick& pick) {
      EXPECT_NE(pick.order, 0);
      pick.order = target;
      pick.pickedName = "2";
      return true;
    };
  }
  // What the void asks for, answered with `typed`.
  void expectInvoiceEntry(const std::string& typed) {
    responder().expectForm("TInputForm").answer([typed](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find("請輸入發票編號:"), std::string::npos);
      dynamic_cast<TInputForm&>(f).inputText.setText(typed);
      f.ModalResult = ui::mrOk;
    });
  }
  // The delete dialog of an employee without the right, typed into.
  void expectApproval(const std::string& id, const std::string& password) {
    responder().expectForm("TEmployeeLoginForm").answer([id, password](ui::TForm& f) {
      auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
      EXPECT_FALSE(d.serverButton.Visible);
      d.id.setText(id);
      d.password.setText(password);
      f.ModalResult = ui::mrOk;
    });
  }

  std::unique_ptr<TMainForm> main;
  std::function<bool(ui::TComponent*, SeatPick&)> keptPicker;
  bool twoBranches = false;
};

// The same till whose link goes through a relay that can lose a request or
// its answer; the server keeps running.
class SeatOrdersOnRelay : public SeatOrders {
 protected:
  void SetUp() override {
    SeatOrders::SetUp();
    relay = std::make_unique<LinkRelay>(server.port());
  }
  void TearDown() override {
    SeatOrders::TearDown();
    relay.reset();
  }
  std::unique_ptr<LinkRelay> relay;
};

}  // namespace seat_orders_test
