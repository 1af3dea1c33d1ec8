// The product lookup record and the quick add-product dialog. The lookups
// are read from a real ZorvantaServer on a loopback port, seeded through raw
// links: categories (one without discounts), products with stock lines in
// two branches, an option price, staff with and without the cost right.
// The dialog runs headless on a local database in a temp folder, driven by
// its keypad, keys and clicks; its record is sent as a till sends it and
// read back with SELECT "Product".
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/catalogue/product_insert_form.h"
#include "client/session/session.h"
#include "client/tests/till_folder.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/terminal_setup.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/product_lookup.h"
#include "client/tests/product_shop.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// ---- the dialog on its own ---------------------------------------------------------------

class QuickAddDialog : public ui::testing::HeadlessTest {
 protected:
  // The remembered entries outlive a form, so they are cleared here; otherwise the numbers
  // accepted in one test would be the starting numbers of the next.
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(localDatabase().open("ZorvantaClient", dir.file("ZorvantaClient.jov").c_str()));
    TProductInsertForm::forgetRememberedEntries();
  }
  void TearDown() override {
    HeadlessTest::TearDown();
    localDatabase().commit();
    localDatabase().close();
  }
  void storeSaleRate(float rate) {
    ReceiptSetting r;
    r.saleRate = rate;
    insert(r);
    localDatabase().commit();
  }
  // Gives -1 when no setting row is stored, a rate no test here uses, so a missing row can't pass
  // for a stored one. The commit ends the read before the next dialog writes.
  float storedSaleRate() {
    dbCursor<ReceiptSetting> s;
    const float rate = s.selectAll() > 0 ? s.current()->saleRate : -1.0f;
    localDatabase().commit();
    return rate;
  }
  // Shows a new dialog modally and lets `drive` work it; the result.
  int run(const std::function<void(TProductInsertForm&)>& drive) {
    // The answer has to be queued before ShowModal, which returns only once the dialog has been
    // closed. So `drive` must end with a key that closes the form or with a ModalResult. Each call
    // builds a new form, so what one dialog passes to the next has to be kept outside the form
    // object.
    TProductInsertForm form(nullptr);
    responder().expectForm("快速加入貨品").answer([&](ui::TForm&) { drive(form); });
    return form.ShowModal();
  }
  // A failed ASSERT leaves only this helper, not the calling lambda, so the checks after it still
  // run.
  static void press(TProductInsertForm&, std::initializer_list<ui::TButton*> keys) {
    for (ui::TButton* k : keys) ASSERT_TRUE(k->click()) << k->Caption;
  }
  // gtest builds a new fixture for each test, so each starts with its own folder and no stored
  // mark-up. As a member it outlives TearDown, which closes the database file first.
  testing_support::TempDir dir;
};

TEST_F(QuickAddDialog, TheFirstDigitReplacesTheStartingZeroAndLaterOnesAppend) {
  run([](TProductInsertForm& f) {
    EXPECT_EQ(f.purchaseCost.Text(), "0");
    EXPECT_EQ(f.quantity.Text(), "1");
    EXPECT_EQ(f.price.Text(), "0");
    EXPECT_EQ(&f.target(), &f.purchaseCost);
    // The 1 replaces the starting "0" and the 2 is appended, giving "12".
    press(f, {&f.key1, &f.key2});
    EXPECT_EQ(f.purchaseCost.Text(), "12");
    // Once a digit has replaced a "0", a box cleared to "0" keeps it.
    ASSERT_TRUE(f.quantity.click());
    EXPECT_EQ(&f.target(), &f.quantity);
    press(f, {&f.keyC, &f.key3});
    EXPECT_EQ(f.quantity.Text(), "03");
    // Enter walks cost, quantity, price, with the whole text selected, so
    // the next digit replaces it; Enter on the price saves.
    ASSERT_TRUE(f.purchaseCost.click());
    press(f, {&f.keyEnter});
    EXPECT_EQ(&f.target(), &f.quantity);
    EXPECT_TRUE(f.quantity.Focused());
    press(f, {&f.key2, &f.key4});
    EXPECT_EQ(f.quantity.Text(), "24");
    // The first Enter selects the whole price, so the 9 replaces whatever stood there and the
    // check doesn't depend on a suggested price.
    press(f, {&f.keyEnter, &f.key9, &f.keyEnter});
    EXPECT_EQ(f.price.Text(), "9");
    EXPECT_EQ(f.ModalResult, ui::mrOk);
  });
}

TEST_F(QuickAddDialog, PriceAndDiscountPriceAreWorkedOutOnEnter) {
  storeSaleRate(1.5f);
  struct Case {
    const char* price;
    const char* discount;
    const char* discountPrice;
  };
  run([](TProductInsertForm& f) {
    EXPECT_EQ(f.rate.Text(), "1.5");
    EXPECT_EQ(f.ratio.Text(), "1");
    EXPECT_FALSE(f.ratio.Enabled);
    // Enter in the cost box suggests cost times mark-up with one decimal, 10 * 1.5 = "15.0", and
    // moves on to the quantity.
    f.purchaseCost.setText("10");
    f.purchaseCost.SetFocus();
    f.purchaseCost.pressKey(ui::vk::Return);
    EXPECT_EQ(f.price.Text(), "15.0");
    EXPECT_TRUE(f.quantity.Focused());
    // The mark-up changed: Enter in it suggests again.
    f.rate.setText("2");
    f.rate.SetFocus();
    f.rate.pressKey(ui::vk::Return);
    EXPECT_EQ(f.price.Text(), "20.0");

    // The discount is the percentage still to be paid, and the result is cut to a whole number,
    // not rounded: 120 * 85 / 100 = 102, 10 * 33 / 100 = 3.3 gives 3, and 99.5 * 50 / 100 = 49.75
    // gives 49. The last case would show 50 if it were rounded.
    for (const Case& c : {Case{"120", "85", "102"}, Case{"10", "33", "3"}, Case{"99.5", "50", "49"}}) {
      f.price.setText(c.price);
      f.discount.setText(c.discount);
      f.discount.SetFocus();
      f.discount.pressKey(ui::vk::Return);
      EXPECT_EQ(f.discountPrice.Text(), c.discountPrice) << c.price << " " << c.discount;
      EXPECT_TRUE(f.discountPrice.Focused());
    }
    f.ModalResult = ui::mrCancel;
  });
}

TEST_F(QuickAddDialog, ACostThatIsNoNumberShowsTheConversionErrorAndThePriceStays) {
  run([this](TProductInsertForm& f) {
    f.price.setText("30");
    f.purchaseCost.setText("");
    f.purchaseCost.SetFocus();
    // The box is emptied first so the typed text stands alone. Typed letters arrive in upper case,
    // which is why the message quotes '1X'.
    f.purchaseCost.type("1x");
    responder().expectMessage("'1X' 不是有效的浮點數值.").answer(ui::mrOk);
    f.purchaseCost.pressKey(ui::vk::Return);
    EXPECT_EQ(f.price.Text(), "30");
    // Nor is a record built from it.
    Product p;
    // Queued a second time because formToRecord converts the cost again and shows its own message.
    responder().expectMessage("'1X' 不是有效的浮點數值.").answer(ui::mrOk);
    EXPECT_FALSE(f.formToRecord(p));
    // With a valid cost the conversion gets as far as the quantity. That one must be a whole
    // number, so "2.5" is refused there although it would pass as a cost.
    f.purchaseCost.setText("8");
    f.quantity.setText("2.5");
    responder().expectMessage("'2.5' 不是有效的整數.").answer(ui::mrOk);
    EXPECT_FALSE(f.formToRecord(p));
    f.ModalResult = ui::mrCancel;
  });
}

TEST_F(QuickAddDialog, AcceptedEntriesStartTheNextDialogAndCancelledOnesDoNot) {
  EXPECT_EQ(run([](TProductInsertForm& f) {
              f.purchaseCost.setText("8");
              f.quantity.setText("24");
              f.price.setText("15");
              f.pressKey(ui::vk::F2);
            }),
            ui::mrOk);
  // The second dialog starts from the accepted 8, 24 and 15. Its own 99 is dropped by Escape, so
  // the third dialog shows 8 again.
  EXPECT_EQ(run([](TProductInsertForm& f) {
              EXPECT_EQ(f.purchaseCost.Text(), "8");
              EXPECT_EQ(f.quantity.Text(), "24");
              EXPECT_EQ(f.price.Text(), "15");
              f.purchaseCost.setText("99");
              f.pressKey(ui::vk::Escape);
            }),
            ui::mrCancel);
  run([](TProductInsertForm& f) {
    EXPECT_EQ(f.purchaseCost.Text(), "8");
    f.ModalResult = ui::mrCancel;
  });
}

// Unlike the cost, quantity and price, the mark-up is kept even when the dialog is cancelled:
// Escape still stores 1.3 over 1.2.
TEST_F(QuickAddDialog, TheMarkUpIsStoredWheneverTheDialogCloses) {
  storeSaleRate(1.2f);
  run([](TProductInsertForm& f) {
    EXPECT_EQ(f.rate.Text(), "1.2");
    f.rate.setText("1.3");
    f.pressKey(ui::vk::Escape);
  });
  EXPECT_FLOAT_EQ(storedSaleRate(), 1.3f);
  // A mark-up that is no number leaves the stored one.
  run([](TProductInsertForm& f) {
    f.rate.setText("ABC");
    f.pressKey(ui::vk::F2);
  });
  EXPECT_FLOAT_EQ(storedSaleRate(), 1.3f);
}

TEST_F(QuickAddDialog, TheRecordCarriesTheBoxesAndTheFlagsOfANewProduct) {
  // A global that formToRecord copies into the record's employee, so it is set before the dialog
  // runs and put back to 0 afterwards for the tests that follow.
  currentEmployeeOid = 77;
  run([](TProductInsertForm& f) {
    f.barcode.setText("4710001");
    f.id.setText("4710001");
    f.name.setText("綠茶");
    f.purchaseCost.setText("8.5");
    f.quantity.setText("24");
    f.price.setText("120");
    Product p;
    // These start out opposite to what a new product needs, so the checks below prove that
    // formToRecord sets them itself and doesn't just leave the defaults.
    p.canSale = false;
    p.noStock = true;
    p.commission = 3;
    ASSERT_TRUE(f.formToRecord(p));
    EXPECT_STREQ(p.barcode, "4710001");
    EXPECT_STREQ(p.id, "4710001");
    EXPECT_STREQ(p.name, "綠茶");
    // Both descriptions stay empty until a discount price has been worked out.
    EXPECT_STREQ(p.description1, "");
    EXPECT_STREQ(p.description2, "");
    EXPECT_FLOAT_EQ(p.purchaseCost, 8.5f);
    // A new product has no purchase history, so its average cost starts as the purchase cost.
    EXPECT_DOUBLE_EQ(p.averageCost, 8.5);
    EXPECT_EQ(p.quantity, 24);
    EXPECT_EQ(p.commission, 0);
    EXPECT_TRUE(p.canSale);
    EXPECT_FALSE(p.noStock);
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.employee.getOid(), 77u);

    // Enter works out 120 * 85 / 100 = 102. The record then carries price and discount as "120 --
    // 85" in the first description and the discount price in the second.
    f.discount.setText("85");
    f.discount.SetFocus();
    f.discount.pressKey(ui::vk::Return);
    ASSERT_TRUE(f.formToRecord(p));
    EXPECT_STREQ(p.description1, "120 -- 85");
    EXPECT_STREQ(p.description2, "102");
    f.ModalResult = ui::mrCancel;
  });
  currentEmployeeOid = 0;
}

// ---- against a real server ---------------------------------------------------------------

class ProductLookupRecord : public ui::testing::HeadlessTest {
 protected:
  // The order matters: the server must be up before anything is sent, and the clerk must be stored
  // before a link can log in as that clerk. Branches and categories come first because the tests
  // refer to them by the oids returned here.
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    north = admin.addBranch("N", "北店");
    south = admin.addBranch("S", "南店");
    ASSERT_GT(north, 0);
    ASSERT_GT(south, 0);
    drinks = addCategory("飲料", true);
    meals = addCategory("餐點", false);
    ASSERT_GT(admin.addEmployee("CLERK", "PW", -1, -1, -1, -1), 0);
    clerk = std::make_unique<ShopTill>(server.port(), "CLERK", "PW");
    ASSERT_GT(clerk->employee(), 0);
  }
  std::int32_t addCategory(const char* name, bool noDiscount) {
    return product_shop::addCategory(admin, name, noDiscount);
  }
  using Line = product_shop::Line;
  static std::int32_t addProduct(WWWconnection& con, const Product& p, std::vector<Line> lines) {
    return product_shop::addProduct(con, p, lines);
  }
  // A lookup sent on a link: its status (the summary follows).
  std::int32_t lookUp(ShopTill& till, const char* name, std::int32_t branch, const char* code) {
    return till.request(SELECT, [&](WWWconnection& con) {
      putString(con, name);
      putValue(con, branch);
      putString(con, code);
    });
  }
  // The figures all differ so that a mixed-up field shows: 5 and 7 in stock (12 in total), prices
  // 30 and 35, purchase cost 12 against average cost 11.5. The category is the one without
  // discounts.
  std::int32_t seedTea() {
    Product tea;
    tea.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
    tea.barcode = "111";
    tea.id = "T1";
    tea.name = "紅茶";
    tea.purchaseCost = 12;
    tea.averageCost = 11.5;
    tea.printBar = false;
    return addProduct(admin.connection(), tea, {{north, 5, 30}, {south, 7, 35}});
  }

  // Declared before the links because members are built in this order and the admin link needs the
  // port; they are destroyed in reverse, so the links go before the server.
  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  // A pointer because this link can't be made until SetUp has added the employee.
  std::unique_ptr<ShopTill> clerk;
  std::int32_t north = 0, south = 0, drinks = 0, meals = 0;
};

TEST_F(ProductLookupRecord, ASaleLookupReadsTheBranchFiguresAndLeavesTheOptionPricesToTheCaller) {
  const std::int32_t tea = seedTea();
  ASSERT_GT(tea, 0);
  Product rice;
  rice.category = dbReference<ProductCategory>(static_cast<oid_t>(meals));
  rice.barcode = "222";
  rice.id = "R1";
  rice.name = "白飯";
  rice.purchaseCost = 4;
  const std::int32_t riceOid = addProduct(admin.connection(), rice, {{north, 9, 15}, {south, 0, 16}});
  ASSERT_GT(riceOid, 0);
  ProductCategoryOption egg;
  egg.name = "加蛋";
  // The owner's oid goes ahead of the record: the category for an option, the product for an
  // option price. The option must exist first, since the price refers to its oid.
  const std::int32_t eggOid = admin.request(INSERT, [&](WWWconnection& con) {
    putString(con, "ProductCategoryOption");
    putValue(con, meals);
    writeRecord(egg, con);
  });
  ASSERT_GT(eggOid, 0);
  ProductCategoryOptionPrice eggPrice;
  eggPrice.option = dbReference<ProductCategoryOption>(static_cast<oid_t>(eggOid));
  eggPrice.price = 10;
  ASSERT_GT(admin.request(INSERT,
                          [&](WWWconnection& con) {
                            putString(con, "ProductCategoryOptionPrice");
                            putValue(con, riceOid);
                            writeRecord(eggPrice, con);
                          }),
            0);

  WWWconnection& con = admin.connection();
  ASSERT_EQ(lookUp(admin, "BS", south, "111"), 1);
  ProductLookup r;
  readProductLookupRecord(r, con);
  EXPECT_STREQ(r.id, "T1");
  EXPECT_STREQ(r.name, "紅茶");
  EXPECT_EQ(r.quantity, 7);
  EXPECT_FLOAT_EQ(r.price, 35);
  EXPECT_EQ(r.oid, tea);
  // No discount in this category: the id comes negated.
  EXPECT_EQ(r.category, -drinks);
  EXPECT_TRUE(r.noDiscount());
  EXPECT_EQ(r.categoryOid(), drinks);
  EXPECT_DOUBLE_EQ(r.averageCost, 11.5);
  EXPECT_FALSE(r.printBar);
  // The lookup reader stops before the option prices. After their count of 0 nothing may be left,
  // which shows that it took exactly its own fields.
  EXPECT_EQ(getValue<std::int32_t>(con), 0);  // no option prices
  EXPECT_EQ(con.receivePosition, con.receiveLength);

  // The same record is read into again, so every value checked below must replace the tea's, the
  // negated category included.
  ASSERT_EQ(lookUp(admin, "BS", north, "222"), 1);
  readProductLookupRecord(r, con);
  EXPECT_STREQ(r.name, "白飯");
  EXPECT_EQ(r.category, meals);
  EXPECT_FALSE(r.noDiscount());
  EXPECT_EQ(r.quantity, 9);
  EXPECT_FLOAT_EQ(r.price, 15);
  EXPECT_TRUE(r.printBar);
  // The read position stands on the option prices.
  ASSERT_EQ(getValue<std::int32_t>(con), 1);
  // Each option price comes as three strings: option oid, option name and price.
  EXPECT_EQ(std::string(getString(con)), std::to_string(eggOid));
  EXPECT_STREQ(getString(con), "加蛋");
  EXPECT_STREQ(getString(con), "10");
  EXPECT_EQ(con.receivePosition, con.receiveLength);

  EXPECT_EQ(lookUp(admin, "BS", north, "999"), STATUS_REFUSED);
}

TEST_F(ProductLookupRecord, WithoutABranchTheTotalStockAndThePurchaseCostFollowTheCostRight) {
  ASSERT_GT(seedTea(), 0);
  struct Case {
    ShopTill* till;
    float price;
    double averageCost;
  };
  // Branch 0 adds up the stock, 5 + 7 = 12, and gives the purchase cost as the price instead of a
  // branch's 30 or 35. The clerk lacks the cost right and gets 0 for both costs, but still the
  // full quantity.
  for (const Case& c : {Case{&admin, 12, 11.5}, Case{clerk.get(), 0, 0}}) {
    ASSERT_EQ(lookUp(*c.till, "BS", 0, "111"), 1);
    ProductLookup r;
    readProductLookupRecord(r, c.till->connection());
    EXPECT_EQ(r.quantity, 12);
    EXPECT_FLOAT_EQ(r.price, c.price);
    EXPECT_DOUBLE_EQ(r.averageCost, c.averageCost);
  }
}

TEST_F(ProductLookupRecord, APurchaseLookupReadsWhatIsOnOrderAndTheSmallestOrder) {
  Product beans;
  beans.category = dbReference<ProductCategory>(static_cast<oid_t>(meals));
  beans.barcode = "333";
  beans.id = "B1";
  beans.name = "咖啡豆";
  beans.purchaseCost = 250;
  beans.purchase = 40;
  beans.miniOrder = 6;
  ASSERT_GT(addProduct(admin.connection(), beans, {{north, 3, 400}, {south, 8, 420}}), 0);
  // The quantity is the south branch's 8, but the price is the purchase cost of 250, not that
  // branch's 420. No option prices follow, so the record alone uses up the reply.
  ASSERT_EQ(lookUp(admin, "BP", south, "333"), STATUS_DONE);
  ProductLookup r;
  readProductLookupRecord(r, admin.connection());
  EXPECT_STREQ(r.id, "B1");
  EXPECT_EQ(r.quantity, 8);
  EXPECT_EQ(r.purchase, 40);
  EXPECT_EQ(r.miniOrder, 6);
  EXPECT_FLOAT_EQ(r.price, 250);
  EXPECT_EQ(admin.connection().receivePosition, admin.connection().receiveLength);
}

// The dialog's record goes out as the product list sends a quick add: the
// chosen category, one stock line per branch with the dialog's price (the
// received quantity on the till's own branch), no printers, no photo.
TEST_F(ProductLookupRecord, TheQuickAddRecordIsStoredWithItsStockLines) {
  testing_support::TempDir dir;
  // This fixture opens no local database, so the test opens one for the dialog and closes it
  // itself at the end.
  ASSERT_TRUE(localDatabase().open("ZorvantaClient", dir.file("ZorvantaClient.jov").c_str()));
  TProductInsertForm::forgetRememberedEntries();
  TProductInsertForm form(nullptr);
  form.category.Items = {"飲料", "餐點"};
  form.category.setItemIndex(1);
  responder().expectForm("快速加入貨品").answer([](ui::TForm& f) {
    auto& d = dynamic_cast<TProductInsertForm&>(f);
    d.barcode.setText("4710001");
    d.id.setText("4710001");
    d.name.setText("4710001");
    d.purchaseCost.setText("8");
    d.quantity.setText("24");
    d.price.setText("15");
    d.pressKey(ui::vk::F2);
  });
  ASSERT_EQ(form.ShowModal(), ui::mrOk);
  Product p;
  ASSERT_TRUE(form.formToRecord(p));
  // The category isn't taken from the dialog's list here; the test sets the oid that belongs to
  // the chosen entry.
  p.category = dbReference<ProductCategory>(static_cast<oid_t>(meals));
  const std::int32_t oid = addProduct(clerk->connection(), p, {{north, p.quantity, 15}, {south, 0, 15}});
  ASSERT_GE(oid, STATUS_DONE);

  WWWconnection& con = admin.connection();
  // Read back as admin, who has the cost right, so the purchase cost can be checked.
  ASSERT_EQ(admin.request(SELECT,
                          [&](WWWconnection& c) {
                            putString(c, "Product");
                            putValue(c, oid);
                          }),
            STATUS_DONE);
  Product stored;
  readRecord(stored, con);
  EXPECT_STREQ(stored.barcode, "4710001");
  EXPECT_STREQ(stored.name, "4710001");
  EXPECT_FLOAT_EQ(stored.purchaseCost, 8);
  EXPECT_EQ(stored.quantity, 24);  // what the stock lines add up to
  EXPECT_EQ(stored.category.getOid(), static_cast<oid_t>(meals));
  EXPECT_STREQ(getString(con), "");  // no kitchen printers
  ASSERT_EQ(getValue<std::int32_t>(con), 2);
  // The lines come back in the order they were sent, each with a string ahead of its record that
  // has to be read past.
  for (std::int32_t b : {north, south}) {
    getString(con);
    BranchInfo line;
    readRecord(line, con);
    EXPECT_EQ(line.branch.getOid(), static_cast<oid_t>(b));
    EXPECT_FLOAT_EQ(line.price, 15);
    EXPECT_EQ(line.quantity, b == north ? 24 : 0);
  }
  localDatabase().close();
}

}  // namespace
