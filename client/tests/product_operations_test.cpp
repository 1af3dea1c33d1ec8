// What the product form does at once on a stored product: price breaks,
// deductions, option prices and the average cost sent to a real
// ZorvantaServer and read back from it (LISTRECORD of the child lists,
// SELECT "Product"), the colour dialog's custom colours kept in the local
// database, and labels printed through the headless back end (page,
// position and texts of each label) with the shop's price code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/dialogs/barcode_start_form.h"
#include "client/forms/list_form.h"
#include "common/dialogs.h"
#include "client/session/session.h"
#include "client/tests/product_shop.h"
#include "engine/cursor.h"
#include "schema/defaults.h"
#include "schema/employee.h"
#include "schema/label_layout.h"
#include "schema/product.h"
#include "schema/promotion.h"
#include "ui/headless.h"
#include "ui/printers.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The tests act on the product form as the list opens it, then read the server or the local
// database to see what was kept. The form is always left by cancelling, so whatever is found there
// was sent by the button that was clicked, not by saving the form.
class ProductOperations : public product_shop::ProductShopTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since the category below is added through admin and the
    // picker is given link().
    ProductShopTest::SetUp();
    drinks = product_shop::addCategory(admin, "飲料");
    product_shop::preparePicker(list, link(), {{"飲料", drinks}});
    list.brandOids.clear();
    // The global points at a member of this fixture, so it is valid only while the test object
    // lives.
    productListForm = &list;
    currentEmployee.record.permission = rightMask(6);
    currentSystemOption.record.bom = true;
  }
  void TearDown() override {
    // The pointer is cleared before the fixture and its list go away, so no later test can reach a
    // destroyed form through it.
    productListForm = nullptr;
    ProductShopTest::TearDown();
  }
  // The id doubles as the barcode. Each branch gets the pair 2 and 35, and the average cost test
  // relies on these adding up to 8 pieces in stock.
  std::int32_t product(const char* id, const char* name, bool noStock = false) {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
    p.id = id;
    p.name = name;
    p.barcode = id;
    p.description1 = "冷";
    p.description2 = "大";
    p.noStock = noStock;
    p.purchaseCost = 5;
    return product_shop::addProduct(link(), p, product_shop::everyBranch(branchOids, 2, 35));
  }
  // The product form on a stored product, as the list opens it; `driver`
  // acts while it is open and closes it with Esc.
  void onForm(std::int32_t oid, std::function<void(TProductForm&)> driver) {
    responder().expectForm("貨品表格").answer([driver](ui::TForm& f) {
      driver(dynamic_cast<TProductForm&>(f));
      // A failed ASSERT in the driver returns only from the driver, so this line still runs and
      // the form does not stay open.
      f.ModalResult = ui::mrCancel;
    });
    list.editProduct(oid, -1);
  }
  // Queues the answer to one prompt. The calls must stand before the click that raises the prompts
  // and in the order in which the prompts come.
  void answerInput(const std::string& prompt, const std::string& text, int result = ui::mrOk) {
    responder().expectForm("TInputForm").answer([prompt, text, result](ui::TForm& f) {
      auto& in = dynamic_cast<TInputForm&>(f);
      EXPECT_EQ(in.msg.Caption, prompt);
      in.inputText.setText(text);
      f.ModalResult = result;
    });
  }
  // Sends table name and oid, then reads rows of three strings until the first string of a row is
  // empty. That first string is dropped; the second and third become entries 0 and 1 of the row.
  Rows children(const char* table, std::int32_t oid) {
    putString(link(), table);
    putValue(link(), oid);
    EXPECT_TRUE(sendCommand(link(), LISTRECORD) && receiveMessage(link()));
    Rows out;
    for (std::string first = getString(link()); !first.empty(); first = getString(link())) {
      std::string second = getString(link());
      out.push_back({second, getString(link())});
    }
    return out;
  }
  // The rows are not sorted here, so comparisons on the form's grids also check the order in which
  // entries were added.
  static std::vector<std::string> column(const ui::TStringGrid& g, int col) {
    std::vector<std::string> out;
    for (int r = 1; r < g.RowCount(); ++r) out.push_back(g.cell(col, r));
    return out;
  }

  TProductListForm list{nullptr};
  std::int32_t drinks = 0;
};

TEST_F(ProductOperations, ANewProductMustBeStoredFirst) {
  // This form is not opened through the list, so no stored product stands behind it and each of
  // the three buttons has to refuse before asking anything.
  TProductForm form(nullptr);
  form.connection = &link();
  responder().expectForm("貨品表格").answer([&](ui::TForm& f) {
    for (ui::TButton* b : {&form.addDiscountButton, &form.XiButton1, &form.XiButton3}) {
      expectBox("必須先建立貨品, 才能使用這功能.");
      ASSERT_TRUE(b->click()) << b->Name;
    }
    f.ModalResult = ui::mrCancel;
  });
  form.ShowModal();
}

TEST_F(ProductOperations, PriceBreaksAreCheckedSentAtOnceAndChangedByADoubleClick) {
  const std::int32_t tea = product("T1", "紅茶");
  ASSERT_GT(tea, 0);
  onForm(tea, [&](TProductForm& f) {
    // An empty price marks a refusal that comes before the second prompt. "X" is rejected as soon
    // as it is entered, while a quantity of "0" is reported only after the price has been asked as
    // well.
    const struct {
      const char *quantity, *price, *message;
    } refused[] = {{"0", "5", "數量錯誤."}, {"10", "0", "金額錯誤."}, {"10", "-1", "金額錯誤."}, {"X", "", "數值錯誤."}};
    for (const auto& r : refused) {
      answerInput("請輸入數量:", r.quantity);
      // An answer queued for a prompt that never comes would be left standing in front of the next
      // case, so it is left out.
      if (*r.price != '\0') answerInput("請輸入折扣單價:", r.price);
      expectBox(r.message);
      ASSERT_TRUE(f.addDiscountButton.click());
    }
    answerInput("請輸入數量:", "10");
    answerInput("請輸入折扣單價:", "8");
    ASSERT_TRUE(f.addDiscountButton.click());
    // The second break differs in price but not in quantity. It is refused all the same, because a
    // product has one price for each quantity.
    answerInput("請輸入數量:", "10");
    answerInput("請輸入折扣單價:", "7");
    expectBox("這數量的折扣已存在.");
    ASSERT_TRUE(f.addDiscountButton.click());
    answerInput("請輸入數量:", "20");
    answerInput("請輸入折扣單價:", "6");
    ASSERT_TRUE(f.addDiscountButton.click());
    EXPECT_EQ(column(f.dGrid, 1), (std::vector<std::string>{"10", "20"}));
    // A double click changes the price on the server.
    answerInput("請輸入優惠價:", "7.5");
    ASSERT_TRUE(f.dGrid.dblClickCell(2, 1));
    EXPECT_EQ(f.dGrid.cell(2, 1), "7.50");
    // Removed after the question.
    ASSERT_TRUE(f.dGrid.clickCell(1, 2));
    expectBox("刪減特別折扣數量 '20' 單價 '6.00' 嗎?");
    ASSERT_TRUE(f.removeDiscountButton.click());
    EXPECT_EQ(f.dGrid.RowCount(), 2);
  });
  const Rows stored = children("ProductDiscount", tea);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0], "10");
  // The price is compared as a number, so it does not matter whether the server writes 7.5 or
  // 7.50.
  EXPECT_EQ(std::stod(stored[0][1]), 7.5);
}

TEST_F(ProductOperations, DeductionsComeFromStockProductsAndACycleIsRefused) {
  const std::int32_t tea = product("T1", "紅茶");
  const std::int32_t leaves = product("L1", "茶葉");
  // 服務費 keeps no stock; it exists only so that its absence from the picker can be checked below.
  ASSERT_GT(product("S1", "服務費", true), 0);
  // The leaves already deduct tea: tea deducting leaves would go round.
  ASSERT_GT(ask(INSERT,
                [&](WWWconnection& c) {
                  putString(c, "ProductDeduce");
                  putValue(c, leaves);
                  putValue(c, tea);
                  putValue<std::int32_t>(c, 1);
                }),
            0);
  ASSERT_GT(product("G1", "糖"), 0);
  onForm(tea, [&](TProductForm& f) {
    responder().expectForm("貨品列表").answer([](ui::TForm& p) {
      auto& picker = dynamic_cast<TProductListForm&>(p);
      // Only products that keep stock.
      std::vector<std::string> names = column(picker.grid, 3);
      std::sort(names.begin(), names.end());
      // The product being edited is itself among those offered; only 服務費 is missing.
      std::vector<std::string> kept{"紅茶", "茶葉", "糖"};
      std::sort(kept.begin(), kept.end());
      EXPECT_EQ(names, kept);
      // The row is looked up by name, as the order of the rows is not part of the test.
      for (int r = 1; r < picker.grid.RowCount(); ++r)
        if (picker.grid.cell(3, r) == "糖") ASSERT_TRUE(picker.grid.dblClickCell(3, r));
    });
    answerInput("請輸入數量:", "2");
    ASSERT_TRUE(f.XiButton1.click());
    // 茶葉 already deducts 紅茶, so adding it here would close the loop 紅茶, 茶葉, 紅茶. The refusal comes
    // only after the quantity has been entered, which is why that prompt still needs an answer.
    product_shop::answerPicker(responder(), "茶葉");
    answerInput("請輸入數量:", "1");
    expectBox("無法加入.");
    ASSERT_TRUE(f.XiButton1.click());
    EXPECT_EQ(column(f.pgrid, 1), std::vector<std::string>{"糖"});
  });
  EXPECT_EQ(children("ProductDeduce", tea), (Rows{{"糖", "2"}}));
}

TEST_F(ProductOperations, OptionPricesOfferTheCategorysOptionsOnceEach) {
  for (const char* name : {"少冰", "走甜"}) {
    ProductCategoryOption o;
    o.name = name;
    ASSERT_GT(ask(INSERT,
                  [&](WWWconnection& c) {
                    putString(c, "ProductCategoryOption");
                    putValue(c, drinks);
                    writeRecord(o, c);
                  }),
              0);
  }
  const std::int32_t tea = product("T1", "紅茶");
  auto chooseOption = [&](const std::string& name) {
    // The name is captured by value because the handler runs only when the list form opens, after
    // chooseOption has returned and its parameter may be gone.
    responder().expectForm("TListForm").answer([name](ui::TForm& f) {
      auto& l = dynamic_cast<TListForm&>(f);
      // The full list is expected on every call, so an option that already has a price is still
      // offered and is refused only after it is chosen.
      EXPECT_EQ(column(l.grid, 1), (std::vector<std::string>{"少冰", "走甜"}));
      for (int r = 1; r < l.grid.RowCount(); ++r)
        if (l.grid.cell(1, r) == name) ASSERT_TRUE(l.grid.dblClickCell(1, r));
    });
  };
  onForm(tea, [&](TProductForm& f) {
    chooseOption("走甜");
    answerInput("請輸入售價: ", "3");
    ASSERT_TRUE(f.XiButton3.click());
    // No price answer is queued for the second 走甜, since the refusal comes before the price
    // prompt.
    chooseOption("走甜");
    expectBox("項目已加入, 不能再加.");
    ASSERT_TRUE(f.XiButton3.click());
    chooseOption("少冰");
    answerInput("請輸入售價: ", "1.5");
    ASSERT_TRUE(f.XiButton3.click());
    EXPECT_EQ(column(f.ogrid, 1), (std::vector<std::string>{"走甜", "少冰"}));
    // Row 1 is 走甜, the first one added, so 少冰 is what must remain on the server.
    ASSERT_TRUE(f.ogrid.clickCell(1, 1));
    expectBox("刪減選項售價 '走甜' 嗎?");
    ASSERT_TRUE(f.XiButton4.click());
  });
  const Rows stored = children("ProductCategoryOptionPrice", tea);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0], "少冰");
}

TEST_F(ProductOperations, TheAverageCostNeedsTheProductRight) {
  const std::int32_t tea = product("T1", "紅茶");
  onForm(tea, [&](TProductForm& f) {
    answerInput("請輸入平均成本: ", "12.5");
    ASSERT_TRUE(f.averageCost.click());
    EXPECT_EQ(f.averageCost.Text(), "12.50");
    // 12.5 times the 8 pieces in stock gives 100.00. The form has to work this out at once,
    // without being opened again.
    EXPECT_EQ(f.totalCost.Text(), "100.00");
  });
  Product stored;
  ASSERT_EQ(ask(SELECT,
                [&](WWWconnection& c) {
                  putString(c, "Product");
                  putValue(c, tea);
                }),
            STATUS_DONE);
  readRecord(stored, link());
  // 12.5 has an exact binary value, so the strict comparison is not upset by rounding.
  EXPECT_DOUBLE_EQ(stored.averageCost, 12.5);
  EXPECT_DOUBLE_EQ(stored.quantity * stored.averageCost, 100.0);
  // Without bit 6 a click does nothing (no prompt comes).
  currentEmployee.record.permission = rightMask(7);
  onForm(tea, [&](TProductForm& f) { ASSERT_TRUE(f.averageCost.click()); });
}

TEST_F(ProductOperations, TheColourDialogsCustomColoursAreTheLocalRows) {
  const std::int32_t tea = product("T1", "紅茶");
  auto rows = [] {
    std::vector<std::string> out;
    dbCursor<ProductColor> c;
    // The first row is already current after selectAll(), so the loop reads before it moves on.
    // The test for more than 0 keeps an empty table from being read.
    if (c.selectAll() > 0) {
      do {
        out.emplace_back(c.current()->color);
      } while (c.next());
    }
    localDatabase().commit();
    return out;
  };
  onForm(tea, [&](TProductForm& f) {
    responder().expect(ui::headless::ModalKind::Color).answerColor(ui::clRed).answerCustomColors({"ColorA=FF0000"});
    ASSERT_TRUE(f.productColor.click());
    EXPECT_EQ(f.productColor.Color, ui::clRed);
  });
  EXPECT_EQ(rows(), std::vector<std::string>{"ColorA=FF0000"});
  // Cancelled: the colours the dialog was left with are kept all the same.
  onForm(tea, [&](TProductForm& f) {
    responder()
        .expect(ui::headless::ModalKind::Color)
        .answer(ui::mrCancel)
        .answerCustomColors({"ColorA=FF0000", "ColorB=00FF00"});
    // The colour is noted before the click because cancelling must leave it alone, even though the
    // custom colours are still taken over.
    const ui::TColor before = f.productColor.Color;
    ASSERT_TRUE(f.productColor.click());
    EXPECT_EQ(f.productColor.Color, before);
  });
  // ColorA was stored by the first dialog and is in the second answer too, yet it appears once:
  // the rows are replaced by the dialog's list, not added to.
  EXPECT_EQ(rows(), (std::vector<std::string>{"ColorA=FF0000", "ColorB=00FF00"}));
}

// Each test first lays out the sheet with sheet(), then prints from the product form and compares
// the pixel positions in the recorded job with those idAt() works out.
class ProductLabels : public ProductOperations {
 protected:
  // The terminal's label sheet: `cols` across, `rows` down.
  void sheet(std::int16_t cols, std::int16_t rows) {
    {
      // The inner block ends the cursor before the new row is inserted. Old rows are removed
      // first, so that a single layout remains.
      dbCursor<BarcodeSetup> old(dbCursorForUpdate);
      if (old.selectAll() > 0) old.removeAllSelected();
    }
    BarcodeSetup s;
    fillInitialBarcodeSetup(s);
    s.col = cols;
    s.row = rows;
    // idAt() adds the same 1 and 2 millimetres, so these offsets must be changed in both places.
    s.idH = 1;
    s.idV = 2;
    // Texts placed at 0 across are not printed.
    s.priceH = s.costH = 1;
    s.priceV = 8;
    s.costV = 12;
    insert(s);
    localDatabase().commit();
  }
  // The page pixel where the id text of the label in (col, row) starts.
  ui::TPoint idAt(int col, int row) {
    // The margins and cell sizes come from the defaults, which sheet() leaves as they are. Cell
    // (2, 1) therefore starts two widths across and one height down from the margin, plus the
    // text's own offset. The millimetres are summed before the conversion, so rounding happens
    // once.
    BarcodeSetup s;
    fillInitialBarcodeSetup(s);
    return {ui::mmToPagePixels(s.left + col * s.cellWidth + 1), ui::mmToPagePixels(s.top + row * s.cellHeight + 2)};
  }
  // Where each page's id texts stand.
  std::vector<std::vector<ui::TPoint>> labelPlaces(const ui::PrintJob& job) {
    std::vector<std::vector<ui::TPoint>> pages;
    for (const ui::PrintedPage& p : job.pages) {
      std::vector<ui::TPoint> at;
      for (const ui::CanvasOp& op : p.ops) {
        // Only the id text of product T1 is counted, one for each label, so a test using this
        // helper has to print a product with that id.
        if (op.kind == ui::CanvasOpKind::TextOut && op.text == "編號:T1") at.push_back({op.x, op.y});
      }
      // A page without labels still adds an empty entry, so the result also checks the number of
      // pages.
      pages.push_back(at);
    }
    return pages;
  }
  std::vector<ui::PrintJob>& jobs() { return ui::headless::current().printJobs; }
};

TEST_F(ProductLabels, LabelsStartAtTheChosenCellAndRunOnToANewPage) {
  sheet(3, 2);
  const std::int32_t tea = product("T1", "紅茶");
  onForm(tea, [&](TProductForm& f) {
    responder().expectForm("TBarcodeStartForm").answer([](ui::TForm& s) {
      auto& start = dynamic_cast<TBarcodeStartForm&>(s);
      EXPECT_EQ(start.grid.ColCount(), 3);
      EXPECT_EQ(start.grid.RowCount(), 2);
      ASSERT_TRUE(start.grid.clickCell(2, 1));
      // The click may already have closed the form with a result; OK is set only if it has not.
      if (s.ModalResult == 0) s.ModalResult = ui::mrOk;
    });
    answerInput("請輸入售價:", "35");
    answerInput("請輸入列印數量:", "4");
    ASSERT_TRUE(f.barcodeButton.click());
  });
  ASSERT_EQ(jobs().size(), 1u);
  // The sheet has 3 times 2 cells and printing starts at the last one. The first of the four
  // labels fills that cell, and the other three take the top row of a new page.
  EXPECT_EQ(labelPlaces(jobs()[0]),
            (std::vector<std::vector<ui::TPoint>>{{idAt(2, 1)}, {idAt(0, 0), idAt(1, 0), idAt(2, 0)}}));
  // The shop prints its price code: the cost line is the coded whole price.
  const std::vector<std::string> texts = jobs()[0].pages[0].texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "價錢代碼:AADF"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "價錢:35"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "貨品:紅茶"), texts.end());
}

TEST_F(ProductLabels, AOneLabelSheetAsksNoStartAndNothingIsPrintedForNoCopies) {
  // With a single cell there is nothing to choose, so no start form is expected in this test.
  sheet(1, 1);
  const std::int32_t tea = product("T1", "紅茶");
  onForm(tea, [&](TProductForm& f) {
    answerInput("請輸入售價:", "35.4");
    answerInput("請輸入列印數量:", "2");
    ASSERT_TRUE(f.barcodeButton.click());
    answerInput("請輸入售價:", "35");
    answerInput("請輸入列印數量:", "0");
    ASSERT_TRUE(f.barcodeButton.click());
  });
  // Two copies on a one-label sheet make one job of two pages. The run with 0 copies asks both
  // questions but must not add a job, not even an empty one.
  ASSERT_EQ(jobs().size(), 1u);
  EXPECT_EQ(labelPlaces(jobs()[0]), (std::vector<std::vector<ui::TPoint>>{{idAt(0, 0)}, {idAt(0, 0)}}));
  // Printing off: no cost line.
  ASSERT_EQ(ask(UPDATE,
                [&](WWWconnection& c) {
                  putString(c, "PriceCode");
                  putValue<std::int32_t>(c, 0);
                  PriceCode p;
                  // The whole record is written, so the other fields are filled from the defaults
                  // before printing is switched off.
                  fillInitialPriceCode(p);
                  p.print = false;
                  writeRecord(p, c);
                }),
            STATUS_DONE);
  onForm(tea, [&](TProductForm& f) {
    answerInput("請輸入售價:", "35");
    answerInput("請輸入列印數量:", "1");
    ASSERT_TRUE(f.barcodeButton.click());
  });
  ASSERT_EQ(jobs().size(), 2u);
  // sheet() gave the cost text a place on the label, so its absence here can only come from the
  // switch. The second job is checked because the first was printed before the change.
  for (const std::string& t : jobs()[1].pages[0].texts()) EXPECT_EQ(t.find("價錢代碼"), std::string::npos) << t;
}

}  // namespace
