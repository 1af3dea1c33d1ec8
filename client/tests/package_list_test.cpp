// The set-meal list as the order screens keep it (hidden) and as the back
// office shows it: a real ZorvantaServer with set-meal categories and set
// meals seeded through a raw link; the list driven headless and read back;
// the rows found tell which request was answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/catalogue/package_list_form.h"
#include "client/tests/product_shop.h"
#include "common/print_preview.h"
#include "schema/set_meal.h"

namespace {

class PackageList : public product_shop::ProductShopTest {
 protected:
  std::int32_t category(const char* name) { return product_shop::addSetMealCategory(admin, name); }
  std::int32_t package(std::int32_t cat, const char* name, std::int32_t id, std::int32_t product = 0, float price = 0) {
    return product_shop::addSetMeal(admin, cat, name, id, product, price);
  }
  std::vector<std::string> names(const TPackageListForm& list) {
    std::vector<std::string> out;
    for (int r = 1; r <= list.dataRowCount(); ++r) out.push_back(list.grid.cell(1, r));
    return out;
  }
};

TEST_F(PackageList, AHiddenListLooksANameUpExactlyFirstThenByPartOfIt) {
  const std::int32_t lunch = category("午市");
  const std::int32_t dinner = category("晚市");
  ASSERT_GT(package(lunch, "A餐", 1), 0);
  ASSERT_GT(package(lunch, "A餐加大", 2), 0);
  ASSERT_GT(package(dinner, "特A餐", 3), 0);
  ASSERT_GT(package(dinner, "B餐", 4), 0);
  TPackageListForm list(nullptr);
  list.connection = &link();
  list.FormShow(nullptr);
  EXPECT_EQ(list.category.Items, (std::vector<std::string>{"所有", "午市", "晚市"}));
  EXPECT_EQ(list.dataRowCount(), 4);
  // The full name of one set meal finds only it.
  list.name.setText("A餐");
  list.searchButtonClick(nullptr);
  EXPECT_EQ(names(list), std::vector<std::string>{"A餐"});
  // Nothing by that exact name: the like request follows.
  list.name.setText("加大");
  list.searchButtonClick(nullptr);
  EXPECT_EQ(names(list), std::vector<std::string>{"A餐加大"});
  list.name.setText("C餐");
  list.searchButtonClick(nullptr);
  EXPECT_EQ(list.dataRowCount(), 0);
  // The category alone.
  list.name.setText("");
  list.category.setItemIndex(2);
  list.searchButtonClick(nullptr);
  EXPECT_EQ(names(list), (std::vector<std::string>{"特A餐", "B餐"}));
  // Shown, a name matches anywhere.
  responder().expectForm("套裝列表").answer([&](ui::TForm& f) {
    list.name.setText("A餐");
    list.searchButtonClick(nullptr);
    EXPECT_EQ(list.dataRowCount(), 3);
    f.ModalResult = ui::mrCancel;
  });
  list.ShowModal();
}

TEST_F(PackageList, PrintingAnEmptyListSaysSoAndTheTitleIsStoredWithoutAReply) {
  const std::int32_t lunch = category("午市");
  TPackageListForm list(nullptr);
  list.connection = &link();
  list.FormShow(nullptr);
  expectBox("No record.");
  list.printActionExecute(nullptr);
  ASSERT_GT(package(lunch, "A餐", 1), 0);
  list.searchButtonClick(nullptr);
  ASSERT_EQ(list.dataRowCount(), 1);
  responder().expectForm("TInputForm").answer([](ui::TForm& f) {
    f.ModalResult = ui::mrOk;
  });
  responder().expectForm("TPrintPreviewForm").answer([](ui::TForm& f) {
    EXPECT_EQ(dynamic_cast<TPrintPreviewForm&>(f).title1, "");
    f.ModalResult = ui::mrCancel;
  });
  list.printActionExecute(nullptr);
  // The next request reads its own reply.
  list.searchButtonClick(nullptr);
  EXPECT_EQ(names(list), std::vector<std::string>{"A餐"});
  EXPECT_EQ(list.category.Items.size(), 2u);
}

TEST_F(PackageList, AmountsSortByValueAndKeepTheirTexts) {
  const std::int32_t lunch = category("午市");
  Product p;
  p.category = dbReference<ProductCategory>(static_cast<oid_t>(product_shop::addCategory(admin, "飯類")));
  p.id = "P1";
  p.name = "飯";
  const std::int32_t rice = product_shop::addProduct(link(), p, product_shop::everyBranch(branchOids, 1, 10));
  ASSERT_GT(rice, 0);
  ASSERT_GT(package(lunch, "大餐", 1, rice, 1500), 0);
  ASSERT_GT(package(lunch, "小餐", 2, rice, 200), 0);
  ASSERT_GT(package(lunch, "中餐", 3, rice, 900), 0);
  TPackageListForm list(nullptr);
  list.connection = &link();
  responder().expectForm("套裝列表").answer([&](ui::TForm& f) {
    ASSERT_EQ(list.dataRowCount(), 3);
    const std::string big = list.grid.cell(3, 1);
    EXPECT_EQ(big, "1,500");  // the server's money text, separators and all
    const std::string colour = list.grid.cell(5, 1);
    list.grid.clickCell(3, 0);  // a click on the heading sorts
    EXPECT_EQ(names(list), (std::vector<std::string>{"小餐", "中餐", "大餐"}));
    EXPECT_EQ(list.grid.cell(3, 3), big);
    EXPECT_EQ(list.grid.cell(5, 3), colour);
    list.grid.clickCell(3, 0);
    EXPECT_EQ(names(list), (std::vector<std::string>{"大餐", "中餐", "小餐"}));
    f.ModalResult = ui::mrCancel;
  });
  list.ShowModal();
}

}  // namespace
