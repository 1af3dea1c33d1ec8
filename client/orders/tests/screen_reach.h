#pragma once
// The order screens as the seat map opens them: a real ZorvantaServer
// process on a loopback port with a floor plan and two branches, the client
// logged in through its main window as an employee of every branch or of
// one, the screen reached by a tap on a seat and driven by its keys, pads,
// taps and menus while it shows; every dialog answered by the scripted
// responder.
#include "client/orders/tests/seat_orders_test.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/orders/order_screens.h"
#include "client/orders/alt/sol_form.h"
#include "client/orders/night/sos_form.h"
#include "client/orders/sot_form.h"
#include "client/records/customer_form.h"
#include "client/session/client_settings.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/customer.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/terminal_setup.h"
#include "ui/headless.h"

namespace screen_reach {

using namespace seat_orders_test;

// Who logs in: an employee of every branch, and one of the shop's first
// branch only.
struct Login {
  const char *id, *password;
};
constexpr Login everyBranch{"ADMIN", "OPEN"}, oneBranch{"CLERK", "5678"};

class ScreenReach : public SeatOrders {
 protected:
  void SetUp() override {
    SeatOrders::SetUp();
    ASSERT_GT(admin.addBranch("B2", "北店"), 0);
    ASSERT_GT(admin.addEmployee(oneBranch.id, oneBranch.password, -1, -1, -1, -1, branch), 0);
  }
  // A fresh main window logged in as this employee (the last one closed).
  void logIn(const std::string& id = everyBranch.id, const std::string& password = everyBranch.password) {
    main.reset();
    SeatOrders::logIn(id, password);
  }
  void TearDown() override {
    clientSettings().compactOptionCells = false;
    clientSettings().salesByCountry = false;
    clientSettings().showOrderWeight = clientSettings().showActualAmountButton = false;
    clientSettings().salesCountryLabel = false;
    SeatOrders::TearDown();
  }

  // The terminal opens this kind of screen for a seat (the order screen,
  // the night market's, the alternate one).
  void useScreen(bool nightMarket, bool alternate = false) {
    if (alternate) registerAlternateOrderScreen();
    dbCursor<ReceiptSetting> c(dbCursorForUpdate);
    ASSERT_GT(c.selectAll(), 0);
    c.current()->useSOS = nightMarket;
    c.current()->useSOL = alternate;
    c.update();
    localDatabase().commit();
  }

  // A tap on the seat of (col, row); `drive` works the screen of class
  // `form` while it shows, and the screen is then left with Esc's result.
  template <class Form>
  void atSeat(int col, int row, const char* form, const std::function<void(Form&)>& drive) {
    bool shown = false;
    responder().expectForm(form).answer([&](ui::TForm& f) {
      shown = true;
      drive(dynamic_cast<Form&>(f));
      if (f.ModalResult == 0) f.ModalResult = so_result::cancelled;
    });
    main->openSeat(col, row);
    EXPECT_TRUE(shown) << ::testing::PrintToString(responder().messages());
    EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  }

  // The stocked product's category, where its options are kept.
  std::int32_t categoryOf(std::int32_t productOid) {
    const std::int32_t status = ask(SELECT, [&](WWWconnection& c) {
      putString(c, "Product");
      putValue<std::int32_t>(c, productOid);
    });
    if (status != STATUS_DONE) return 0;
    Product p;
    readRecord(p, link());
    return static_cast<std::int32_t>(p.category.getOid());
  }
  std::int32_t addOption(std::int32_t category, const char* name, float price) {
    ProductCategoryOption o;
    o.name = name;
    o.price = price;
    return ask(INSERT, [&](WWWconnection& c) {
      putString(c, "ProductCategoryOption");
      putValue<std::int32_t>(c, category);
      writeRecord(o, c);
    });
  }
  // A product of the first branch at `price`, 100 in stock, sent to these
  // kitchen printers; put in the stocked product's category unless `p` names
  // one.
  std::int32_t addProductRecord(Product& p, float price, const std::vector<std::string>& kitchens = {}) {
    if (p.category.getOid() == 0) p.category = dbReference<ProductCategory>(static_cast<oid_t>(categoryOf(product)));
    return ask(INSERT, [&](WWWconnection& c) {
      putString(c, "Product");
      writeRecord(p, c);
      putValue<std::int32_t>(c, 1);
      BranchInfo line;
      line.branch = dbReference<Branch>(static_cast<oid_t>(branch));
      line.quantity = 100;
      line.price = price;
      writeRecord(line, c);
      for (const std::string& k : kitchens) putString(c, k.c_str());
      putString(c, "");
      putValue<std::int32_t>(c, 0);
    });
  }
  // A product of the first branch that weighs `weight` a piece.
  std::int32_t addWeighedProduct(const char* name, const char* code, float weight, float price = 25.0f) {
    Product p;
    p.id = code;
    p.name = name;
    p.barcode = code;
    p.weight = weight;
    return addProductRecord(p, price);
  }

  template <class Face>
  static void scan(Face& f, const char* code) {
    f.barcode.SetFocus();
    f.barcode.type(code);
    f.barcode.pressKey(ui::vk::Return);
  }
  // The texts an option cell draws, with the font size of each.
  static std::vector<std::pair<std::string, int>> drawnOption(ui::TStringGrid& option, int col, int row = 0) {
    std::vector<std::pair<std::string, int>> drawn;
    const ui::TRect cell = option.CellRect(col, row);
    for (const ui::CanvasOp& op : ui::headless::paint(option))
      if ((op.kind == ui::CanvasOpKind::TextOut || op.kind == ui::CanvasOpKind::TextRect) && !op.text.empty() &&
          op.x == cell.Left + 1 && op.y >= cell.Top && op.y < cell.Bottom)
        drawn.emplace_back(op.text, op.font.Size());
    return drawn;
  }
};

}  // namespace screen_reach
