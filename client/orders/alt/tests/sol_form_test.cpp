// The alternate order screen as a till runs it: a real ZorvantaServer
// process on a loopback port, the client logged in through its main
// window, the screen on the headless back end with every pad and message
// answered by the scripted responder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "client/dialogs/receipt_fr_form.h"
#include "client/orders/alt/alt_order_screen.h"
#include "client/orders/alt/sol_form.h"
#include "client/orders/order_screen.h"
#include "client/shell/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "client/tests/till_folder.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/held_order.h"
#include "schema/order_option.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/terminal_setup.h"
#include "server/protocol/records/catalogue_orders.h"
#include "server/protocol/records/setup_orders.h"
#include "server/protocol/records/sales_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using orders::Money;
using testing_support::ShopServer;
using testing_support::ShopTill;

class SOLFormTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    folder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(folder, dir.path() + "/config"));
    client_test::pointAtServer(folder, server.port());
    currentFloorPlan.clear();
    responder().expectForm("TEmployeeLoginForm").answer([](ui::TForm& f) {
      auto& d = dynamic_cast<TEmployeeLoginForm&>(f);
      d.id.setText("ADMIN");
      d.password.setText("OPEN");
      ASSERT_TRUE(d.login.click());
    });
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

  // The screen as the seat map's opener prepares it.
  std::unique_ptr<TSOLForm> openForm(const std::string& seat = "") {
    auto f = std::make_unique<TSOLForm>(main.get());
    f->link = &main->connection;
    f->branch.Items = main->branch.Items;
    f->branchIds = branchOids;
    f->branch.setItemIndex(0);
    f->branchOid = branchOids.front();
    f->order().branch = f->branchOid;
    f->order().employee = currentEmployeeOid;
    f->seatNo.setText(seat);
    EXPECT_TRUE(f->askEmployee());
    return f;
  }

  WWWconnection& con() { return admin->connection(); }
  std::int32_t exchange(std::int32_t command) {
    if (!sendCommand(con(), command) || !receiveMessage(con())) return INT32_MIN;
    return getValue<std::int32_t>(con());
  }
  std::vector<std::int32_t> listed(const char* list) {
    putString(con(), list);
    std::vector<std::int32_t> oids;
    const std::int32_t n = exchange(LISTRECORD);
    for (std::int32_t i = 0; i < n; ++i) {
      oids.push_back(getValue<std::int32_t>(con()));
      getString(con());
      getString(con());
    }
    return oids;
  }
  std::int32_t remove(const char* table, std::int32_t oid) {
    putString(con(), table);
    putValue<std::int32_t>(con(), oid);
    return exchange(REMOVE);
  }
  void onlyPayments(std::initializer_list<std::tuple<const char*, bool>> methods) {
    for (std::int32_t oid : listed("PaymentMethod")) ASSERT_EQ(remove("PaymentMethod", oid), STATUS_DONE);
    for (auto [name, cash] : methods) {
      PaymentMethod m;
      m.name = name;
      m.cash = cash;
      m.rate = 1.0f;
      ASSERT_GT(admin->insert("PaymentMethod", m), 0);
    }
  }
  std::vector<std::int32_t> onlySoCategories(std::initializer_list<const char*> names) {
    for (std::int32_t oid : listed("SOCategory")) EXPECT_EQ(remove("SOCategory", oid), STATUS_DONE);
    std::vector<std::int32_t> oids;
    for (const char* n : names) {
      SOCategory c;
      c.name = n;
      c.printBar = true;
      oids.push_back(admin->insert("SOCategory", c));
    }
    return oids;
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
    line.branch = dbReference<Branch>(static_cast<oid_t>(branchOids.front()));
    line.quantity = 100;
    line.price = price;
    writeRecord(line, con());
    putString(con(), "");
    putValue<std::int32_t>(con(), 0);
    return exchange(INSERT);
  }
  static orders::OrderLine lineOf(std::int32_t product, const char* price, std::int32_t quantity = 1,
                                  const char* listPrice = nullptr) {
    orders::OrderLine l;
    l.product = product;
    l.name = "紅茶";
    l.quantity = quantity;
    l.price = l.actualPrice = Money::parse(price);
    l.listPrice = Money::parse(listPrice != nullptr ? listPrice : price);
    return l;
  }
  void expectMessage(const std::string& text) {
    responder().expectForm("TYesNoForm").answer([text](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = ui::mrOk;
    });
  }
  void expectQuestion(const std::string& text, int answer) {
    responder().expectForm("TYesNoForm").answer([text, answer](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = answer;
    });
  }

  // A customer of a new category with that discount rate; its object id.
  std::int32_t addCustomer(float categoryRate, float balance) {
    CustomerCategory members;
    members.name = "會員";
    members.discountRate = categoryRate;
    const std::int32_t category = admin->insert("CustomerCategory", members);
    EXPECT_GT(category, 0);
    Customer c;
    c.category = dbReference<CustomerCategory>(static_cast<oid_t>(category));
    c.id = "C9";
    c.name = "林小姐";
    c.balance = balance;
    c.markLeft = 12.0f;
    // The record writer never sends a password; an empty one goes in its place.
    putString(con(), "Customer");
    const WireOrder& fields = wireOrderOf(static_cast<const Customer*>(nullptr));
    for (const WireField* field = fields.fields; field != fields.fields + fields.count; ++field) {
      if (std::string(field->name) == "password") {
        putString(con(), "");
        continue;
      }
      writeWireRecord(con(), &c, WireOrder{fields.table, field, 1, 0});
    }
    putValue<std::int32_t>(con(), 0);
    return exchange(INSERT);
  }
  // The terminal's receipt settings row, changed by `change` (made when missing).
  void setting(const std::function<void(ReceiptSetting&)>& change) {
    dbCursor<ReceiptSetting> c(dbCursorForUpdate);
    if (c.selectAll() == 0) {
      ReceiptSetting r;
      change(r);
      insert(r);
    } else {
      change(*c.current());
      c.update();
    }
    localDatabase().commit();
  }

  ShopServer server{ZORVANTA_SERVER_604};
  testing_support::TempDir dir;
  std::string folder;
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<ShopTill> admin;
  std::int32_t productCategory = 0;
};

// ---- the window ------------------------------------------------------------------------------

TEST_F(SOLFormTest, OnlyA1024By768ScreenOpensMaximisedAndColumnZeroAlwaysReadsID) {
  const struct {
    int width, height;
    bool maximised;
  } cases[] = {{1024, 768, true}, {1023, 768, false}, {1024, 767, false}, {1280, 1024, false}};
  for (const auto& c : cases) {
    ui::Screen().Width = c.width;
    ui::Screen().Height = c.height;
    auto f = openForm();
    EXPECT_EQ(f->WindowState == ui::TWindowState::wsMaximized, c.maximised) << c.width << "x" << c.height;
  }
  // The language file names the headers; column 0 keeps its plain "ID".
  const std::string path = openForm()->languageFilePath();
  {
    std::ofstream out(path, std::ios::app);
    out << "\n[STRING]\nLabelName=Name\nLabelQty=Qty\n";
  }
  auto f = openForm();
  EXPECT_EQ(f->grid.Cells[0][0], "ID");
  EXPECT_EQ(f->grid.Cells[2][0], "Name");
  EXPECT_EQ(f->grid.Cells[3][0], "Qty");
  EXPECT_EQ(f->grid.Cells[4][0], "單價");
  EXPECT_EQ(f->grid.ColWidths[0], 1);
  EXPECT_EQ(f->grid.ColWidths[2], 165);
  EXPECT_EQ(f->grid.ColWidths[6], 0);
}

TEST_F(SOLFormTest, TheButtonGridsTakeTheRowOfTheirScreenWidth) {
  const struct {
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
  currentSystemOption.record.drinkMode = false;
  auto designed = openForm();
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
  EXPECT_EQ(two->payment2.ItemIndex(), 1);
  EXPECT_EQ(two->payment3.ItemIndex(), 0);
  EXPECT_EQ(two->paymentMethodIds.size(), 2u);
  // Shown again (a refused hold): the lists are not asked for twice.
  two->FormShow(nullptr);
  EXPECT_EQ(two->payment.Items.size(), 2u);
}

TEST(SeatCategory, ALoadedOrdersCategoryWinsUnlessItIsTheFirstAndALaterNameBeginsTheSeat) {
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
  EXPECT_EQ(f->catGrid.ColCount(), 2);
  EXPECT_EQ(f->catGrid.Cells[1][0], "堂食");
  EXPECT_EQ(f->catGrid.Col(), 1);
}

TEST_F(SOLFormTest, ANewOrderShowsTheNextNumberAStoredOneKeepsItsOwn) {
  onlyPayments({{"現金", true}});
  onlySoCategories({"堂食"});
  currentSystemOption.record.updateSOID = true;
  auto fresh = openForm();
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
  const std::string own = again->id.Text();
  again->FormShow(nullptr);
  EXPECT_EQ(again->id.Text(), own);
  EXPECT_FALSE(again->id.Enabled);
  currentSystemOption.record.updateSOID = false;
}

// ---- options and drawing ---------------------------------------------------------------------

TEST_F(SOLFormTest, ALineIsOfferedOneOptionOfEachGroupItDoesNotUseYet) {
  onlyPayments({{"現金", true}});
  const std::int32_t tea = addProduct("紅茶", "4710001", 30.0f);
  std::vector<std::int32_t> options;
  for (auto [name, group] : {std::tuple("少冰", 2), std::tuple("去冰", 2), std::tuple("大杯", 0), std::tuple("熱", 1)}) {
    ProductCategoryOption o;
    o.name = name;
    o.category = static_cast<std::int8_t>(group);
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
  line.optionIds = std::to_string(options[0]) + ";";
  f->order().lines.push_back(line);
  f->order().lines.push_back(orders::OrderLine{});  // a row without a product
  f->order().lines.back().product = 0;
  f->showLines();
  f->loadOptions(1);
  ASSERT_TRUE(f->option.Visible);
  EXPECT_FALSE(f->PageControl1.Visible);
  std::vector<std::string> offered;
  for (int r = 0; r < f->option.RowCount(); ++r)
    for (int c = 0; c < f->option.ColCount(); ++c)
      if (!f->option.Cells[c][r].empty()) offered.push_back(f->option.Cells[c][r]);
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0], "0;清除選項");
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
    f->grid.Canvas.recorder().ops.clear();
    f->gridDrawCell(&f->grid, 2, c.row, ui::TRect{0, 0, 165, 24}, {});
    ASSERT_FALSE(f->grid.Canvas.recorder().ops.empty());
    EXPECT_EQ(f->grid.Canvas.recorder().ops.front().brushColor, c.colour) << "row " << c.row;
  }
  // A name too wide for its column: two lines in size 10.
  f->grid.Cells[2][5] = "特大杯珍珠奶茶加布丁加椰果加仙草少冰半糖";
  f->grid.Canvas.recorder().ops.clear();
  f->gridDrawCell(&f->grid, 2, 5, ui::TRect{0, 0, 100, 44}, {});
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
  ASSERT_NE(exchange(SELECT), STATUS_REFUSED);
  SO so;
  readRecord(so, con());
  EXPECT_FLOAT_EQ(so.receive1, 80.0f);  // received less the change
  EXPECT_EQ(static_cast<std::int32_t>(so.payment.getOid()), f->paymentMethodIds[0]);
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
  f->ModalResult = ui::mrNone;
  f->order().lines.push_back(lineOf(tea, "50"));
  f->showLines();
  expectQuestion("清除以上銷售資料?", ui::mrCancel);
  f->cancelAction.Execute();
  EXPECT_EQ(f->ModalResult, ui::mrNone);
  EXPECT_EQ(f->grid.Cells[0][1], std::to_string(tea));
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
  stored->cancelAction.Execute();
  EXPECT_EQ(stored->ModalResult, sol_result::cancelled);
}

// ---- totals ----------------------------------------------------------------------------------

TEST_F(SOLFormTest, TotalsShowSaleOriginalRatesAndTheServiceFeeOfThisFace) {
  auto f = openForm();
  // 2 x 50 at a list price of 60, 1 x 30 without one.
  f->order().lines = {lineOf(1, "50", 2, "60"), lineOf(2, "30", 1, "0")};
  ASSERT_TRUE(f->computeTotals());
  EXPECT_EQ(f->saleAmount.Text(), "130.00");
  EXPECT_EQ(f->orgAmount.Text(), "150.00");
  EXPECT_EQ(f->grid.Cells[9][1], "83");
  EXPECT_EQ(f->grid.Cells[9][2], "NA");
  EXPECT_EQ(f->grid.Cells[5][1], "100.00");
  EXPECT_EQ(f->totalTitle.Caption, "總數量: 3 總金額: 130.00");
  EXPECT_EQ(f->toButton.Caption, "儲存暫存單");

  // The fee: 10 % on unit prices; a take-away line carries none with serviceChargeOutNo.
  const struct {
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
    away.optionNames = "外帶";
    g->order().lines = {lineOf(1, "100"), away};
    ASSERT_TRUE(g->computeTotals());
    EXPECT_EQ(g->totalFee.Text(), c.fee) << c.outNo << " " << c.takeAwayPrice;
  }
  currentFloorPlan.clear();

  // A return: payable -80, nothing received: change 80, receive stays 0.
  auto r = openForm();
  r->order().lines = {lineOf(1, "80", -1)};
  ASSERT_TRUE(r->computeTotals());
  EXPECT_EQ(r->payable.Text(), "-80.00");
  EXPECT_EQ(r->change.Text(), "80.00");
  EXPECT_EQ(r->receive.Text(), "0");

  // This face never rounds the goods amount.
  currentSystemOption.record.roundTotal = true;
  currentSystemOption.record.roundAll = true;
  auto round = openForm();
  round->order().lines = {lineOf(1, "12.6")};
  ASSERT_TRUE(round->computeTotals());
  EXPECT_EQ(round->totalAmount.Text(), "12.60");
  currentSystemOption.record.roundTotal = currentSystemOption.record.roundAll = false;

  // A line of quantity 0: the message, and false.
  auto zero = openForm();
  zero->order().lines = {lineOf(1, "10"), lineOf(1, "10", 0)};
  expectMessage("行的數量不能少於0: 2");
  EXPECT_FALSE(zero->computeTotals());
}

class SOLPoleDisplay : public SOLFormTest {
 protected:
  void SetUp() override {
    SOLFormTest::SetUp();
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string device = ::ptsname(master);
    // Kept open so what the display was sent waits for the test to read it.
    slave = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    clientSettings().serialPorts[1] = device;
  }
  void TearDown() override {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
    SOLFormTest::TearDown();
  }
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
  int master = -1, slave = -1;
};

TEST_F(SOLPoleDisplay, TheDisplayShowsZeroAtTheStartAndTheTotalAtEachRecomputation) {
  setting([](ReceiptSetting& r) { r.display_port = 1; });
  auto f = openForm();
  EXPECT_EQ(f->polePort, 1);
  EXPECT_EQ(received(), std::string("\x1bs1\x1bQA0\r"));
  f->order().lines = {lineOf(1, "12.5", 2)};
  ASSERT_TRUE(f->computeTotals());
  EXPECT_EQ(received(), std::string("\x1bs1\x1bQA25.00\r"));
  f->order().lines.push_back(lineOf(1, "5"));
  ASSERT_TRUE(f->computeTotals());
  EXPECT_EQ(received(), std::string("\x1bs1\x1bQA30.00\r"));
}

TEST_F(SOLFormTest, TheCustomerDisplayShowsTheRateTheNumbersAndTheCallNumber) {
  setting([](ReceiptSetting&) {});
  main->customerDisplay = new TReceiptFRForm(main.get());
  TReceiptFRForm& d = *main->customerDisplay;
  auto f = openForm();
  f->Show();
  f->order().lines = {lineOf(1, "100")};
  const struct {
    const char* rate;
    const char* shown;
  } rates[] = {{"0.75", "75折"}, {"0.8", "8折"}, {"20", "-20.00"}};
  for (const auto& c : rates) {
    f->order().discountRate = Money::parse(c.rate);
    f->discountRate.setText(c.rate);
    ASSERT_TRUE(f->computeTotals());
    EXPECT_EQ(d.labelText("discountString"), c.shown) << c.rate;
  }
  currentSystemOption.record.resetInvoice = true;
  f->id.setText("S1234567");
  f->order().tid = "";
  ASSERT_TRUE(f->computeTotals());
  EXPECT_EQ(d.labelText("invoice_no"), "4567");
  EXPECT_EQ(d.labelText("invoice_no3"), "567");
  f->order().tid = "0042";
  ASSERT_TRUE(f->computeTotals());
  EXPECT_EQ(d.labelText("invoice_no3"), "0042");
  currentSystemOption.record.resetInvoice = false;
}

// ---- validation ------------------------------------------------------------------------------

TEST_F(SOLFormTest, ValidationRefusesWithOneMessageInItsOrder) {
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
    if (!passes) expectMessage("入數必須0-127.");
    EXPECT_EQ(f->validateOrder(), passes) << count;
  }
  // On account without a customer, before the stored-value check.
  f->ar.setText("10");
  f->couponBuy.setText("5");
  expectMessage("必須選擇客戶才能輸入賒帳金額.");
  EXPECT_FALSE(f->validateOrder());
  f->ar.setText("0.00");  // an amount of nothing is nothing
  expectMessage("必須選擇客戶才能輸入購買儲值.");
  EXPECT_FALSE(f->validateOrder());
  f->couponBuy.setText("0");
  // Change with a first method that is no cash.
  f->receive.Enabled = false;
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
  // Lines after the first empty row go.
  f->order().lines = {lineOf(tea, "30"), lineOf(tea, "31"), orders::OrderLine{}, lineOf(tea, "32")};
  f->order().lines[2].product = 0;
  f->showLines();
  EXPECT_TRUE(f->validateOrder());
  ASSERT_EQ(f->order().lines.size(), 2u);
  EXPECT_EQ(f->grid.Cells[4][2], "31.00");
  EXPECT_EQ(f->grid.Cells[0][3], "");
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
  EXPECT_EQ(stored->order().lastPackageNo, 3);
  ASSERT_EQ(stored->order().lines.size(), 3u);
  for (int r = 1; r <= 3; ++r) {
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
  showing->showCustomer(customer);
  EXPECT_EQ(showing->grid.Cells[4][1], "24.00");
}

TEST_F(SOLFormTest, TheSeatMapOpensThisScreenForTheAlternateKind) {
  registerAlternateOrderScreen();
  auto screen = makeOrderScreen(OrderScreenKind::alternate, main.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->kind(), OrderScreenKind::alternate);
  EXPECT_NE(dynamic_cast<TSOLForm*>(&screen->form()), nullptr);
}

}  // namespace
