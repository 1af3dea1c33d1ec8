// The set-meal dialog and its categories as staff use them from the set-meal
// list: a real ZorvantaServer with products, the one product list as the
// picker, the dialog driven headless by clicks, typed ids and keys, and what
// was stored read back from the server.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "client/catalogue/package_form.h"
#include "client/catalogue/package_list_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/tests/product_shop.h"
#include "schema/advanced_category.h"
#include "schema/set_meal.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class PackageForms : public product_shop::ProductShopTest {
 protected:
  void SetUp() override {
    ProductShopTest::SetUp();
    food = product_shop::addCategory(admin, "食品");
    product_shop::preparePicker(products, link(), {{"食品", food}});
    for (const auto& [id, name, price] : std::vector<std::tuple<const char*, const char*, float>>{
             {"BG1", "漢堡", 30}, {"FR1", "薯條", 20}, {"DR1", "可樂", 10}, {"DR2", "雪碧", 12}}) {
      Product p;
      p.category = dbReference<ProductCategory>(static_cast<oid_t>(food));
      p.id = id;
      p.name = name;
      ASSERT_GT(product_shop::addProduct(link(), p, product_shop::everyBranch(branchOids, 5, price)), 0);
    }
    list.connection = &link();
    list.productList = &products;
  }
  std::int32_t category(const char* name) { return product_shop::addSetMealCategory(admin, name); }
  std::int32_t package(std::int32_t cat, const char* name) { return product_shop::addSetMeal(admin, cat, name); }
  // The stored lines of a set meal: product name, quantity, price, hide.
  Rows lines(std::int32_t oid) {
    putString(link(), "PackageItem");
    putValue(link(), oid);
    EXPECT_TRUE(sendCommand(link(), LISTRECORD) && receiveMessage(link()));
    Rows out;
    for (std::string first = getString(link()); !first.empty(); first = getString(link())) {
      std::vector<std::string> t{first};
      for (int i = 1; i < 9; ++i) t.push_back(getString(link()));
      out.push_back({t[2], t[3], t[4], t[7]});
    }
    return out;
  }
  // Types an id into column 1 of a row and presses Enter.
  static void enterId(TPackageForm& f, int row, const std::string& id) {
    ASSERT_TRUE(f.grid.clickCell(1, row));
    if (!id.empty()) f.grid.type(id);
    f.grid.pressKey(ui::vk::Return);
  }
  void pickInList(const std::string& name) { product_shop::answerPicker(responder(), name); }
  void onDialog(std::function<void(TPackageForm&)> driver) {
    responder().expectForm("套餐單").answer([driver](ui::TForm& f) {
      driver(dynamic_cast<TPackageForm&>(f));
      if (f.ModalResult == 0) f.ModalResult = ui::mrCancel;
    });
  }
  static std::vector<std::string> column(const ui::TStringGrid& g, int col) {
    std::vector<std::string> out;
    for (int r = 1; r < g.RowCount(); ++r) out.push_back(g.cell(col, r));
    return out;
  }

  TProductListForm products{nullptr};
  TPackageListForm list{nullptr};
  std::int32_t food = 0;
};

TEST_F(PackageForms, LinesAreEnteredByIdAndComeBackInGridOrderWithTheirHideFlags) {
  ASSERT_GT(category("午市"), 0);
  list.FormShow(nullptr);
  onDialog([&](TPackageForm& f) {
    EXPECT_EQ(f.category.Text(), "午市");
    EXPECT_EQ(f.grid.RowCount(), 13);
    // One hit fills the row without the picker; the first product names
    // the set meal.
    enterId(f, 1, "BG1");
    EXPECT_EQ(f.grid.rowTexts(1)[2], "漢堡");
    EXPECT_EQ(f.grid.cell(3, 1), "1");
    EXPECT_EQ(f.grid.cell(7, 1), "否");
    EXPECT_EQ(f.name_.Text(), "漢堡");
    EXPECT_EQ(f.stockLeft.Caption, "貨品庫存量: 20");
    EXPECT_EQ(f.grid.Row(), 2);
    EXPECT_EQ(f.grid.Col(), 1);
    // Several hits open the picker; the product chosen there fills the row.
    pickInList("雪碧");
    enterId(f, 2, "DR");
    EXPECT_EQ(f.grid.cell(2, 2), "雪碧");
    EXPECT_EQ(f.grid.cell(4, 2), "12");
    // Ctrl+A: the first empty row, the picker at once.
    pickInList("薯條");
    f.grid.pressKey('A', ui::ssCtrl);
    EXPECT_EQ(f.grid.cell(2, 3), "薯條");
    // A click in "樓面隱藏" flips it.
    ASSERT_TRUE(f.grid.clickCell(7, 2));
    EXPECT_EQ(f.grid.cell(7, 2), "是");
    // "移上" on row 1 does nothing; on row 3 it swaps with row 2.
    ASSERT_TRUE(f.grid.clickCell(1, 1));
    ASSERT_TRUE(f.upOption.click());
    EXPECT_EQ(column(f.grid, 2)[0], "漢堡");
    ASSERT_TRUE(f.grid.clickCell(1, 3));
    ASSERT_TRUE(f.upOption.click());
    EXPECT_EQ(f.currentRow, 2);
    // Price typed: Enter goes down the price column.
    ASSERT_TRUE(f.grid.clickCell(4, 1));
    f.grid.type("25");
    f.grid.pressKey(ui::vk::Return);
    EXPECT_EQ(f.grid.Row(), 2);
    EXPECT_EQ(f.grid.Col(), 4);
    EXPECT_EQ(f.grid.cell(5, 1), "25");
    // A product after an empty row is dropped at the save; quantity 0 in
    // row 2 blocks it.
    enterId(f, 5, "BG1");
    EXPECT_EQ(f.grid.cell(2, 5), "漢堡");
    ASSERT_TRUE(f.grid.clickCell(3, 2));
    f.grid.type("0");
    expectBox("第 2 行的數量不能少於0.");
    ASSERT_TRUE(f.saveButton.click());
    EXPECT_EQ(f.ModalResult, 0);
    EXPECT_EQ(f.grid.RowCount(), 4);
    ASSERT_TRUE(f.grid.clickCell(3, 2));
    f.grid.type("2");
    ASSERT_TRUE(f.saveButton.click());
    EXPECT_EQ(f.ModalResult, ui::mrOk);
    EXPECT_EQ(f.grid.RowCount(), 4);
    EXPECT_EQ(f.totalQuantity.Caption, "總數: 4");
    EXPECT_EQ(f.totalAmount.Caption, "總額: 77");
  });
  ASSERT_TRUE(list.insertAction.Execute());
  ASSERT_EQ(list.dataRowCount(), 1);
  EXPECT_EQ(list.grid.rowTexts(1), (std::vector<std::string>{list.grid.cell(0, 1), "漢堡", "4", "77", "1", list.grid.cell(5, 1)}));
  const std::int32_t oid = std::stoi(list.grid.cell(0, 1));
  EXPECT_EQ(lines(oid), (Rows{{"漢堡", "1", "25", "否"}, {"薯條", "2", "20", "否"}, {"雪碧", "1", "12", "是"}}));

  // Viewed: the lines in stored order; "移下" on the last row does nothing.
  list.grid.setRow(1);
  onDialog([&](TPackageForm& f) {
    EXPECT_EQ(f.name_.Text(), "漢堡");
    EXPECT_EQ(column(f.grid, 2), (std::vector<std::string>{"漢堡", "薯條", "雪碧"}));
    EXPECT_EQ(f.totalAmount.Caption, "總額: 77");
    ASSERT_TRUE(f.grid.clickCell(1, 3));
    ASSERT_TRUE(f.nextOption.click());
    EXPECT_EQ(column(f.grid, 2), (std::vector<std::string>{"漢堡", "薯條", "雪碧"}));
    ASSERT_TRUE(f.grid.clickCell(1, 1));
    ASSERT_TRUE(f.nextOption.click());
    EXPECT_EQ(column(f.grid, 2), (std::vector<std::string>{"薯條", "漢堡", "雪碧"}));
    f.name_.setText("漢堡餐");
    ASSERT_TRUE(f.saveButton.click());
  });
  ASSERT_TRUE(list.updateAction.Execute());
  EXPECT_EQ(list.grid.cell(1, 1), "漢堡餐");
  EXPECT_EQ(lines(oid), (Rows{{"薯條", "2", "20", "否"}, {"漢堡", "1", "25", "否"}, {"雪碧", "1", "12", "是"}}));
}

TEST_F(PackageForms, CategoriesAreKeptFromTheDialogAndTheListFilterFollows) {
  const std::int32_t lunch = category("午市");
  ASSERT_GT(package(lunch, "A餐"), 0);
  list.FormShow(nullptr);
  ASSERT_EQ(list.dataRowCount(), 1);
  list.grid.setRow(1);
  std::int32_t added = 0;
  onDialog([&](TPackageForm& f) {
    ASSERT_EQ(f.category.Text(), "午市");
    // In use: refused, and the drop-down keeps it.
    expectBox("刪除這個類別?");
    expectBox("不能刪除.");
    ASSERT_TRUE(f.deleteCat.click());
    EXPECT_EQ(f.category.Items, std::vector<std::string>{"午市"});
    // A new category with no weekday ticked.
    responder().expectForm("套餐類別資料").answer([](ui::TForm& d) {
      auto& c = dynamic_cast<TPackageCategoryForm&>(d);
      EXPECT_EQ(c.startTime.Text(), "00:00");
      EXPECT_EQ(c.endTime.Text(), "23:59");
      for (int i = 0; i < 7; ++i) ASSERT_TRUE(c.week.clickCheck(i));
      // Without a name it stays open.
      EXPECT_TRUE(c.saveButton.click());
      EXPECT_EQ(c.ModalResult, 0);
      c.name_.setText("晚市");
      ASSERT_TRUE(c.saveButton.click());
    });
    expectBox("請輸入名稱");
    ASSERT_TRUE(f.addCat.click());
    EXPECT_EQ(f.category.Items, (std::vector<std::string>{"午市", "晚市"}));
    EXPECT_EQ(f.category.ItemIndex(), 1);
    added = f.categoryOids.back();
    // The set meal itself is not saved.
  });
  ASSERT_TRUE(list.updateAction.Execute());
  ASSERT_GT(added, 0);
  PackageCategory stored;
  ASSERT_EQ(ask(SELECT,
                [&](WWWconnection& c) {
                  putString(c, "PackageCategory");
                  putValue(c, added);
                }),
            STATUS_DONE);
  readRecord(stored, link());
  EXPECT_STREQ(stored.name, "晚市");
  EXPECT_EQ(stored.week, 0);
  // The list's filter has it; chosen there, the next insert preselects it.
  EXPECT_EQ(list.category.Items, (std::vector<std::string>{"所有", "午市", "晚市"}));
  list.category.setItemIndex(2);
  onDialog([](TPackageForm& f) { EXPECT_EQ(f.category.Text(), "晚市"); });
  ASSERT_TRUE(list.insertAction.Execute());
}

TEST_F(PackageForms, ACopyKeepsTheLinesAndARefusedNameComesBackToTheDialog) {
  const std::int32_t lunch = category("午市");
  ASSERT_GT(package(lunch, "A餐"), 0);
  list.FormShow(nullptr);
  // A first set meal with two lines, through the dialog.
  list.grid.setRow(1);
  onDialog([&](TPackageForm& f) {
    enterId(f, 1, "BG1");
    enterId(f, 2, "FR1");
    ASSERT_TRUE(f.saveButton.click());
  });
  ASSERT_TRUE(list.updateAction.Execute());
  const std::int32_t source = std::stoi(list.grid.cell(0, 1));
  int shown = 0;
  auto copyDriver = [&](TPackageForm& f) {
    ++shown;
    // Emptied for the copy; after a refusal it holds what was typed.
    EXPECT_EQ(f.name_.Text(), shown == 1 ? "" : "A餐");
    EXPECT_EQ(column(f.grid, 2), (std::vector<std::string>{"漢堡", "薯條"}));
    f.name_.setText(shown == 1 ? "A餐" : "B餐");
    ASSERT_TRUE(f.saveButton.click());
  };
  onDialog(copyDriver);
  expectBox("無法加入.");
  onDialog(copyDriver);
  list.copyButtonClick(nullptr);
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(list.dataRowCount(), 2);
  EXPECT_EQ(list.grid.cell(1, 1), "B餐");
  EXPECT_EQ(list.grid.cell(3, 1), "50");
  const std::int32_t copy = std::stoi(list.grid.cell(0, 1));
  EXPECT_NE(copy, source);
  EXPECT_EQ(lines(copy), lines(source));
  // Deleted after the question; nothing chosen asks to choose first.
  list.grid.setRow(1);
  expectBox("刪除套裝名稱'B餐'?");
  ASSERT_TRUE(list.deleteAction.Execute());
  EXPECT_EQ(list.dataRowCount(), 1);
  EXPECT_TRUE(lines(copy).empty());
}

}  // namespace
