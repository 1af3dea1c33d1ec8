// A new shop's first product, supplier, goods received and expense, reached as its staff reach
// them through the back-office menu after a real login: the forms say
// which list is still empty and where it is filled, the list is filled
// through its own menu button, and the record then saved is read back from
// the server.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "client/catalogue/code_tables.h"
#include "client/catalogue/product_categories.h"
#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/records/code_table_lists.h"
#include "client/records/expense_list_form.h"
#include "client/records/supplier_list_form.h"
#include "client/stock/po_form.h"
#include "client/stock/po_list_form.h"
#include "client/tests/product_shop.h"
#include "schema/cash.h"
#include "schema/product.h"
#include "testing/back_office_till.h"

namespace {

using testing_support::BackOfficeTill;
using testing_support::Staff;

// Handlers are registered from the outside in: each onForm or expectMessage call has to come
// before the key press or click that brings up its form or message. The helpers here and the
// lambdas in the tests all keep that order, so moving a registration below its trigger leaves the
// form without a handler.
class NewShopPath : public BackOfficeTill {
 protected:
  // A code list from the menu's button, one record added through its
  // record form (F2 in the list, the name and code typed, F2 to save).
  template <class List, class Form>
  void addCode(const char* listCaption, const char* formCaption, ui::TButton TMainSetupForm::*button,
               const std::string& name, const std::string& code) {
    inMenu([&](TMainSetupForm& menu) {
      onForm<List>(listCaption, [&](List& list) {
        onForm<Form>(formCaption, [&](Form& f) {
          f.name_.type(name);
          f.id.type(code);
          f.pressKey(ui::vk::F2);
        });
        // F2 comes only after the record form's handler is in place. Escape then closes the list
        // so that control returns to the menu.
        list.pressKey(ui::vk::F2);
        list.pressKey(ui::vk::Escape);
      });
      // The button arrives as a pointer to member, so one helper serves every code list. A failed
      // ASSERT leaves only this lambda, not the test that called addCode.
      ASSERT_TRUE((menu.*button).click());
    });
  }
  // The object id in column 0 of the list's row whose `column` reads `text`.
  static std::int32_t oidOf(const ui::TStringGrid& grid, int column, const std::string& text) {
    // Row 0 is skipped, so data is taken to start at row 1. The first match wins, and 0 means that
    // no row matched, which the tests read as "nothing was saved".
    for (int r = 1; r < grid.RowCount(); ++r)
      if (grid.cell(column, r) == text) return std::atoi(grid.cell(0, r).c_str());
    return 0;
  }
  template <class T>
  bool stored(const char* table, std::int32_t oid, T& record) {
    // The request goes over the admin connection rather than through the client's forms, so the
    // check doesn't depend on what a list displays. The table name must be written before the
    // object id.
    if (admin.request(SELECT, [&](WWWconnection& c) {
          putString(c, table);
          putValue(c, oid);
        }) != STATUS_DONE)
      return false;
    // The record is read only after STATUS_DONE, and from the same connection before any other
    // request uses it. On any other status the caller's record stays untouched.
    readRecord(record, admin.connection());
    return true;
  }
};

TEST_F(NewShopPath, TheFirstProductNamesTheEmptyListsAndIsStoredOnceTheyAreFilled) {
  ASSERT_TRUE(login(Staff::everyBranch));
  // 貨品管理 → F2 with nothing to choose: each message says where to go.
  auto tryProduct = [&](const std::vector<std::string>& said, std::function<void(TProductForm&)> fill) {
    std::int32_t oid = 0;
    inMenu([&](TMainSetupForm& menu) {
      onForm<TProductListForm>("貨品列表", [&](TProductListForm& list) {
        onForm<TProductForm>("貨品表格", [&](TProductForm& f) {
          fill(f);
          // Each expected text gets its own F2, and ModalResult must stay mrNone, meaning the
          // refused save did not close the form. With an empty vector the loop does nothing and
          // the single F2 below does the saving.
          for (const std::string& text : said) {
            expectMessage(text);
            f.pressKey(ui::vk::F2);
            EXPECT_EQ(f.ModalResult, ui::mrNone) << text;
          }
          if (said.empty()) f.pressKey(ui::vk::F2);
        });
        list.pressKey(ui::vk::F2);
        // Read after F2 has returned, when the product form is done, and before Escape closes the
        // list. The name is looked up in column 3.
        oid = oidOf(list.grid, 3, "紅茶");
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.productButton.click());
    });
    return oid;
  };
  const auto typeTea = [](TProductForm& f) {
    f.id.type("T1");
    f.barcode.type("4710001");
    f.name_.type("紅茶");
  };
  // Without a category the list says so before any form opens.
  inMenu([&](TMainSetupForm& menu) {
    onForm<TProductListForm>("貨品列表", [&](TProductListForm& list) {
      // No handler for the product form is registered here, because F2 must stop at this message.
      expectMessage("請先按 [進階管理] 鈕設定貨品類別.");
      list.pressKey(ui::vk::F2);
      list.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(menu.productButton.click());
  });

  addCode<TProductCategoryListForm, TProductCategoryForm>("貨品類別列表", "貨品類別資料",
                                                           &TMainSetupForm::productCategoryButton, "飲品", "D");
  // The category now exists but no brand does, so exactly one message is expected. The result 0
  // shows that no row named 紅茶 reached the list.
  EXPECT_EQ(tryProduct({"請選擇品牌. 請先按 [套餐類類型] 鈕設定套餐類型."},
                       [&](TProductForm& f) {
                         typeTea(f);
                         ASSERT_EQ(f.category.Items.size(), 1u);
                         ASSERT_TRUE(f.category.select(0));
                       }),
            0);

  addCode<TProductBrandListForm, TProductBrandForm>("套餐類型列表", "套餐類型資料", &TMainSetupForm::productBrandButton,
                                                     "單點", "A");
  // The empty vector selects the saving path. Exactly one brand must be on offer, so index 0 can
  // only be the one just added.
  const std::int32_t tea = tryProduct({}, [&](TProductForm& f) {
    typeTea(f);
    ASSERT_TRUE(f.category.select(0));
    ASSERT_EQ(f.brand.Items.size(), 1u);
    ASSERT_TRUE(f.brand.select(0));
  });
  ASSERT_GT(tea, 0);
  Product p;
  ASSERT_TRUE(stored("Product", tea, p));
  EXPECT_STREQ(p.name, "紅茶");
  EXPECT_STREQ(p.barcode, "4710001");
  // Non-zero references show that the choices made in the two boxes were stored with the product,
  // not just its typed fields.
  EXPECT_NE(p.category.getOid(), 0u);
  EXPECT_NE(p.brand.getOid(), 0u);
}

TEST_F(NewShopPath, TheFirstExpenseNamesTheEmptyCategoryListAndIsStoredOnceItIsFilled) {
  ASSERT_TRUE(login(Staff::everyBranch));
  // A null text means the save should succeed; otherwise it is the message that must refuse it.
  auto tryExpense = [&](const char* said) {
    std::int32_t oid = 0;
    inMenu([&](TMainSetupForm& menu) {
      onForm<TExpenseListForm>("支出列表", [&](TExpenseListForm& list) {
        onForm<TExpenseForm>("支出資料", [&](TExpenseForm& f) {
          f.amount.SetFocus();
          // Selecting everything first makes the typed 45 replace whatever the amount field
          // already holds.
          f.amount.SelectAll();
          f.amount.type("45");
          f.description.type("抹布");
          if (said != nullptr) {
            expectMessage(said);
            f.pressKey(ui::vk::F2);
            EXPECT_EQ(f.ModalResult, ui::mrNone);
            // Leaves before the category checks, which would fail while that list is still empty.
            return;
          }
          ASSERT_EQ(f.category.Items.size(), 1u);
          ASSERT_TRUE(f.category.select(0));
          // A branch the form has already chosen is kept; the first one is picked only when none
          // is selected.
          if (f.branch.ItemIndex() < 0) ASSERT_TRUE(f.branch.select(0));
          f.pressKey(ui::vk::F2);
        });
        list.pressKey(ui::vk::F2);
        // The description is searched for in every column, so the test does not depend on its
        // position. The id still comes from column 0 of the matching row.
        for (int r = 1; r < list.grid.RowCount(); ++r)
          for (int c = 0; c < list.grid.ColCount(); ++c)
            if (list.grid.cell(c, r) == "抹布") oid = std::atoi(list.grid.cell(0, r).c_str());
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.expenseButton.click());
    });
    return oid;
  };
  EXPECT_EQ(tryExpense("請選擇類別. 請先按 [支出類別] 鈕設定支出類別."), 0);
  addCode<TExpenseCategoryListForm, TExpenseCategoryForm>("支出類別列表", "支出類別資料",
                                                           &TMainSetupForm::expenseCategoryButton, "雜項", "E1");
  const std::int32_t expense = tryExpense(nullptr);
  ASSERT_GT(expense, 0);
  Expense e;
  ASSERT_TRUE(stored("Expense", expense, e));
  EXPECT_FLOAT_EQ(e.amount, 45.0f);
  EXPECT_NE(e.category.getOid(), 0u);
}

TEST_F(NewShopPath, TheFirstGoodsReceivedNamesWhereSuppliersAreMadeAndIsStoredOnceThereIsOne) {
  // The shop's first product, without a supplier yet.
  Product p;
  // Category, brand and product are created directly over the admin connection, since only the
  // missing supplier is under test. Both references must be set before addProduct sends the
  // record.
  p.category = dbReference<ProductCategory>(static_cast<oid_t>(product_shop::addCategory(admin, "飲品")));
  p.brand = dbReference<ProductBrand>(static_cast<oid_t>(product_shop::addBrand(admin, "單點")));
  p.id = "T1";
  p.name = "紅茶";
  p.barcode = "4710001";
  tea = product_shop::addProduct(admin.connection(), p, product_shop::everyBranch(branches, 0, 10));
  ASSERT_GT(tea, 0);
  ASSERT_TRUE(login(Staff::everyBranch));
  auto receive = [&](const char* said) {
    inAdvancedMenu([&](TSettingForm& page) {
      onForm<TPOListForm>("入貨列表", [&](TPOListForm& list) {
        onForm<TPOForm>("入貨單", [&](TPOForm& note) {
          note.barcode.type("4710001");
          note.barcode.pressKey(ui::vk::Return);
          if (said != nullptr) {
            expectMessage(said);
            ASSERT_TRUE(note.saveButton.click());
            EXPECT_EQ(note.ModalResult, ui::mrNone);
            return;
          }
          // The test never picks a supplier, so the form itself must have filled in the only one.
          EXPECT_EQ(note.supplier.Text(), "大華") << "the shop's only supplier";
          // Saving is expected to bring up another form with the same caption, so a second handler
          // is registered before the click. It does nothing with that form.
          onForm<TPOForm>("入貨單", [](TPOForm&) {});
          ASSERT_TRUE(note.saveButton.click());
        });
        list.pressKey(ui::vk::F2);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(page.poButton.click());
    });
  };
  receive("未選擇供應商. 請先按 [進階設定] 的 [供應商管理] 鈕設定供應商.");
  // The refused note must not have moved any stock.
  EXPECT_EQ(stockIn(firstBranch), 0);

  inAdvancedMenu([&](TSettingForm& page) {
    onForm<TSupplierListForm>("供應商列表", [&](TSupplierListForm& list) {
      onForm<TSupplierForm>("供應商表格", [](TSupplierForm& f) {
        f.id.type("S1");
        f.name_.type("大華");
        f.pressKey(ui::vk::F2);
      });
      list.pressKey(ui::vk::F2);
      list.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(page.supplierButton.click());
  });
  receive(nullptr);
  // The barcode was entered once in the saved note, so stock goes from 0 to 1. A total of 2 would
  // mean the refused note had been counted too.
  EXPECT_EQ(stockIn(firstBranch), 1);
}

}  // namespace
