// The data patch steps of the start-up against real shop databases: a new
// database runs every step once, an old one the steps above its level, a
// failing step takes the whole start back.
#include "server/admin/data_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/exception.h"
#include "schema/advanced_category.h"
#include "schema/amounts.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/menu_option.h"
#include "schema/order_option.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/search_word.h"
#include "schema/set_meal.h"
#include "schema/system_option.h"
#include "schema/cash.h"
#include "schema/defaults.h"
#include "schema/label_layout.h"
#include "schema/payment_method.h"
#include "schema/promotion.h"
#include "schema/receipt_setup.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "schema/server/service_tables.h"
#include "server/admin/tests/shop_test_support.h"
#include "ui/graphics.h"

namespace {

using admin_test::readFile;
using admin_test::writeFile;

class DataPatchTest : public admin_test::ShopTest {
 protected:
  // Every level of this build, in order.
  static std::vector<int> everyLevel() {
    std::vector<int> levels;
    for (std::span<const DataPatchStep> steps : {earlyDataPatchSteps(), laterDataPatchSteps()})
      for (const DataPatchStep& s : steps) levels.push_back(s.level);
    return levels;
  }
  // The levels above `level`.
  static std::vector<int> levelsAbove(int level) {
    std::vector<int> levels = everyLevel();
    levels.erase(levels.begin(), std::upper_bound(levels.begin(), levels.end(), level));
    return levels;
  }
};

TEST_F(DataPatchTest, NewDatabaseRunsEveryStepOnceInItsFirstStart) {
  writeSettings("shopName=My Shop\r\n");
  EXPECT_EQ(start(), everyLevel());
  EXPECT_EQ(caption, "餐飲管理系統 (網絡版) V.604---My Shop---Port:" + std::to_string(port));
  const std::vector<int> levels = everyLevel();
  EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
  EXPECT_EQ(std::adjacent_find(levels.begin(), levels.end()), levels.end());

  edit([&] {
    EXPECT_EQ(dataPatchLevel(), everyLevel().back());
    dbCursor<AboutConfig> about;
    ASSERT_EQ(about.selectAll(), 1u);
    EXPECT_STREQ(about.current()->regName, "My Shop");
    std::string name;
    EXPECT_TRUE(AboutConfigShopName().read(name));
    EXPECT_EQ(name, "My Shop");

    dbCursor<SOCategory> categories;
    std::vector<std::string> codes;
    if (categories.selectAll() != 0) {
      do {
        codes.push_back(std::string(categories.current()->id) + " " + categories.current()->name);
        EXPECT_EQ(categories.current()->oid, static_cast<std::int32_t>(categories.currentId()));
      } while (categories.next() != nullptr);
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"101 內用", "102 外帶", "103 外送", "104 自取"}));

    dbCursor<PriceCode> codesOfPrices;
    ASSERT_EQ(codesOfPrices.selectAll(), 1u);
    EXPECT_STREQ(codesOfPrices.current()->c0, "A");
    EXPECT_STREQ(codesOfPrices.current()->c9, "J");

    dbCursor<BarcodeSetup> labels;
    ASSERT_EQ(labels.selectAll(), 1u);
    EXPECT_EQ(labels.current()->oid, static_cast<std::int32_t>(labels.currentId()));
    EXPECT_STREQ(labels.current()->barcode, "OSTIX-");
    EXPECT_EQ(count<SystemOption>(), 1u);

    dbCursor<Employee> admin;
    ASSERT_EQ(admin.selectAll(), 1u);
    EXPECT_TRUE(admin.current()->productCost);
    EXPECT_EQ(admin.current()->updatePermission, 0x1FFFF);  // bit 7 was there already
    EXPECT_EQ(admin.current()->insertPermission, 0x1FFFF);
  });
  // A second start runs nothing.
  EXPECT_EQ(start(), std::vector<int>{});
  EXPECT_EQ(caption, "餐飲管理系統 (網絡版) V.604---My Shop---Port:" + std::to_string(port));
}

TEST_F(DataPatchTest, WithoutTheLevelRecordNothingRunsAndTheTitleStays) {
  start();
  edit([] { data_patch::removeEvery<AboutConfig>(); });
  EXPECT_EQ(start(), std::vector<int>{});
  EXPECT_EQ(caption, "餐飲管理系統 (網絡版) V.604");
}

TEST_F(DataPatchTest, OldDatabaseIsCarriedThroughTheStepsAboveItsLevel) {
  start();
  oid_t keptStock = 0, orphanStock = 0, order = 0, chief = 0, clerk = 0;
  edit([&] {
    setLevel(100);
    data_patch::removeEvery<SystemOption>();
    data_patch::removeEvery<PriceCode>();

    Product product;
    product.canSale = false;
    const oid_t live = add(product);
    Product gone;
    const oid_t goneId = add(gone);

    PO note;
    note.ratio = 7.8;
    add(note);

    Stock kept, orphan;
    kept.product = dbReference<Product>(live);
    orphan.product = dbReference<Product>(goneId);
    keptStock = add(kept);
    orphanStock = add(orphan);
    dbCursor<Product> products(dbCursorForUpdate);
    products.at(dbReference<Product>(goneId));
    products.removeCurrent();

    {
      dbCursor<ServerSetup> setups(dbCursorForUpdate);
      setups.selectAll();
      setups.current()->remainDay = 7;
      setups.update();
    }
    Employee boss;
    boss.id = "BOSS";
    boss.permission = 1 << 9;
    boss.toOnly = true;
    chief = add(boss);
    Employee staff;
    staff.id = "STAFF";
    staff.permission = 1 << 3;
    staff.productCost = false;
    clerk = add(staff);

    dbCursor<ReceiptSetup> layouts(dbCursorForUpdate);
    layouts.selectAll();
    layouts.current()->footColor = 0x123456;
    layouts.current()->remarkColor = 0;
    layouts.current()->remarkFont.clear();
    layouts.current()->printCount = 3;
    layouts.update();

    dbCursor<PaymentMethod> payments(dbCursorForUpdate);
    payments.selectAll();
    payments.current()->rate = 0.5f;
    payments.update();
    const dbReference<PaymentMethod> cash = payments.currentRef();

    // Lines of 2 x 10.5 and 3 x 4; one line of the order is gone.
    SItem a, b, lost;
    a.quantity = 2;
    a.price = 10.5f;
    b.quantity = 3;
    b.price = 4.0f;
    const oid_t lineA = add(a), lineB = add(b), lineLost = add(lost);
    SO so;
    so.payment = cash;
    so.posted = true;
    so.receive2 = 9;
    so.receive3 = 8;
    so.items.append(dbReference<SItem>(lineA));
    so.items.append(dbReference<SItem>(lineLost));
    so.items.append(dbReference<SItem>(lineB));
    order = add(so);
    dbCursor<SItem> lines(dbCursorForUpdate);
    lines.at(dbReference<SItem>(lineLost));
    lines.removeCurrent();
  });
  EXPECT_EQ(start(), levelsAbove(100));

  edit([&] {
    dbCursor<PO> notes;
    ASSERT_EQ(notes.selectAll(), 1u);
    EXPECT_EQ(notes.current()->ratio, 1.0);

    dbCursor<Stock> stock;
    ASSERT_EQ(stock.selectAll(), 1u);
    EXPECT_EQ(stock.currentId(), keptStock);
    EXPECT_NE(stock.currentId(), orphanStock);

    dbCursor<Product> products;
    ASSERT_EQ(products.selectAll(), 1u);
    EXPECT_TRUE(products.current()->canSale);

    dbCursor<ServerSetup> setups;
    setups.selectAll();
    EXPECT_EQ(setups.current()->remainDay, 30);

    dbCursor<Employee> staff;
    const Employee* boss = staff.at(dbReference<Employee>(chief));
    EXPECT_EQ(boss->permission, (1 << 9) | (1 << 11) | (1 << 12));
    EXPECT_EQ(boss->updatePermission, 1 << 7);
    EXPECT_FALSE(boss->toOnly);
    EXPECT_TRUE(boss->productCost);
    const Employee* other = staff.at(dbReference<Employee>(clerk));
    EXPECT_EQ(other->permission, 1 << 3);
    EXPECT_TRUE(other->productCost);

    dbCursor<ReceiptSetup> layouts;
    layouts.selectAll();
    const ReceiptSetup& r = *layouts.current();
    EXPECT_EQ(r.remarkColor, 0x123456);
    ASSERT_EQ(r.remarkFont.length(), r.footFont.length());
    EXPECT_TRUE(std::equal(r.remarkFont.base(), r.remarkFont.base() + r.remarkFont.length(), r.footFont.base()));
    EXPECT_EQ(r.printCount, 1);

    dbCursor<PaymentMethod> payments;
    payments.selectAll();
    EXPECT_EQ(payments.current()->rate, 1.0f);

    dbCursor<SO> orders;
    const SO* so = orders.at(dbReference<SO>(order));
    EXPECT_FLOAT_EQ(so->receive1, 33.0f);
    EXPECT_EQ(so->receive2, 0.0f);
    EXPECT_EQ(so->receive3, 0.0f);
    EXPECT_EQ(so->ex2, 0.0f);
    EXPECT_EQ(so->ex3, 0.0f);
    EXPECT_EQ(so->payment2, so->payment);
    EXPECT_EQ(so->payment3, so->payment);
    EXPECT_FALSE(so->posted);

    dbCursor<SystemOption> options;
    ASSERT_EQ(options.selectAll(), 1u);
    EXPECT_TRUE(options.current()->keepTO);
    EXPECT_EQ(count<PriceCode>(), 1u);
    // Level 2 lies below: no second label layout.
    EXPECT_EQ(count<BarcodeSetup>(), 1u);
  });
}

TEST_F(DataPatchTest, DatabaseAtLevel119GetsTheSalesCategoriesAndEveryOrderIsTakenAway) {
  start();
  edit([&] {
    setLevel(119);
    data_patch::removeEvery<SOCategory>();
    for (int i = 0; i < 3; ++i) {
      SO so;
      add(so);
    }
  });
  EXPECT_EQ(start(), levelsAbove(119));
  edit([&] {
    dbCursor<SOCategory> categories;
    ASSERT_EQ(categories.selectWhere("id='104'"), 1u);
    EXPECT_STREQ(categories.current()->name, "自取");
    const oid_t takenAway = categories.currentId();
    EXPECT_EQ(count<SOCategory>(), 4u);
    dbCursor<SO> orders;
    ASSERT_EQ(orders.selectAll(), 3u);
    do {
      EXPECT_EQ(orders.current()->soCategory.getOid(), takenAway);
    } while (orders.next() != nullptr);
  });
}

TEST_F(DataPatchTest, SupplierFromGoodsReceivedOnlyForItsOwnProfile) {
  struct Case {
    const char* profile;
    bool supplied;
  };
  for (const Case& c : {Case{"Brimley Services Co. Ltd.", true}, Case{"brimley services co. ltd.", false},
                        Case{"Brimley Services Co. Ltd", false}, Case{"", false}}) {
    SCOPED_TRACE(c.profile);
    std::filesystem::remove(databaseFile());
    writeSettings(std::string("presetProfile=") + c.profile + "\r\n");
    start();
    oid_t bare = 0, own = 0, mine = 0, theirs = 0;
    edit([&] {
      setLevel(133);
      Supplier a, b;
      mine = add(a);
      theirs = add(b);
      Product p1, p2;
      bare = add(p1);
      p2.supplier = dbReference<Supplier>(theirs);
      own = add(p2);
      PItem l1, l2;
      l1.product = dbReference<Product>(bare);
      l2.product = dbReference<Product>(own);
      PO note;
      note.supplier = dbReference<Supplier>(mine);
      note.pItems.append(dbReference<PItem>(add(l1)));
      note.pItems.append(dbReference<PItem>(add(l2)));
      add(note);
    });
    start();
    edit([&] {
      dbCursor<Product> products;
      EXPECT_EQ(products.at(dbReference<Product>(bare))->supplier.getOid(), c.supplied ? mine : 0);
      EXPECT_EQ(products.at(dbReference<Product>(own))->supplier.getOid(), theirs);
    });
  }
}

TEST_F(DataPatchTest, PhotosGetTheirSmallCopyAndProductsWithoutOneAreMarked) {
  start();
  std::filesystem::create_directory(file("photo"));
  ui::TBitmap picture;
  picture.setSize(720, 360);
  oid_t pictured = 0, plain = 0;
  edit([&] {
    setLevel(142);
    Product a, b;
    a.hasPhoto = false;
    b.hasPhoto = true;
    pictured = add(a);
    plain = add(b);
  });
  const std::string photo = file("photo/" + std::to_string(pictured) + ".jpg");
  const std::string small = file("photo/" + std::to_string(pictured) + "S.jpg");
  writeFile(photo, ui::encodeJpeg(picture));
  writeFile(small, "an old small copy");
  start();

  ui::TBitmap made;
  ASSERT_TRUE(ui::decodeImage(readFile(small), made));
  EXPECT_EQ(made.Width(), 144);
  EXPECT_EQ(made.Height(), 72);
  EXPECT_FALSE(std::filesystem::exists(file("photo/" + std::to_string(plain) + "S.jpg")));
  edit([&] {
    dbCursor<Product> products;
    EXPECT_TRUE(products.at(dbReference<Product>(pictured))->hasPhoto);
    EXPECT_FALSE(products.at(dbReference<Product>(plain))->hasPhoto);
  });
}

TEST_F(DataPatchTest, DamagedPhotoKeepsItsSmallCopyAndTheStartGoesOn) {
  start();
  std::filesystem::create_directory(file("photo"));
  oid_t product = 0;
  edit([&] {
    setLevel(142);
    Product p;
    product = add(p);
  });
  writeFile(file("photo/" + std::to_string(product) + ".jpg"), "not a picture");
  writeFile(file("photo/" + std::to_string(product) + "S.jpg"), "kept");
  EXPECT_EQ(start(), levelsAbove(142));
  EXPECT_EQ(readFile(file("photo/" + std::to_string(product) + "S.jpg")), "kept");
  edit([&] {
    dbCursor<Product> products;
    EXPECT_TRUE(products.at(dbReference<Product>(product))->hasPhoto);
  });
}

TEST_F(DataPatchTest, FailingStepTakesTheWholeStartBackAndRunsAgainNextTime) {
  start();
  edit([&] {
    setLevel(119);
    data_patch::removeEvery<SOCategory>();
  });
  {
    TServerForm form(nullptr);
    form.beforeDataPatchStep = [](int level) {
      if (level == 126) throw dbException(0, "damaged record");
    };
    responder().expectMessage("damaged record").answer(ui::mrOk);
    form.Show();
    form.Close();
  }
  edit([&] {
    EXPECT_EQ(dataPatchLevel(), 119);
    EXPECT_EQ(count<SOCategory>(), 0u);
  });
  EXPECT_EQ(start(), levelsAbove(119));
  edit([&] { EXPECT_EQ(count<SOCategory>(), 4u); });
}

}  // namespace
