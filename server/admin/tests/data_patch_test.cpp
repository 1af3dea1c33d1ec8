// The data patch steps of the start-up against real shop databases: a new
// database runs every step once, an old one the steps above its level, a
// failing step takes the whole start back.
#include "server/admin/data_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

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
using data_patch::changeEvery;
using data_patch::changeFirst;

// The tests share one pattern: start() makes the shop, edit() sets the level back and plants old
// records, and a second start() returns the levels of the steps it ran. ShopTest brings these
// helpers; this class adds the lists of levels to compare with.
class DataPatchTest : public admin_test::ShopTest {
 protected:
  // Every level of this build, in order.
  static std::vector<int> everyLevel() {
    // The early steps come before the later ones in one list, and that order counts: levelsAbove
    // searches it by halves.
    std::vector<int> levels;
    for (std::span<const DataPatchStep> steps : {earlyDataPatchSteps(), laterDataPatchSteps()})
      for (const DataPatchStep& s : steps) levels.push_back(s.level);
    return levels;
  }
  // The levels above `level`.
  static std::vector<int> levelsAbove(int level) {
    std::vector<int> levels = everyLevel();
    // upper_bound drops the given level too, because a database at level 119 has already run step
    // 119. The list must be sorted, which the first test checks.
    levels.erase(levels.begin(), std::upper_bound(levels.begin(), levels.end(), level));
    return levels;
  }
};

TEST_F(DataPatchTest, NewDatabaseRunsEveryStepOnceInItsFirstStart) {
  writeSettings("shopName=My Shop\r\n");
  EXPECT_EQ(start(), everyLevel());
  EXPECT_EQ(caption, "餐飲管理系統 (網絡版) V.604---My Shop---Port:" + std::to_string(port));
  const std::vector<int> levels = everyLevel();
  // Sorted and without equal neighbours means strictly rising, so a level is enough to say which
  // steps have run; two steps with one number would break that.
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
    // Guarded because the loop reads the first record before it asks for the next; selectAll has
    // put the cursor there.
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
  // The level is kept with the record removed here. A missing record must not be taken for level
  // 0, or an old shop's data would go through the whole series again.
  edit([] { data_patch::removeEvery<AboutConfig>(); });
  EXPECT_EQ(start(), std::vector<int>{});
  EXPECT_EQ(caption, "餐飲管理系統 (網絡版) V.604");
}

TEST_F(DataPatchTest, OldDatabaseIsCarriedThroughTheStepsAboveItsLevel) {
  start();
  oid_t keptStock = 0, orphanStock = 0, order = 0, chief = 0, clerk = 0;
  edit([&] {
    // From here records are planted in the state the steps expect to change; the second start must
    // carry them from level 100 to the end in one go.
    setLevel(100);
    data_patch::removeEvery<SystemOption>();
    data_patch::removeEvery<PriceCode>();

    Product product;
    product.canSale = false;
    const oid_t live = add(product);
    Product gone;
    // Saved for its id first and removed further down, once a stock record names it. That leaves a
    // reference to nothing, which is how the orphan comes about.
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
    // Bit 9 is the one that brings further rights: the boss gains bits 11 and 12, while the clerk
    // with bit 3 gains only bit 18, which both get.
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
    // The remark's colour is 0 and its font empty, so both must be filled from the foot's. The
    // count of 3 goes back to 1.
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
    // The order's second and third amounts are to go to 0, and the first becomes the sum of its
    // remaining lines: 2 x 10.5 + 3 x 4 = 21 + 12 = 33.
    so.receive2 = 9;
    so.receive3 = 8;
    so.items.append(dbReference<SItem>(lineA));
    // The lost line stands between the two good ones, so adding up must pass over it and go on;
    // stopping there would give 21 instead of 33.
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
    // Read to the end before the same cursor moves on to the clerk; `boss` points to the record
    // the cursor stands on.
    const Employee* boss = staff.at(dbReference<Employee>(chief));
    // Advanced setup brings employees and advanced reports (112); settings
    // for everybody (188).
    EXPECT_EQ(boss->permission, (1 << 9) | (1 << 11) | (1 << 12) | (1 << 18));
    EXPECT_EQ(boss->updatePermission, (1 << 7) | (1 << 11) | (1 << 12) | (1 << 13) | (1 << 15));
    EXPECT_EQ(boss->deletePermission, 1 << 12);
    EXPECT_FALSE(boss->toOnly);
    EXPECT_TRUE(boss->productCost);
    const Employee* other = staff.at(dbReference<Employee>(clerk));
    EXPECT_EQ(other->permission, (1 << 3) | (1 << 18));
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
    // Looked up by its code rather than by position, as the orders must name exactly this one of
    // the four.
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
  // The profile has to match to the letter: another case, a missing full stop or no profile at all
  // leaves the product without a supplier.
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
      // One product has a supplier of its own, the other none; both stand on a note from `mine`.
      // The step may fill the gap but not replace `theirs`.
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
  // 720 by 360 comes out as 144 by 72: a fifth of either side, with the 2 to 1 shape kept.
  picture.setSize(720, 360);
  oid_t pictured = 0, plain = 0;
  edit([&] {
    setLevel(142);
    Product a, b;
    // Both marks start the wrong way round: the product with a file says no and the one without
    // says yes, so a step that left them alone would fail.
    a.hasPhoto = false;
    b.hasPhoto = true;
    pictured = add(a);
    plain = add(b);
  });
  // Files are named by the product's id, known once the record is saved, with an S before the
  // ending for the small copy.
  const std::string photo = file("photo/" + std::to_string(pictured) + ".jpg");
  const std::string small = file("photo/" + std::to_string(pictured) + "S.jpg");
  writeFile(photo, ui::encodeJpeg(picture));
  // Not an image, so decoding the small file below succeeds only when the step has written over
  // this one.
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
  // The photo cannot be decoded, so there is nothing to make a small copy from. The old copy must
  // stay as it is, the step must not fail, and the product still counts as having a photo because
  // its file exists.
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
    // Built by hand and not through start(), because the hook has to be set between making the
    // form and showing it.
    TServerForm form(nullptr);
    form.beforeDataPatchStep = [](int level) {
      // Fails ahead of step 126, when the steps above 119 that come before it have already run.
      // Their work has to go too, which the checks of level and categories below look at.
      if (level == 126) throw dbException(0, "damaged record");
    };
    responder().expectMessage("damaged record").answer(ui::mrOk);
    form.Show();
    form.Close();
  }
  edit([&] {
    // Still 119, not the level of the last step that succeeded: the steps of one start are kept
    // together or not at all, so the next start can run them from the same place.
    EXPECT_EQ(dataPatchLevel(), 119);
    EXPECT_EQ(count<SOCategory>(), 0u);
  });
  EXPECT_EQ(start(), levelsAbove(119));
  edit([&] { EXPECT_EQ(count<SOCategory>(), 4u); });
}

// ---- levels 144 to 196 -------------------------------------------------------------------

TEST_F(DataPatchTest, DatabaseAtTheHighestLevelRunsNoStep) {
  start();
  edit([&] {
    EXPECT_EQ(dataPatchLevel(), highestDataPatchLevel);
    // Records every late step would touch.
    SO order;
    // An open order and a price of 0.01 are what steps above 153 and 163 change, as later tests
    // show; they must come through unchanged here.
    order.completed = false;
    add(order);
    ProductCategoryOption option;
    option.price = 0.01f;
    add(option);
  });
  EXPECT_EQ(start(), std::vector<int>{});
  edit([&] {
    dbCursor<SO> orders;
    ASSERT_EQ(orders.selectAll(), 1u);
    EXPECT_FALSE(orders.current()->completed);
    dbCursor<ProductCategoryOption> options;
    ASSERT_EQ(options.selectAll(), 1u);
    EXPECT_EQ(options.current()->price, 0.01f);
  });
}

TEST_F(DataPatchTest, SmallPricesBecomeMarkersAndOnlyTakeAwayLosesTheServiceCharge) {
  start();
  // Prices above 0 and under 0.99 change sign: 0.5 becomes -0.5 and 0.98 becomes -0.98. The limit
  // itself, 0.99, stays, and so do 0, 1.5 and the -0.3 that is negative already.
  const float prices[] = {0.5f, 0.0f, 0.99f, 1.5f, -0.3f, 0.98f};
  const float expected[] = {-0.5f, 0.0f, 0.99f, 1.5f, -0.3f, -0.98f};
  edit([&] {
    setLevel(163);
    for (float p : prices) {
      BranchInfo line;
      line.price = p;
      add(line);
      PackageItem item;
      item.price = p;
      add(item);
    }
    // Options follow another rule: 0.02 stays while 0.01 turns negative. 0.0099999 must count as
    // 0.01 and come out as -0.01, so a plain equality test in the step would not do.
    for (float p : {0.01f, 0.02f, 0.0099999f}) {
      ProductCategoryOption option;
      option.price = p;
      add(option);
    }
    // The callback's answer says whether the record is stored. Here it is true; the checks below
    // return false and use changeEvery for reading alone.
    changeEvery<SOCategory>([](SOCategory& c) {
      c.serviceCharge = std::string_view(c.name) == "外帶";
      return true;
    });
  });
  start();
  edit([&] {
    std::vector<float> lines, items, options;
    // The comma runs push_back and yields false. The lists are compared in the order the records
    // were added.
    changeEvery<BranchInfo>([&](BranchInfo& l) { return lines.push_back(l.price), false; });
    changeEvery<PackageItem>([&](PackageItem& i) { return items.push_back(i.price), false; });
    changeEvery<ProductCategoryOption>([&](ProductCategoryOption& o) { return options.push_back(o.price), false; });
    EXPECT_EQ(lines, std::vector<float>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(items, std::vector<float>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(options, (std::vector<float>{-0.01f, 0.02f, -0.01f}));
    std::vector<std::string> charged;
    changeEvery<SOCategory>([&](SOCategory& c) {
      if (c.serviceCharge) charged.push_back(c.name);
      return false;
    });
    EXPECT_EQ(charged, (std::vector<std::string>{"內用", "外送", "自取"}));
  });
}

TEST_F(DataPatchTest, DefaultBrandOnlyWithProductsAndLostBrandsAreReplaced) {
  start();
  edit([] { EXPECT_EQ(count<ProductBrand>(), 0u); });  // a new shop has no products

  oid_t kept = 0, lost = 0, second = 0;
  edit([&] {
    // Neither product names a brand, so the step has to make the default one and give it to both.
    setLevel(143);
    Product a, b;
    kept = add(a);
    lost = add(b);
  });
  start();
  edit([&] {
    dbCursor<ProductBrand> brands;
    ASSERT_EQ(brands.selectAll(), 1u);
    EXPECT_STREQ(brands.current()->id, "10");
    EXPECT_STREQ(brands.current()->name, "預設");
    EXPECT_EQ(brands.current()->oid, static_cast<std::int32_t>(brands.currentId()));
    dbCursor<Product> products;
    EXPECT_EQ(products.at(dbReference<Product>(kept))->brand.getOid(), brands.currentId());
    EXPECT_EQ(products.at(dbReference<Product>(lost))->brand.getOid(), brands.currentId());

    // 153: a product whose brand is gone takes the first brand.
    setLevel(152);
    ProductBrand other, gone;
    other.name = "B";
    second = add(other);
    const oid_t goneId = add(gone);
    dbCursor<Product> change(dbCursorForUpdate);
    // The kept product names a brand that exists, the lost one a brand that is removed a few lines
    // down. Removing it after the update leaves that product with a reference to nothing.
    change.at(dbReference<Product>(kept))->brand = dbReference<ProductBrand>(second);
    change.update();
    change.at(dbReference<Product>(lost))->brand = dbReference<ProductBrand>(goneId);
    change.update();
    dbCursor<ProductBrand> remove(dbCursorForUpdate);
    remove.at(dbReference<ProductBrand>(goneId));
    remove.removeCurrent();
  });
  start();
  edit([&] {
    dbCursor<ProductBrand> brands;
    brands.selectWhere("id='10'");
    const oid_t standard = brands.currentId();
    dbCursor<Product> products;
    EXPECT_EQ(products.at(dbReference<Product>(kept))->brand.getOid(), second);
    EXPECT_EQ(products.at(dbReference<Product>(lost))->brand.getOid(), standard);
  });
}

TEST_F(DataPatchTest, LinesOfRemovedProductsAreDeletedEachLookedAtOnce) {
  start();
  oid_t order = 0, parent = 0, held = 0;
  std::vector<oid_t> saleLines, components, heldLines;
  edit([&] {
    setLevel(146);
    Product live, goneA, goneB;
    const oid_t keep = add(live), a = add(goneA), b = add(goneB);
    // Lines 2 and 3 (and 3 and 4 of the components) name removed products.
    const oid_t named[] = {keep, a, b, keep};
    // The removed products stand side by side. A loop that deletes an entry and then steps on
    // would miss the one that has moved up into its place. Sales and held lines have the pair in
    // the middle; components have it at the end, where a loop could run over.
    const oid_t namedTail[] = {keep, keep, a, b};
    SO so;
    Product withParts;
    TPO note;
    for (int i = 0; i < 4; ++i) {
      SItem line;
      line.product = dbReference<Product>(named[i]);
      line.quantity = i + 1;
      saleLines.push_back(add(line));
      so.items.append(dbReference<SItem>(saleLines.back()));
      ProductDeduce part;
      part.product = dbReference<Product>(namedTail[i]);
      part.quantity = i + 1;
      components.push_back(add(part));
      withParts.deduces.append(dbReference<ProductDeduce>(components.back()));
      TPItem received;
      received.product = dbReference<Product>(named[i]);
      received.quantity = i + 1;
      heldLines.push_back(add(received));
      note.items.append(dbReference<TPItem>(heldLines.back()));
    }
    order = add(so);
    parent = add(withParts);
    held = add(note);
    dbCursor<Product> products(dbCursorForUpdate);
    for (oid_t gone : {a, b}) {
      products.at(dbReference<Product>(gone));
      products.removeCurrent();
    }
  });
  start();
  edit([&] {
    auto refs = [](const auto& array) {
      std::vector<oid_t> ids;
      for (std::size_t i = 0; i < array.length(); ++i) ids.push_back(array[i].getOid());
      return ids;
    };
    dbCursor<SO> orders;
    EXPECT_EQ(refs(orders.at(dbReference<SO>(order))->items), (std::vector<oid_t>{saleLines[0], saleLines[3]}));
    dbCursor<Product> products;
    EXPECT_EQ(refs(products.at(dbReference<Product>(parent))->deduces),
              (std::vector<oid_t>{components[0], components[1]}));
    dbCursor<TPO> notes;
    EXPECT_EQ(refs(notes.at(dbReference<TPO>(held))->items), (std::vector<oid_t>{heldLines[0], heldLines[3]}));
    EXPECT_EQ(count<SItem>(), 2u);
    EXPECT_EQ(count<ProductDeduce>(), 2u);
    EXPECT_EQ(count<TPItem>(), 2u);
  });
}

TEST_F(DataPatchTest, OrdersAtTablesStayOpenAndTicketsTakeTheirOrdersBranch) {
  start();
  oid_t atTable = 0, paid = 0, served = 0, ticket = 0, staff = 0, branch = 0;
  edit([&] {
    setLevel(153);
    Branch b;
    b.id = "B";
    b.name = "B";
    branch = add(b);
    Employee clerk;
    clerk.id = "CLERK";
    staff = add(clerk);
    SO open, closed, byClerk;
    // Three orders: one named by a desk ticket, one with nothing, one with an employee. The ticket
    // decides what counts as open, so the first stays open and `paid` is completed.
    open.branch = dbReference<Branch>(branch);
    byClerk.employee = dbReference<Employee>(staff);
    atTable = add(open);
    paid = add(closed);
    served = add(byClerk);
    DeskTicket t, stale;
    t.so = dbReference<SO>(atTable);
    ticket = add(t);
    // An employee's id used as an order's, so the reference leads to no order. The step has to
    // pass over this ticket without losing the good one.
    stale.so = dbReference<SO>(staff);  // names no order
    add(stale);
  });
  start();
  edit([&] {
    dbCursor<SO> orders;
    EXPECT_FALSE(orders.at(dbReference<SO>(atTable))->completed);
    EXPECT_TRUE(orders.at(dbReference<SO>(paid))->completed);
    dbCursor<Employee> employees;
    employees.selectAll();
    // selectAll leaves the cursor on the first employee, who is given to the order that had none.
    // The order with the clerk keeps its own.
    const oid_t first = employees.currentId();
    EXPECT_EQ(orders.at(dbReference<SO>(paid))->employee.getOid(), first);
    EXPECT_EQ(orders.at(dbReference<SO>(served))->employee.getOid(), staff);
    dbCursor<DeskTicket> tickets;
    EXPECT_EQ(tickets.at(dbReference<DeskTicket>(ticket))->branch.getOid(), branch);
  });
}

TEST_F(DataPatchTest, SellingHoursFollowTheProfile) {
  struct Case {
    const char* profile;
    bool allDay;
  };
  // The two profiles listed first keep their hours; the match is exact, so the same name in lower
  // case is treated like no profile.
  for (const Case& c : {Case{"Crestfield", false}, Case{"QUBECAFE", false}, Case{"", true}, Case{"crestfield", true}}) {
    SCOPED_TRACE(c.profile);
    std::filesystem::remove(databaseFile());
    writeSettings(std::string("presetProfile=") + c.profile + "\r\n");
    setLocalTime(2024, 3, 20, 10, 0, 0);
    start();
    const dbDateTime lunch = dbDateTime::fromDate(2024, 1, 1, 11, 30), evening = dbDateTime::fromDate(2024, 1, 1, 14);
    edit([&] {
      setLevel(158);
      ProductCategory food;
      food.startTime = lunch;
      food.endTime = evening;
      add(food);
      PackageCategory sets;
      sets.name = "S";
      sets.startTime = lunch;
      sets.endTime = evening;
      add(sets);
    });
    start();
    edit([&] {
      // All day runs from 00:00:00 to 23:59:59 on the fixed date; otherwise 11:30 to 14:00 of 1
      // January stays as planted.
      const dbDateTime from = c.allDay ? dbDateTime::fromDate(2024, 3, 20, 0, 0, 0) : lunch;
      const dbDateTime till = c.allDay ? dbDateTime::fromDate(2024, 3, 20, 23, 59, 59) : evening;
      dbCursor<ProductCategory> food;
      ASSERT_EQ(food.selectAll(), 1u);
      EXPECT_EQ(food.current()->startTime, from);
      EXPECT_EQ(food.current()->endTime, till);
      dbCursor<PackageCategory> sets;
      ASSERT_EQ(sets.selectAll(), 1u);
      EXPECT_EQ(sets.current()->startTime, from);
      EXPECT_EQ(sets.current()->endTime, till);
      EXPECT_EQ(sets.current()->week, 127);
    });
  }
}

TEST_F(DataPatchTest, NewShopHasItsFloorPlanMenuSwitchesAndRights) {
  setLocalTime(2024, 3, 20, 10, 0, 0);
  start();
  edit([] {
    dbCursor<FloorPlan> plans;
    ASSERT_EQ(plans.selectAll(), 1u);
    EXPECT_EQ(plans.current()->row, 5);
    EXPECT_EQ(plans.current()->col, 6);
    dbCursor<Desk> desks;
    ASSERT_EQ(desks.selectAll(), 30u);
    // Desks are numbered along the rows: n = 13 gives row 13 / 6 = 2, column 13 % 6 = 1 and the
    // name 14. The loop relies on reading them in the order they were made.
    int n = 0;
    do {
      const Desk& d = *desks.current();
      EXPECT_EQ(d.row, n / 6);
      EXPECT_EQ(d.col, n % 6);
      EXPECT_EQ(d.floor, 0);
      EXPECT_EQ(std::string(d.name), std::to_string(n + 1));
      ++n;
    } while (desks.next() != nullptr);
    dbCursor<MenuOption> menu;
    ASSERT_EQ(menu.selectAll(), 1u);
    EXPECT_TRUE(menu.current()->report);
    dbCursor<Employee> admin;
    ASSERT_EQ(admin.selectAll(), 1u);
    // 0x1FFFF is bits 0 to 16, so bit 18 is added and bit 17 stays clear. The single bits named
    // for updatePermission lie inside that range and change nothing.
    EXPECT_EQ(admin.current()->permission, 0x1FFFF | (1 << 18));
    EXPECT_EQ(admin.current()->insertPermission, 0x1FFFF);
    EXPECT_EQ(admin.current()->updatePermission, 0x1FFFF | (1 << 11) | (1 << 12) | (1 << 13) | (1 << 15));
    EXPECT_EQ(admin.current()->deletePermission, 0x1FFFF);  // bit 12 is among them
    dbCursor<ServerSetup> setups;
    setups.selectAll();
    EXPECT_TRUE(setups.current()->saveLog);
    EXPECT_EQ(setups.current()->cashResetDate, dbDateTime::fromDate(2024, 3, 20, 23, 50));
  });
}

TEST_F(DataPatchTest, UnusedTablesAreEmptiedAndDeletedLinesOfGoneOrdersRemoved) {
  start();
  oid_t order = 0, kept = 0;
  edit([&] {
    setLevel(157);
    SaleIn deposit;
    add(deposit);
    OutOrder outside;
    add(outside);
    OutOrderItem outsideLine;
    add(outsideLine);
    SItem free, priced;
    // One line has a fee and one has none. The empty fee takes the price, 12, and the 15 stays.
    free.price = 12;
    priced.price = 12;
    priced.fee = 15;
    add(free);
    add(priced);
    SO so, gone;
    order = add(so);
    const oid_t goneId = add(gone);
    SOProductDel a, b;
    a.so = dbReference<SO>(order);
    b.so = dbReference<SO>(goneId);
    kept = add(a);
    add(b);
    dbCursor<SO> orders(dbCursorForUpdate);
    orders.at(dbReference<SO>(goneId));
    orders.removeCurrent();
    changeFirst<SystemOption>([](SystemOption& o) {
      // The two switches disagree beforehand; after the start hidePrint has followed noChangePrint
      // to true.
      o.noChangePrint = true;
      o.hidePrint = false;
    });
  });
  start();
  edit([&] {
    EXPECT_EQ(count<SaleIn>(), 0u);
    EXPECT_EQ(count<OutOrder>(), 0u);
    EXPECT_EQ(count<OutOrderItem>(), 0u);
    dbCursor<SOProductDel> deleted;
    ASSERT_EQ(deleted.selectAll(), 1u);
    EXPECT_EQ(deleted.currentId(), kept);
    std::vector<float> fees;
    changeEvery<SItem>([&](SItem& l) { return fees.push_back(l.fee), false; });
    EXPECT_EQ(fees, (std::vector<float>{12, 15}));
    dbCursor<SystemOption> options;
    options.selectAll();
    EXPECT_TRUE(options.current()->hidePrint);
  });
}

TEST_F(DataPatchTest, JournalIsSwitchedOnAtLevel172) {
  start();
  edit([] {
    setLevel(171);
    changeFirst<ServerSetup>([](ServerSetup& s) { s.saveLog = false; });
  });
  // Switched off after the first start, so the true found below can come from the second start
  // alone. Stored setting and running switch are checked apart, since a step that changed just the
  // record would leave this start without a journal.
  journalEnabled = false;
  start();
  EXPECT_TRUE(journalEnabled);
  edit([] {
    dbCursor<ServerSetup> setups;
    setups.selectAll();
    EXPECT_TRUE(setups.current()->saveLog);
  });
}

}  // namespace
