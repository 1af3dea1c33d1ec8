// The product list and the one product picker, driven as the back office
// and the tills use them: a real ZorvantaServer on a loopback port with
// three branches, categories and products seeded through a raw link; the
// list headless, searched by typing and Enter, paged, picked from by
// clicks; quick adds and batch changes read back with SELECT "Product".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/catalogue/product_update_form.h"
#include "client/catalogue/product_insert_form.h"
#include "client/session/session.h"
#include "client/tests/till_folder.h"
#include "common/print_preview.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/setup_orders.h"
#include "client/tests/product_shop.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// Categories added through this fixture are kept in the order they were added, and prepare()
// copies them into the list's category box behind "所有". So box index 1 is the first category
// added, index 2 the second, and a category added after prepare() is not in the box.
class ProductList : public product_shop::ProductShopTest {
 protected:
  std::int32_t addCategory(const char* name) {
    const std::int32_t oid = product_shop::addCategory(admin, name);
    categories.emplace_back(name, oid);
    return oid;
  }
  // Each product gets the pair 3 and 20 for every branch. The picker test reads them back as stock
  // "3" and price "20", so those checks depend on these two numbers.
  std::int32_t addProduct(std::int32_t category, const std::string& id, const std::string& name,
                          const std::string& barcode = "") {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    p.id = id.c_str();
    p.name = name.c_str();
    p.barcode = barcode.c_str();
    p.purchaseCost = 7;
    return product_shop::addProduct(link(), p, product_shop::everyBranch(branchOids, 3, 20), {"P1"});
  }
  // The list as start-up leaves it: categories and branches known.
  void prepare(TProductListForm& list) {
    list.connection = &link();
    list.category.Items.assign(1, "所有");
    // Name and oid are pushed in the same pass, because the box entry and its oid are matched by
    // position and must stay in step.
    for (const auto& [name, oid] : categories) {
      list.category.Items.push_back(name);
      list.categoryOids.push_back(oid);
    }
    for (std::size_t i = 0; i < branchOids.size(); ++i) list.branchList.Items.push_back("分店" + std::to_string(i));
    list.category.setItemIndex(0);
    list.brand.setItemIndex(0);
    list.branchList.setItemIndex(0);
  }
  // Row 0 holds the headings, so reading starts at row 1. The result is sorted, which lets a test
  // compare what was found without fixing the order of the rows; the expected side has to go
  // through sorted() as well.
  static std::vector<std::string> column(const TProductListForm& list, int col) {
    std::vector<std::string> out;
    for (int r = 1; r < list.grid.RowCount(); ++r) out.push_back(list.grid.cell(col, r));
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  // A product read back: the record and its kitchen printers.
  void stored(std::int32_t oid, Product& p, std::vector<std::string>* printers = nullptr) {
    // This is an EXPECT in a helper, so a failed SELECT is reported but the helper still goes on
    // to read a reply.
    EXPECT_EQ(ask(SELECT,
                  [&](WWWconnection& c) {
                    putString(c, "Product");
                    putValue(c, oid);
                  }),
              STATUS_DONE);
    readRecord(p, link());
    // The names follow the record and end with an empty string. They are read to that end even
    // when the caller wants no printers, otherwise they would still be on the link when the next
    // reply is read.
    for (std::string name = getString(link()); !name.empty(); name = getString(link())) {
      if (printers != nullptr) printers->push_back(name);
    }
  }

  std::vector<std::pair<std::string, std::int32_t>> categories;
};

// ---- the filter -------------------------------------------------------------------------

TEST_F(ProductList, NameWordsIdsAndBarcodesSelectAsTheShopExpects) {
  // In the cases below, category 1 is 湯類 and category 2 is 飯類, after the order of these two calls.
  const std::int32_t soups = addCategory("湯類");
  const std::int32_t rice = addCategory("飯類");
  ASSERT_GT(addProduct(soups, "S1", "牛肉湯", "4711"), 0);
  ASSERT_GT(addProduct(soups, "S2", "雞湯", "4712"), 0);
  ASSERT_GT(addProduct(soups, "S3", "湯麵"), 0);
  ASSERT_GT(addProduct(rice, "R1", "雞肉飯", "5711"), 0);
  ASSERT_GT(addProduct(rice, "R2", "雞飯"), 0);
  ASSERT_GT(addProduct(rice, "R3", "炒雞飯"), 0);
  ASSERT_GT(addProduct(rice, "R4", "50%_飯"), 0);
  TProductListForm list(nullptr);
  prepare(list);
  list.Show();
  struct Case {
    bool picker;
    int category;
    const char *id, *name, *barcode;
    bool barcodeInsert;
    std::vector<std::string> found;
  };
  // "#湯" wants the name to end in 湯, so 湯麵 is left out. "雞+飯" wants both words anywhere in the
  // name. "%_" is taken literally and finds only 50%_飯; as wildcards the two signs would match
  // every product. With the action panel hidden, "雞飯" no longer finds 炒雞飯, where the words come
  // later in the name. A barcode must be complete, so "471" finds nothing, unless barcodeInsert is
  // on: then "711" finds both 4711 and 5711.
  const Case cases[] = {
      {false, 0, "", "#湯", "", false, {"牛肉湯", "雞湯"}},
      {false, 0, "", "#湯 雞湯", "", false, {"雞湯"}},
      {false, 0, "", "#湯 麵", "", false, {}},
      {false, 0, "", "雞+飯", "", false, {"炒雞飯", "雞肉飯", "雞飯"}},
      {false, 0, "", "雞+飯+炒", "", false, {"炒雞飯"}},
      {true, 0, "", "雞飯", "", false, {"雞飯"}},
      {false, 0, "", "雞飯", "", false, {"炒雞飯", "雞飯"}},
      {false, 0, "", "%_", "", false, {"50%_飯"}},
      {false, 1, "", "", "", false, {"湯麵", "牛肉湯", "雞湯"}},
      // A number ignores the category; a barcode everything before it.
      {false, 1, "R", "", "", false, {"50%_飯", "炒雞飯", "雞肉飯", "雞飯"}},
      {false, 2, "S", "湯", "471", false, {}},
      {false, 2, "", "", "4711", false, {"牛肉湯"}},
      {false, 2, "", "", "711", true, {"牛肉湯", "雞肉飯"}},
  };
  // One form serves all the cases, so each pass sets the panel, the option and every box again; a
  // value left from the case before would narrow the next search.
  for (const Case& c : cases) {
    // The visibility of the action panel is what tells the search whether the list is working as a
    // picker.
    list.actionPanel.Visible = !c.picker;
    currentSystemOption.record.barcodeInsert = c.barcodeInsert;
    list.category.setItemIndex(c.category);
    list.id.setText(c.id);
    list.name.setText(c.name);
    list.barcode.setText(c.barcode);
    ASSERT_TRUE(list.searchButton.click());
    EXPECT_EQ(column(list, 3), sorted(c.found)) << c.name << c.id << c.barcode << " -> " << list.filterText();
  }
  // Enter in a box first puts category and type back to "所有".
  list.actionPanel.Visible = true;
  // The category starts at 2 so that the return to index 0 can be seen.
  list.category.setItemIndex(2);
  list.barcode.setText("");
  list.name.setText("");
  list.id.setText("S");
  list.id.pressKey(ui::vk::Return);
  EXPECT_EQ(list.category.ItemIndex(), 0);
  EXPECT_EQ(column(list, 3), sorted({"湯麵", "牛肉湯", "雞湯"}));
  // The one typed character is left selected, so the next typing replaces it.
  EXPECT_EQ(list.id.SelLength(), 1);
}

TEST_F(ProductList, WithoutTheCostRightCostsArePutOutOfSightAndTheListKeepsItsOwnRules) {
  const std::int32_t soups = addCategory("湯類");
  ASSERT_GT(addProduct(soups, "S1", "牛肉湯", "4711"), 0);
  // A clerk without the cost right, on a link of the clerk's own.
  ASSERT_GT(admin.addEmployee("CLERK", "PW", -1, -1, -1, -1), 0);
  ShopTill clerk(server.port(), "CLERK", "PW");
  ASSERT_GT(clerk.employee(), 0);
  currentEmployee.record.productCost = false;
  TProductListForm list(nullptr);
  prepare(list);
  // This must come after prepare(), which sets the connection to the fixture's own link.
  list.connection = &clerk.connection();
  // The expectation is queued before showAsList() is called, because the handler runs while that
  // call has the form open.
  responder().expectForm("貨品列表").answer([this](ui::TForm& f) {
    auto& l = dynamic_cast<TProductListForm&>(f);
    EXPECT_EQ(l.grid.RowCount(), 2);
    // The cost cells are empty as well as zero wide, so widening a column by hand would bring
    // nothing into view. The selling price in column 4 stays readable.
    for (int c : {5, 8, 9}) {
      EXPECT_EQ(l.grid.cell(c, 1), "") << c;
      EXPECT_EQ(l.grid.ColWidths[c], 0) << c;
    }
    EXPECT_EQ(l.grid.cell(4, 1), "20");
    EXPECT_FALSE(l.exportButton.Visible);
    EXPECT_TRUE(l.branchPanel.Visible);
    EXPECT_TRUE(l.canSale.Visible);
    // A reset gives the cost columns nothing back and keeps list mode's
    // rules (the for-sale box stays where it is).
    expectBox("還原每列的闊度嗎?", ui::mrOk);
    l.pressKey('R', ui::ssCtrl);
    // The 210 shows that the reset really ran; without it, the zero width of column 5 would prove
    // nothing.
    EXPECT_EQ(l.grid.ColWidths[3], 210);
    EXPECT_EQ(l.grid.ColWidths[5], 0);
    EXPECT_TRUE(l.canSale.Visible);
    EXPECT_FALSE(l.actionButton.Visible);
    l.pressKey(ui::vk::Escape);
  });
  list.showAsList(2, true);
  // The branch panel was visible while the list was open, and is hidden again once the call
  // returns.
  EXPECT_FALSE(list.branchPanel.Visible);
  EXPECT_TRUE(list.branchList.Enabled);
}

TEST_F(ProductList, PagesMoveWithPageKeysAndPrintNamesThePage) {
  const std::int32_t soups = addCategory("湯類");
  // Thirty products fill one page of 25 and leave five for the second, hence "26-30" and "頁: 2/2"
  // below.
  for (int i = 1; i <= 30; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "S%02d", i);
    ASSERT_GT(addProduct(soups, id, std::string("湯") + id), 0);
  }
  TProductListForm list(nullptr);
  prepare(list);
  // Nothing loaded yet: the print still shows one page.
  responder().expectForm("TPrintPreviewForm").answer([](ui::TForm& f) {
    EXPECT_EQ(dynamic_cast<TPrintPreviewForm&>(f).title3, "頁: 1/1");
    f.ModalResult = ui::mrCancel;
  });
  // The handler is called directly here because the form has not been shown yet; later the button
  // itself is clicked.
  list.printButtonClick(nullptr);
  list.Show();
  list.loadPage();
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 1-25");
  list.grid.SetFocus();
  list.pressKey(ui::vk::Next);
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 26-30");
  responder().expectForm("TPrintPreviewForm").answer([](ui::TForm& f) {
    auto& p = dynamic_cast<TPrintPreviewForm&>(f);
    EXPECT_EQ(p.title2, "類別: 所有");
    EXPECT_EQ(p.title3, "頁: 2/2");
    f.ModalResult = ui::mrCancel;
  });
  ASSERT_TRUE(list.printButton.click());
  list.pressKey(ui::vk::Prior);
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 1-25");
}

// ---- the picker -------------------------------------------------------------------------

TEST_F(ProductList, BarcodeHitsAtTheTillShowLargeRowsAndOneTouchPicks) {
  // The option is set both in the client's own record and on the server before three products are
  // given the same barcode 888.
  currentSystemOption.record.sameBarcode = true;
  changeServerOptions([](SystemOption& o) { o.sameBarcode = true; });
  const std::int32_t drinks = addCategory("飲料");
  for (const char* n : {"紅茶", "綠茶", "奶茶"}) ASSERT_GT(addProduct(drinks, n, n, "888"), 0);
  // These barcodes run from 99900 to 999019. All begin with 9990 and none contains 888, so the two
  // searches below cannot mix their hits.
  for (int i = 0; i < 20; ++i) ASSERT_GT(addProduct(drinks, "T" + std::to_string(i), "茶" + std::to_string(i), "9990" + std::to_string(i)), 0);
  TProductListForm list(nullptr);
  prepare(list);
  // The widths are copied before the first search, since the large rows overwrite them; the last
  // loop compares against this copy.
  const std::vector<int> designed(list.grid.ColWidths.begin(), list.grid.ColWidths.end());
  ASSERT_EQ(list.search(branchOids[1], ProductSearchBox::barcode, "888"), 3);
  EXPECT_EQ(list.grid.Cells[5][0], "銷售價");
  EXPECT_EQ(list.grid.DefaultRowHeight(), 50);
  EXPECT_EQ(list.grid.Font.Size(), 16);
  // Entry c - 1 belongs to column c, so only columns 3, 4 and 6 keep a width: 400, 150 and 150.
  const int wide[] = {0, 0, 400, 150, 0, 150, 0, 0, 0};
  for (int c = 1; c <= 9; ++c) EXPECT_EQ(list.grid.ColWidths[c], wide[c - 1]) << c;
  responder().expectForm("貨品列表").answer([](ui::TForm& f) {
    auto& l = dynamic_cast<TProductListForm&>(f);
    EXPECT_EQ(l.actionButton.Caption, "關閉");
    EXPECT_FALSE(l.canSale.Visible);
    // The click alone has to close the form, as the handler sets no result. A failed ASSERT in
    // here leaves only the lambda, which is why pick() is asserted separately.
    ASSERT_TRUE(l.grid.clickCell(3, 2));
  });
  ASSERT_TRUE(list.pick());
  const std::vector<PickedProduct> chosen = list.picked();
  ASSERT_EQ(chosen.size(), 1u);
  // The name is compared with the grid's own second row, so the test does not depend on the order
  // in which the server returns the hits.
  EXPECT_EQ(chosen[0].name, list.grid.cell(3, 2));
  EXPECT_EQ(chosen[0].price, "20");
  EXPECT_EQ(chosen[0].stock, "3");
  EXPECT_EQ(list.barcode.Text(), "");
  // Twenty hits: the remembered widths again.
  currentSystemOption.record.barcodeInsert = true;
  ASSERT_EQ(list.search(branchOids[1], ProductSearchBox::barcode, "9990"), 20);
  EXPECT_EQ(list.grid.DefaultRowHeight(), 21);
  for (int c = 1; c <= 9; ++c) EXPECT_EQ(list.grid.ColWidths[c], designed[static_cast<std::size_t>(c)]) << c;
}

TEST_F(ProductList, SeveralProductsArePickedWithTheMultipleChoiceButton) {
  const std::int32_t drinks = addCategory("飲料");
  for (const char* n : {"紅茶", "綠茶", "奶茶"}) ASSERT_GT(addProduct(drinks, n, n), 0);
  TProductListForm list(nullptr);
  prepare(list);
  list.actionButton.Caption = "多項選擇";
  list.actionButton.Visible = true;
  list.search(0, ProductSearchBox::name, "#茶");
  responder().expectForm("貨品列表").answer([](ui::TForm& f) {
    auto& l = dynamic_cast<TProductListForm&>(f);
    // After a search by name a plain click only marks the row. The Ctrl click adds row 3 to it,
    // and row 2 stays out of the result.
    ASSERT_TRUE(l.grid.clickCell(3, 1));
    ASSERT_TRUE(l.grid.clickCell(3, 3, ui::ssCtrl));
    ASSERT_TRUE(l.actionButton.click());
  });
  ASSERT_TRUE(list.pick());
  std::vector<std::string> names;
  for (const PickedProduct& p : list.picked()) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{list.grid.cell(3, 1), list.grid.cell(3, 3)}));
}

TEST_F(ProductList, AnUnknownBarcodeIsAddedOnTheSpotAndHandedBackAsRowOne) {
  currentSystemOption.record.barcodeInsert = true;
  const std::int32_t drinks = addCategory("飲料");
  ASSERT_GT(addProduct(drinks, "T1", "紅茶", "4710001"), 0);
  TProductListForm list(nullptr);
  prepare(list);
  list.actionButton.Caption = "快速加入";
  list.actionButton.Visible = true;
  // The last search left cells behind.
  ASSERT_EQ(list.search(branchOids[2], ProductSearchBox::barcode, "4710001"), 1);
  list.barcode.setText("4719999");
  responder().expectForm("貨品列表").answer([this](ui::TForm& f) {
    auto& l = dynamic_cast<TProductListForm&>(f);
    // The inner form is expected from inside the outer handler, because it opens only when the
    // action button is clicked on the open list.
    responder().expectForm("快速加入貨品").answer([](ui::TForm& d) {
      auto& q = dynamic_cast<TProductInsertForm&>(d);
      EXPECT_EQ(q.id.Text(), "4719999");
      EXPECT_EQ(q.name.Text(), "4719999");
      // Only real categories are offered for a new product; the "所有" entry of the list's own box
      // must not appear.
      EXPECT_EQ(q.category.Items, (std::vector<std::string>{"飲料"}));
      q.purchaseCost.setText("8");
      q.quantity.setText("24");
      q.price.setText("15");
      q.pressKey(ui::vk::F2);
    });
    ASSERT_TRUE(l.actionButton.click());
  });
  ASSERT_TRUE(list.pick());
  ASSERT_EQ(list.grid.RowCount(), 2);
  // Column 0 carries the oid as text. atoi gives 0 for an empty or non-numeric cell, which the
  // next check refuses.
  const std::int32_t oid = std::atoi(list.grid.cell(0, 1).c_str());
  ASSERT_GT(oid, 0);
  EXPECT_EQ(list.grid.cell(1, 1), "4719999");
  EXPECT_EQ(list.grid.cell(3, 1), "4719999");
  EXPECT_EQ(list.grid.cell(4, 1), "15");
  // These cells are not filled by a quick add, so anything found here would be left over from 紅茶.
  for (int c : {2, 5, 6, 7, 8, 12, 14}) EXPECT_EQ(list.grid.cell(c, 1), "") << c;
  EXPECT_EQ(list.barcode.Text(), "");
  Product p;
  stored(oid, p);
  EXPECT_STREQ(p.barcode, "4719999");
  EXPECT_STREQ(p.id, "4719999");
  EXPECT_STREQ(p.name, "4719999");
  EXPECT_FLOAT_EQ(p.purchaseCost, 8);
  // What was received is the stock of the till's branch.
  EXPECT_EQ(p.quantity, 24);
}

// ---- batch changes ----------------------------------------------------------------------

TEST_F(ProductList, ABatchMoveTakesEveryProductOfTheCategoryAcrossItsPages) {
  ui::headless::current().printers = {"廚房A", "廚房B"};
  const std::int32_t from = addCategory("舊類");
  const std::int32_t to = addCategory("新類");
  std::vector<std::int32_t> oids;
  // Sixty products make pages of 25, 25 and 10. A change limited to the page on screen would leave
  // 35 of them in the old category.
  for (int i = 1; i <= 60; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "M%02d", i);
    oids.push_back(addProduct(from, id, std::string("貨") + id));
    ASSERT_GT(oids.back(), 0);
  }
  TProductListForm list(nullptr);
  prepare(list);
  list.Show();
  list.loadPage();
  responder().expectForm("貨品批次更改表").answer([this](ui::TForm& f) {
    auto& d = dynamic_cast<TProductUpdateForm&>(f);
    expectBox("必需選擇更改項目.");
    d.pressKey(ui::vk::F2);
    // The batch form's category box has no "所有" entry, so index 1 is 新類, the target. Choosing it
    // ticks its update box by itself, but the source category is still open, which the next F2
    // reports.
    ASSERT_TRUE(d.category.select(1));
    EXPECT_TRUE(d.categoryUpdate.Checked());
    expectBox("必需選擇更改類別.");
    d.pressKey(ui::vk::F2);
    ASSERT_TRUE(d.categories.clickCheck(0));
    // Kitchen printers to change, none chosen: no printing.
    ASSERT_TRUE(d.printers.clickCheck(0));
    // Checking and unchecking the printer leaves the update box ticked with nothing chosen. That
    // is stored as the single entry "不列印", not as an unchanged printer list.
    ASSERT_TRUE(d.printers.clickCheck(0));
    EXPECT_TRUE(d.printersUpdate.Checked());
    d.pressKey(ui::vk::F2);
  });
  ASSERT_TRUE(list.batchUpdateButton.click());
  for (std::int32_t oid : oids) {
    // stored() appends to the vector, so each product needs a fresh one.
    std::vector<std::string> printers;
    Product p;
    stored(oid, p, &printers);
    EXPECT_EQ(p.category.getOid(), static_cast<oid_t>(to)) << p.id;
    EXPECT_EQ(printers, std::vector<std::string>{"不列印"}) << p.id;
  }
}

}  // namespace
