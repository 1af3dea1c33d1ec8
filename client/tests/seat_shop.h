#pragma once
// The shop the seat tests run against: a real ZorvantaServer process on a
// loopback port, stocked through a raw administrator's link (floors, seats,
// orders with their tickets, held orders, bookings); the client's main
// window in the test process on the headless back end; the order screen a
// stand-in behind the screens' opening interface, answered through the
// responder.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "client/catalogue/product_list_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/order.h"
#include "client/orders/order_screen.h"
#include "client/orders/order_screens.h"
#include "client/orders/so_form.h"
#include "client/session/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/shell/main_setup_form.h"
#include "client/session/session.h"
#include "client/tests/till_folder.h"
#include "engine/cursor.h"
#include "platform/clock.h"
#include "schema/category_code.h"
#include "schema/client/local_tables.h"
#include "schema/held_order.h"
#include "schema/order_option.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/queue_ticket.h"
#include "schema/sales_line.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"
#include "ui/testing/ui_test.h"

namespace seat_test {

using testing_support::ShopServer;
using testing_support::ShopTill;

// ---- the order screen stand-in ------------------------------------------------------

// What the opener did to the screen, kept after the screen is freed.
struct ScreenLog {
  int made = 0;
  OrderScreenKind kind = OrderScreenKind::sales;
  bool gotTicket = false;
  DeskTicket ticket;
  std::string seatNo, remark, preOrder, orderNumber;
  bool singlePrint = true;
  WWWconnection* connection = nullptr;
  std::int32_t employee = 0, branch = 0;
  std::vector<std::string> branchNames;
  int branchIndex = -1;
  bool branchLocked = false;
  bool saveShown = true, printShown = false;
  std::vector<int> prints;
  std::vector<ui::TColor> colours;
  int shows = 0;
  // A stored order opened in the screen, and whether it was settled.
  std::int32_t storedOrder = 0;
  bool storedCompleted = false;
};

class TStandInOrderForm : public ui::TForm, public OrderScreen {
  UI_CLASS(TStandInOrderForm, ui::TForm)
  TStandInOrderForm(ui::TComponent* owner, OrderScreenKind kind, ScreenLog& log)
      : ui::TForm(owner), kind_(kind), log_(log) {
    printButtonControl.Visible = false;
    OnShow = [this](ui::TObject*) {
      ++log_.shows;
      log_.colours.push_back(Color);
      log_.saveShown = saveButtonControl.Visible;
      log_.branchNames = branches.Items;
      log_.branchIndex = branches.ItemIndex();
      log_.branchLocked = !branches.Enabled;
    };
  }
  ~TStandInOrderForm() override { log_.printShown = printButtonControl.Visible; }

  OrderScreenKind kind() const override { return kind_; }
  ui::TForm& form() override { return *this; }
  void setConnection(WWWconnection* c) override { log_.connection = c; }
  void setEmployee(std::int32_t oid, const std::string&) override { log_.employee = employee_ = oid; }
  ui::TComboBox& branchList() override { return branches; }
  void setBranch(std::int32_t oid) override { log_.branch = oid; }
  void setSinglePrint(bool on) override { log_.singlePrint = on; }
  void setSeatNo(const std::string& s) override { log_.seatNo = s; }
  void setRemark(const std::string& s) override { log_.remark = s; }
  void setSeatTicket(const DeskTicket& t) override {
    log_.gotTicket = true;
    log_.ticket.col = t.col;
    log_.ticket.row = t.row;
    log_.ticket.seat = t.seat;
    log_.ticket.floor = t.floor;
    log_.ticket.so = t.so;
  }
  bool openStoredOrder(std::int32_t soOid, bool completed) override {
    log_.storedOrder = soOid;
    log_.storedCompleted = completed;
    resultValue = soOid;
    return true;
  }
  bool start() override { return startAnswer; }
  ui::TControl& saveButton() override { return saveButtonControl; }
  ui::TControl& printButton() override { return printButtonControl; }
  std::int32_t result() const override { return resultValue; }
  std::int32_t employee() const override { return employee_; }
  std::vector<std::int32_t>& heldOrderIds() override { return held; }
  void fillTO(TO& record) override {
    record.customer = dbReference<Customer>(static_cast<oid_t>(customer));
    record.seatNo = "堂食 1";
  }
  void putHeldLines(WWWconnection& con) override {
    putValue<std::int32_t>(con, static_cast<std::int32_t>(lines.size()));
    for (const HeldLine& l : lines) {
      TItem line;
      line.product = dbReference<Product>(static_cast<oid_t>(l.product));
      line.quantity = l.quantity;
      line.price = l.price;
      line.fee = 0;
      line.remark = "少冰";
      line.package = 0;
      writeRecord(line, con);
      for (std::int32_t option : orders::optionIdsOf(l.options)) putValue<std::int32_t>(con, option);
      putValue<std::int32_t>(con, 0);
    }
  }
  std::string customerRemark() const override { return "不要辣"; }
  void setPreOrder(const std::string& s) override { log_.preOrder = s; }
  void setOrderNumber(const std::string& s) override { log_.orderNumber = s; }
  void print(int mode) override { log_.prints.push_back(mode); }

  // One line of the order as the screen keeps it: a quantity as typed is
  // counted in whole pieces.
  void addLine(std::int32_t product, const std::string& quantity, const std::string& price,
               const std::string& options) {
    lines.push_back({product, std::atoi(quantity.c_str()), std::strtof(price.c_str(), nullptr), options});
  }

  ui::TComboBox branches{this, "branch"};
  ui::TButton saveButtonControl{this, "saveButton"};
  ui::TButton printButtonControl{this, "printButton"};
  struct HeldLine {
    std::int32_t product;
    std::int32_t quantity;
    float price;
    std::string options;
  };
  std::vector<HeldLine> lines;
  std::vector<std::int32_t> held;
  bool startAnswer = true;
  std::int32_t resultValue = 0;
  std::int32_t customer = 0;

 private:
  OrderScreenKind kind_;
  ScreenLog& log_;
  std::int32_t employee_ = 0;
};

// ---- the shop --------------------------------------------------------------------

class SeatMap : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    clientFolder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(clientFolder, dir.path() + "/config"));
    client_test::pointAtServer(clientFolder, server.port());
    // The process keeps the last floor settings; each test is a new till.
    currentFloorPlan.clear();
    ASSERT_GT(admin.employee(), 0);
    for (OrderScreenKind k : {OrderScreenKind::sales, OrderScreenKind::alternate, OrderScreenKind::nightMarket}) {
      registerOrderScreen(k, [this, k](ui::TComponent* owner) {
        ++log.made;
        log.kind = k;
        auto screen = std::make_unique<TStandInOrderForm>(owner, k, log);
        if (prepare) prepare(*screen);
        return screen;
      });
    }
  }
  void TearDown() override {
    for (OrderScreenKind k : {OrderScreenKind::sales, OrderScreenKind::alternate, OrderScreenKind::nightMarket}) {
      registerOrderScreen(k, nullptr);
    }
    HeadlessTest::TearDown();
    if (localDatabase().isOpen()) localDatabase().close();
  }

  WWWconnection& link() { return admin.connection(); }

  // The first int32 of the reply to a request that `build` puts.
  std::int32_t ask(std::int32_t command, const std::function<void(WWWconnection&)>& build) {
    build(link());
    if (!orders::exchange(link(), command)) return INT32_MIN;
    return getValue<std::int32_t>(link());
  }
  template <class T>
  std::int32_t insertRecord(const char* table, const T& record) {
    return ask(INSERT, [&](WWWconnection& c) {
      putString(c, table);
      writeRecord(record, c);
    });
  }
  // The first row's object id of a list of [oid][text][text name] rows.
  std::int32_t firstListed(const char* list) {
    const std::int32_t n = ask(LISTRECORD, [&](WWWconnection& c) { putString(c, list); });
    return n > 0 ? getValue<std::int32_t>(link()) : 0;
  }

  void setFloorPlan(std::int16_t rows, std::int16_t cols, std::int16_t minuteLimit = 0, std::int16_t warning = 0,
                    const ui::LogFont* seatFont = nullptr) {
    FloorPlan plan;
    plan.row = rows;
    plan.col = cols;
    plan.minuteLimit = minuteLimit;
    plan.minuteWarning = warning;
    plan.serviceCharge = 10.0f;
    if (seatFont != nullptr) {
      const auto bytes = seatFont->toBytes();
      plan.tableNoFont.assign(reinterpret_cast<const signed char*>(bytes.data()), bytes.size());
    }
    ASSERT_EQ(insertRecord("FloorPlan", plan), STATUS_DONE);
  }
  void addFloor(std::int16_t rows, std::int16_t cols) {
    FloorSize size;
    size.row = rows;
    size.col = cols;
    ASSERT_EQ(insertRecord("FloorSize", size), STATUS_DONE);
  }
  void addSeat(const std::string& name, std::int16_t row, std::int16_t col, std::int16_t floor = 0) {
    Desk d;
    d.name = name.c_str();
    d.row = row;
    d.col = col;
    d.floor = floor;
    ASSERT_EQ(insertRecord("Desk", d), STATUS_DONE);
  }
  // Floor 0 of rows x cols with seats "1", "2" ... row by row, in place of
  // the new shop's 5 x 6 seats.
  void seatPlan(std::int16_t rows, std::int16_t cols) {
    for (std::int16_t r = 0; r < 5; ++r) {
      for (std::int16_t c = 0; c < 6; ++c) {
        Desk d;
        d.row = r;
        d.col = c;
        ASSERT_EQ(ask(REMOVE,
                      [&](WWWconnection& con) {
                        putString(con, "Desk");
                        putValue<std::int32_t>(con, 0);
                        writeRecord(d, con);
                      }),
                  STATUS_DONE);
      }
    }
    int n = 0;
    for (std::int16_t r = 0; r < rows; ++r)
      for (std::int16_t c = 0; c < cols; ++c) addSeat(std::to_string(++n), r, c);
  }

  // The shop's branch, payment, a product in stock there.
  void stock() {
    branch = firstListed("Branch");
    ASSERT_GT(branch, 0);
    payment = firstListed("PaymentMethod");
    if (payment <= 0) {
      PaymentMethod cash;
      cash.name = "現金";
      payment = insertRecord("PaymentMethod", cash);
    }
    ASSERT_GT(payment, 0);
    if (firstListed("SOCategory") <= 0) {
      SOCategory dineIn;
      dineIn.name = "堂食";
      ASSERT_GT(insertRecord("SOCategory", dineIn), 0);
    }
    product = admin.addStockedProduct(branch);
    ASSERT_GT(product, 0);
  }

  // An order numbered `id` of `quantity` x `price` at a seat, opened
  // `minutesAgo` minutes before the fixed clock: its object id.
  std::int32_t openOrder(std::int16_t row, std::int16_t col, std::int32_t id, int quantity, float price,
                         int minutesAgo = 0, bool settled = false, std::int16_t floor = 0) {
    SO so;
    so.id = id;
    so.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    so.payment = dbReference<PaymentMethod>(static_cast<oid_t>(payment));
    so.startDate = dbDateTime::fromTime(platform::clock::now() - minutesAgo * 60);
    so.completed = settled;
    SItem line;
    line.product = dbReference<Product>(static_cast<oid_t>(product));
    line.quantity = quantity;
    line.price = price;
    line.remark = "少冰";
    const std::int32_t oid = ask(INSERT, [&](WWWconnection& c) {
      putString(c, "SO");
      writeRecord(so, c);
      putValue<std::int32_t>(c, 1);
      writeRecord(line, c);
      putValue<std::int32_t>(c, 7);
      putValue<std::int32_t>(c, 0);
    });
    EXPECT_GT(oid, 0);
    DeskTicket ticket;
    ticket.row = row;
    ticket.col = col;
    ticket.floor = floor;
    ticket.so = dbReference<SO>(static_cast<oid_t>(oid));
    EXPECT_GE(insertRecord("DeskTicket", ticket), 0);
    return oid;
  }

  // A held order of one line; its object id.
  std::int32_t holdOrder(int quantity) {
    TO to;
    to.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    to.transDate = dbDateTime::fromTime(0);
    TItem line;
    line.product = dbReference<Product>(static_cast<oid_t>(product));
    line.quantity = quantity;
    line.price = 40.0f;
    const std::int32_t stamp = ask(INSERT, [&](WWWconnection& c) {
      putString(c, "TO");
      writeRecord(to, c);
      putValue<std::int32_t>(c, 1);
      writeRecord(line, c);
      putValue<std::int32_t>(c, 0);
    });
    EXPECT_GT(stamp, 0);
    return heldOrderOid(getString(link()));
  }
  // The held order with this number (0 when there is none).
  std::int32_t heldOrderOid(const std::string& number) {
    const std::int32_t oid = ask(LISTRECORD, [&](WWWconnection& c) {
      putString(c, "TO_B");
      putString(c, number.c_str());
    });
    return oid > 0 ? oid : 0;
  }
  // The lines of a stored held order as SELECT "TO" shows them: per line
  // its quantity, remark and option texts.
  std::vector<std::vector<std::string>> heldLines(std::int32_t oid, TO* header = nullptr) {
    std::vector<std::vector<std::string>> lines;
    if (ask(SELECT, [&](WWWconnection& c) {
          putString(c, "TO");
          putValue<std::int32_t>(c, oid);
        }) != STATUS_DONE) {
      return lines;
    }
    TO stored;
    readRecord(stored, link());
    if (header != nullptr) {
      header->id = stored.id;
      header->employee = stored.employee;
      header->branch = stored.branch;
    }
    for (;;) {
      std::vector<std::string> texts;
      std::string first = getString(link());
      if (first.empty()) break;
      texts.push_back(first);
      for (int i = 1; i < 13; ++i) texts.push_back(getString(link()));
      lines.push_back({texts[3], texts[10], texts[11]});
    }
    return lines;
  }

  // Changes the shop's options through the server (read at the next login).
  void changeOptions(const std::function<void(SystemOption&)>& change) {
    ASSERT_TRUE(admin.changeSystemOption(change));
  }

  // The main window after a real login as ADMIN.
  std::unique_ptr<TMainForm> login() {
    client_test::answerLogin(responder(), "ADMIN", "OPEN");
    auto form = std::make_unique<TMainForm>(nullptr);
    form->Show();
    EXPECT_FALSE(form->startupAborted) << ::testing::PrintToString(responder().messages());
    return form;
  }

  // The screen, shown modally, answered by `driver`.
  void expectScreen(std::function<void(TStandInOrderForm&)> driver) {
    responder().expectForm("TStandInOrderForm").answer([driver](ui::TForm& f) {
      driver(dynamic_cast<TStandInOrderForm&>(f));
    });
  }
  // A message box with this text, answered OK.
  void expectBox(const std::string& text) {
    responder().expectForm("TYesNoForm").answer([text](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos);
      f.ModalResult = ui::mrOk;
    });
  }

  // A question with this text, answered Yes (the dialog's OK) or No.
  void expectQuestion(const std::string& text, bool yes) {
    responder().expectForm("TYesNoForm").answer([text, yes](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos);
      f.ModalResult = yes ? ui::mrOk : ui::mrNo;
    });
  }
  // Open tickets at a place as the server lists them ("Desk").
  std::int32_t ticketsAt(std::int16_t row, std::int16_t col, std::int16_t floor = 0) {
    return ask(LISTRECORD, [&](WWWconnection& c) {
      putString(c, "Desk");
      putValue<std::int32_t>(c, row);
      putValue<std::int32_t>(c, col);
      putValue<std::int32_t>(c, branch);
      putValue<std::int16_t>(c, floor);
    });
  }

  // A 2 x 3 floor, the shop's stock and a guest "陳先生" called from the
  // queue: the guest's Booking object id.
  std::int32_t seatShopWithAGuest() {
    setFloorPlan(2, 3);
    seatPlan(2, 3);
    stock();
    Booking guest;
    guest.name = "陳先生";
    const std::int32_t booking = insertRecord("Booking", guest);
    EXPECT_GT(booking, 0);
    return booking;
  }

  SeatTicket freeSeat(std::int16_t col, std::int16_t row) {
    SeatTicket t;
    t.desk.col = col;
    t.desk.row = row;
    return t;
  }

  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
  std::string clientFolder;
  ScreenLog log;
  std::function<void(TStandInOrderForm&)> prepare;
  std::int32_t branch = 0, payment = 0, product = 0;
};

// The texts drawn into one cell, in order, with the brush each was drawn on.
struct DrawnText {
  std::string text;
  ui::TColor background;
  ui::TRect box;
};

inline std::vector<DrawnText> texts(const std::vector<ui::CanvasOp>& ops) {
  std::vector<DrawnText> out;
  for (const ui::CanvasOp& op : ops) {
    if (op.kind == ui::CanvasOpKind::TextRect || op.kind == ui::CanvasOpKind::TextOut) {
      out.push_back({op.text, op.brushColor, op.rect});
    }
  }
  return out;
}

// One cell of a seat grid (the seat map's or the floor plan's) drawn onto a
// recording canvas: the calls made.
template <class Form>
std::vector<ui::CanvasOp> drawCell(Form& form, int col, int row, ui::TRect rect) {
  ui::RecordingDevice device;
  form.grid.Canvas.setDevice(&device);
  form.grid.Canvas.Font = form.grid.Font;
  form.gridDrawCell(&form.grid, col, row, rect, 0);
  form.grid.Canvas.setDevice(nullptr);
  return std::move(device.ops);
}

}  // namespace seat_test
