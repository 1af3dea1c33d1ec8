// The product form (its supplier, its category "加入"), its movement
// report and the stock adjustment list as the running program opens them:
// from the back-office menu's 貨品管理 and 庫存調整, logged in through the
// real login, driven by keys and clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/forms/list_form_base.h"
#include "client/catalogue/product_categories.h"
#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/reports/product_report_form.h"
#include "client/stock/stock_list_form.h"
#include "client/tests/product_shop.h"
#include "link/records/stock_orders.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "testing/back_office_till.h"
#include "ui/graphics.h"

namespace {

using testing_support::BackOfficeTill;
using testing_support::Staff;

bool holds(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// 紅茶 (20 in both branches), the supplier 大華, and a stock adjustment of
// +5 of 紅茶 in the first branch dated now.
class CatalogueReach : public BackOfficeTill {
 protected:
  void SetUp() override {
    BackOfficeTill::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(stockTheShop());
    ASSERT_GT(adjustTea(firstBranch, 5, "盤點"), 0);
  }
  // The product list from the menu's 貨品管理, 紅茶 opened with F3 and its
  // form driven by `driver`.
  void inProductForm(const std::function<void(TProductForm&)>& driver) {
    inMenu([&](TMainSetupForm& menu) {
      onForm<TProductListForm>("貨品列表", [&](TProductListForm& list) {
        const int row = rowOf(list.grid, 3, "紅茶");
        ASSERT_GT(row, 0);
        ASSERT_TRUE(list.grid.clickCell(3, row));
        onForm<TProductForm>("貨品表格", driver);
        list.pressKey(ui::vk::F3);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.productButton.click());
    });
  }
  // What `read` takes from 紅茶 as the server holds it.
  std::int32_t storedTea(const std::function<oid_t(const Product&)>& read) {
    EXPECT_EQ(admin.request(SELECT,
                            [this](WWWconnection& c) {
                              putString(c, "Product");
                              putValue(c, tea);
                            }),
              STATUS_DONE);
    Product p;
    readRecord(p, admin.connection());
    return static_cast<std::int32_t>(read(p));
  }
  std::int32_t storedSupplier() {
    return storedTea([](const Product& p) { return p.supplier.getOid(); });
  }
  // The stock adjustment form shown read-only for the +5 of 紅茶.
  void expectAdjustmentShown() {
    onForm<TStockForm>("庫存調整", [this](TStockForm& f) {
      EXPECT_FALSE(f.saveButton.Visible);
      EXPECT_EQ(f.productName.Text(), "紅茶");
      EXPECT_EQ(f.quantity.Text(), "5");
      EXPECT_EQ(f.remark.Text(), "盤點");
      EXPECT_EQ(f.branch.Text(), main->branch.Items[0]);
    });
  }
};

// "選擇" beside 供應商 picks the supplier the product is saved with; F10
// prints the form as it looks, not its branch grid alone.
TEST_F(CatalogueReach, TheProductFormPicksItsSupplierAndPrintsItself) {
  ASSERT_TRUE(login(Staff::everyBranch));
  ASSERT_EQ(storedSupplier(), 0);
  inProductForm([&](TProductForm& f) {
    onForm<TPagedListForm>("供應商列表", [](TPagedListForm& l) {
      const int row = rowOf(l.grid, 2, "大華");
      ASSERT_GT(row, 0);
      ASSERT_TRUE(l.grid.dblClickCell(2, row));
    });
    ASSERT_TRUE(f.searchButton.click());
    EXPECT_EQ(f.supplier.Text(), "大華");
    onPreview([](TPrintPreviewForm&, const std::vector<std::string>& lines) {
      for (const char* text : {"名稱:", "紅茶", "條碼:", "4710001", "供應商:", "大華"})
        EXPECT_TRUE(holds(lines, text)) << text;
    });
    f.pressKey(ui::vk::F10);
    ASSERT_TRUE(f.saveButton.click());
  });
  EXPECT_EQ(storedSupplier(), supplier);
}

// "加入" beside the product form's category adds a category: the form
// offers it at once, the product is saved with it, and the list's category
// filter offers it too and finds the product under it.
TEST_F(CatalogueReach, ACategoryAddedInTheProductFormServesTheFormAndTheList) {
  const struct {
    Staff who;
    const char* category;
  } cases[] = {{Staff::ownBranch, "茶類"}, {Staff::everyBranch, "冷飲"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(staffName(c.who));
    const std::vector<std::int32_t> before = testing_support::listedOids(admin.connection(), "ProductCategory");
    ASSERT_TRUE(login(c.who));
    inMenu([&](TMainSetupForm& menu) {
      onForm<TProductListForm>("貨品列表", [&](TProductListForm& list) {
        const int row = rowOf(list.grid, 3, "紅茶");
        ASSERT_GT(row, 0);
        ASSERT_TRUE(list.grid.clickCell(3, row));
        onForm<TProductForm>("貨品表格", [&](TProductForm& f) {
          onForm<TProductCategoryForm>("貨品類別資料", [&](TProductCategoryForm& added) {
            added.name_.type(c.category);
            added.pressKey(ui::vk::F2);
          });
          ASSERT_TRUE(f.insertButton.click());
          const auto& items = f.category.Items;
          const auto at = std::find(items.begin(), items.end(), std::string(c.category));
          ASSERT_NE(at, items.end());
          ASSERT_TRUE(f.category.select(static_cast<int>(at - items.begin())));
          ASSERT_TRUE(f.saveButton.click());
        });
        list.pressKey(ui::vk::F3);
        const auto& filter = list.category.Items;
        const auto at = std::find(filter.begin(), filter.end(), std::string(c.category));
        ASSERT_NE(at, filter.end());
        ASSERT_TRUE(list.category.select(static_cast<int>(at - filter.begin())));
        ASSERT_EQ(list.grid.RowCount(), 2);
        EXPECT_EQ(list.grid.cell(3, 1), "紅茶");
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.productButton.click());
    });
    // The server holds one category more, and 紅茶 under it.
    const std::vector<std::int32_t> after = testing_support::listedOids(admin.connection(), "ProductCategory");
    ASSERT_EQ(after.size(), before.size() + 1);
    const auto added = std::find_if(after.begin(), after.end(), [&](std::int32_t oid) {
      return std::find(before.begin(), before.end(), oid) == before.end();
    });
    ASSERT_NE(added, after.end());
    EXPECT_EQ(storedTea([](const Product& p) { return p.category.getOid(); }), *added);
  }
}

// The product list's 列印 stays on the paper, and the colour column prints
// as the screen shows it, not as the colour's number.
TEST_F(CatalogueReach, TheProductListPrintsOnThePaperWithItsColourNamed) {
  ASSERT_TRUE(login(Staff::ownBranch));
  inMenu([&](TMainSetupForm& menu) {
    onForm<TProductListForm>("貨品列表", [&](TProductListForm& list) {
      const int row = rowOf(list.grid, 3, "紅茶");
      ASSERT_GT(row, 0);
      // The colour the cell holds, as a number (the screen draws it as "底色").
      const std::string colour = list.grid.cell(7, row);
      ASSERT_FALSE(colour.empty());
      onPreview([&](TPrintPreviewForm& p, const std::vector<std::string>& lines) {
        ui::TPrintDocument& doc = p.Preview1.Document;
        for (int n = 1; n <= doc.PageCount(); ++n) {
          for (const ui::CanvasOp& op : doc.Page(n).ops) {
            if (op.kind == ui::CanvasOpKind::Rectangle || op.kind == ui::CanvasOpKind::FillRect)
              EXPECT_LE(op.rect.Right, doc.PageWidth()) << "page " << n;
            if (op.kind == ui::CanvasOpKind::TextRect || op.kind == ui::CanvasOpKind::TextOut)
              EXPECT_LE(op.x + ui::measureText(op.font, op.text).cx, doc.PageWidth()) << op.text;
          }
        }
        EXPECT_TRUE(holds(lines, "紅茶"));
        // The title and the row's cell.
        int named = 0;
        for (int n = 1; n <= doc.PageCount(); ++n)
          for (const std::string& t : doc.Page(n).texts()) named += t == "底色" ? 1 : 0;
        EXPECT_EQ(named, 2);
        for (int n = 1; n <= doc.PageCount(); ++n)
          for (const std::string& t : doc.Page(n).texts()) EXPECT_TRUE(t != colour || colour.size() < 4) << t;
      });
      ASSERT_TRUE(list.printButton.click());
      list.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(menu.productButton.click());
  });
}

// The movement report of the product form: a double click on a "存貨更正"
// line of the stock card, and on a row of "庫存調整報表", shows the
// adjustment.
TEST_F(CatalogueReach, TheMovementReportOpensTheAdjustmentBehindALine) {
  ASSERT_TRUE(login(Staff::ownBranch));
  inProductForm([&](TProductForm& f) {
    onForm<TProductReportForm>("貨品進銷報表", [&](TProductReportForm& report) {
      EXPECT_FALSE(report.branch.Enabled) << "the clerk's own branch";
      const int card = rowOf(report.grid, 1, "存貨更正");
      ASSERT_GT(card, 0);
      expectAdjustmentShown();
      ASSERT_TRUE(report.grid.dblClickCell(1, card));
      ASSERT_TRUE(report.stockButton.click());
      ASSERT_GE(report.grid.RowCount(), 3) << "a row and the totals";
      expectAdjustmentShown();
      ASSERT_TRUE(report.grid.dblClickCell(0, 1));
      // The totals row opens nothing.
      ASSERT_TRUE(report.grid.dblClickCell(0, report.grid.RowCount() - 1));
      report.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(f.reportButton.click());
  });
}

// The stock adjustment list draws its "注銷" column right-aligned, the
// other columns from the left.
TEST_F(CatalogueReach, TheAdjustmentListDrawsItsVoidColumnRightAligned) {
  ASSERT_TRUE(login(Staff::everyBranch));
  inAdvancedMenu([&](TSettingForm& page) {
    onForm<TStockListForm>("庫存調整列表", [&](TStockListForm& list) {
      list.fromDate.setDateTime(ui::EncodeDate(2000, 1, 1));
      ASSERT_TRUE(list.searchButton.click());
      ASSERT_EQ(list.grid.cell(5, 1), "否");
      ui::RecordingDevice device;
      list.grid.Canvas.setDevice(&device);
      list.grid.paint(list.grid.Canvas);
      list.grid.Canvas.setDevice(nullptr);
      // Each cell's text and where it starts within its cell.
      int left = 0;
      std::vector<int> cellLeft;
      for (int c = 0; c < list.grid.ColCount(); ++c) {
        cellLeft.push_back(left);
        left += list.grid.ColWidths[c] + list.grid.GridLineWidth;
      }
      auto startOf = [&](int col, const std::string& text) {
        int found = -1;
        for (const ui::CanvasOp& op : device.ops)
          if (op.kind == ui::CanvasOpKind::TextRect && op.text == text && op.rect.Left == cellLeft[static_cast<std::size_t>(col)])
            found = op.x - op.rect.Left;
        return found;
      };
      const int voidAt = startOf(5, "否");
      ASSERT_GE(voidAt, 0);
      const int width = list.grid.Canvas.TextWidth("否");
      EXPECT_EQ(voidAt, list.grid.ColWidths[5] - 5 - width) << "注銷 right-aligned";
      EXPECT_EQ(startOf(4, "紅茶"), 1) << "the name from the left";
      list.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(page.stockButton.click());
  });
}

}  // namespace
