// The discount dialog as the discount list uses it (filled for a change,
// read on OK and sent with its items, as the list does) and as a read-only
// view: a real ZorvantaServer with products, the one product list as the
// picker, barcodes scanned into the dialog headless, and the discount read
// back from the server.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "client/catalogue/discount_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/tests/product_shop.h"
#include "common/amount_format.h"
#include "common/print_preview.h"
#include "schema/promotion.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class DiscountForms : public product_shop::ProductShopTest {
 protected:
  void SetUp() override {
    ProductShopTest::SetUp();
    std::vector<std::pair<std::string, std::int32_t>> categories;
    for (const char* c : {"食品", "飲品"}) categories.emplace_back(c, product_shop::addCategory(admin, c));
    product_shop::preparePicker(products, link(), categories);
    for (const auto& [id, name, barcode, cost] : std::vector<std::tuple<const char*, const char*, const char*, float>>{
             {"BG1", "漢堡", "111", 8}, {"FR1", "薯條", "222", 4}, {"DR1", "可樂", "333", 3}}) {
      Product p;
      p.category = dbReference<ProductCategory>(static_cast<oid_t>(products.categoryOids[0]));
      p.id = id;
      p.name = name;
      p.barcode = barcode;
      p.purchaseCost = cost;
      ASSERT_GT(product_shop::addProduct(link(), p, product_shop::everyBranch(branchOids, 5, cost * 3)), 0);
    }
    // As start-up leaves it: its first page read.
    products.loadPage();
  }
  static void scan(TDiscountForm& f, const std::string& code) {
    f.barcode.type(code);
    f.barcode.pressKey(ui::vk::Return);
  }
  // Shows the dialog; `driver` acts while it is open.
  int show(TDiscountForm& f, std::function<void(TDiscountForm&)> driver) {
    responder().expectForm("優惠單").answer([driver](ui::TForm& form) {
      driver(dynamic_cast<TDiscountForm&>(form));
      if (form.ModalResult == 0) form.ModalResult = ui::mrCancel;
    });
    return f.ShowModal();
  }
  // What the discount list does on OK: the discount and its items sent.
  std::int32_t store(TDiscountForm& f, std::int32_t oid = 0) {
    return ask(oid == 0 ? INSERT : UPDATE, [&](WWWconnection& con) {
      putString(con, "Discount");
      if (oid != 0) putValue(con, oid);
      f.putRecord(con);
    });
  }
  Rows items(std::int32_t oid) {
    putString(link(), "DiscountItem");
    putValue(link(), oid);
    EXPECT_TRUE(sendCommand(link(), LISTRECORD) && receiveMessage(link()));
    Rows out;
    for (std::string first = getString(link()); !first.empty(); first = getString(link())) {
      std::vector<std::string> t;
      for (int i = 1; i < 5; ++i) t.push_back(getString(link()));
      out.push_back({t[1], t[2], t[3]});
    }
    return out;
  }
  // The stored discount (read into `d`).
  void stored(std::int32_t oid, Discount& d) {
    ASSERT_EQ(ask(SELECT,
                  [&](WWWconnection& c) {
                    putString(c, "Discount");
                    putValue(c, oid);
                  }),
              STATUS_DONE);
    readRecord(d, link());
  }

  TProductListForm products{nullptr};
};

TEST_F(DiscountForms, ScansAddUpPerPriceAndOnlyTheRowsBeforeTheFirstGapAreSaved) {
  TDiscountForm form(nullptr, &products);
  form.connection = &link();
  ASSERT_EQ(show(form,
                 [&](TDiscountForm& f) {
                   EXPECT_TRUE(f.barcode.Visible);
                   EXPECT_TRUE(f.productPanel.Visible);
                   // The same barcode twice: one row of two at the cost price.
                   scan(f, "111");
                   scan(f, "111");
                   EXPECT_EQ(f.grid.rowTexts(1)[2], "漢堡");
                   EXPECT_EQ(f.grid.cell(3, 1), "2");
                   EXPECT_EQ(f.grid.cell(5, 1), "16");
                   EXPECT_EQ(f.stockLeft.Caption, "貨品庫存量: 20");
                   // Its price changed in the grid: the next scan is a row of its own.
                   ASSERT_TRUE(f.grid.clickCell(4, 1));
                   f.grid.type("5");
                   scan(f, "111");
                   EXPECT_EQ(f.grid.cell(3, 2), "1");
                   EXPECT_EQ(f.grid.cell(5, 1), "10");
                   expectBox("找不到條碼.");
                   scan(f, "999");
                   EXPECT_EQ(f.barcode.Text(), "");
                   // Row 4 by product id with row 3 empty; Enter goes on to its quantity.
                   ASSERT_TRUE(f.grid.clickCell(1, 4));
                   f.grid.type("FR1");
                   f.grid.pressKey(ui::vk::Return);
                   EXPECT_EQ(f.grid.cell(2, 4), "薯條");
                   EXPECT_EQ(f.grid.Col(), 3);
                   EXPECT_EQ(f.grid.Row(), 4);
                   // A category: the product panel goes.
                   ASSERT_TRUE(f.category.select(2));
                   EXPECT_FALSE(f.productPanel.Visible);
                   f.name_.setText("飲品優惠");
                   expectBox("金額和數量不能等於零.");
                   ASSERT_TRUE(f.saveButton.click());
                   f.quantity.setText("2");
                   f.amount.setText("100");
                   expectBox("金額和數量其中一個必須等於零.");
                   ASSERT_TRUE(f.saveButton.click());
                   EXPECT_EQ(f.ModalResult, 0);
                   f.amount.setText("0");
                   ASSERT_TRUE(f.saveButton.click());
                 }),
            ui::mrOk);
  EXPECT_EQ(form.grid.RowCount(), 3);
  const std::int32_t oid = store(form);
  ASSERT_GT(oid, 0);
  EXPECT_EQ(items(oid), (Rows{{"漢堡", "2", "5"}, {"漢堡", "1", "8"}}));
  Discount d;
  stored(oid, d);
  EXPECT_EQ(d.category.getOid(), static_cast<oid_t>(products.categoryOids[1]));
  EXPECT_TRUE(d.product.isNull());
  EXPECT_EQ(d.quantity, 2);
  EXPECT_EQ(d.employee.getOid(), static_cast<oid_t>(admin.employee()));
}

TEST_F(DiscountForms, AChosenProductIsTheConditionAndAViewIsReadOnly) {
  TDiscountForm form(nullptr, &products);
  form.connection = &link();
  auto pick = [&](const std::string& name) { product_shop::answerPicker(responder(), name); };
  ASSERT_EQ(show(form,
                 [&](TDiscountForm& f) {
                   pick("漢堡");
                   ASSERT_TRUE(f.selectButton.click());
                   EXPECT_EQ(f.product.Text(), "漢堡");
                   // Ctrl+A: the picker for the first empty row.
                   pick("可樂");
                   f.grid.pressKey('A', ui::ssCtrl);
                   EXPECT_EQ(f.grid.cell(2, 1), "可樂");
                   ASSERT_TRUE(f.grid.clickCell(3, 1));
                   f.grid.type("0");
                   f.name_.setText("漢堡優惠");
                   f.amount.setText("50");
                   expectBox("第 1 行的數量不能少於0.");
                   ASSERT_TRUE(f.saveButton.click());
                   EXPECT_EQ(f.ModalResult, 0);
                   ASSERT_TRUE(f.grid.clickCell(3, 1));
                   f.grid.type("3");
                   ASSERT_TRUE(f.saveButton.click());
                 }),
            ui::mrOk);
  const std::int32_t oid = store(form);
  ASSERT_GT(oid, 0);
  Discount d;
  stored(oid, d);
  EXPECT_TRUE(d.category.isNull());
  ASSERT_FALSE(d.product.isNull());
  EXPECT_TRUE(amountsEqual(d.amount, 50));

  // The list's view: filled from the stored discount, save hidden.
  TDiscountForm view(nullptr, &products);
  view.connection = &link();
  view.recordOid = oid;
  view.saveButton.Visible = false;
  ASSERT_EQ(ask(SELECT,
                [&](WWWconnection& c) {
                  putString(c, "Discount");
                  putValue(c, oid);
                }),
            STATUS_DONE);
  view.getRecord(link());
  view.product.setText("漢堡");
  EXPECT_EQ(view.grid.RowCount(), 2);
  show(view, [&](TDiscountForm& f) {
    EXPECT_EQ(f.cancelButton.Caption, "退出");
    EXPECT_FALSE(f.barcode.Visible);
    EXPECT_FALSE(f.addItemButton.Visible);
    EXPECT_TRUE(f.printButton.Visible);
    EXPECT_EQ(f.category.ItemIndex(), 0);
    EXPECT_TRUE(f.productPanel.Visible);
    EXPECT_EQ(f.grid.rowTexts(1)[2], "可樂");
    EXPECT_EQ(f.grid.cell(5, 1), "27");
    // No cell takes the cursor; Ctrl+A adds nothing.
    f.grid.clickCell(3, 1);
    f.grid.clickCell(4, 1);
    EXPECT_EQ(f.grid.Col(), 1);
    f.grid.pressKey('A', ui::ssCtrl);
    EXPECT_EQ(f.grid.RowCount(), 2);
    responder().expectForm("TPrintPreviewForm").answer([](ui::TForm& p) {
      auto& preview = dynamic_cast<TPrintPreviewForm&>(p);
      EXPECT_EQ(preview.title2, "優惠單");
      EXPECT_EQ(preview.title3, "漢堡優惠");
      // The condition boxes print above the items, as the form shows them.
      std::string page;
      for (const std::string& l : preview.Preview1.Document.Page(1).lines()) page += l + "\n";
      for (const char* text : {"優惠名稱:", "銷售金額:", "50", "指定貨品:", "漢堡", "可樂"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
      p.ModalResult = ui::mrCancel;
    });
    f.pressKey(ui::vk::F10);
    f.pressKey(ui::vk::Escape);
  });
}

}  // namespace
