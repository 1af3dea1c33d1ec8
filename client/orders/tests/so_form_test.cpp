// The order screen as a till runs it: a real ZorvantaServer process on a
// loopback port, the client logged in through its main window, the screen
// on the headless back end with every pad and message answered by the
// scripted responder, a pseudo-terminal standing in for the pole display.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/catalogue/touch_chooser_form.h"
#include "client/dialogs/number_pads.h"
#include "client/dialogs/stop_form.h"
#include "client/invoice/invoice_issue.h"
#include "client/invoice/invoice_port.h"
#include "client/invoice/tests/pty_port.h"
#include "client/orders/sot_form.h"
#include "client/orders/night/si_form.h"
#include "client/orders/night/sos_form.h"
#include "client/dialogs/quick_select_form.h"
#include "client/catalogue/image_scan_form.h"
#include "client/orders/core/held_order_request.h"
#include "client/dialogs/touch_tiles.h"
#include "client/invoice/business_number.h"
#include "client/orders/order_screen.h"
#include "client/orders/order_screens.h"
#include "client/orders/so_form.h"
#include "client/orders/tests/board_seeds.h"
#include "client/records/employee_list_form.h"
#include "client/forms/list_form.h"
#include "client/forms/till_forms.h"
#include "client/devices/till_devices.h"
#include "client/session/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/session/session.h"
#include "client/setup/floor_load.h"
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
#include "schema/set_meal.h"
#include "schema/terminal_setup.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "testing/link_relay.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

class SOFormTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    folder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(folder, dir.path() + "/config"));
    client_test::pointAtServer(folder, redirect != 0 ? redirect : server.port());
    currentFloorPlan.clear();
    client_test::answerLogin(responder(), "ADMIN", "OPEN");
    main = std::make_unique<TMainForm>(nullptr);
    main->Show();
    ASSERT_FALSE(main->startupAborted) << ::testing::PrintToString(responder().messages());
    admin = std::make_unique<ShopTill>(server.port(), "ADMIN", "OPEN");
    ASSERT_GT(admin->employee(), 0);
  }
  void TearDown() override {
    main.reset();
    HeadlessTest::TearDown();
    if (localDatabase().isOpen()) localDatabase().close();
  }

  std::unique_ptr<TSOForm> openForm() {
    auto f = std::make_unique<TSOForm>(main.get());
    f->prepareOpening(main->branch.ItemIndex());
    return f;
  }
  // The shop's floor plan becomes one row of seats with these names (one
  // seat: a shop without a seat plan), and the main window logs in again,
  // so that its seat map shows them.
  void seatRow(const std::vector<std::string>& names) {
    FloorPlan plan;
    plan.row = 1;
    plan.col = static_cast<std::int16_t>(names.size());
    ASSERT_EQ(admin->insert("FloorPlan", plan), STATUS_DONE);
    for (std::int16_t r = 0; r < 5; ++r) {
      for (std::int16_t c = 0; c < 6; ++c) {
        Desk d;
        d.row = r;
        d.col = c;
        admin->request(REMOVE, [&](WWWconnection& con) {
          putString(con, "Desk");
          putValue<std::int32_t>(con, 0);
          writeRecord(d, con);
        });
      }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      Desk d;
      d.name = names[i].c_str();
      d.col = static_cast<std::int16_t>(i);
      ASSERT_EQ(admin->insert("Desk", d), STATUS_DONE);
    }
    main.reset();
    client_test::answerLogin(responder(), "ADMIN", "OPEN");
    main = std::make_unique<TMainForm>(nullptr);
    main->Show();
    ASSERT_FALSE(main->startupAborted) << ::testing::PrintToString(responder().messages());
  }
  // An order held as the seat map holds one: the main window opens a free
  // seat's screen, `fill` enters the order, 分座 closes it with result 4
  // and the seat map stores the held order.
  void holdAtSeat(const std::function<void(TSOForm&)>& fill) {
    responder().expectForm("TSOForm").answer([fill](ui::TForm& s) {
      auto& f = dynamic_cast<TSOForm&>(s);
      fill(f);
      ASSERT_TRUE(f.breakButton.click());
      EXPECT_EQ(f.ModalResult, so_result::hold);
    });
    registerOrderScreens();
    // A free seat of the main window, as its seat map opens one.
    SeatTicket seat;
    seat.desk.col = seat.desk.row = 9;
    main->openSaleForSeat(*main->mainMenu, "", seat);
  }
  // The number a held order was stored under ("" when it cannot be read).
  std::string heldNumberOf(std::int32_t held) {
    putString(con(), "TO");
    putValue<std::int32_t>(con(), held);
    if (exchange(SELECT) != STATUS_DONE) return {};
    TO t;
    readRecord(t, con());
    return std::string(t.barcode);
  }

  WWWconnection& con() { return admin->connection(); }
  std::int32_t exchange(std::int32_t command) {
    if (!sendCommand(con(), command) || !receiveMessage(con())) return INT32_MIN;
    return getValue<std::int32_t>(con());
  }
  // The object ids of a list of [oid][text][text] rows.
  std::vector<std::int32_t> listed(const char* list) { return testing_support::listedOids(con(), list); }
  std::int32_t remove(const char* table, std::int32_t oid) {
    putString(con(), table);
    putValue<std::int32_t>(con(), oid);
    return exchange(REMOVE);
  }
  std::int32_t addPayment(const char* name, bool cash = true, float rate = 1.0f) {
    PaymentMethod m;
    m.name = name;
    m.cash = cash;
    m.rate = rate;
    return admin->insert("PaymentMethod", m);
  }
  std::int32_t addSoCategory(const char* name, bool serviceCharge = true, bool printBar = true) {
    SOCategory c;
    c.name = name;
    c.serviceCharge = serviceCharge;
    c.printBar = printBar;
    return admin->insert("SOCategory", c);
  }
  // Exactly these payment methods (and sales categories) in the shop.
  void onlyPayments(std::initializer_list<const char*> names) {
    for (std::int32_t oid : listed("PaymentMethod")) ASSERT_EQ(remove("PaymentMethod", oid), STATUS_DONE);
    for (const char* n : names) ASSERT_GT(addPayment(n), 0);
  }
  void onlySoCategories(std::initializer_list<const char*> names) {
    for (std::int32_t oid : listed("SOCategory")) ASSERT_EQ(remove("SOCategory", oid), STATUS_DONE);
    for (const char* n : names) ASSERT_GT(addSoCategory(n), 0);
  }
  std::int32_t addProduct(const char* name, const char* barcode, float price) {
    if (productCategory == 0) {
      ProductCategory food;
      food.name = "餐點";
      putString(con(), "ProductCategory");
      writeRecord(food, con());
      putValue<std::int32_t>(con(), 0);
      productCategory = exchange(INSERT);
    }
    Product p;
    p.id = barcode;
    p.name = name;
    p.barcode = barcode;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(productCategory));
    putString(con(), "Product");
    writeRecord(p, con());
    putValue<std::int32_t>(con(), 1);
    BranchInfo line;
    line.branch = dbReference<Branch>(static_cast<oid_t>(main->connection.socket ? branchOids.front() : 0));
    line.quantity = 100;
    line.price = price;
    writeRecord(line, con());
    putString(con(), "");
    putValue<std::int32_t>(con(), 0);
    return exchange(INSERT);
  }
  // Whether the held order of that object id is stored.
  bool heldOrderStored(std::int32_t oid) {
    putString(con(), "TO");
    putValue<std::int32_t>(con(), oid);
    return exchange(SELECT) == STATUS_DONE;
  }
  // A held order with no lines; its object id, the one stored held order
  // not seen before (the reply names only its number; the database may
  // reuse the ids of removed records).
  std::int32_t addHeldOrder() {
    TO t;
    t.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
    t.transDate = dbDateTime::current();
    putString(con(), "TO");
    writeRecord(t, con());
    putValue<std::int32_t>(con(), 0);
    const std::int32_t status = exchange(INSERT);
    if (status == STATUS_REFUSED || status == STATUS_NOT_FOUND) {
      ADD_FAILURE() << "held order refused: " << status << " " << getString(con());
      return 0;
    }
    for (std::int32_t oid = 1; oid < 100000; ++oid) {
      if (seenHeldOrders.count(oid) == 0 && heldOrderStored(oid)) {
        seenHeldOrders.insert(oid);
        return oid;
      }
    }
    return 0;
  }
  std::set<std::int32_t> seenHeldOrders;
  orders::OrderLine lineOf(std::int32_t product, const char* price) {
    orders::OrderLine l;
    l.product = product;
    l.name = "紅茶";
    l.quantity = 1;
    l.price = l.actualPrice = l.listPrice = orders::Money::parse(price);
    return l;
  }
  // The tender pad answered with this text (OK) or cancelled.
  void expectPad(const std::string& text, bool ok = true) {
    responder().expectForm("TNumPadPForm").answer([text, ok](ui::TForm& f) {
      auto& pad = dynamic_cast<TNumPadPForm&>(f);
      EXPECT_FALSE(pad.dPanel.Visible);
      pad.num.setText(text);
      f.ModalResult = ok ? ui::mrOk : ui::mrCancel;
    });
  }
  // The terminal's stored line-grid layout (ColWidth type 13): exactly
  // these {column, width} rows, and the rows as stored.
  void storeLayout(std::initializer_list<std::pair<int, int>> rows) {
    dbCursor<ColWidth> old(dbCursorForUpdate);
    old.removeAll();
    for (auto [col, width] : rows) {
      ColWidth w;
      w.type = 13;
      w.col = static_cast<std::int8_t>(col);
      w.width = static_cast<std::int16_t>(width);
      insert(w);
    }
    localDatabase().commit();
  }
  std::map<int, int> storedLayout() {
    std::map<int, int> stored;
    dbCursor<ColWidth> rows;
    dbQuery q;
    q = "type=13";
    if (rows.select(q) > 0) {
      do stored[rows.current()->col] = rows.current()->width;
      while (rows.next());
    }
    return stored;
  }
  void expectMessage(const std::string& text) {
    responder().expectForm("TYesNoForm").answer([text](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = ui::mrOk;
    });
  }
  // The back office's list behind `button` of the menu under "設定", opened
  // and closed: the picker offers the shop's entries, `shown` among them.
  void visitCodeTable(ui::TButton TMainSetupForm::*button, const char* listClass, const std::string& shown) {
    order_screen_test::visitCodeTable(responder(), *main, button, listClass, shown);
  }
  void expectQuestion(const std::string& text, int answer) {
    responder().expectForm("TYesNoForm").answer([text, answer](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = answer;
    });
  }

  ShopServer server{ZORVANTA_SERVER_604};
  testing_support::TempDir dir;
  std::string folder;
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<ShopTill> admin;
  std::int32_t productCategory = 0;
  // The port the till logs in to when not the server's own (a relay).
  int redirect = 0;
};

// ---- layout by screen size ---------------------------------------------------------------

TEST_F(SOFormTest, OnlyA1024By768ScreenOpensMaximised) {
  const struct {
    int width, height;
    bool maximised;
  } cases[] = {{1024, 768, true}, {1023, 768, false}, {1025, 768, false}, {1024, 767, false}};
  for (const auto& c : cases) {
    ui::Screen().Width = c.width;
    ui::Screen().Height = c.height;
    auto f = openForm();
    EXPECT_EQ(f->WindowState == ui::TWindowState::wsMaximized, c.maximised) << c.width << "x" << c.height;
  }
}

TEST_F(SOFormTest, TouchBoardsTakeTheLayoutOfTheirScreenWidthRow) {
  const struct {
    int width;
    bool drinkMode;
    int columns, columnWidth, rowHeight, font;
  } cases[] = {
      {1900, false, 7, 190, 80, 24}, {1899, false, 6, 175, 80, 24}, {1600, false, 6, 175, 80, 24},
      {1599, false, 5, 140, 80, 24}, {1200, false, 5, 140, 80, 24}, {1900, true, 12, 112, 50, 12},
      {1600, true, 12, 112, 50, 12}, {1599, true, 10, 75, 40, 10},  {1200, true, 10, 75, 40, 10},
      {1199, true, 8, 60, 35, 8},
  };
  for (const auto& c : cases) {
    ui::Screen().Width = c.width;
    currentSystemOption.record.drinkMode = c.drinkMode;
    auto f = openForm();
    f->FormShow(nullptr);
    for (ui::TStringGrid* g : {&f->category, &f->product}) {
      SCOPED_TRACE(std::to_string(c.width) + (c.drinkMode ? " drinks " : " ") + g->Name);
      EXPECT_EQ(g->ColCount(), c.columns);
      EXPECT_EQ(g->ColWidths.front(), c.columnWidth);
      EXPECT_EQ(g->DefaultRowHeight(), c.rowHeight);
      EXPECT_EQ(g->Font.Size(), c.font);
    }
    if (c.drinkMode) {
      EXPECT_EQ(f->option.ColCount(), 6);
      EXPECT_EQ(f->grid.DefaultRowHeight(), 25);
    }
  }
  // Below 1200 without drinks the boards stay as designed.
  ui::Screen().Width = 1199;
  currentSystemOption.record.drinkMode = false;
  auto designed = openForm();
  const int columns = designed->category.ColCount();
  designed->FormShow(nullptr);
  EXPECT_EQ(designed->category.ColCount(), columns);
}

// ---- payment methods and sales categories ----------------------------------------------

TEST_F(SOFormTest, PaymentBoxesDefaultByTheNumberOfMethods) {
  onlyPayments({"現金"});
  auto one = openForm();
  one->FormShow(nullptr);
  EXPECT_EQ(one->payment.Items, (std::vector<std::string>{"現金"}));
  EXPECT_EQ(one->payment.ItemIndex(), 0);
  EXPECT_EQ(one->payment2.ItemIndex(), 0);
  EXPECT_EQ(one->payment3.ItemIndex(), 0);
  ASSERT_GT(addPayment("信用卡"), 0);
  auto two = openForm();
  two->FormShow(nullptr);
  EXPECT_EQ(two->payment.ItemIndex(), 0);
  EXPECT_EQ(two->payment2.ItemIndex(), 1);
  EXPECT_EQ(two->payment3.ItemIndex(), 0);
  ASSERT_EQ(two->paymentIds.size(), 2u);
}

TEST_F(SOFormTest, AStoredOrderPreselectsItsPaymentsAndCategoryASeatItsCategoryByName) {
  onlyPayments({"現金", "信用卡", "禮券"});
  onlySoCategories({"外帶", "堂食"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  ASSERT_GT(tea, 0);

  // A new order on the seat "堂食 3", tapped after the queue ticket of 王先生
  // was chosen: the category whose name begins the seat's.
  Booking booked;
  booked.name = "王先生";
  const std::int32_t booking = admin->insert("Booking", booked);
  ASSERT_GT(booking, 0);
  ASSERT_TRUE(admin->changeSystemOption([](SystemOption& o) { o.booking = true; }));
  // A single seat: the shop has no seat plan.
  seatRow({"堂食 3"});
  const auto keptChooser = tillForms().chooseBooking;
  tillForms().chooseBooking = [booking](ui::TComponent*, WWWconnection*) { return booking; };
  ASSERT_TRUE(main->bookButton.click());
  tillForms().chooseBooking = keptChooser;
  registerOrderScreens();
  std::int32_t seatSale = 0;
  responder().expectForm("TSOForm").answer([&](ui::TForm& s) {
    auto& seat = dynamic_cast<TSOForm&>(s);
    EXPECT_EQ(seat.soCategory.Text(), "堂食");
    EXPECT_EQ(seat.catGrid.Cells[1][0], "堂食");
    EXPECT_FALSE(seat.singleCopyReceipt);
    EXPECT_EQ(seat.remark.Text(), "王先生");
    EXPECT_EQ(seat.seatNo.Text(), "堂食 3");
    EXPECT_EQ(seat.order().seatTicket.col, 0);
    // A shop without a seat plan saves no seat order.
    EXPECT_FALSE(seat.saveButton.Visible);
    // The cashier sells a tea on it and settles: the order is stored in the
    // category the seat chose, with the guest's name.
    seat.barcode.SetFocus();
    seat.barcode.type("4710001");
    seat.barcode.pressKey(ui::vk::Return);
    responder().expectForm("TNumPadPForm").answer([](ui::TForm& f) {
      auto& pad = dynamic_cast<TNumPadPForm&>(f);
      pad.num.setText("100");
      ASSERT_TRUE(pad.YesButton.click());
    });
    responder().expectForm("TYesNoForm").answer([](ui::TForm& f) { f.ModalResult = ui::mrOk; });
    seat.pressKey(ui::vk::F3);
    EXPECT_EQ(seat.ModalResult, so_result::settled) << ::testing::PrintToString(responder().messages());
    seatSale = -seat.order().orderOid;
    // Settled, the seat opens a new order for the next guest: closed unused.
    responder().expectForm("TSOForm").answer([](ui::TForm& next) { next.ModalResult = so_result::cancelled; });
  });
  main->openSeat(0, 0);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  ASSERT_GT(seatSale, 0);
  {
    putString(con(), "SO");
    putValue<std::int32_t>(con(), seatSale);
    ASSERT_NE(exchange(SELECT), STATUS_REFUSED);
    SO sold;
    readRecord(sold, con());
    EXPECT_STREQ(sold.remark, "王先生");
    putString(con(), "SOCategory");
    putValue<std::int32_t>(con(), static_cast<std::int32_t>(sold.soCategory.getOid()));
    ASSERT_NE(exchange(SELECT), STATUS_REFUSED);
    SOCategory category;
    readRecord(category, con());
    EXPECT_STREQ(category.name, "堂食");
  }

  // Saved with the second and third methods and "外帶" ...
  auto first = openForm();
  first->Show();
  first->payment.setItemIndex(1);
  first->payment2.setItemIndex(2);
  first->catGrid.clickCell(0, 0);
  EXPECT_EQ(first->soCategory.Text(), "外帶");
  first->order().lines.push_back(lineOf(tea, "30"));
  ASSERT_TRUE(first->recomputeTotals());
  ASSERT_TRUE(first->core().saveOrder(false)) << ::testing::PrintToString(responder().messages());
  const std::int32_t stored = first->order().orderOid;
  ASSERT_GT(stored, 0);

  // The chosen category is drawn white on red, the others black.
  bool sawChosen = false;
  for (const ui::CanvasOp& op : ui::headless::paint(first->catGrid)) {
    if (op.kind != ui::CanvasOpKind::TextOut) continue;
    if (op.text == "外帶") {
      EXPECT_EQ(op.font.Color, ui::clWhite);
      sawChosen = true;
    } else if (op.text == "堂食") {
      EXPECT_EQ(op.font.Color, ui::clBlack);
    }
  }
  EXPECT_TRUE(sawChosen);

  // ... opened again it shows them, whatever the defaults.
  auto again = openForm();
  ASSERT_TRUE(again->openStoredOrder(stored, false));
  again->FormShow(nullptr);
  EXPECT_EQ(again->payment.ItemIndex(), 1);
  EXPECT_EQ(again->payment2.ItemIndex(), 2);
  EXPECT_EQ(again->soCategory.Text(), "外帶");
  EXPECT_EQ(again->grid.Cells[0][1], std::to_string(tea));
  // The grid holds the order's lines and nothing after them.
  EXPECT_EQ(again->grid.RowCount(), 2);
}

// ---- saved column widths and panel heights ----------------------------------------------

TEST_F(SOFormTest, SavedWidthsApplyButToHiddenColumnsAndAMovedSplitterAsks) {
  storeLayout({{6, 77}, {7, 77}, {8, 77}, {9, 77}, {10, 77}, {11, 77}, {12, 77}, {13, 77}, {14, 77}, {15, 77}});
  {
    auto f = openForm();
    f->Show();
    for (int col : {6, 7, 8, 10, 12}) EXPECT_EQ(f->grid.ColWidths[col], 0) << col;
    for (int col : {9, 11, 13, 14, 15}) EXPECT_EQ(f->grid.ColWidths[col], 77) << col;
    f->grid.ColWidths[11] = 91;
    // Closing with the panels as they were asks nothing and keeps the widths.
    f->Close();
  }
  auto stored = [](int col) {
    dbCursor<ColWidth> rows;
    dbQuery q;
    q = "type=13 and col=", col;
    return rows.select(q) == 1 ? int(rows.current()->width) : -1;
  };
  EXPECT_EQ(stored(11), 91);
  EXPECT_EQ(stored(6), 0);
  EXPECT_EQ(stored(-1), 100);
  EXPECT_EQ(stored(-2), 100);
  {
    auto f = openForm();
    f->Show();
    ASSERT_TRUE(f->Splitter1.dragBy(30));
    EXPECT_EQ(f->category.Height, 130);
    expectQuestion("介面位置改了, 是否儲存?", ui::mrOk);
    f->Close();
  }
  EXPECT_EQ(stored(-1), 130);
  {
    auto f = openForm();
    f->Show();
    EXPECT_EQ(f->category.Height, 130);
    ASSERT_TRUE(f->Splitter1.dragBy(-20));
    expectQuestion("介面位置改了, 是否儲存?", ui::mrCancel);
    f->Close();
  }
  EXPECT_EQ(stored(-1), 130);
}

// ---- the sales category: service fee and stickers --------------------------------------

TEST_F(SOFormTest, TheFeeFreePeriodCountsHoursAndMinutesOfToday) {
  onlySoCategories({"堂食"});
  currentFloorPlan.record.hasServiceCharge = true;
  const struct {
    const char* from;
    const char* to;
    int hour, minute, second;
    bool fee;
  } cases[] = {
      {"14:00", "17:59", 17, 59, 59, false}, {"14:00", "17:59", 18, 0, 0, true},
      {"14:00", "17:59", 13, 59, 59, true},  {"22:00", "02:00", 23, 30, 0, false},
      {"22:00", "02:00", 1, 0, 0, true},     {"00:00", "00:00", 12, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "-" + c.to + " at " + std::to_string(c.hour) + ":" + std::to_string(c.minute));
    platform::clock::setFixed(dbDateTime::fromDate(2026, 12, 17, c.hour, c.minute, c.second).getStamp());
    currentFloorPlan.record.feeFrom = dbDateTime::current();
    currentFloorPlan.record.feeFrom.setTimeOfDay(c.from);
    currentFloorPlan.record.feeTo = dbDateTime::current();
    currentFloorPlan.record.feeTo.setTimeOfDay(c.to);
    auto f = openForm();
    f->FormShow(nullptr);
    EXPECT_EQ(f->feeLabel.Checked(), c.fee);
  }
}

TEST_F(SOFormTest, AStoredOrderKeepsItsFeeBoxUnlessItsCategoryCannotBeRead) {
  onlyPayments({"現金"});
  onlySoCategories({});
  ASSERT_GT(addSoCategory("堂食", true, true), 0);
  ASSERT_GT(addSoCategory("外送", true, false), 0);
  currentFloorPlan.record.hasServiceCharge = true;
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  auto f = openForm();
  f->Show();
  EXPECT_TRUE(f->feeLabel.Checked());
  EXPECT_TRUE(f->stickerPrinting);
  // A category without stickers: new lines are not marked for the
  // sticker, lines already there keep their marks.
  f->order().lines.push_back(f->startLine());
  f->catGrid.clickCell(1, 0);
  EXPECT_FALSE(f->stickerPrinting);
  EXPECT_EQ(f->startLine().stickerMark, 'N');
  EXPECT_EQ(f->order().lines.front().stickerMark, 'Y');
  f->catGrid.clickCell(0, 0);
  EXPECT_TRUE(f->stickerPrinting);
  EXPECT_EQ(f->startLine().stickerMark, 'Y');
  f->order().lines.clear();
  f->order().lines.push_back(lineOf(tea, "30"));
  ASSERT_TRUE(f->core().saveOrder(false));
  // Stored: the fee box stays as the cashier left it ...
  f->feeLabel.setChecked(false);
  f->catGrid.clickCell(1, 0);
  EXPECT_FALSE(f->feeLabel.Checked());
  // ... unless the category cannot be read: then the take-away rule.
  f->soCategoryIds[0] = 999999;
  f->catGrid.clickCell(0, 0);
  EXPECT_TRUE(f->feeLabel.Checked());
}

// ---- the serving employee ----------------------------------------------------------------

TEST_F(SOFormTest, AskEmployeeFindsOnlyTheTypedIdAndTakesItsRights) {
  const std::int32_t amy = admin->addEmployee("E7", "PW", 1, 0, 8192 | 32768, 4096);
  ASSERT_GT(amy, 0);
  currentSystemOption.record.needInputEmployee = true;
  auto typed = [this](const std::string& id) {
    responder().expectForm("TEmployeeLoginForm").answer([id](ui::TForm& f) {
      auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
      EXPECT_FALSE(d.password.Visible);
      EXPECT_FALSE(d.serverButton.Visible);
      d.id.setText(id);
      f.ModalResult = ui::mrOk;
    });
  };
  {
    auto f = openForm();
    // A quote cannot widen the condition: nobody matches, the question comes again.
    typed("' OR '1'='1");
    expectMessage("找不到員工編號.");
    typed("NOBODY");
    expectMessage("找不到員工編號.");
    typed("E7");
    ASSERT_TRUE(f->askEmployee());
    EXPECT_EQ(f->order().employee, amy);
    EXPECT_EQ(f->lineUpdatePermission, 8192 | 32768);
    EXPECT_EQ(f->lineDeletePermission, 4096);
    f->FormShow(nullptr);
    EXPECT_TRUE(f->discountRate.Enabled);
    EXPECT_TRUE(f->removeProductButton.Visible);
  }
  {
    auto f = openForm();
    responder().expectForm("TEmployeeLoginForm").answer(ui::mrCancel);
    EXPECT_FALSE(f->askEmployee());
  }
  // Without the shop's question the logged-in employee's rights count.
  currentSystemOption.record.needInputEmployee = false;
  auto f = openForm();
  EXPECT_TRUE(f->askEmployee());
  EXPECT_EQ(f->lineUpdatePermission, currentEmployee->updatePermission);
}

TEST_F(SOFormTest, ALostServerLeavesTheListsEmptyAndAsksForNobody) {
  server.stop();
  currentSystemOption.record.needInputEmployee = true;
  currentFloorPlan.record.hasServiceCharge = true;
  auto f = openForm();
  f->FormShow(nullptr);
  EXPECT_TRUE(f->payment.Items.empty());
  EXPECT_TRUE(f->soCategory.Items.empty());
  // The typed id finds nobody on a broken link; cancelled, no window.
  responder().expectForm("TEmployeeLoginForm").answer([](ui::TForm& d) {
    dynamic_cast<TEmployeeLoginForm&>(d).id.setText("E7");
    d.ModalResult = ui::mrOk;
  });
  expectMessage("找不到員工編號.");
  responder().expectForm("TEmployeeLoginForm").answer(ui::mrCancel);
  EXPECT_FALSE(f->askEmployee());
  // A category that cannot be read: the take-away rule decides the fee.
  f->soCategoryIds = {1};
  f->soCategory.Items = {"堂食"};
  bool canSelect = true;
  f->catGridSelectCell(&f->catGrid, 0, 0, canSelect);
  EXPECT_TRUE(f->feeLabel.Checked());
  f->soCategory.Items = {"外帶"};
  f->catGridSelectCell(&f->catGrid, 0, 0, canSelect);
  EXPECT_FALSE(f->feeLabel.Checked());
}

// ---- the label pads ------------------------------------------------------------------------

TEST_F(SOFormTest, LabelPadsFillTheirFieldsAndRefuseWhatCannotBeStored) {
  auto f = openForm();
  f->FormShow(nullptr);
  // 統編: a valid number, then 7 digits refused, then empty clears.
  ASSERT_TRUE(isValidBusinessNumber("04595257"));
  expectPad("04595257");
  f->Label34Click(nullptr);
  EXPECT_EQ(f->uid.Text(), "04595257");
  expectPad("0459525");
  expectMessage("統一編號錯誤.");
  f->Label34Click(nullptr);
  EXPECT_EQ(f->uid.Text(), "04595257");
  expectPad("");
  f->Label34Click(nullptr);
  EXPECT_EQ(f->uid.Text(), "");
  EXPECT_EQ(f->order().uid, "");
  // Card digits and donation code as typed; a cancelled pad changes nothing.
  expectPad("1234");
  f->Label35Click(nullptr);
  EXPECT_EQ(f->visa.Text(), "1234");
  expectPad("9999", false);
  f->Label36Click(nullptr);
  EXPECT_EQ(f->heartNo.Text(), "");
  // The person count: a whole number or nothing changes.
  for (const char* bad : {"2.5", "abc", "", "-1", "300"}) {
    expectPad(bad);
    expectMessage("人數必須是 0 至 127 的整數.");
    f->Label6Click(nullptr);
    EXPECT_EQ(f->personCount.Text(), "1") << bad;
  }
  expectPad("4");
  f->Label6Click(nullptr);
  EXPECT_EQ(f->personCount.Text(), "4");
  EXPECT_EQ(f->order().personCount, 4);
  // 單號 does nothing while the number is not editable ...
  ASSERT_FALSE(f->id.Enabled);
  f->Label29Click(nullptr);
  // ... and takes only a whole number when it is.
  f->id.Enabled = true;
  expectPad("12a");
  expectMessage("單號必須是整數.");
  f->Label29Click(nullptr);
  EXPECT_EQ(f->id.Text(), "");
  expectPad("10009");
  f->Label29Click(nullptr);
  EXPECT_EQ(f->id.Text(), "10009");
}

TEST_F(SOFormTest, AHoldOnlyEmployeeGetsNoSaveKeysAndADeleteKey) {
  currentEmployee.record.toOnly = true;
  auto f = openForm();
  f->FormShow(nullptr);
  EXPECT_FALSE(f->saveButton.Visible);
  EXPECT_FALSE(f->savePrintButton.Visible);
  EXPECT_EQ(f->saleReportButton.Caption, "刪除");
  EXPECT_TRUE(f->toButton.Visible);
  EXPECT_TRUE(f->preOrder.Visible);
  currentEmployee.record.toOnly = false;
}

TEST_F(SOFormTest, TheEmployeeBoxOfAStoredOrderAndTheHoldOnlyDeleteKey) {
  const std::int32_t server = admin->addEmployee("E321", "1", -1, -1, -1, -1);
  ASSERT_GT(server, 0);
  auto f = openForm();
  f->Show();
  const std::int32_t update = f->lineUpdatePermission, remove = f->lineDeletePermission;
  // A new order: the employee chosen from the staff list serves it; the
  // rights in force stay.
  responder().expectForm("TEmployeeListForm").answer([](ui::TForm& list) {
    auto& l = dynamic_cast<TEmployeeListForm&>(list);
    int row = 0;
    for (int r = 1; r < l.grid.RowCount(); ++r)
      if (l.grid.cell(3, r) == "E321") row = r;
    ASSERT_GT(row, 0) << "listed";
    ASSERT_TRUE(l.grid.clickCell(3, row));
    ASSERT_TRUE(l.grid.dblClickCell(3, row));
    if (list.ModalResult == 0) list.ModalResult = ui::mrCancel;
  });
  ASSERT_TRUE(f->PageControl1.selectTab(2));  // "銷售"
  ASSERT_TRUE(f->employee.click());
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->order().employee, server);
  EXPECT_EQ(f->employee.Text(), "E321");
  EXPECT_EQ(f->lineUpdatePermission, update);
  EXPECT_EQ(f->lineDeletePermission, remove);
  // Locked by the shop, or a stored order: nothing opens.
  const std::size_t shown = responder().messages().size();
  clientSettings().lockOrderEmployee = true;
  f->employee.click();
  clientSettings().lockOrderEmployee = false;
  f->order().orderOid = 12;
  f->employee.click();
  EXPECT_EQ(responder().messages().size(), shown) << ::testing::PrintToString(responder().messages());
  f->saleReportButton.Caption = "刪除";
  ASSERT_TRUE(f->barcode.click());  // the box tapped takes the keypad
  f->barcode.setText("4710001");
  ASSERT_TRUE(f->saleReportButton.click());
  EXPECT_EQ(f->barcode.Text(), "");
}

TEST_F(SOFormTest, ANewOrderTakesTheTerminalsRecordsAndTheShopsNumberAndGuests) {
  {
    dbCursor<BusinessTime> business(dbCursorForUpdate);
    ASSERT_GT(business.selectAll(), 0u);
    business.current()->lastAmount = 1234.5f;
    business.update();
    dbCursor<ReceiptSetting> receipt(dbCursorForUpdate);
    ASSERT_GT(receipt.selectAll(), 0u);
    receipt.current()->receiptType = 2;
    receipt.update();
    localDatabase().commit();
  }
  currentSystemOption.record.updateSOID = true;
  currentSystemOption.record.enterPerson = true;
  auto f = openForm();
  EXPECT_EQ(f->receipt.Text(), "進階");
  // The shop numbers its orders on the server, and asks for the guests.
  expectPad("3");
  f->FormShow(nullptr);
  EXPECT_TRUE(f->id.Enabled);
  EXPECT_FALSE(f->id.Text().empty());
  EXPECT_EQ(f->personCount.Text(), "3");
  EXPECT_EQ(f->lastAmount.Text(), "1,234.50");
}

TEST_F(SOFormTest, ClearOrderStartsANewOrderOnTheSameScreen) {
  onlyPayments({"現金", "信用卡", "禮券"});
  auto f = openForm();
  f->FormShow(nullptr);
  f->payment.setItemIndex(2);
  f->payment2.setItemIndex(0);
  f->customer.setText("王小明");
  f->remark.setText("少冰");
  f->pay.setText("50");
  f->id.setText("S10001");
  f->order().heldOrderIds = {7, 8};
  f->order().lines.push_back(lineOf(1, "30"));
  f->order().customer = 5;
  f->clearOrder();
  EXPECT_TRUE(f->order().lines.empty());
  EXPECT_TRUE(f->order().heldOrderIds.empty());
  EXPECT_EQ(f->order().customer, 0);
  EXPECT_EQ(f->customer.Text(), "");
  EXPECT_EQ(f->remark.Text(), "");
  EXPECT_EQ(f->id.Text(), "");
  EXPECT_EQ(f->pay.Text(), "0");
  EXPECT_EQ(f->totalAmount.Text(), "0");
  EXPECT_EQ(f->payment.ItemIndex(), 0);
  EXPECT_EQ(f->payment2.ItemIndex(), 1);
  EXPECT_EQ(f->payment3.ItemIndex(), 2);
}

// ---- item entry -----------------------------------------------------------------------------

TEST_F(SOFormTest, TheCashierScansLinesAndChoosesAnOptionPriceFromTheList) {
  onlyPayments({"現金"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  ASSERT_GT(tea, 0);
  ProductCategoryOption large;
  large.name = "大杯";
  large.price = 5.0f;
  putString(con(), "ProductCategoryOption");
  putValue<std::int32_t>(con(), productCategory);
  writeRecord(large, con());
  const std::int32_t option = exchange(INSERT);
  ASSERT_GT(option, 0);
  ProductCategoryOptionPrice price;
  price.option = dbReference<ProductCategoryOption>(static_cast<oid_t>(option));
  price.price = 35.0f;
  putString(con(), "ProductCategoryOptionPrice");
  putValue<std::int32_t>(con(), tea);
  writeRecord(price, con());
  ASSERT_GT(exchange(INSERT), 0);

  auto f = openForm();
  f->Show();
  f->barcode.SetFocus();
  // First scan: the list is cancelled, the looked-up price stays.
  responder().expectForm("TListForm").answer([](ui::TForm& form) {
    auto& list = dynamic_cast<TListForm&>(form);
    EXPECT_EQ(list.title.Caption, "請選擇");
    EXPECT_FALSE(list.actionPanel.Visible);
    ASSERT_EQ(list.grid.RowCount(), 2);
    EXPECT_EQ(list.grid.Cells[1][1], "大杯");
    EXPECT_EQ(list.grid.Cells[2][1], "35.00");
    form.ModalResult = ui::mrCancel;
  });
  f->barcode.type(" 4710001 ");
  f->barcode.pressKey(ui::vk::Return);
  EXPECT_EQ(f->barcode.Text(), "");
  EXPECT_EQ(f->grid.Cells[0][1], std::to_string(tea));
  EXPECT_EQ(f->grid.Cells[4][1], "30.00");
  EXPECT_EQ(f->grid.Cells[13][1], "Y");
  EXPECT_EQ(f->currentRow, 1);
  EXPECT_EQ(f->totalAmount.Text(), "30.00");
  EXPECT_EQ(f->stockLeft.Caption, "貨品庫存量: 100");
  // Second scan: one tap on the row chooses it.
  responder().expectForm("TListForm").answer([](ui::TForm& form) {
    auto& list = dynamic_cast<TListForm&>(form);
    list.grid.setRow(1);
  });
  f->barcode.type("4710001");
  f->barcode.pressKey(ui::vk::Return);
  ASSERT_EQ(f->grid.RowCount(), 3);
  EXPECT_EQ(f->grid.Cells[4][2], "35.00");
  EXPECT_EQ(f->grid.Cells[11][2], "大杯");
  EXPECT_EQ(f->grid.Cells[12][2], std::to_string(option));
  EXPECT_EQ(f->currentRow, 2);
  EXPECT_EQ(f->totalAmount.Text(), "65.00");

  // Enter on an empty field opens the payment page on the amount.
  f->barcode.type("  ");
  f->barcode.pressKey(ui::vk::Return);
  EXPECT_EQ(f->PageControl1.ActivePageIndex(), 1);
  EXPECT_EQ(f->keypadTarget, &f->receive);
}

TEST_F(SOFormTest, AHeldOrderScannedFillsTheScreenAndCannotJoinTwice) {
  onlyPayments({"現金"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  ASSERT_GT(tea, 0);
  // A held order of two teas, stored by another till.
  holdAtSeat([&](TSOForm& other) {
    other.order().lines.push_back(lineOf(tea, "30"));
    other.order().lines[0].quantity = 2;
    other.remark.setText("新客人");
  });
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  putString(con(), "TO");
  const std::int32_t heldCount = exchange(LISTRECORD);
  ASSERT_GE(heldCount, 1);
  std::string number;
  {
    putString(con(), "TO_B");
    putString(con(), "T");
    const std::int32_t oid = exchange(LISTRECORD);
    ASSERT_GT(oid, 0);
    putString(con(), "TO");
    putValue<std::int32_t>(con(), oid);
    ASSERT_EQ(exchange(SELECT), STATUS_DONE);
    TO t;
    readRecord(t, con());
    number = t.barcode;
  }
  ASSERT_FALSE(number.empty());
  auto f = openForm();
  f->Show();
  f->barcode.SetFocus();
  f->barcode.type(number);
  f->barcode.pressKey(ui::vk::Return);
  EXPECT_EQ(f->grid.Cells[0][1], std::to_string(tea));
  EXPECT_EQ(f->grid.Cells[3][1], "2");
  EXPECT_EQ(f->tid.Text(), number);
  EXPECT_EQ(f->remark.Text(), "新客人");
  EXPECT_EQ(f->remark.Color, ui::clYellow);
  EXPECT_EQ(f->toButton.Caption, "刪除暫存單");
  EXPECT_EQ(f->totalAmount.Text(), "60.00");
  EXPECT_EQ(f->order().heldOrderIds.size(), 1u);
  // The same barcode again: refused, the field keeps the code.
  expectMessage("此暫存單已加入, 不能再加入.");
  f->barcode.type(number);
  f->barcode.pressKey(ui::vk::Return);
  EXPECT_EQ(f->barcode.Text(), number);
  EXPECT_EQ(f->grid.RowCount(), 2);
}

TEST_F(SOFormTest, TapsFlipMarksAndOpenTheQuantityPadUnderTheStoredLineRight) {
  onlyPayments({"現金"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  ASSERT_GT(tea, 0);
  auto f = openForm();
  f->Show();
  f->barcode.SetFocus();
  f->barcode.type("4710001");
  f->barcode.pressKey(ui::vk::Return);
  ASSERT_EQ(f->grid.Cells[0][1], std::to_string(tea));

  // The kitchen mark flips only when its column is wide enough to see
  // (the cashier scrolls the grid to it first).
  f->grid.setLeftCol(10);
  f->grid.ColWidths[13] = 10;
  ASSERT_TRUE(f->grid.clickCell(13, 1));
  EXPECT_EQ(f->grid.Cells[13][1], "Y");
  f->grid.ColWidths[13] = 11;
  ASSERT_TRUE(f->grid.clickCell(13, 1));
  EXPECT_EQ(f->grid.Cells[13][1], "N");
  f->grid.clickCell(13, 1);
  EXPECT_EQ(f->grid.Cells[13][1], "Y");

  // A stored line (mark 0) of 3 without the right: 2 and 0 are refused, 5 taken.
  f->lineUpdatePermission = 0;
  f->order().lines[0].mark = 0;
  f->order().lines[0].quantity = 3;
  f->recomputeTotals();
  for (const char* lower : {"2", "0"}) {
    expectPad(lower);
    expectMessage("沒有權限減少已儲存單的數量.");
    f->grid.setLeftCol(1);
    ASSERT_TRUE(f->grid.clickCell(3, 1));
    EXPECT_EQ(f->order().lines[0].quantity, 3);
  }
  expectPad("5");
  f->grid.clickCell(3, 1);
  EXPECT_EQ(f->grid.Cells[3][1], "5");
  EXPECT_EQ(f->totalAmount.Text(), "150.00");
  EXPECT_EQ(f->receive.Text(), f->payable.Text());

  // Removing it without the right is refused too; with it the line goes,
  // and a line already printed is kept for the kitchen's removal ticket.
  f->removeProductButton.Visible = true;
  f->currentRow = 1;
  expectMessage("沒有權限刪除已儲存單的數量.");
  f->removeProductButton.click();
  EXPECT_EQ(f->order().lines.size(), 1u);
  f->lineUpdatePermission = 1 << 14;
  f->order().lines[0].ticketMark = 'N';
  f->removeProductButton.click();
  EXPECT_TRUE(f->order().lines.empty());
  EXPECT_EQ(f->grid.Cells[0][1], "");
  ASSERT_EQ(f->dgrid.RowCount(), 2);
  EXPECT_EQ(f->dgrid.Cells[0][1], std::to_string(tea));
  EXPECT_EQ(f->totalAmount.Text(), "0");
}

TEST_F(SOFormTest, AScannedLineShowsItsOptionsAndATapAddsOne) {
  onlyPayments({"現金"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  ASSERT_GT(tea, 0);
  std::vector<std::int32_t> options;
  for (auto [name, price, group] : {std::tuple("熱", 0.0f, 1), std::tuple("冰", 0.0f, 1), std::tuple("大杯", 5.0f, 0)}) {
    ProductCategoryOption o;
    o.name = name;
    o.price = price;
    o.category = static_cast<std::int8_t>(group);
    putString(con(), "ProductCategoryOption");
    putValue<std::int32_t>(con(), productCategory);
    writeRecord(o, con());
    options.push_back(exchange(INSERT));
    ASSERT_GT(options.back(), 0);
  }
  auto f = openForm();
  f->Show();
  f->barcode.SetFocus();
  f->barcode.type("4710001");
  f->barcode.pressKey(ui::vk::Return);
  ASSERT_TRUE(f->option.Visible);
  // The totals stay in sight beside the options.
  EXPECT_TRUE(f->PageControl1.Visible);
  EXPECT_TRUE(f->totalAmount.Showing());
  EXPECT_EQ(f->totalAmount.Text(), "30.00");
  ASSERT_GE(f->option.ColCount(), 4);
  EXPECT_EQ(f->option.Cells[0][0], "0;清除選項");
  EXPECT_EQ(f->option.Cells[3][0], std::to_string(options[2]) + ";5.00@大杯");

  ASSERT_TRUE(f->option.clickCell(1, 0));  // 熱
  EXPECT_EQ(f->grid.Cells[11][1], "熱");
  EXPECT_EQ(f->option.Cells[1][0], std::to_string(options[2]) + ";5.00@大杯");  // 冰 is gone with it
  ASSERT_TRUE(f->option.clickCell(1, 0));  // 大杯
  EXPECT_EQ(f->grid.Cells[11][1], "熱 大杯");
  EXPECT_EQ(f->grid.Cells[4][1], "35.00");
  EXPECT_EQ(f->totalAmount.Text(), "35.00");
  ASSERT_TRUE(f->option.clickCell(0, 0));  // clear
  EXPECT_EQ(f->grid.Cells[11][1], "");
  EXPECT_EQ(f->grid.Cells[4][1], "30.00");
  EXPECT_EQ(f->option.Cells[2][0], std::to_string(options[1]) + ";0@冰");
}

TEST_F(SOFormTest, TheBoardsPageByTheirHeightAndTheFunctionKeysGoToTheirBoxes) {
  onlyPayments({"現金"});
  auto f = openForm();
  f->Show();
  for (ui::TStringGrid* board : {&f->product, &f->category}) {
    board->setRowCount(12);
    board->setDefaultRowHeight(40);
    board->Height = 200;  // five rows a page
  }
  struct Step {
    ui::TButton* key;
    ui::TStringGrid* board;
    int top;
  } steps[] = {// the last page shows the last rows (the grid keeps its view full)
               {&f->XiButton1, &f->product, 5}, {&f->XiButton1, &f->product, 8}, {&f->XiButton1, &f->product, 8},
               {&f->XiButton2, &f->product, 3}, {&f->XiButton2, &f->product, 0}, {&f->XiButton2, &f->product, 0},
               {&f->XiButton3, &f->category, 5}, {&f->XiButton4, &f->category, 0}};
  for (const Step& step : steps) {
    ASSERT_TRUE(step.key->click());
    EXPECT_EQ(step.board->TopRow(), step.top) << step.key->Caption;
  }
  f->pressKey(ui::vk::F4);
  EXPECT_EQ(f->PageControl1.ActivePageIndex(), 1);
}

TEST_F(SOFormTest, TheProductPickerFillsLinesByNameByAnUnknownCodeAndByCtrlA) {
  onlyPayments({"現金"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  const std::int32_t green = addProduct("綠茶", "4710002", 25.0f);
  ASSERT_GT(green, 0);
  auto f = openForm();
  f->Show();
  // A name that one product has: taken at once, with its barcode.
  f->PageControl1.setActivePageIndex(2);
  ASSERT_TRUE(f->PageControl1.Visible);
  f->name.SetFocus();
  f->name.type("紅茶");
  ASSERT_EQ(f->name.Text(), "紅茶");
  f->name.pressKey(ui::vk::Return);
  EXPECT_EQ(f->name.Text(), "");
  EXPECT_EQ(f->grid.Cells[0][1], std::to_string(tea));
  EXPECT_EQ(f->grid.Cells[10][1], "4710001");
  EXPECT_EQ(f->grid.Cells[4][1], "30.00");
  EXPECT_EQ(f->totalAmount.Text(), "30.00");
  // A code no product has: the picker opens on it; the cashier searches
  // by name there and double-taps the green tea.
  responder().expectForm("貨品列表").answer([green](ui::TForm& form) {
    auto& list = dynamic_cast<TProductListForm&>(form);
    EXPECT_EQ(list.priceBranch, branchOids.front());
    EXPECT_EQ(list.barcode.Text(), "12345");
    list.barcode.setText("");
    list.name.setText("綠茶");
    ASSERT_TRUE(list.searchButton.click());
    for (int r = 1; r < list.grid.RowCount(); ++r)
      if (list.grid.cell(0, r) == std::to_string(green)) ASSERT_TRUE(list.grid.dblClickCell(3, r));
  });
  f->barcode.SetFocus();
  f->barcode.type("12345");
  f->barcode.pressKey(ui::vk::Return);
  EXPECT_EQ(f->grid.Cells[0][2], std::to_string(green));
  EXPECT_EQ(f->grid.Cells[10][2], "");  // a picked row keeps no code it was not scanned with
  EXPECT_EQ(f->totalAmount.Text(), "55.00");
  // Ctrl+A: the picker as the cashier left it (the green tea); a row with a
  // barcode goes through the lookup like a scan.
  responder().expectForm("貨品列表").answer([](ui::TForm& form) {
    auto& list = dynamic_cast<TProductListForm&>(form);
    ASSERT_EQ(list.grid.cell(3, 1), "綠茶");
    ASSERT_TRUE(list.grid.dblClickCell(3, 1));
  });
  f->pressKey('A', ui::ssCtrl);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->order().lines.size(), 3u);
  EXPECT_EQ(f->grid.Cells[0][3], std::to_string(green));
  EXPECT_EQ(f->grid.Cells[10][3], "4710002");
  EXPECT_EQ(f->totalAmount.Text(), "80.00");
}

TEST_F(SOFormTest, StopSaleStopsAProductOfTheOrdersBranch) {
  onlyPayments({"現金"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  ASSERT_GT(tea, 0);
  visitCodeTable(&TMainSetupForm::productCategoryButton, "TProductCategoryListForm", "餐點");
  auto f = openForm();
  f->Show();
  f->PageControl1.setActivePageIndex(2);
  responder().expectForm("暫停銷售表").answer([](ui::TForm& form) {
    auto& d = dynamic_cast<TStopForm&>(form);
    EXPECT_EQ(d.category.cell(0, 0), "餐點");
    ASSERT_EQ(d.product.cell(0, 0).substr(0, 1), "<");
    EXPECT_NE(d.product.cell(0, 0).find("##100"), std::string::npos) << d.product.cell(0, 0);
    ASSERT_TRUE(d.product.clickCell(0, 0));
    d.pressKey(ui::vk::Escape);
  });
  ASSERT_TRUE(f->stopButton.click());
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(productListForm->priceBranch, f->branchId);
  putString(con(), "Product");
  putValue<std::int32_t>(con(), tea);
  ASSERT_EQ(exchange(SELECT), STATUS_DONE);
  Product p;
  readRecord(p, con());
  EXPECT_TRUE(p.stopped);
}

// ---- held orders merged into the order --------------------------------------------------

TEST_F(SOFormTest, MergedHeldOrdersGoOnlyAfterWhatReplacesThemWasStored) {
  onlyPayments({"現金"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  const std::int32_t a = addHeldOrder();
  ASSERT_GT(a, 0);
  const std::int32_t b = addHeldOrder();
  ASSERT_GT(b, 0);
  // A refused hold (a line of a product that is gone) keeps both, and the
  // order comes back on the screen; cancelled there, nothing goes either.
  bool bothStayedOnRefusal = false;
  holdAtSeat([&](TSOForm& f) {
    f.order().heldOrderIds = {a, b};
    f.order().lines.push_back(lineOf(999999, "30"));
    responder().expectForm("TYesNoForm").answer([&, a, b](ui::TForm& box) {
      bothStayedOnRefusal = heldOrderStored(a) && heldOrderStored(b);
      box.ModalResult = ui::mrOk;
    });
    responder().expectForm("TSOForm").answer([this](ui::TForm& again) {
      auto& f = dynamic_cast<TSOForm&>(again);
      EXPECT_EQ(f.order().lines.size(), 1u) << "the order is still on the screen";
      // Esc clears the order after the question, a second Esc closes.
      responder().expectForm("TYesNoForm").answer(ui::mrOk);
      ASSERT_TRUE(f.cancelButton.click());
      ASSERT_TRUE(f.cancelButton.click());
      EXPECT_EQ(f.ModalResult, so_result::cancelled);
    });
  });
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_TRUE(bothStayedOnRefusal);
  EXPECT_TRUE(heldOrderStored(a));
  EXPECT_TRUE(heldOrderStored(b));
  // Accepted: the new held order stands and the merged ones go.
  holdAtSeat([&](TSOForm& f) {
    f.order().heldOrderIds = {a, b};
    f.order().lines = {lineOf(tea, "30")};
  });
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_FALSE(heldOrderStored(a));
  EXPECT_FALSE(heldOrderStored(b));
  // The one the seat map stored is seen too, under a held order's number.
  seenHeldOrders = {};
  for (std::int32_t oid = 1; oid < 100000 && seenHeldOrders.empty(); ++oid)
    if (heldOrderStored(oid)) seenHeldOrders.insert(oid);
  ASSERT_EQ(seenHeldOrders.size(), 1u);
  EXPECT_EQ(heldNumberOf(*seenHeldOrders.begin()).substr(0, 1), "T");
}

// ---- the pole display -------------------------------------------------------------------------

class PoleDisplay : public SOFormTest {
 protected:
  void SetUp() override {
    SOFormTest::SetUp();
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    device = ::ptsname(master);
    // Kept open so what the display was sent waits for the test to read it.
    slave = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    clientSettings().serialPorts[1] = device;
  }
  void TearDown() override {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
    SOFormTest::TearDown();
  }
  // Everything the display got so far.
  std::string received() {
    std::string out;
    char buffer[256];
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  void setPolePort(int port, int drawerPort = 0) {
    dbCursor<ReceiptSetting> rows(dbCursorForUpdate);
    rows.removeAll();
    if (port > 0) {
      ReceiptSetting r;
      r.display_port = static_cast<std::int8_t>(port);
      r.cashier_port = static_cast<std::int8_t>(drawerPort);
      insert(r);
    }
    localDatabase().commit();
  }
  int master = -1, slave = -1;
  std::string device;
};

TEST_F(PoleDisplay, ConstructionShowsZeroOnTheTerminalsDisplay) {
  setPolePort(1);
  auto f = openForm();
  EXPECT_EQ(f->polePort, 1);
  EXPECT_EQ(received(), std::string("\x1bs1\x1bQA 0\r"));
}

TEST_F(PoleDisplay, NoReceiptSettingRowWritesNothing) {
  setPolePort(0);
  auto f = openForm();
  EXPECT_EQ(f->polePort, 0);
  // The display's next line is all there is to read.
  writePoleDisplay(1, "12", 4);
  EXPECT_EQ(received(), std::string("\x1bs4\x1bQA 12\r"));
}

TEST_F(PoleDisplay, AnAmountThatCoversTheOrderOpensTheDrawerAndShowsTheChange) {
  setPolePort(1, 1);  // display and drawer on the same port
  onlyPayments({"現金"});
  ASSERT_GT(addProduct("紅茶", "4710001", 30.0f), 0);
  auto f = openForm();
  f->Show();
  for (int i = 0; i < 2; ++i) {
    f->barcode.SetFocus();
    f->barcode.type("4710001");
    f->barcode.pressKey(ui::vk::Return);
  }
  received();
  f->PageControl1.setActivePageIndex(1);
  f->receive.SetFocus();
  f->receive.setText("100");
  f->receive.pressKey(ui::vk::Return);
  EXPECT_EQ(f->change.Text(), "40.00");
  const std::string bytes = received();
  EXPECT_NE(bytes.find(std::string("\x07")), std::string::npos);
  EXPECT_NE(bytes.find("\x1bs4\x1bQA 40.00\r"), std::string::npos) << bytes;
}

// ---- tender, keypad and checkout -------------------------------------------------------------

// Receipts and tickets a checkout asked for; a receipt printer that fails
// when asked to.
struct CountingPrinting : orders::OrderPrinting {
  int receipts = 0, tickets = 0;
  bool receiptsFail = false;
  void printReceipt(orders::OrderCore&, const orders::ReceiptScreen&) override {
    if (receiptsFail) throw std::runtime_error("paper out");
    ++receipts;
  }
  void printTickets(orders::OrderCore&, const orders::ReceiptScreen&) override { ++tickets; }
};

class Checkout : public SOFormTest {
 protected:
  void SetUp() override {
    SOFormTest::SetUp();
    orders::registerOrderPrinting(&printing);
  }
  void TearDown() override {
    orders::registerOrderPrinting(nullptr);
    SOFormTest::TearDown();
  }
  // The branch's next order number.
  std::int32_t nextNumber() {
    putString(con(), "SO_NextID");
    putValue<std::int32_t>(con(), branchOids.front());
    return exchange(SELECT);
  }
  std::int32_t stockOf(std::int32_t product) {
    return testing_support::branchStock(con(), product, branchOids.front());
  }
  // Whether the order of that number is stored, and settled.
  bool storedSettled(std::int32_t number) {
    putString(con(), "SO_ID");
    putValue<std::int32_t>(con(), number);
    putValue<std::int32_t>(con(), branchOids.front());
    const std::int32_t oid = exchange(SELECT);
    if (oid < 0) return false;
    putString(con(), "SO");
    putValue<std::int32_t>(con(), oid);
    if (exchange(SELECT) == STATUS_REFUSED) return false;
    SO so;
    readRecord(so, con());
    return so.completed;
  }
  // The cashier's two scans of a tea at 30.
  std::unique_ptr<TSOForm> twoTeas() {
    auto f = openForm();
    f->Show();
    for (int i = 0; i < 2; ++i) {
      f->barcode.SetFocus();
      f->barcode.type("4710001");
      f->barcode.pressKey(ui::vk::Return);
    }
    return f;
  }
  // The tender pad answered with this amount in the first method.
  void expectTenderPad(const std::string& amount) {
    responder().expectForm("TNumPadPForm").answer([amount](ui::TForm& f) {
      auto& pad = dynamic_cast<TNumPadPForm&>(f);
      EXPECT_EQ(pad.grid.Cells[0][0], "現金");
      pad.num.setText(amount);
      ASSERT_TRUE(pad.YesButton.click());
    });
  }
  // E-invoice XML files asked for in the invoice dialog, numbered on from
  // track and number; the checkout issues them.
  void eInvoicesFrom(const char* track, std::int32_t number) {
    dbCursor<InvoicePort> rows(dbCursorForUpdate);
    rows.removeAll();
    InvoicePort port;
    port.needInvoice = true;
    port.useElecInvoice = true;
    port.createXML = true;
    port.init = track;
    port.count = number;
    insert(port);
    localDatabase().commit();
    clientSettings().eInvoiceOutbox = dir.path() + "/out";
    registerInvoiceIssue();
  }
  float lastAmountKept() {
    dbCursor<BusinessTime> business;
    return business.selectAll() > 0 ? business.current()->lastAmount : -1.0f;
  }
  CountingPrinting printing;
};

TEST_F(Checkout, TheCashierScansTwiceTendersFiveHundredAndTheOrderIsSettledOnce) {
  onlyPayments({"現金"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  ASSERT_GT(tea, 0);
  const std::int32_t number = nextNumber();
  const std::int32_t stock = stockOf(tea);
  auto f = twoTeas();
  ASSERT_EQ(f->totalAmount.Text(), "60.00");
  expectTenderPad("500");
  expectMessage("總額: $60.00\n收取: $500\n請找錢 $440");
  f->pressKey(ui::vk::F3);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->ModalResult, so_result::settled) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(f->change.Text(), "440.00");
  EXPECT_LT(f->order().orderOid, 0);
  EXPECT_EQ(orders::orderNumberOf(f->id.Text()), number);
  EXPECT_TRUE(storedSettled(number));
  EXPECT_EQ(nextNumber(), number + 1);
  EXPECT_EQ(stockOf(tea), stock - 2);
  EXPECT_EQ(printing.receipts, 1);
  EXPECT_EQ(printing.tickets, 1);
  EXPECT_FLOAT_EQ(lastAmountKept(), 60.0f);
  dbCursor<PendingSale> pending;
  EXPECT_EQ(pending.selectAll(), 0);
}

TEST_F(Checkout, ASavedOrderWhoseReceiptPrinterFailsIsToldAndTheKitchenStillGetsItsTickets) {
  onlyPayments({"現金"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  ASSERT_GT(tea, 0);
  const std::int32_t number = nextNumber();
  currentSystemOption.record.savePrint = true;
  printing.receiptsFail = true;
  auto f = twoTeas();
  expectMessage("收據列印錯誤: paper out");
  f->saveActionExecute(nullptr);
  currentSystemOption.record.savePrint = false;
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->ModalResult, so_result::saved);
  EXPECT_EQ(printing.tickets, 1);
  EXPECT_EQ(orders::orderNumberOf(f->id.Text()), number);
  EXPECT_EQ(nextNumber(), number + 1);
}

TEST_F(Checkout, TheTenderBoxesCarryTheRestAndTheKeypadTypesIntoTheLastBoxTapped) {
  onlyPayments({"現金", "信用卡", "禮券"});
  ASSERT_GT(addProduct("紅茶", "4710001", 50.0f), 0);
  auto f = twoTeas();
  ASSERT_EQ(f->payable.Text(), "100.00");
  // 60 in the first box: the second takes the rest, nothing to give back.
  f->PageControl1.setActivePageIndex(1);
  ASSERT_TRUE(f->receive.click());
  f->PageControl1.setActivePageIndex(7);
  for (ui::TButton* k : {&f->key6, &f->key0}) ASSERT_TRUE(k->click());
  EXPECT_EQ(f->receive.Text(), "60");
  f->keyEnter.click();
  EXPECT_EQ(f->receive2.Text(), "40.00");
  EXPECT_EQ(f->change.Text(), "0");
  // The keypad on the amount paid against the balance.
  f->PageControl1.setActivePageIndex(4);
  ASSERT_TRUE(f->pay.click());
  f->PageControl1.setActivePageIndex(7);
  f->key1.click();
  f->key2.click();
  EXPECT_EQ(f->pay.Text(), "12");
  f->keyClear.click();
  EXPECT_EQ(f->pay.Text(), "0");
  f->PageControl1.setActivePageIndex(1);
  // A tender label opens the pad on its own box; cancelled, nothing changes.
  responder().expectForm("TNumPadPForm").answer([](ui::TForm& form) {
    auto& pad = dynamic_cast<TNumPadPForm&>(form);
    EXPECT_EQ(pad.num.Text(), "40.00");
    EXPECT_EQ(pad.grid.Cells[2][0], "禮券");
    form.ModalResult = ui::mrCancel;
  });
  f->receiveLabel2.click();
  EXPECT_EQ(f->receive2.Text(), "40.00");
}

TEST_F(Checkout, CancellingTheTenderPadStoresNothing) {
  onlyPayments({"現金"});
  ASSERT_GT(addProduct("紅茶", "4710001", 30.0f), 0);
  const std::int32_t number = nextNumber();
  auto f = twoTeas();
  responder().expectForm("TNumPadPForm").answer(ui::mrCancel);
  f->pressKey(ui::vk::F3);
  EXPECT_EQ(f->ModalResult, 0);
  EXPECT_TRUE(f->receive.Enabled);
  EXPECT_FALSE(f->order().completed);
  EXPECT_EQ(nextNumber(), number);
  EXPECT_EQ(printing.receipts, 0);
}

TEST_F(Checkout, StoredValueIsOfferedAndTakenOnlyWithTheCustomersPassword) {
  onlyPayments({"現金"});
  ASSERT_GT(addProduct("蛋糕", "4710009", 100.0f), 0);
  CustomerCategory members;
  members.name = "會員";
  const std::int32_t category = admin->insert("CustomerCategory", members);
  ASSERT_GT(category, 0);
  Customer c;
  c.category = dbReference<CustomerCategory>(static_cast<oid_t>(category));
  c.id = "C9";
  c.name = "林小姐";
  c.couponLeft = 80.0f;
  // The record writer never sends a password; the customer screen's new
  // one travels in its place as clear text.
  putString(con(), "Customer");
  const WireOrder& fields = wireOrderOf(static_cast<const Customer*>(nullptr));
  for (const WireField* field = fields.fields; field != fields.fields + fields.count; ++field) {
    if (std::string(field->name) == "password") {
      putString(con(), "1234");
      continue;
    }
    writeWireRecord(con(), &c, WireOrder{fields.table, field, 1});
  }
  putValue<std::int32_t>(con(), 0);
  const std::int32_t customer = exchange(INSERT);
  ASSERT_GT(customer, 0);
  auto f = openForm();
  f->Show();
  f->barcode.SetFocus();
  f->barcode.type("4710009");
  f->barcode.pressKey(ui::vk::Return);
  // The customer by number (Enter in the customer box).
  f->PageControl1.setActivePageIndex(3);
  f->customerId.SetFocus();
  f->customerId.type("C9");
  f->customerId.pressKey(ui::vk::Return);
  EXPECT_EQ(f->order().customer, customer);
  EXPECT_EQ(f->customer.Text(), "林小姐");
  ASSERT_EQ(f->couponLeft.Text(), "80.00");
  for (const char* password : {"0000", "1234"}) {
    responder().expectForm("TNumPadPForm").answer([](ui::TForm& form) {
      auto& pad = dynamic_cast<TNumPadPForm&>(form);
      EXPECT_TRUE(pad.couponPanel.Visible);
      EXPECT_EQ(pad.couponUse.Text(), "80.00");
      EXPECT_EQ(pad.num.Text(), "20.00");
      ASSERT_TRUE(pad.YesButton.click());
    });
    responder().expectForm("請輸入密碼").answer([password](ui::TForm& form) {
      auto& pad = dynamic_cast<TNumPadPForm&>(form);
      EXPECT_EQ(pad.num.PasswordChar, '*');
      pad.num.setText(password);
      form.ModalResult = ui::mrOk;
    });
    if (std::string(password) == "0000") expectMessage("密碼錯誤.");
    f->PageControl1.setActivePageIndex(1);
    ASSERT_TRUE(f->receiveLabel.click());
    if (std::string(password) == "0000") {
      // Nothing of the pad is taken.
      EXPECT_EQ(f->couponUse.Text(), "0");
    }
  }
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->couponUse.Text(), "80.00");
  EXPECT_EQ(f->payable.Text(), "20.00");
  EXPECT_EQ(f->receive.Text(), "20.00");
  EXPECT_EQ(f->change.Text(), "0");
}

TEST_F(Checkout, AnOfflineInvoiceNumberAlreadyUsedIsSkippedAndTheTerminalKeepsTheNext) {
  onlyPayments({"現金"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  ASSERT_GT(tea, 0);
  {
    // A settled order of another till with AB 123.
    auto other = openForm();
    other->FormShow(nullptr);
    other->order().lines = {lineOf(tea, "30")};
    other->order().init = "AB";
    other->order().count = 123;
    other->order().completed = true;
    ASSERT_TRUE(other->recomputeTotals());
    ASSERT_TRUE(other->core().saveOrder(true)) << ::testing::PrintToString(responder().messages());
  }
  {
    dbCursor<InvoicePort> rows(dbCursorForUpdate);
    rows.removeAll();
    InvoicePort port;
    port.offline = true;
    port.init = "AB";
    port.count = 123;
    insert(port);
    localDatabase().commit();
  }
  auto f = twoTeas();
  expectTenderPad("60");
  expectQuestion("AB00000123電子發票編號已經使用, 不能再用, 跳下一號嗎?", ui::mrOk);
  f->pressKey(ui::vk::F3);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->ModalResult, so_result::settled) << ::testing::PrintToString(responder().messages());
  dbCursor<InvoicePort> rows;
  ASSERT_GT(rows.selectAll(), 0u);
  EXPECT_EQ(rows.current()->count, 124);
}

// The checkout issues the invoice once the sale is stored: the dialog's
// choice, the number checked and recorded on the sale, the stock moved on.
TEST_F(Checkout, TheStoredSaleGetsItsInvoiceThroughTheIssue) {
  onlyPayments({"現金"});
  ASSERT_GT(addProduct("紅茶", "4710001", 30.0f), 0);
  eInvoicesFrom("AB", 200);
  const std::int32_t number = nextNumber();
  auto f = twoTeas();
  expectTenderPad("60");
  responder().expectForm("TInvoiceForm").answer([](ui::TForm& d) { d.ModalResult = ui::mrYes; });
  f->pressKey(ui::vk::F3);
  orders::registerInvoiceIssuer(nullptr);
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->ModalResult, so_result::settled) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(f->order().init, "AB");
  EXPECT_EQ(f->order().count, 200);
  putString(con(), "SO_ID");
  putValue<std::int32_t>(con(), number);
  putValue<std::int32_t>(con(), branchOids.front());
  const std::int32_t oid = exchange(SELECT);
  ASSERT_GT(oid, 0);
  putString(con(), "SO");
  putValue<std::int32_t>(con(), oid);
  ASSERT_NE(exchange(SELECT), STATUS_REFUSED);
  SO so;
  readRecord(so, con());
  EXPECT_EQ(std::string(so.init) + std::to_string(so.count), "AB200");
  dbCursor<InvoicePort> rows;
  ASSERT_GT(rows.selectAll(), 0u);
  EXPECT_EQ(rows.current()->count, 201);
}

// The paper invoice roll of the main screen on a pseudo-terminal printer:
// its payment line, and the issue's texts from the screen's language file.
TEST_F(Checkout, TheRollPrintsItsPaymentLineAndTheLanguageFileGivesTheIssuesTexts) {
  onlyPayments({"現金"});
  ASSERT_GT(addProduct("紅茶", "4710001", 30.0f), 0);
  invoice_test::PtyPort com3;
  ASSERT_TRUE(com3.ok());
  for (int n = 1; n <= 8; ++n) clientSettings().serialPorts[n] = dir.path() + "/no-device-" + std::to_string(n);
  clientSettings().serialPorts[3] = com3.device();
  {
    InvoicePort roll;
    roll.needInvoice = true;
    roll.port = 0;  // the first port there is: COM3
    roll.init = "AB";
    roll.count = 1243;
    storeInvoicePort(roll);
    localDatabase().commit();
  }
  // The shop translates the roll's warning in the screen's language file.
  const std::string lang = openForm()->languageFilePath();
  {
    std::ofstream file(lang, std::ios::binary | std::ios::app);
    file << "\r\n[STRING]\r\nInvoiceUseTo=Roll at:\r\nInvoiceUseChange=, change it.\r\n";
    file.close();
    ASSERT_TRUE(file) << "the language file could not be written: " << lang;
  }
  registerInvoiceIssue();
  auto f = twoTeas();
  expectTenderPad("60");
  responder().expectForm("TInvoiceForm").answer([](ui::TForm& d) { d.ModalResult = ui::mrYes; });
  expectMessage("Roll at:244, change it.");
  f->pressKey(ui::vk::F3);
  orders::registerInvoiceIssuer(nullptr);
  clientSettings().serialPorts.clear();
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->ModalResult, so_result::settled) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(f->order().init + std::to_string(f->order().count), "AB1243");
  const std::string job = com3.received();
  EXPECT_NE(job.find("現金:$60"), std::string::npos) << job;
}

// A tap on a line's cell takes the keypad from the box tapped before: its
// digits then go into that cell. The name and the amount leave it where it is.
TEST_F(Checkout, ATapOnALineCellTakesTheKeypadFromTheBoxTappedBefore) {
  onlyPayments({"現金"});
  ASSERT_GT(addProduct("紅茶", "4710001", 30.0f), 0);
  auto f = twoTeas();
  f->PageControl1.setActivePageIndex(4);
  ASSERT_TRUE(f->pay.click());
  ASSERT_EQ(f->keypadTarget, &f->pay);
  // The name: the keypad still types into the box.
  ASSERT_TRUE(f->grid.clickCell(2, 1));
  f->PageControl1.setActivePageIndex(7);
  ASSERT_TRUE(f->key1.click());

  EXPECT_EQ(f->pay.Text(), "1");
  // The quantity (its pad cancelled): the keypad's digits go into the cell.
  responder().expectForm("TNumPadPForm").answer(ui::mrCancel);
  ASSERT_TRUE(f->grid.clickCell(3, 1));
  EXPECT_TRUE(responder().pending().empty());
  EXPECT_EQ(f->keypadTarget, nullptr);
  EXPECT_EQ(f->currentRow, 1);
  f->PageControl1.setActivePageIndex(7);
  ASSERT_TRUE(f->key3.click());
  EXPECT_EQ(f->grid.cell(3, 1), "3");
  EXPECT_EQ(f->order().lines[0].quantity, 3);
  EXPECT_EQ(orders::Money::parse(f->pay.Text()), orders::Money::whole(1));
}

// A till whose link goes through a relay that loses the order's INSERT or
// its answer; the server itself keeps running.
class LostCheckout : public Checkout {
 protected:
  void SetUp() override {
    relay = std::make_unique<testing_support::LinkRelay>(server.port());
    redirect = relay->port();
    Checkout::SetUp();
  }
  void TearDown() override {
    Checkout::TearDown();
    relay.reset();
  }
  // The next order's INSERT (its request or its answer) goes astray.
  void loseNextOrder(testing_support::LinkRelay::Action action) {
    relay->cutNext(INSERT, std::string("SO\0", 3), action);
  }
  std::unique_ptr<testing_support::LinkRelay> relay;
};

TEST_F(LostCheckout, ALostAnswerOrRequestPrintsNothingAndTheSecondF3SettlesTheSaleOnce) {
  onlyPayments({"現金"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  for (const auto action : {testing_support::LinkRelay::Action::loseReply,
                            testing_support::LinkRelay::Action::loseRequest}) {
    SCOPED_TRACE(action == testing_support::LinkRelay::Action::loseReply ? "answer lost" : "request lost");
    const std::int32_t number = nextNumber();
    const std::int32_t stock = stockOf(tea);
    const int receipts = printing.receipts;
    auto f = twoTeas();
    loseNextOrder(action);
    expectTenderPad("500");
    expectMessage("未能確認銷售單是否已儲存");
    f->pressKey(ui::vk::F3);
    EXPECT_EQ(f->ModalResult, 0);
    EXPECT_EQ(printing.receipts, receipts);
    EXPECT_FALSE(f->order().lines.empty());
    // F3 again: a stored order is taken as it is, a lost one sent once.
    expectMessage("請找錢 $440");
    f->pressKey(ui::vk::F3);
    EXPECT_TRUE(responder().pending().empty());
    EXPECT_EQ(f->ModalResult, so_result::settled) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(orders::orderNumberOf(f->id.Text()), number);
    EXPECT_TRUE(storedSettled(number));
    EXPECT_EQ(nextNumber(), number + 1);
    EXPECT_EQ(stockOf(tea), stock - 2);
    EXPECT_EQ(printing.receipts, receipts + 1);
  }
}

TEST_F(LostCheckout, ASaleLeftByAStoppedTillIsStoredOnceAtTheNextStart) {
  registerOrderScreens();
  onlyPayments({"現金"});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  const std::int32_t number = nextNumber();
  const std::int32_t stock = stockOf(tea);
  {
    auto f = twoTeas();
    loseNextOrder(testing_support::LinkRelay::Action::loseRequest);
    expectTenderPad("500");
    expectMessage("未能確認銷售單是否已儲存");
    f->pressKey(ui::vk::F3);
    ASSERT_EQ(f->ModalResult, 0);
  }
  // The till stops with the sale unanswered; its row survives.
  main.reset();
  localDatabase().close();
  responder().expectForm("TEmployeeLoginForm").answer([](ui::TForm& form) {
    auto& d = dynamic_cast<TEmployeeLoginForm&>(form);
    d.id.setText("ADMIN");
    d.password.setText("OPEN");
    ASSERT_TRUE(d.login.click());
  });
  main = std::make_unique<TMainForm>(nullptr);
  main->Show();
  ASSERT_FALSE(main->startupAborted);
  EXPECT_TRUE(storedSettled(number));
  EXPECT_EQ(nextNumber(), number + 1);
  EXPECT_EQ(stockOf(tea), stock - 2);
  dbCursor<PendingSale> pending;
  EXPECT_EQ(pending.selectAll(), 0);
}

// The invoice is issued but its record never gets through: the cashier is
// told once and the sale is settled; the till stopped and started again
// records the invoice on its sale at the login, and the number stays used.
TEST_F(LostCheckout, AnIssuedInvoiceThatCannotBeRecordedReachesItsSaleAtTheNextStart) {
  onlyPayments({"現金"});
  ASSERT_GT(addProduct("紅茶", "4710001", 30.0f), 0);
  eInvoicesFrom("AB", 200);
  relay->cutEvery(UPDATE, std::string("SOInvoice\0", 10), testing_support::LinkRelay::Action::loseRequest);
  std::int32_t oid = 0;
  {
    auto f = twoTeas();
    expectTenderPad("60");
    responder().expectForm("TInvoiceForm").answer([](ui::TForm& d) { d.ModalResult = ui::mrYes; });
    expectMessage("AB00000200 發票已開立, 但無法轉送到銷售單, 連線恢復後會自動轉送.");
    f->pressKey(ui::vk::F3);
    EXPECT_TRUE(responder().pending().empty());
    EXPECT_EQ(f->ModalResult, so_result::settled) << ::testing::PrintToString(responder().messages());
    oid = -f->order().orderOid;
  }
  orders::registerInvoiceIssuer(nullptr);
  ASSERT_GT(oid, 0);
  const auto invoiceOf = [this](std::int32_t so) {
    putString(con(), "SO");
    putValue<std::int32_t>(con(), so);
    EXPECT_NE(exchange(SELECT), STATUS_REFUSED);
    SO stored;
    readRecord(stored, con());
    getString(con());
    return std::string(stored.init) + std::to_string(stored.count);
  };
  EXPECT_EQ(invoiceOf(oid), "0");
  {
    dbCursor<InvoicePort> rows;
    ASSERT_GT(rows.selectAll(), 0u);
    EXPECT_EQ(rows.current()->count, 201) << "the number is never offered again";
    dbCursor<KeptInvoice> kept;
    EXPECT_EQ(kept.selectAll(), 1u);
  }

  // The link is whole again; the till starts anew.
  relay->setRule({});
  client_test::restartTill(responder(), main);
  ASSERT_FALSE(main->startupAborted);
  EXPECT_EQ(invoiceOf(oid), "AB200");
  dbCursor<KeptInvoice> kept;
  EXPECT_EQ(kept.selectAll(), 0u);
}

// ---- the touch boards ----------------------------------------------------------------------

class Boards : public BoardSeeds<SOFormTest> {
 protected:
  void SetUp() override {
    SOFormTest::SetUp();
    onlyPayments({"現金"});
    seedBoards();
  }
  void TearDown() override {
    currentSystemOption.clear();
    currentFloorPlan.clear();
    SOFormTest::TearDown();
  }
};

TEST_F(Boards, ProductTilesShowStockAndMarksAndOnlySellableTapsAdd) {
  ASSERT_GT(product({"停賣", "P1", -0.1f}), 0);
  const std::int32_t soldOut = product({"售完", "P2", 30, 0});
  ASSERT_GT(product({"清水", "P3", 10, 0, true}), 0);
  ASSERT_GT(product({"奶茶", "P4", 25, 12}), 0);
  currentFloorPlan->showQuantity = true;
  auto f = openForm();
  f->Show();
  ASSERT_EQ(f->category.cell(0, 0), "餐點");
  std::vector<std::string> tiles;
  for (int c = 0; c < f->product.ColCount(); ++c) tiles.push_back(f->product.cell(c, 0));
  const std::string face = std::to_string(static_cast<std::int32_t>(0x8000000Fu));
  EXPECT_EQ(tiles[0], "@#" + face + "@#售完##0");
  EXPECT_EQ(tiles[1], "<" + face + "@#清水##999");
  EXPECT_EQ(tiles[2], face + "@#奶茶##12");
  f->product.setDefaultRowHeight(80);
  const std::vector<ui::CanvasOp> ops = ui::headless::paint(f->product);
  auto fill = [&](int col) {
    for (const ui::CanvasOp& op : ops)
      if (op.kind == ui::CanvasOpKind::FillRect && op.rect == f->product.CellRect(col, 0)) return op.brushColor;
    return static_cast<ui::TColor>(-1);
  };
  EXPECT_EQ(fill(0), ui::clSilver);
  EXPECT_EQ(fill(1), ui::clYellow);
  std::vector<std::string> purple;
  for (const ui::CanvasOp& op : ops)
    if (op.kind == ui::CanvasOpKind::TextOut && op.font.Color == ui::clPurple) {
      purple.push_back(op.text);
      if (op.text == "n") {
        const ui::TRect cell = f->product.CellRect(1, 0);
        EXPECT_GT(op.x, cell.Left + cell.Width() / 2);
        EXPECT_GT(op.y, cell.Top + cell.Height() / 2);
      }
    }
  EXPECT_EQ(purple, (std::vector<std::string>{"n", "12"}));
  // Sold out: a tap does nothing, unless the shop sells below zero.
  ASSERT_TRUE(f->product.clickCell(0, 0));
  EXPECT_TRUE(f->grid.cell(0, 1).empty());
  currentSystemOption->allowNegative = true;
  ASSERT_TRUE(f->product.clickCell(0, 0));
  EXPECT_EQ(f->grid.cell(0, 1), std::to_string(soldOut));
  // With zeroNoShow the sold-out product has no tile.
  currentSystemOption->zeroNoShow = true;
  ASSERT_TRUE(f->productPanel.click());
  EXPECT_EQ(f->product.cell(0, 0), "<" + face + "@#清水##999");
}

TEST_F(Boards, ATapAddsTheFirstOfTwoNamesakesAndAProductWithoutBarcodeFromItsRow) {
  const std::int32_t first = product({"拿鐵", "L1", 40});
  ASSERT_GT(product({"拿鐵", "L2", 45}), 0);
  const std::int32_t bare = product({"散裝糖", "", 12});
  ASSERT_GT(bare, 0);
  auto f = openForm();
  f->Show();
  ASSERT_EQ(f->product.cell(0, 0).find("拿鐵"), f->product.cell(0, 0).find("@#") + 2);
  ASSERT_TRUE(f->product.clickCell(1, 0));
  EXPECT_EQ(f->grid.cell(0, 1), std::to_string(first));
  EXPECT_EQ(f->grid.cell(4, 1), "40.00");
  // No barcode: the line comes from the picker's row, not the payment page.
  ASSERT_TRUE(f->product.clickCell(2, 0));
  EXPECT_EQ(f->grid.cell(0, 2), std::to_string(bare));
  EXPECT_EQ(f->grid.cell(2, 2), "散裝糖");
  EXPECT_EQ(f->grid.cell(4, 2), "12.00");
  EXPECT_EQ(f->totalAmount.Text(), "52.00");
  EXPECT_NE(f->PageControl1.ActivePageIndex(), 1);
}

TEST_F(Boards, ASetMealComesWholeAsANewSetWithoutItsHiddenLineAndItsLastChoiceSubstitutes) {
  ProductBrand drinks;
  drinks.name = "飲品類";
  const std::int32_t brand = admin->insert("ProductBrand", drinks);
  ASSERT_GT(brand, 0);
  visitCodeTable(&TMainSetupForm::productBrandButton, "TProductBrandListForm", "飲品類");
  const std::int32_t rice = product({"白飯", "S1", 20});
  const std::int32_t soup = product({"例湯", "S2", 15});
  const std::int32_t sauce = product({"醬汁", "S3", 5});
  const std::int32_t tea = product({"檸茶", "S4", 12, 100, false, 0, {}, brand});
  const std::int32_t coffee = product({"咖啡", "S5", 18, 100, false, 5, {}, brand});
  ASSERT_GT(coffee, 0);
  ASSERT_GT(setMeal("午餐", "A餐", {{rice, 1, 50}, {sauce, 1, 3, true}, {soup, 1, 0}, {tea, 2, 10}}), 0);
  currentSystemOption->packageInputQ = true;
  auto f = openForm();
  f->Show();
  ASSERT_TRUE(f->packagePanel.click());
  EXPECT_EQ(f->category.cell(0, 0), "午餐");
  EXPECT_EQ(f->category.Color, static_cast<ui::TColor>(13565951));
  const auto [mc, mr] = cellOf(f->product, "A餐");
  ASSERT_GE(mc, 0) << f->product.cell(0, 0);
  expectPad("2");
  ASSERT_TRUE(f->product.clickCell(mc, mr));
  EXPECT_EQ(column(f->grid, 2), (std::vector<std::string>{"白飯", "例湯", "檸茶"}));
  EXPECT_EQ(column(f->grid, 3), (std::vector<std::string>{"2", "2", "4"}));
  EXPECT_EQ(column(f->grid, 15), (std::vector<std::string>{"1", "1", "1"}));
  EXPECT_EQ(column(f->grid, 6), (std::vector<std::string>{"-1", "-1", "-1"}));
  EXPECT_EQ(f->totalAmount.Text(), "140.00");
  // A tap on the last line shows the products of its type; the one tapped
  // takes its place at its set price plus the surcharge, and the category
  // board is loaded again.
  ASSERT_TRUE(f->grid.clickCell(2, 3));
  EXPECT_EQ(f->currentRow, 3);
  EXPECT_TRUE(f->packagePanelActive);
  const auto [cc, cr] = cellOf(f->product, "咖啡");
  ASSERT_GE(cc, 0) << f->product.cell(0, 0);
  EXPECT_GE(cellOf(f->product, "檸茶").first, 0);
  EXPECT_LT(cellOf(f->product, "白飯").first, 0);
  ASSERT_TRUE(f->product.clickCell(cc, cr));
  EXPECT_EQ(f->grid.cell(0, 3), std::to_string(coffee));
  EXPECT_EQ(f->grid.cell(4, 3), "15.00");
  EXPECT_EQ(f->grid.cell(15, 3), "1");
  EXPECT_EQ(f->category.cell(0, 0), "午餐");
  EXPECT_FALSE(f->packageSlotMode);
  // The same set meal again is set 2.
  expectPad("1");
  ASSERT_TRUE(f->product.clickCell(mc, mr));
  EXPECT_EQ(column(f->grid, 15), (std::vector<std::string>{"1", "1", "1", "2", "2", "2"}));
}

// A press on a set line's name while 套餐 is down: where the line's category
// chooses through the quick-select dialog, the product chosen there takes
// the line's place at the set's price plus its surcharge, and the sale is
// stored so.
TEST_F(Boards, ASetMealOnTheProductBoardTakesFreeLinesAndAWholeOrderDiscountMealItsRate) {
  const std::int32_t rice = product({"白飯", "S1", 20});
  const std::int32_t soup = product({"例湯", "S2", 15});
  const std::int32_t rate = product({"九折", "D9", -0.9f});
  ASSERT_GT(setMeal("午餐", "B餐", {{rice, 1, 50}, {soup, 1, 0}}), 0);
  ASSERT_GT(setMeal("午餐", "折扣餐", {{rice, 1, 100}, {rate, 1, -0.9f}}), 0);
  currentSystemOption->listPackage = true;
  auto f = openForm();
  f->Show();
  // The set meals follow the products on the board, by name.
  int meal = -1;
  for (int c = 0; c < f->product.ColCount(); ++c)
    if (f->product.cell(c, 0) == "B餐") meal = c;
  ASSERT_GE(meal, 0);
  ASSERT_TRUE(f->product.clickCell(meal, 0));
  EXPECT_EQ(column(f->grid, 2), (std::vector<std::string>{"白飯", "例湯"}));
  EXPECT_EQ(column(f->grid, 15), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(f->totalAmount.Text(), "50.00");
  // A set meal whose last line is a rate of the order: that line goes
  // through item entry as the whole-order discount.
  f->clearOrder();
  ASSERT_TRUE(f->packagePanel.click());
  const auto [dc, dr] = cellOf(f->product, "折扣餐");
  ASSERT_GE(dc, 0);
  ASSERT_TRUE(f->product.clickCell(dc, dr));
  EXPECT_EQ(column(f->grid, 2), (std::vector<std::string>{"白飯", "九折"}));
  EXPECT_EQ(f->grid.cell(6, 2), "-1");
  EXPECT_EQ(f->totalAmount.Text(), "90.00");
}

TEST_F(Boards, AQuickSelectCategoryChoosesThroughTheDialog) {
  ProductCategory drinks;
  drinks.name = "奶茶類";
  drinks.quickSelect = true;
  putString(con(), "ProductCategory");
  writeRecord(drinks, con());
  putValue<std::int32_t>(con(), 0);
  const std::int32_t cat = exchange(INSERT);
  ASSERT_GT(cat, 0);
  visitCodeTable(&TMainSetupForm::productCategoryButton, "TProductCategoryListForm", "奶茶類");
  productCategory = cat;  // the products below are of this category
  const std::int32_t large = product({"大 奶茶", "M1", 30});
  ASSERT_GT(product({"小 奶茶", "M2", 25}), 0);
  auto f = openForm();
  f->Show();
  int at = -1;
  for (int c = 0; c < f->category.ColCount(); ++c)
    if (f->category.cell(c, 0) == "奶茶類") at = c;
  ASSERT_GE(at, 0);
  responder().expectForm("快速選擇").answer([](ui::TForm& form) {
    auto& q = dynamic_cast<TQuickSelectForm&>(form);
    ASSERT_TRUE(q.product.clickCell(0, 0));
    ASSERT_TRUE(q.category.clickCell(0, 0));  // "大"
  });
  ASSERT_TRUE(f->category.clickCell(at, 0));
  EXPECT_EQ(f->grid.cell(0, 1), std::to_string(large));
  EXPECT_EQ(f->totalAmount.Text(), "30.00");
}

TEST_F(Boards, AProductTappedShowsItsPhotoWhichATapViewsLarge) {
  ui::TBitmap picture;
  picture.setSize(8, 6);
  const std::string jpeg = ui::encodeJpeg(picture);
  ASSERT_GT(product({"蛋撻", "E1", 8, 100, false, 0, jpeg}), 0);
  ASSERT_GT(product({"無圖", "E2", 8}), 0);
  currentSystemOption->showPhoto = true;
  auto f = openForm();
  f->Show();
  ASSERT_TRUE(f->product.clickCell(0, 0));
  ASSERT_FALSE(f->photo.Picture.Empty());
  // The server keeps its own size of the picture; the shape stays.
  const ui::TBitmap& shown = f->photo.Picture.Bitmap;
  EXPECT_EQ(shown.Width() * 6, shown.Height() * 8);
  responder().expectForm("TImageScanForm").answer([](ui::TForm& form) {
    auto& viewer = dynamic_cast<TImageScanForm&>(form);
    EXPECT_FALSE(viewer.Image.Picture.Empty());
    EXPECT_FALSE(viewer.saveButton.Visible);
    EXPECT_FALSE(viewer.scanButton.Visible);
    form.ModalResult = ui::mrCancel;
  });
  f->photoClick(&f->photo);
  // A product without a photo clears it.
  ASSERT_TRUE(f->product.clickCell(1, 0));
  EXPECT_TRUE(f->photo.Picture.Empty());
}

TEST_F(Boards, WithPackagePopTheSetMealScreenOpensAndThePanelStays) {
  const std::int32_t rice = product({"白飯", "S1", 20});
  currentSystemOption->packagePop = true;
  auto f = openForm();
  f->Show();
  responder().expectForm("TSOTForm").answer([rice](ui::TForm& form) {
    auto& s = dynamic_cast<TSOTForm&>(form);
    orders::OrderLine l;
    l.product = rice;
    l.name = "白飯";
    l.quantity = 1;
    l.price = l.actualPrice = l.listPrice = orders::Money::parse("20");
    s.order().lines = {l};
    form.ModalResult = ui::mrOk;
  });
  ASSERT_TRUE(f->packagePanel.click());
  EXPECT_TRUE(f->productPanelActive);
  EXPECT_FALSE(f->packagePanelActive);
  EXPECT_EQ(f->category.Color, static_cast<ui::TColor>(12910532));
  EXPECT_EQ(f->grid.cell(0, 1), std::to_string(rice));
  EXPECT_EQ(f->grid.cell(15, 1), "1");
  EXPECT_EQ(f->totalAmount.Text(), "20.00");
}

// ---- held orders -----------------------------------------------------------------------------

class HeldOrders : public Boards {
 protected:
  // A held order of one line stored by another till, in a sales category
  // and for a seat; its object id.
  std::int32_t hold(std::int32_t product, const char* price, const std::string& category, const std::string& seat = "",
                    std::int32_t package = 0) {
    holdAtSeat([&](TSOForm& other) {
      for (std::size_t i = 0; i < other.soCategory.Items.size(); ++i) {
        if (other.soCategory.Items[i] != category) continue;
        // The category's button, as the cashier taps it.
        ASSERT_TRUE(other.catGrid.clickCell(static_cast<int>(i), 0));
      }
      other.order().lines.push_back(lineOf(product, price));
      other.order().lines.back().package = package;
      other.seatNo.setText(seat);
      other.order().seatNo = seat;
    });
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
    // The held order not seen before.
    for (std::int32_t oid = 1; oid < 100000; ++oid) {
      if (seenHeldOrders.count(oid) == 0 && heldOrderStored(oid)) {
        seenHeldOrders.insert(oid);
        return oid;
      }
    }
    return 0;
  }
};

TEST_F(HeldOrders, TheButtonListsHeldOrdersOnTheBoardByKindAndACellLoadsItsOrder) {
  onlySoCategories({"堂食", "自取"});
  const std::int32_t tea = product({"紅茶", "T1", 30});
  const std::int32_t dineIn = hold(tea, "30", "堂食");
  const std::int32_t pickUp = hold(tea, "30", "自取");
  ASSERT_GT(dineIn, 0);
  ASSERT_GT(pickUp, 0);
  const std::string pickUpNumber = heldNumberOf(pickUp);
  // The seat "堂食 3" of the main window's seat map.
  seatRow({"堂食 3", "自取 1"});
  currentEmployee->toOnly = true;  // the held-order button shows
  const std::string dineInNumber = heldNumberOf(dineIn);
  responder().expectForm("TSOForm").answer([&](ui::TForm& s) {
    auto& f = dynamic_cast<TSOForm&>(s);
    // A new order on a dine-in seat: only dine-in held orders.
    EXPECT_EQ(f.product.cell(0, 0).substr(0, dineInNumber.size() + 2), dineInNumber + "@@");
    EXPECT_EQ(f.product.cell(1, 0), "");
    // The button asks for every held order of the branch.
    ASSERT_TRUE(f.toButton.click());
    int pc = -1;
    const int pr = 0;
    for (int c = 0; c < f.product.ColCount(); ++c)
      if (f.product.cell(c, 0).starts_with(pickUpNumber + "@@")) pc = c;
    ASSERT_GE(pc, 0);
    EXPECT_EQ(f.product.cell(pc == 0 ? 1 : 0, 0).substr(0, 6), dineInNumber + "@@");
    ASSERT_EQ(f.product.cell(pc, pr).substr(0, pickUpNumber.size() + 2), pickUpNumber + "@@");
    EXPECT_NE(f.product.cell(pc, pr).find("@#"), std::string::npos);
    const std::vector<ui::CanvasOp> ops = ui::headless::paint(f.product);
    bool drawn = false;
    for (const ui::CanvasOp& op : ops) {
      if (op.kind == ui::CanvasOpKind::FillRect && op.rect == f.product.CellRect(pc, pr))
        EXPECT_EQ(op.brushColor, ui::clYellow);
      if (op.kind == ui::CanvasOpKind::TextOut && op.text == "自取 " + pickUpNumber) drawn = true;
    }
    EXPECT_TRUE(drawn);
    // A held-order cell loads its order by its number.
    ASSERT_TRUE(f.product.clickCell(pc, pr));
    ASSERT_EQ(f.order().heldOrderIds, std::vector<std::int32_t>{pickUp});
    EXPECT_EQ(f.grid.cell(0, 1), std::to_string(tea));
    EXPECT_EQ(f.toButton.Caption, "刪除暫存單");
    f.ModalResult = so_result::cancelled;
  });
  main->openSeat(0, 0);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  // Nothing saved: the held order stays on the server.
  EXPECT_EQ(heldNumberOf(pickUp), pickUpNumber);
}

TEST_F(HeldOrders, WithToShowTheChooserListsThemAndAnEmptyOneIsNotShown) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  const std::int32_t held = hold(tea, "30", "");
  currentEmployee->toOnly = true;
  currentSystemOption->toShow = true;
  auto f = openForm();
  responder().expectForm("TTOListForm").answer([](ui::TForm& form) {
    auto& chooser = dynamic_cast<TTOListForm&>(form);
    EXPECT_EQ(chooser.Caption, "銷售暫存單");
    EXPECT_EQ(chooser.grid.cell(0, 0), "條碼");
    ASSERT_EQ(chooser.grid.RowCount(), 2);
    chooser.grid.setRow(1);
    form.ModalResult = ui::mrOk;
  });
  f->Show();
  EXPECT_EQ(f->order().heldOrderIds, std::vector<std::int32_t>{held});
  // No held order: the chooser does not show.
  ASSERT_EQ(remove("TO", held), STATUS_DONE);
  auto g = openForm();
  g->Show();
  EXPECT_TRUE(g->order().heldOrderIds.empty());
}

TEST_F(HeldOrders, DeletingTheLoadedHeldOrdersSaysWhichTheServerKeptAndClearsTheScreen) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  const std::int32_t first = hold(tea, "30", "");
  const std::int32_t second = hold(tea, "30", "");
  auto f = openForm();
  f->Show();
  for (std::int32_t held : {first, second}) {
    f->barcode.setText(heldNumberOf(held));
    f->barcode.pressKey(ui::vk::Return);
  }
  ASSERT_EQ(f->order().heldOrderIds.size(), 2u);
  ASSERT_EQ(remove("TO", first), STATUS_DONE);  // gone meanwhile: the server refuses it
  f->toButton.Visible = true;
  ASSERT_EQ(f->toButton.Caption, "刪除暫存單");
  expectQuestion("刪除個暫存單2?", ui::mrOk);
  expectMessage("無法刪除1個暫存單.");
  ASSERT_TRUE(f->toButton.click());
  EXPECT_FALSE(heldOrderStored(second));
  EXPECT_TRUE(f->order().heldOrderIds.empty());
  EXPECT_TRUE(f->order().lines.empty());
  EXPECT_EQ(f->toButton.Caption, "顯示暫存單");
}

// ---- the set-meal entry screen ----------------------------------------------------------------

// TSOTForm as the sales screen's set-meal panel opens it: the opener's
// branch list and link, then scans, taps and pads as the cashier gives them.
class SetMealScreen : public HeldOrders {
 protected:
  std::unique_ptr<TSOTForm> openSetMeal() {
    auto opener = openForm();
    auto s = std::make_unique<TSOTForm>(main.get());
    s->branch.Items = opener->branch.Items;
    s->branch.setItemIndex(opener->branch.ItemIndex());
    s->link = opener->link;
    s->Show();
    return s;
  }
  static void scan(TSOTForm& s, const std::string& code) {
    s.barcode.setText(code);
    s.barcode.pressKey(ui::vk::Return);
  }
  // The grid's column `col` over the line rows.
  static std::vector<std::string> column(const TSOTForm& s, int col) {
    std::vector<std::string> texts;
    for (int r = 1; r < s.grid.RowCount(); ++r)
      if (!s.grid.cell(0, r).empty()) texts.push_back(s.grid.cell(col, r));
    return texts;
  }
};

// Ctrl+A on a touch till opens the touch chooser on the order and the
// set-meal screens alike; its product goes on the order, Cancel adds none.
TEST_F(SetMealScreen, CtrlAOnATouchTillTakesTheTouchChoosersProduct) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  currentSystemOption->soTouch = true;
  const auto tapTea = [](ui::TForm& form) {
    auto& t = dynamic_cast<TSOTouchForm&>(form);
    for (int r = 0; r < t.productGrid.RowCount(); ++r)
      for (int c = 0; c < t.productGrid.ColCount(); ++c)
        if (t.productGrid.cell(c, r) == "紅茶") ASSERT_TRUE(t.productGrid.clickCell(c, r));
  };
  const auto drive = [&](TSOForm& f) {
    responder().expectForm("銷售貨品觸選").answer(tapTea);
    f.pressKey('A', ui::ssCtrl);
    EXPECT_TRUE(responder().pending().empty());
    EXPECT_EQ(f.grid.cell(0, 1), std::to_string(tea));
    EXPECT_EQ(f.grid.cell(2, 1), "紅茶");
    responder().expectForm("銷售貨品觸選").answer(ui::mrCancel);
    f.pressKey('A', ui::ssCtrl);
    EXPECT_TRUE(responder().pending().empty());
    EXPECT_EQ(f.grid.cell(0, 2), "");
  };
  {
    SCOPED_TRACE("order screen");
    auto f = openForm();
    f->Show();
    drive(*f);
    f->ModalResult = ui::mrCancel;
  }
  {
    SCOPED_TRACE("set-meal screen");
    auto s = openSetMeal();
    drive(*s);
    s->ModalResult = ui::mrCancel;
  }
  currentSystemOption->soTouch = false;
}

TEST_F(SetMealScreen, SaveNeedsALineAndTheOpenerTakesExactlyItsRows) {
  const std::int32_t rice = product({"白飯", "S1", 20});
  currentSystemOption->packagePop = true;
  auto f = openForm();
  f->Show();
  responder().expectForm("TSOTForm").answer([this, rice](ui::TForm& form) {
    auto& s = dynamic_cast<TSOTForm&>(form);
    EXPECT_EQ(s.Caption, "輸入套餐");
    EXPECT_FALSE(s.savePrintButton.Visible);
    EXPECT_FALSE(s.toButton.Visible);
    EXPECT_EQ(s.order().orderOid, 0);
    // Nothing entered: refused, the screen stays.
    expectMessage("未選貨品.");
    ASSERT_TRUE(s.saveButton.click());
    EXPECT_EQ(s.ModalResult, 0);
    scan(s, "S1");
    EXPECT_EQ(s.grid.cell(0, 1), std::to_string(rice));
    // The set-meal screen shows its amounts in the compact form.
    EXPECT_EQ(s.grid.cell(4, 1), "20");
    EXPECT_EQ(s.totalAmount.Text(), "20");
    EXPECT_EQ(s.orgAmount.Text(), "20");
    ASSERT_TRUE(s.saveButton.click());
    EXPECT_EQ(s.ModalResult, ui::mrOk);
  });
  ASSERT_TRUE(f->packagePanel.click());
  ASSERT_EQ(f->order().lines.size(), 1u);
  EXPECT_EQ(f->grid.cell(0, 1), std::to_string(rice));
  EXPECT_EQ(f->grid.cell(3, 1), "1");
  EXPECT_EQ(f->grid.cell(15, 1), "1");
  EXPECT_EQ(f->totalAmount.Text(), "20.00");
  // The set-meal panel of the set-meal screen itself opens no further screen.
  auto s = openSetMeal();
  ASSERT_TRUE(s->packagePanel.click());
  EXPECT_TRUE(s->packagePanelActive);
}

TEST_F(SetMealScreen, ASetMealIsSettledWhateverNumbersAnotherBranchOfTheChainUsed) {
  const std::int32_t rice = product({"白飯", "S1", 20});
  ASSERT_GT(rice, 0);
  onlyPayments({"現金"});
  currentSystemOption->packagePop = true;
  // A busier branch of the chain already used this branch's next three.
  ASSERT_GT(admin->sellNextNumbersElsewhere(branchOids.front(), 3), 0);
  putString(con(), "SO_NextID");
  putValue<std::int32_t>(con(), branchOids.front());
  const std::int32_t next = exchange(SELECT);
  auto f = openForm();
  f->Show();
  responder().expectForm("TSOTForm").answer([](ui::TForm& form) {
    auto& s = dynamic_cast<TSOTForm&>(form);
    scan(s, "S1");
    ASSERT_TRUE(s.saveButton.click());
  });
  ASSERT_TRUE(f->packagePanel.click());
  ASSERT_EQ(f->order().lines.size(), 1u);
  responder().expectForm("TNumPadPForm").answer([](ui::TForm& form) {
    auto& pad = dynamic_cast<TNumPadPForm&>(form);
    pad.num.setText("100");
    ASSERT_TRUE(pad.YesButton.click());
  });
  expectMessage("請找錢 $80");
  f->pressKey(ui::vk::F3);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  ASSERT_EQ(f->ModalResult, so_result::settled) << ::testing::PrintToString(responder().messages());
  const std::int32_t oid = -f->order().orderOid;
  ASSERT_GT(oid, 0);
  putString(con(), "SO");
  putValue<std::int32_t>(con(), oid);
  ASSERT_NE(exchange(SELECT), STATUS_REFUSED);
  SO stored;
  readRecord(stored, con());
  EXPECT_TRUE(stored.completed);
  EXPECT_EQ(stored.id, next);
  EXPECT_EQ(orders::orderNumberOf(f->id.Text()), next);
  putString(con(), "SO_NextID");
  putValue<std::int32_t>(con(), branchOids.front());
  EXPECT_EQ(exchange(SELECT), next + 1);  // one sale, not two
}

TEST_F(SetMealScreen, TheOptionPanelKeepsTheOptionGridAsItIsAndThePagesFollowIt) {
  auto s = openSetMeal();
  for (bool shown : {false, true}) {
    s->option.Visible = shown;
    s->PageControl1.Visible = !shown;
    s->optionPanelClick(&s->optionPanel);
    EXPECT_EQ(s->option.Visible, shown);
    EXPECT_EQ(s->upOption.Visible, shown);
    EXPECT_EQ(s->PageControl1.Visible, !shown);
  }
  // The sales screen's option panel shows the grid.
  auto f = openForm();
  f->Show();
  f->option.Visible = false;
  f->optionPanelClick(&f->optionPanel);
  EXPECT_TRUE(f->option.Visible);
}

TEST_F(SetMealScreen, ItsDiscountBoxNeedsTheOpenersMaskAndItsBarcodePadKeepsTheOptionGrid) {
  const std::int32_t table = product({"桌號品", "T123", 5});
  ASSERT_GT(table, 0);
  auto s = openSetMeal();
  // The openers give the screen no rights: the discount pad does not open.
  EXPECT_FALSE(s->discountRate.Enabled);
  s->Label8Click(&s->Label8);
  EXPECT_TRUE(responder().pending().empty());
  // The barcode pad: three characters are a table's code; the option grid
  // stays as it is.
  s->option.Visible = false;
  // (The payment pad in text mode, as on the alternate screen.)
  responder().expectForm("TNumPadPForm").answer([](ui::TForm& form) {
    dynamic_cast<TNumPadPForm&>(form).num.setText("123");
    form.ModalResult = ui::mrOk;
  });
  s->barcodeLabelClick(&s->barcodeLabel);
  EXPECT_EQ(s->grid.cell(0, 1), std::to_string(table));
}

TEST_F(SetMealScreen, PriceBarcodesPutTheirPriceOnlyOnTheirLine) {
  const std::int32_t six = product({"秤重六", "123456", 10});
  const std::int32_t four = product({"秤重四", "1234", 10});
  const std::int32_t twelve = product({"十二碼", "912345601234", 15});
  struct Case {
    bool barcode9, barcode947;
    const char* code;
    std::int32_t product;
    const char* price;
    const char* mark;  // column 6: "0" for a line priced by its code
  } cases[] = {
      {true, false, "9123456012345", six, "1,234", "0"},
      {false, true, "9123456012345", four, "5,601,234", "0"},
      {true, true, "912345601234", twelve, "15", nullptr},  // 12 characters: looked up as it stands
  };
  for (const Case& c : cases) {
    currentSystemOption->barcode9 = c.barcode9;
    currentSystemOption->barcode947 = c.barcode947;
    auto s = openSetMeal();
    scan(*s, c.code);
    SCOPED_TRACE(c.code);
    ASSERT_EQ(column(*s, 0), std::vector<std::string>{std::to_string(c.product)});
    EXPECT_EQ(s->grid.cell(4, 1), c.price);
    if (c.mark != nullptr) EXPECT_EQ(s->grid.cell(6, 1), c.mark);
    EXPECT_EQ(s->totalAmount.Text(), c.price);
  }
}

TEST_F(SetMealScreen, DiscountPricesAndMergedScans) {
  product({"套餐主菜", "M1", 200});
  product({"九折", "D90", -0.9f});
  product({"全免", "F00", -0.01f});
  const std::int32_t tea = product({"紅茶", "T1", 30});
  {
    auto s = openSetMeal();
    scan(*s, "M1");
    scan(*s, "D90");
    EXPECT_EQ(column(*s, 4), (std::vector<std::string>{"200", "-20"}));
    EXPECT_EQ(s->grid.cell(6, 2), "-1");
    EXPECT_EQ(s->totalAmount.Text(), "180");
  }
  {
    auto s = openSetMeal();
    scan(*s, "M1");
    scan(*s, "F00");
    EXPECT_EQ(column(*s, 4), (std::vector<std::string>{"200", "-200"}));
    EXPECT_EQ(s->totalAmount.Text(), "0");
  }
  currentSystemOption->sellSameLine = true;
  auto s = openSetMeal();
  scan(*s, "T1");
  scan(*s, "T1");
  EXPECT_EQ(column(*s, 0), std::vector<std::string>{std::to_string(tea)});
  EXPECT_EQ(s->grid.cell(3, 1), "2");
  EXPECT_EQ(s->totalAmount.Text(), "60");
  // A line whose ticket is off takes no more pieces: a second line.
  s->grid.setLeftCol(10);
  ASSERT_TRUE(s->grid.clickCell(13, 1));
  ASSERT_EQ(s->grid.cell(13, 1), "N");
  scan(*s, "T1");
  EXPECT_EQ(column(*s, 3), (std::vector<std::string>{"2", "1"}));
}

TEST_F(SetMealScreen, AHeldOrderBringsItsLinesAndKeepsTheAmountsReceived) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  const std::int32_t coffee = product({"咖啡", "C1", 45});
  const std::int32_t held = hold(tea, "30", "");
  ASSERT_GT(held, 0);
  const std::string number = heldNumberOf(held);
  {
    currentSystemOption->toAppend = false;
    auto s = openSetMeal();
    scan(*s, "C1");
    scan(*s, number);
    EXPECT_EQ(column(*s, 0), std::vector<std::string>{std::to_string(tea)});
    EXPECT_EQ(s->tid.Text(), number);
    EXPECT_EQ(s->order().heldOrderIds, std::vector<std::int32_t>{held});
  }
  currentSystemOption->toAppend = true;
  auto s = openSetMeal();
  scan(*s, "C1");
  // The cashier has taken 500 already.
  s->receive.Enabled = false;
  s->receive.setText("500");
  scan(*s, number);
  s->receive.Enabled = true;
  EXPECT_EQ(column(*s, 0), (std::vector<std::string>{std::to_string(coffee), std::to_string(tea)}));
  EXPECT_EQ(s->receive.Text(), "500");
  EXPECT_EQ(s->change.Text(), "425");
  expectMessage("此暫存單已加入, 不能再加入.");
  scan(*s, number);
  EXPECT_EQ(s->barcode.Text(), number);
  EXPECT_EQ(column(*s, 0).size(), 2u);
}

TEST_F(SetMealScreen, ASetTakesItsFirstLinesQuantityAndGoesWholeRenumbered) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  auto setOf = [&](std::vector<std::int32_t> groups) {
    auto s = openSetMeal();
    for (std::int32_t g : groups) {
      s->order().lines.push_back(lineOf(tea, "30"));
      s->order().lines.back().package = g;
      s->order().lines.back().mark = 5;
    }
    s->order().lines[1].quantity = 3;
    s->recomputeTotals();
    s->showFigures();
    s->grid.setRowCount(static_cast<int>(groups.size()) + 1);
    for (std::size_t i = 0; i < groups.size(); ++i)
      for (int c = 0; c < 16; ++c)
        s->grid.Cells[c][static_cast<int>(i) + 1] = orders::lineCells(s->order().lines[i], 2)[c];
    return s;
  };
  {
    // The first line of a set to 2: its whole set takes 2.
    auto s = setOf({1, 1, 2});
    expectPad("2");
    ASSERT_TRUE(s->grid.clickCell(3, 1));
    EXPECT_EQ(column(*s, 3), (std::vector<std::string>{"2", "2", "1"}));
  }
  struct Case {
    std::vector<std::int32_t> groups;
    int removedRow;
    std::vector<std::string> left;
  } cases[] = {
      // The first line of the second of three sets goes with its set.
      {{1, 1, 2, 2, 3}, 3, {"1", "1", "2"}},
      // With an ordinary line first the sets count on from 2.
      {{0, 1, 2, 2, 3}, 3, {"0", "2", "3"}},
  };
  for (const Case& c : cases) {
    auto s = setOf(c.groups);
    s->currentRow = c.removedRow;
    ASSERT_TRUE(s->removeLine.click());
    EXPECT_EQ(column(*s, 15), c.left);
  }
}

TEST_F(SetMealScreen, BoardsByItsOwnTableAndClosingStoresTheLayout) {
  const struct {
    int width;
    bool drinkMode;
    int columns, columnWidth, rowHeight;
  } cases[] = {{1920, true, 12, 112, 50}, {1900, true, 10, 75, 40}, {1920, false, 7, 190, 80},
               {1900, false, 5, 140, 80}, {1200, true, 8, 60, 35}};
  for (const auto& c : cases) {
    ui::Screen().Width = c.width;
    currentSystemOption.record.drinkMode = c.drinkMode;
    auto s = openSetMeal();
    SCOPED_TRACE(std::to_string(c.width) + (c.drinkMode ? " drinks" : ""));
    EXPECT_EQ(s->product.ColCount(), c.columns);
    EXPECT_EQ(s->product.ColWidths.front(), c.columnWidth);
    EXPECT_EQ(s->category.DefaultRowHeight(), c.rowHeight);
  }
  currentSystemOption.record.drinkMode = false;
  {
    auto s = openSetMeal();
    EXPECT_EQ(s->grid.ColWidths[15], 0);
    ASSERT_TRUE(s->Splitter1.dragBy(30));
    s->grid.ColWidths[2] = 170;
    s->Close();  // no question: the set-meal screen keeps what it was left with
  }
  const std::map<int, int> stored = storedLayout();
  ASSERT_EQ(stored.size(), 18u);
  EXPECT_EQ(stored.at(2), 170);
  EXPECT_EQ(stored.at(-1), 130);
  EXPECT_EQ(stored.count(-2), 1u);
}

// ---- the night-market screen --------------------------------------------------------------------

class NightMarket : public HeldOrders {
 protected:
  std::unique_ptr<TSOSForm> openNight() {
    auto f = std::make_unique<TSOSForm>(main.get());
    f->prepareOpening(main->branch.ItemIndex());
    return f;
  }
  static void scan(TSOSForm& f, const std::string& code) {
    f.barcode.setText(code);
    f.barcode.pressKey(ui::vk::Return);
  }
};

TEST_F(NightMarket, TheSeatMapGetsItForUseSOSAndItShowsFifteenColumns) {
  registerOrderScreens();
  auto screen = makeOrderScreen(OrderScreenKind::nightMarket, main.get());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->kind(), OrderScreenKind::nightMarket);
  EXPECT_STREQ(screen->form().ClassName(), "TSOSForm");
  onlyPayments({"現金", "信用卡", "禮券"});
  auto f = openNight();
  f->Show();
  EXPECT_EQ(f->grid.ColCount(), 15);
  EXPECT_EQ(f->grid.cell(7, 0), "費用");
  EXPECT_EQ(f->productPanel.Caption, "散叫");
  EXPECT_EQ(f->payment.ItemIndex(), 0);
  EXPECT_EQ(f->payment2.ItemIndex(), 1);
  EXPECT_EQ(f->payment3.ItemIndex(), 2);
}

TEST_F(NightMarket, CancelAsksWhileThereAreLinesAndAHoldOnlyEmployeeSeesTheHeldOrders) {
  product({"紅茶", "T1", 30});
  {
    auto f = openNight();
    f->Show();
    scan(*f, "T1");
    expectQuestion("清除以上銷售資料?", ui::mrCancel);
    f->cancelAction.Execute();
    EXPECT_EQ(f->ModalResult, 0);
    EXPECT_EQ(f->order().lines.size(), 1u);
    expectQuestion("清除以上銷售資料?", ui::mrOk);
    f->cancelAction.Execute();
    EXPECT_EQ(f->ModalResult, 0);
    EXPECT_TRUE(f->order().lines.empty());
    f->cancelAction.Execute();
    EXPECT_EQ(f->ModalResult, ui::mrCancel);
  }
  currentEmployee->toOnly = true;
  auto f = openNight();
  f->Show();
  EXPECT_EQ(f->product.Width, 985);
  EXPECT_EQ(f->product.Height, 417);
  EXPECT_EQ(f->product.DefaultColWidth, 180);
  EXPECT_EQ(f->product.DefaultRowHeight(), 80);
  EXPECT_TRUE(f->toButton.Visible);
  EXPECT_FALSE(f->savePrintButton.Visible);
}

TEST_F(NightMarket, ScansJoinLinesTotalsShowDecimalsAndARemovalKeepsTheRows) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  const std::int32_t cake = product({"蛋糕", "C1", 45});
  auto f = openNight();
  f->Show();
  scan(*f, "T1");
  scan(*f, "T1");
  scan(*f, "C1");
  ASSERT_EQ(f->order().lines.size(), 2u);
  EXPECT_EQ(f->grid.cell(0, 1), std::to_string(tea));
  EXPECT_EQ(f->grid.cell(3, 1), "2");
  EXPECT_EQ(f->grid.cell(5, 1), "60");
  EXPECT_EQ(f->totalAmount.Text(), "105.00");
  EXPECT_EQ(f->totalTitle.Caption, "總數量: 3 總金額: 105.00");
  // Removing asks each time; the grid keeps its rows, the last one free.
  const int rows = f->grid.RowCount();
  ASSERT_TRUE(f->grid.clickCell(0, 1));  // the tea's line tapped
  expectQuestion("刪除貨品 '紅茶' 嗎?", ui::mrOk);
  ASSERT_TRUE(f->removeLine.click());
  EXPECT_EQ(f->grid.RowCount(), rows);
  EXPECT_EQ(f->grid.cell(0, 1), std::to_string(cake));
  EXPECT_EQ(f->grid.cell(0, 2), "");
  EXPECT_EQ(f->totalAmount.Text(), "45.00");
  // The freed row takes the next scan.
  scan(*f, "T1");
  EXPECT_EQ(f->grid.cell(0, 2), std::to_string(tea));
  EXPECT_EQ(f->grid.RowCount(), rows);
}

TEST_F(NightMarket, TheLayoutIgnoresWidthsBeyondItsColumnsAndIsStoredWithoutAQuestion) {
  storeLayout({{6, 77}, {7, 77}, {8, 77}, {9, 77}, {10, 77}, {11, 77}, {12, 77}, {13, 77}, {14, 77}, {15, 77},
               {-3, 140}});
  {
    auto f = openNight();
    f->Show();
    EXPECT_EQ(f->grid.ColCount(), 15);
    for (int col : {6, 7, 8, 10, 12}) EXPECT_EQ(f->grid.ColWidths[col], 0) << col;
    for (int col : {9, 11, 13, 14}) EXPECT_EQ(f->grid.ColWidths[col], 77) << col;
    EXPECT_EQ(f->Panel3.Height, 140);
    ASSERT_TRUE(f->Splitter1.dragBy(30));
    f->Close();  // no question on this screen
  }
  const std::map<int, int> stored = storedLayout();
  ASSERT_EQ(stored.size(), 17u);
  EXPECT_EQ(stored.count(15), 0u);
  EXPECT_EQ(stored.at(-3), 140);
  EXPECT_EQ(stored.at(-1), 130);
}

TEST_F(NightMarket, TheAmountCellAddsThePaymentSurchargeAndColumnSevensTitleTakesThemOff) {
  for (std::int32_t oid : listed("PaymentMethod")) ASSERT_EQ(remove("PaymentMethod", oid), STATUS_DONE);
  PaymentMethod card;
  card.name = "信用卡";
  card.fee = 0.03f;
  ASSERT_GT(admin->insert("PaymentMethod", card), 0);
  product({"套餐", "M1", 100});
  currentEmployee->updatePermission = 0;  // no price pad on the amount
  auto f = openNight();
  f->Show();
  scan(*f, "M1");
  f->grid.ColWidths[7] = 40;  // the surcharge column shown
  f->grid.setLeftCol(4);  // scrolled to the amounts
  ASSERT_TRUE(f->grid.clickCell(5, 1));
  EXPECT_EQ(f->grid.cell(7, 1), "3");
  ASSERT_TRUE(f->grid.clickCell(5, 1));
  EXPECT_EQ(f->grid.cell(7, 1), "0");
  ASSERT_TRUE(f->grid.clickCell(5, 1));
  ASSERT_EQ(f->grid.cell(7, 1), "3");
  f->grid.clickCell(7, 0);
  EXPECT_EQ(f->grid.cell(7, 1), "0");
}

TEST_F(NightMarket, CtrlATakesTheTouchChoosersProductOnATouchTillElseTheSaleLineDialogOnTheFreeLine) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  currentSystemOption.record.soTouch = true;
  auto f = openNight();
  f->Show();
  auto tapTea = [](ui::TForm& form) {
    auto& t = dynamic_cast<TSOTouchForm&>(form);
    for (int r = 0; r < t.productGrid.RowCount(); ++r)
      for (int c = 0; c < t.productGrid.ColCount(); ++c)
        if (t.productGrid.cell(c, r) == "紅茶") ASSERT_TRUE(t.productGrid.clickCell(c, r));
  };
  // The chooser's product on the current line; a second one joins it as a
  // scan would on this screen. Cancelled, nothing changes.
  responder().expectForm("銷售貨品觸選").answer(tapTea);
  ASSERT_TRUE(f->addItemButton.click());
  ASSERT_EQ(f->grid.cell(0, 1), std::to_string(tea));
  EXPECT_EQ(f->grid.cell(2, 1), "紅茶");
  EXPECT_EQ(f->grid.cell(3, 1), "1");
  responder().expectForm("銷售貨品觸選").answer(tapTea);
  ASSERT_TRUE(f->addItemButton.click());
  EXPECT_EQ(f->grid.cell(3, 1), "2");
  EXPECT_EQ(f->grid.cell(0, 2), "");
  responder().expectForm("銷售貨品觸選").answer(ui::mrCancel);
  ASSERT_TRUE(f->addItemButton.click());
  EXPECT_EQ(f->grid.cell(3, 1), "2");
  EXPECT_EQ(f->totalAmount.Text(), "60.00");
  // The name box: one product of the name fills the free line, the caret on
  // its quantity.
  f->PageControl1.setActivePageIndex(2);
  f->name.SetFocus();
  f->name.type("紅茶");
  f->name.pressKey(ui::vk::Return);
  ASSERT_EQ(f->grid.cell(0, 2), std::to_string(tea));
  EXPECT_EQ(f->grid.Row(), 2);
  EXPECT_EQ(f->grid.Col(), 3);
  EXPECT_EQ(f->name.Text(), "");

  // Not a touch till: the sale line dialog on the first free line.
  currentSystemOption.record.soTouch = false;
  responder().expectForm("貨品列表").answer(ui::mrCancel);
  responder().expectForm("TSIForm").answer(ui::mrCancel);
  ASSERT_TRUE(f->addItemButton.click());
  EXPECT_EQ(f->grid.Row(), 3);
  EXPECT_EQ(f->grid.cell(0, 3), "");
  EXPECT_EQ(f->grid.cell(3, 1), "2");
  f->ModalResult = ui::mrCancel;
}

TEST_F(NightMarket, TheCostHintIsAskedOnceAsThePointerEntersALineAndOnlyForCostSeers) {
  product({"紅茶", "T1", 30});
  auto f = openNight();
  f->Show();
  scan(*f, "T1");
  const ui::TRect name = f->grid.CellRect(2, 1);
  auto hover = [&](const ui::TRect& r, int dx) { f->grid.mouseMove(0, r.Left + 2 + dx, r.Top + 2); };
  currentEmployee->productCost = false;
  hover(name, 0);
  EXPECT_FALSE(f->grid.ShowHint);
  EXPECT_EQ(f->grid.Hint, "");
  currentEmployee->productCost = true;
  hover(f->grid.CellRect(1, 1), 0);  // away, then back onto the name
  hover(name, 0);
  EXPECT_TRUE(f->grid.ShowHint);
  EXPECT_EQ(f->grid.Hint.rfind("成本: ", 0), 0u) << f->grid.Hint;
  // Moving within the line asks nothing again.
  f->grid.Hint = "kept";
  hover(name, 5);
  EXPECT_EQ(f->grid.Hint, "kept");
}

TEST(SaleLineDialog, ADiscountPercentageRoundsToTenCentsAboveAHundred) {
  struct Case {
    const char *price, *percent, *result;
  } cases[] = {{"50", "10", "45.00"},    {"250", "10", "225"},     {"100", "0", "100.00"},
               {"123.45", "0", "123.5"}, {"123.44", "0", "123.4"}, {"1,000", "12.5", "875"}};
  for (const Case& c : cases) {
    std::string result;
    ASSERT_TRUE(discountedPrice(c.price, c.percent, result)) << c.price;
    EXPECT_EQ(result, c.result) << c.price << " less " << c.percent << "%";
  }
  std::string kept = "unchanged";
  EXPECT_FALSE(discountedPrice("abc", "10", kept));
  EXPECT_FALSE(discountedPrice("50", "", kept) && kept != "50.00");
  EXPECT_FALSE(discountedPrice("50", "x", kept));
}

TEST_F(NightMarket, ATypedIdFillsItsLineAndTheSaleLineDialogTakesTheRest) {
  const std::int32_t tea = product({"紅茶", "T1", 30});
  const std::int32_t cake = product({"蛋糕", "C1", 250});
  currentEmployee->updatePermission = 128;
  auto f = openNight();
  f->Show();
  auto enterIn = [&](int col, int row, const std::string& text) {
    f->moveCaret(col, row);
    f->grid.Cells[col][row] = text;
    f->grid.pressKey(ui::vk::Return);
  };
  // An id that one product has: the line at once, printed like any line.
  enterIn(1, 1, "T1");
  ASSERT_EQ(f->grid.cell(0, 1), std::to_string(tea));
  EXPECT_EQ(f->grid.cell(13, 1), "Y");
  EXPECT_EQ(f->grid.cell(14, 1), "Y");
  EXPECT_EQ(f->grid.cell(6, 1), std::to_string(productCategory));
  EXPECT_EQ(f->grid.Col(), 3);
  // A quantity that is no whole number changes nothing; a good one goes on
  // to the price with the price right.
  expectMessage("數量錯誤");
  enterIn(3, 1, "2x");
  EXPECT_EQ(f->grid.cell(3, 1), "1");
  EXPECT_EQ(f->grid.Col(), 3);
  enterIn(3, 1, "3");
  EXPECT_EQ(f->grid.cell(3, 1), "3");
  EXPECT_EQ(f->grid.Col(), 4);
  EXPECT_EQ(f->totalAmount.Text(), "90.00");
  enterIn(4, 1, "30");
  EXPECT_EQ(f->grid.Col(), 1);
  EXPECT_EQ(f->grid.Row(), 2);

  // No id: the sale line dialog. The picker opens with it; cancelled, OK
  // finds no product; then the cake, a refused return, 10 % off.
  responder().expectForm("貨品列表").answer(ui::mrCancel);
  responder().expectForm("TSIForm").answer([this, cake](ui::TForm& form) {
    auto& d = dynamic_cast<TSIForm&>(form);
    expectMessage("未選擇貨品");
    ASSERT_TRUE(d.BitBtn2.click());
    EXPECT_EQ(d.ModalResult, 0);
    responder().expectForm("貨品列表").answer([cake](ui::TForm& picker) {
      // The picker as the id search left it: the cashier clears the id.
      auto& list = dynamic_cast<TProductListForm&>(picker);
      EXPECT_EQ(list.id.Text(), "T1");
      list.id.setText("");
      ASSERT_TRUE(list.searchButton.click());
      for (int r = 1; r < list.grid.RowCount(); ++r)
        if (list.grid.cell(0, r) == std::to_string(cake)) ASSERT_TRUE(list.grid.dblClickCell(3, r));
    });
    ASSERT_TRUE(d.selectProductButton.click());
    EXPECT_EQ(d.name.Text(), "蛋糕");
    EXPECT_EQ(d.quantity.Text(), "1");
    EXPECT_EQ(d.grid.RowCount(), 1);  // no past sales
    d.quantity.setText("-1");
    expectMessage("數量必須是正數.");
    ASSERT_TRUE(d.BitBtn2.click());
    EXPECT_EQ(d.ModalResult, 0);
    d.quantity.setText("2");
    d.discountRate.setText("10");
    d.discountRate.pressKey(ui::vk::Return);
    EXPECT_EQ(d.price.Text(), "225");
    EXPECT_EQ(d.oPrice.Text(), "250");  // the picker's price as listed
    ASSERT_TRUE(d.BitBtn2.click());
    EXPECT_EQ(d.ModalResult, ui::mrOk);
  });
  enterIn(1, 2, "");
  ASSERT_EQ(f->grid.cell(0, 2), std::to_string(cake));
  EXPECT_EQ(f->grid.cell(3, 2), "2");
  EXPECT_EQ(f->grid.cell(4, 2), "225");
  EXPECT_EQ(f->grid.cell(13, 2), "Y");
  EXPECT_EQ(f->grid.cell(14, 2), "Y");
  EXPECT_EQ(f->grid.Col(), 3);
  EXPECT_EQ(f->totalAmount.Text(), "540.00");
}

// ---- the pending-order taker ----------------------------------------------------------------

// The main window's seat map: seat names per floor, the terminal's tickets
// in its local database.
class StandInSeats : public orders::SeatGrid {
 public:
  std::vector<std::vector<std::vector<std::string>>> floors;  // [floor][row][col]
  int shown = 0;
  std::vector<int> floorsShown;
  int colCount() const override { return static_cast<int>(floors[shown][0].size()); }
  int rowCount() const override { return static_cast<int>(floors[shown].size()); }
  std::string seatName(int col, int row) const override { return floors[shown][row][col]; }
  bool hasFloors() const override { return floors.size() > 1; }
  int floorCount() const override { return static_cast<int>(floors.size()); }
  int floor() const override { return shown; }
  void showFloor(int f) override {
    shown = f;
    floorsShown.push_back(f);
  }
  std::optional<std::int32_t> ticketAt(int col, int row, std::optional<int> f) const override {
    return localSeatTicket(col, row, f);
  }
  static void occupy(int col, int row, int floor, std::int32_t order) {
    DeskTicket t;
    t.col = static_cast<std::int16_t>(col);
    t.row = static_cast<std::int16_t>(row);
    t.floor = static_cast<std::int16_t>(floor);
    t.so = dbReference<SO>(static_cast<oid_t>(order));
    insert(t);
    localDatabase().commit();
  }
};

class PendingTaker : public HeldOrders {
 protected:
  // One round of the main window's loop: a fresh hidden screen takes the
  // oldest pending held order; the held orders it used are removed when it
  // was stored.
  bool take(DeskTicket* where = nullptr) {
    auto f = openForm();
    f->seatGrid = &seats;
    f->FormShow(nullptr);
    const bool taken = f->takePendingOrder();
    if (where != nullptr) *where = f->order().seatTicket;
    lastOrder = f->order().orderOid;
    lastLines = f->order().lines;
    if (taken) orders::removeHeldOrders(con(), f->order().heldOrderIds);
    return taken;
  }
  StandInSeats seats;
  std::int32_t lastOrder = 0;
  std::vector<orders::OrderLine> lastLines;
};

TEST_F(PendingTaker, ADeliveryGoesToAFreeTakeAwayPlaceThenDineInThenAnySeat) {
  onlySoCategories({"堂食", "外送"});
  const std::int32_t tea = product({"紅茶", "T1", 30});
  seats.floors = {{{"堂食 1", "外賣 1", "外賣 2"}, {"吧台 1", "", "堂食 2"}}};
  StandInSeats::occupy(1, 0, 0, 999);
  struct Case {
    std::function<void()> before;
    int col, row;
  } cases[] = {{[] {}, 2, 0},
               {[] { StandInSeats::occupy(2, 0, 0, 998); }, 0, 0},
               {[] {
                  StandInSeats::occupy(0, 0, 0, 997);
                  StandInSeats::occupy(2, 1, 0, 996);
                },
                0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col * 10 + c.row);
    c.before();
    ASSERT_GT(hold(tea, "30", "外送"), 0);
    DeskTicket at;
    ASSERT_TRUE(take(&at)) << ::testing::PrintToString(responder().messages());
    EXPECT_EQ(at.col, c.col);
    EXPECT_EQ(at.row, c.row);
    EXPECT_GT(lastOrder, 0);
  }
  // Nothing pending: false.
  EXPECT_FALSE(take());
}

TEST_F(PendingTaker, ASeatOnTheSecondFloorIsFoundAfterTheFirstAndJoinsItsOpenOrderAsANewSet) {
  onlySoCategories({"堂食"});
  const std::int32_t tea = product({"紅茶", "T1", 30});
  // The seat's open order with sets 1 and 2, stored by another till.
  std::int32_t open = 0;
  {
    auto other = openForm();
    other->FormShow(nullptr);
    for (std::int32_t set : {1, 2}) {
      other->order().lines.push_back(lineOf(tea, "30"));
      other->order().lines.back().package = set;
    }
    other->order().lastPackageNo = 2;
    other->saveActionExecute(nullptr);
    open = other->order().orderOid;
  }
  ASSERT_GT(open, 0) << ::testing::PrintToString(responder().messages());
  seats.floors = {{{"堂食 1", "堂食 2"}}, {{"堂食 8", "堂食 9"}}};
  StandInSeats::occupy(1, 0, 1, open);
  ASSERT_GT(hold(tea, "30", "堂食", "堂食 9", 1), 0);
  DeskTicket at;
  ASSERT_TRUE(take(&at)) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(seats.floorsShown, (std::vector<int>{0, 1}));
  EXPECT_EQ(at.floor, 1);
  EXPECT_EQ(at.col, 1);
  EXPECT_EQ(lastOrder, open);
  ASSERT_EQ(lastLines.size(), 3u);
  EXPECT_EQ(lastLines[2].package, 3);
}

TEST_F(PendingTaker, ARefusedSaveLeavesTheHeldOrderPending) {
  onlySoCategories({"堂食"});
  const std::int32_t scarce = product({"咖啡豆", "C1", 300, 0});
  seats.floors = {{{"堂食 1"}}};
  const std::int32_t held = hold(scarce, "300", "堂食");
  ASSERT_GT(held, 0);
  expectQuestion("沒有足夠庫存", ui::mrNo);
  EXPECT_FALSE(take());
  EXPECT_EQ(lastOrder, 0);
  EXPECT_TRUE(heldOrderStored(held));
}

}  // namespace

// ---- discounts -------------------------------------------------------------------------------

TEST_F(SOFormTest, TheWholeOrderDiscountAndTheActualAmountReshapeTheLinePrices) {
  onlyPayments({"現金"});
  ASSERT_GT(addProduct("紅茶", "4710001", 30.0f), 0);
  ASSERT_GT(addProduct("綠茶", "4710002", 20.0f), 0);
  auto f = openForm();
  f->Show();
  f->feeLabel.setChecked(false);
  for (const char* code : {"4710001", "4710002"}) {
    f->barcode.type(code);
    f->barcode.pressKey(ui::vk::Return);
  }
  ASSERT_EQ(f->totalAmount.Text(), "50.00");
  EXPECT_EQ(f->grid.Cells[8][1], "30.00");
  EXPECT_EQ(f->grid.Cells[8][2], "20.00");
  // An amount of 10 spread by the lines' shares.
  char enter = '\r';
  f->discountRate.setText("10");
  f->discountRateKeyPress(&f->discountRate, enter);
  EXPECT_EQ(f->grid.Cells[4][1], "24.00");
  EXPECT_EQ(f->grid.Cells[4][2], "16.00");
  EXPECT_EQ(f->totalAmount.Text(), "40.00");
  // Not a number: the prices stay.
  expectMessage("單價錯誤.");
  f->discountRate.setText("九折");
  enter = '\r';
  f->discountRateKeyPress(&f->discountRate, enter);
  EXPECT_EQ(f->totalAmount.Text(), "40.00");
  // The actual amount: list prices back, then reshaped to the typed 45:
  // 30 takes floor(30/50 x -5) = -3, 20 then floor(20/50 x -2) = -1 of
  // what is left, the last 1 comes off the first line of one piece.
  expectPad("45");
  // (the button shows only with the shop's country switch; its handler is the same)
  f->noChangeButtonClick(&f->noChangeButton);
  EXPECT_EQ(f->totalAmount.Text(), "45.00");
  EXPECT_EQ(f->grid.Cells[4][1], "26.00");
  EXPECT_EQ(f->grid.Cells[4][2], "19.00");
  // The amount off lowers the total, not the lines.
  expectPad("5");
  f->discountAmountClick(&f->discountAmount);
  EXPECT_EQ(f->totalAmount.Text(), "40.00");
  EXPECT_EQ(f->grid.Cells[4][1], "26.00");
}
