// The promotions list against a real ZorvantaServer: its filters, the
// dialog's add, change, copy and delete cycles driven headless, the titled
// print, and the sales screens' view of the same promotions through the
// order core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/catalogue/discount_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/orders/core/discounts.h"
#include "client/records/discount_list_form.h"
#include "client/session/session.h"
#include "client/tests/product_shop.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "schema/promotion.h"

namespace {

class DiscountList : public product_shop::ProductShopTest {
 protected:
  void SetUp() override {
    ProductShopTest::SetUp();
    drinks = product_shop::addCategory(admin, "飲品");
    product_shop::preparePicker(products, link(), {{"飲品", drinks}});
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
    p.id = "DR1";
    p.name = "可樂";
    p.barcode = "333";
    p.purchaseCost = 3;
    cola = product_shop::addProduct(link(), p, product_shop::everyBranch(branchOids, 5, 9));
    ASSERT_GT(cola, 0);
    products.loadPage();
    currentEmployee.record.name = "ADMIN";
  }
  // A promotion stored by the administrator with one item (the cola at 5).
  std::int32_t promotion(const char* name, bool stop, std::int32_t category = 0, std::int32_t product = 0) {
    return ask(INSERT, [&](WWWconnection& c) {
      Discount d;
      d.name = name;
      d.stop = stop;
      // A promotion has a quantity or an amount, never both.
      d.quantity = category != 0 ? 0 : 3;
      d.amount = category != 0 ? 100.5f : 0;
      d.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
      d.product = dbReference<Product>(static_cast<oid_t>(product));
      d.employee = dbReference<Employee>(static_cast<oid_t>(admin.employee()));
      putString(c, "Discount");
      writeRecord(d, c);
      putValue<std::int32_t>(c, 1);
      DiscountItem item;
      item.product = dbReference<Product>(static_cast<oid_t>(cola));
      item.price = 5;
      item.quantity = 1;
      writeRecord(item, c);
    });
  }
  void open(TDiscountListForm& list) {
    list.connection = &link();
    list.productList = &products;
    list.Show();
  }
  static std::vector<std::string> column(const TDiscountListForm& list, int col) {
    std::vector<std::string> cells;
    for (int r = 1; r <= list.dataRowCount(); ++r) cells.push_back(list.grid.cell(col, r));
    return cells;
  }
  // The dialog, answered by `driver` (cancelled when it leaves no result).
  void expectDialog(std::function<void(TDiscountForm&)> driver) {
    responder().expectForm("優惠單").answer([driver](ui::TForm& f) {
      driver(dynamic_cast<TDiscountForm&>(f));
      if (f.ModalResult == 0) f.ModalResult = ui::mrCancel;
    });
  }
  static void scan(TDiscountForm& f, const std::string& code) {
    f.barcode.type(code);
    f.barcode.pressKey(ui::vk::Return);
  }
  static void select(TDiscountListForm& list, const std::string& name) {
    for (int r = 1; r <= list.dataRowCount(); ++r)
      if (list.grid.cell(1, r) == name) list.grid.setRow(r);
  }
  void stored(std::int32_t oid, Discount& d) {
    EXPECT_EQ(ask(SELECT,
                  [&](WWWconnection& c) {
                    putString(c, "Discount");
                    putValue(c, oid);
                  }),
              STATUS_DONE);
    readRecord(d, link());
  }

  TProductListForm products{nullptr};
  std::int32_t drinks = 0, cola = 0;
};

TEST_F(DiscountList, FiltersStatesAndTheSalesScreensView) {
  ASSERT_GT(promotion("A買三送一", false), 0);
  ASSERT_GT(promotion("B停用優惠", true, drinks), 0);
  ASSERT_GT(promotion("C可樂優惠", false, 0, cola), 0);
  TDiscountListForm list(nullptr);
  open(list);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 3");
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"C可樂優惠", "B停用優惠", "A買三送一"})) << "name descending";
  // No category: "所有" and "0"; no product: an empty cell.
  EXPECT_EQ(list.grid.rowTexts(3), (std::vector<std::string>{list.grid.cell(0, 3), "A買三送一", "所有", "0", "3", "0", ""}));
  EXPECT_EQ(list.grid.cell(2, 2), "飲品");
  EXPECT_EQ(list.grid.cell(3, 2), "100.50");
  EXPECT_EQ(list.grid.cell(5, 2), std::to_string(drinks));
  EXPECT_EQ(list.grid.cell(6, 1), "可樂");

  list.status.select(1);  // "可用"
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"C可樂優惠", "A買三送一"}));
  list.status.select(2);  // "停用"
  EXPECT_EQ(column(list, 1), std::vector<std::string>{"B停用優惠"});
  // A typed name lists stopped ones too, whatever the state; Enter empties the box.
  list.status.select(1);
  list.name.type("優惠");
  list.name.pressKey(ui::vk::Return);
  EXPECT_EQ(column(list, 1), (std::vector<std::string>{"C可樂優惠", "B停用優惠"}));
  EXPECT_EQ(list.name.Text(), "");
  // The product box (its quotes doubled) when no name is typed.
  list.productName.type("可樂");
  list.productName.pressKey(ui::vk::Return);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 3");
  list.productName.type("O'K");
  list.productName.pressKey(ui::vk::Return);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 0");
  EXPECT_EQ(list.dataRowCount(), 0);

  // The sales screens: only the active ones, by name descending.
  const auto deals = orders::readDeals(link());
  ASSERT_TRUE(deals.has_value());
  std::vector<std::string> names;
  for (const orders::DealRow& d : *deals) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"C可樂優惠", "A買三送一"}));
}

TEST_F(DiscountList, AddedAndCopiedPromotionsComeFirstWithoutAReload) {
  ASSERT_GT(promotion("A舊優惠", false), 0);
  TDiscountListForm list(nullptr);
  open(list);
  // Added by another terminal meanwhile: seen only after a reload.
  ASSERT_GT(promotion("Z別處優惠", false), 0);
  expectDialog([](TDiscountForm& f) {
    EXPECT_EQ(f.employee.Text(), "ADMIN");
    f.name_.type("A舊優惠");  // taken: refused, the dialog again with the entries
    f.quantity.setText("2");
    scan(f, "333");
    f.pressKey(ui::vk::F2);
  });
  expectBox("無法加入.");
  expectDialog([](TDiscountForm& f) {
    EXPECT_EQ(f.name_.Text(), "A舊優惠");
    EXPECT_EQ(f.grid.cell(2, 1), "可樂");
    f.name_.setText("新優惠");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F2);
  ASSERT_EQ(list.dataRowCount(), 2);
  EXPECT_EQ(list.grid.cell(1, 1), "新優惠");
  EXPECT_EQ(list.grid.cell(2, 1), "所有");
  EXPECT_EQ(list.grid.cell(4, 1), "2");
  const std::int32_t added = std::atoi(list.grid.cell(0, 1).c_str());
  ASSERT_GT(added, 0);
  Discount d;
  stored(added, d);
  EXPECT_EQ(std::string(d.name), "新優惠");
  EXPECT_EQ(d.quantity, 2);
  EXPECT_EQ(static_cast<std::int32_t>(d.employee.getOid()), admin.employee());
  EXPECT_EQ(orders::readDealItems(link(), added).value_or(std::vector<orders::DealItem>{}).size(), 1u);

  // A copy keeps the items; the same name is refused with the copy's message.
  select(list, "A舊優惠");
  expectDialog([](TDiscountForm& f) {
    EXPECT_EQ(f.name_.Text(), "A舊優惠");
    EXPECT_EQ(f.grid.cell(2, 1), "可樂");
    f.pressKey(ui::vk::F2);
  });
  expectBox("無法加入, 名稱不能相同.");
  expectDialog([](TDiscountForm& f) {
    f.name_.setText("A舊優惠二");
    f.pressKey(ui::vk::F2);
  });
  list.copyButtonClick(nullptr);
  ASSERT_EQ(list.dataRowCount(), 3);
  EXPECT_EQ(list.grid.cell(1, 1), "A舊優惠二");
  EXPECT_EQ(orders::readDealItems(link(), std::atoi(list.grid.cell(0, 1).c_str()))
                .value_or(std::vector<orders::DealItem>{})
                .size(),
            1u);
  list.loadDiscounts();
  EXPECT_EQ(list.dataRowCount(), 4);
}

TEST_F(DiscountList, ChangeDeleteAndTheTitledPrint) {
  const std::int32_t oid = promotion("A優惠", false);
  ASSERT_GT(oid, 0);
  TDiscountListForm list(nullptr);
  open(list);
  list.grid.setRow(1);
  expectDialog([](TDiscountForm& f) {
    f.name_.setText("A優惠改");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F3);
  EXPECT_EQ(list.grid.cell(1, 1), "A優惠改");
  {
    Discount changed;
    stored(oid, changed);
    EXPECT_EQ(std::string(changed.name), "A優惠改");
  }

  // Changed elsewhere while the dialog is open: refused, the row kept.
  expectDialog([this, oid](TDiscountForm& f) {
    Discount d;
    stored(oid, d);
    d.name = "別處改";
    ASSERT_EQ(ask(UPDATE,
                  [&](WWWconnection& c) {
                    putString(c, "Discount");
                    putValue(c, oid);
                    writeRecord(d, c);
                    putValue<std::int32_t>(c, 0);
                  }),
              STATUS_DONE);
    f.name_.setText("再改");
    f.pressKey(ui::vk::F2);
  });
  expectBox("無法更改.");
  list.pressKey(ui::vk::F3);
  EXPECT_EQ(list.grid.cell(1, 1), "A優惠改");

  // A cancelled title prints none; a typed one is the first title line and is offered next time.
  responder().expectForm("TInputForm").answer([](ui::TForm& f) { f.ModalResult = ui::mrCancel; });
  responder().expectForm("TPrintPreviewForm").answer([](ui::TForm& f) {
    EXPECT_EQ(dynamic_cast<TPrintPreviewForm&>(f).title1, "");
    f.ModalResult = ui::mrCancel;
  });
  list.pressKey(ui::vk::F10);
  responder().expectForm("TInputForm").answer([](ui::TForm& f) {
    dynamic_cast<TInputForm&>(f).inputText.setText("夏季優惠");
    f.ModalResult = ui::mrOk;
  });
  responder().expectForm("TPrintPreviewForm").answer([](ui::TForm& f) {
    EXPECT_EQ(dynamic_cast<TPrintPreviewForm&>(f).title1, "夏季優惠");
    f.ModalResult = ui::mrCancel;
  });
  list.pressKey(ui::vk::F10);

  // Delete: asked by name; no answers no request.
  list.grid.setRow(1);
  expectBox("刪除優惠名稱'A優惠改'?", ui::mrCancel);
  list.pressKey(ui::vk::F4);
  list.loadDiscounts();
  ASSERT_EQ(list.dataRowCount(), 1);
  list.grid.setRow(1);
  expectBox("刪除優惠名稱'別處改'?", ui::mrOk);
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.dataRowCount(), 0);
  expectBox("No record.");
  list.pressKey(ui::vk::F10);
}

}  // namespace
