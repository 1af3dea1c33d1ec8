// The product record form driven from the product list as the back office
// uses it: a real ZorvantaServer on a loopback port with three branches,
// the list and the form headless, typed into and saved with F2, browsed
// with previous and next; what was stored is read back with SELECT
// "Product" on a raw administrator's link.
#include <gtest/gtest.h>

#include <iterator>

#include <fstream>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/catalogue/image_scan_form.h"
#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/catalogue/product_insert_form.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/dialogs.h"
#include "client/tests/till_folder.h"
#include "engine/cursor.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "client/tests/product_shop.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/headless.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// A product as SELECT "Product" gives it back.
struct StoredProduct {
  // Only the fields that stored() copies one by one are filled; the texts go to the fixture's
  // keptTexts instead, so the id, name and printer here stay at their defaults.
  Product record;
  std::vector<std::string> printers;
  std::vector<BranchInfo> lines;
  // The photo length the reply gives, 0 for a product without a photo.
  std::int32_t photoBytes = 0;
};

// Each test sets category and brand first, adds products, calls prepare(), queues the forms and
// boxes it expects, and only then presses the key that opens them.
class ProductForm : public product_shop::ProductShopTest {
 protected:
  std::int32_t addCategory(const char* name) { return product_shop::addCategory(admin, name); }
  std::int32_t addBrand(const char* name) { return product_shop::addBrand(admin, name); }
  // The id also serves as barcode and name, so tests can look for "B25" in the name column or
  // collide with "TAKEN" as a barcode. Each of the four branches gets 2 pieces at price 30, which
  // makes a total stock of 8.
  std::int32_t addProduct(const std::string& id, const char* sticker = "", std::vector<const char*> kitchen = {},
                          const std::string& photo = "") {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    p.brand = dbReference<ProductBrand>(static_cast<oid_t>(brand));
    p.id = id.c_str();
    p.barcode = id.c_str();
    p.name = id.c_str();
    p.printer = sticker;
    p.purchaseCost = 5;
    return product_shop::addProduct(link(), p, product_shop::everyBranch(branchOids, 2, 30), kitchen, photo);
  }
  // Fills an out parameter because the ASSERT macros return without a value and so need a void
  // function. The reply has to be read to its order: the record, the printers up to an empty
  // string, a count, that many branch lines, then the photo length.
  void stored(std::int32_t oid, StoredProduct& out) {
    ASSERT_EQ(ask(SELECT,
                  [&](WWWconnection& c) {
                    putString(c, "Product");
                    putValue(c, oid);
                  }),
              STATUS_DONE);
    KeptRecord<Product> kept;
    kept.read(link());
    // Rebuilds the record in place, so a field that is not copied below holds its default and
    // nothing from an earlier call.
    out.record.~Product();
    new (&out.record) Product();
    out.record.quantity = kept->quantity;
    out.record.averageCost = kept->averageCost;
    out.record.purchaseCost = kept->purchaseCost;
    out.record.version = kept->version;
    out.record.noStock = kept->noStock;
    // The texts are copied into strings because kept ends with this call. The order is id,
    // barcode, name, printer, so keptTexts[0] is the id and keptTexts[3] the sticker printer. The
    // next stored() overwrites them.
    keptTexts = {kept->id, kept->barcode, kept->name, kept->printer};
    out.record.category = kept->category;
    out.record.poEmployee = kept->poEmployee;
    for (std::string p = getString(link()); !p.empty(); p = getString(link())) out.printers.push_back(p);
    const std::int32_t n = getValue<std::int32_t>(link());
    for (std::int32_t i = 0; i < n; ++i) {
      // A string comes before each branch line; it is read and dropped to reach the record behind
      // it.
      getString(link());
      BranchInfo line;
      readRecord(line, link());
      out.lines.push_back(line);
    }
    out.photoBytes = getValue<std::int32_t>(link());
  }
  // The list as start-up leaves it, showing (list mode).
  void prepare(TProductListForm& list) {
    list.connection = &link();
    // The first entry stands for no filter and has no oid, so Items is one longer than
    // categoryOids: item 1 belongs to categoryOids[0]. The oids are copied here, so category and
    // brand must be set before prepare() is called.
    list.category.Items = {"所有", "飲料"};
    list.categoryOids = {category};
    list.brand.Items = {"所有", "單點"};
    list.brandOids = {brand};
    list.branchList.Items = {"所有", "本店", "北店", "中店", "南店"};
    list.category.setItemIndex(0);
    list.brand.setItemIndex(0);
    list.branchList.setItemIndex(0);
    list.Show();
    list.loadPage();
  }
  // Queues one opening of the form. The driver runs later, inside the key press that opens the
  // form, so whatever it captures by reference must still be alive then. Each step to a previous
  // or next product needs a further call.
  void expectProductForm(std::function<void(TProductForm&)> driver) {
    responder().expectForm("貨品表格").answer([driver](ui::TForm& f) { driver(dynamic_cast<TProductForm&>(f)); });
  }
  // Another user saves the product (its version goes up).
  void changeMeanwhile(std::int32_t oid) {
    ASSERT_EQ(ask(SELECT,
                  [&](WWWconnection& c) {
                    putString(c, "Product");
                    putValue(c, oid);
                  }),
              STATUS_DONE);
    // The whole product is read and written back with a single text changed. Its version is the
    // one just read, so the server takes the update, and a form that was opened earlier is left
    // holding an older version.
    KeptRecord<Product> p;
    p.read(link());
    std::vector<std::string> printers;
    for (std::string s = getString(link()); !s.empty(); s = getString(link())) printers.push_back(s);
    std::vector<BranchInfo> lines(static_cast<std::size_t>(getValue<std::int32_t>(link())));
    for (BranchInfo& l : lines) {
      getString(link());
      readRecord(l, link());
    }
    p->description1 = "meanwhile";
    ASSERT_EQ(ask(UPDATE,
                  [&](WWWconnection& c) {
                    putString(c, "Product");
                    putValue(c, oid);
                    writeRecord(p.record, c);
                    // The request puts the branch lines before the printers and sends no count,
                    // unlike the reply read above, where the printers come first. The empty string
                    // ends the printers.
                    for (const BranchInfo& l : lines) writeRecord(l, c);
                    for (const std::string& s : printers) putString(c, s.c_str());
                    putString(c, "");
                    putValue<std::int8_t>(c, 0);
                  }),
              STATUS_DONE);
  }

  // Both are 0 until a test sets them; addProduct() and prepare() read them.
  std::int32_t category = 0, brand = 0;
  std::vector<std::string> keptTexts;
};

TEST_F(ProductForm, ANewProductSumsTheStockTypedPerBranchAndARefusalBringsTheFormBack) {
  category = addCategory("飲料");
  brand = addBrand("單點");
  // This product holds the barcode "TAKEN", which the server must later refuse for the new one.
  ASSERT_GT(addProduct("TAKEN"), 0);
  TProductListForm list(nullptr);
  prepare(list);
  int shown = 0;
  // Modals in the order they come: the form, its own refusal, the
  // server's refusal, the form again.
  expectProductForm([&shown](TProductForm& f) {
    ++shown;
    EXPECT_EQ(f.category.ItemIndex(), -1);
    EXPECT_EQ(f.brand.ItemIndex(), 0);
    // One heading row and four branches. Three fixed columns leave column 3, the stock, open to
    // typing; for a stored product the form fixes four.
    ASSERT_EQ(f.grid.RowCount(), 5);
    EXPECT_EQ(f.grid.FixedCols(), 3);
    // No category is chosen yet, so the form itself refuses and stays open with mrNone; nothing
    // has reached the server at this point.
    f.pressKey(ui::vk::F2);
    EXPECT_EQ(f.ModalResult, ui::mrNone);
    ASSERT_TRUE(f.category.select(0));
    f.barcode.setText("TAKEN");
    f.id.setText("NEW1");
    f.name_.setText("  新茶 ");
    f.purchaseCost.setText("12.5");
    // Stock per branch, 0 + 5 + 0 + 2, which must be stored as a total of 7.
    const char* stock[] = {"0", "5", "0", "2"};
    for (int r = 1; r <= 4; ++r) {
      f.grid.Cells[3][r] = stock[r - 1];
      f.grid.Cells[5][r] = "40";
    }
    f.pressKey(ui::vk::F2);
  });
  // The boxes appear while the driver above is still running, yet they are queued here before the
  // key press below starts it all.
  expectBox("請選擇類別.");
  expectBox("無法加入.");
  expectProductForm([&shown](TProductForm& f) {
    ++shown;
    // Back with what was typed; a free barcode this time.
    EXPECT_EQ(f.name_.Text(), "新茶");
    EXPECT_EQ(f.grid.cell(3, 2), "5");
    f.barcode.setText("4710777");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F2);
  EXPECT_EQ(shown, 2);
  // The heading, TAKEN and NEW1.
  ASSERT_EQ(list.grid.RowCount(), 3);
  std::int32_t oid = 0;
  // The row is found by its id, so the test doesn't depend on the sort order; if it is missing,
  // oid stays 0 and the next assertion stops the test.
  for (int r = 1; r < list.grid.RowCount(); ++r) {
    if (list.grid.cell(1, r) == "NEW1") oid = std::atoi(list.grid.cell(0, r).c_str());
  }
  ASSERT_GT(oid, 0);
  StoredProduct p;
  stored(oid, p);
  EXPECT_EQ(p.record.quantity, 7);
  EXPECT_FLOAT_EQ(p.record.purchaseCost, 12.5f);
  // With no earlier stock to average, the cost typed becomes the average cost.
  EXPECT_DOUBLE_EQ(p.record.averageCost, 12.5);
  EXPECT_EQ(p.record.poEmployee.getOid(), static_cast<oid_t>(admin.employee()));
  ASSERT_EQ(p.lines.size(), 4u);
  // Grid row r is stored as line r - 1: the 5 typed in row 2 is lines[1], the 2 typed in row 4 is
  // lines[3].
  EXPECT_EQ(p.lines[1].quantity, 5);
  EXPECT_EQ(p.lines[2].quantity, 0);
  EXPECT_EQ(p.lines[3].quantity, 2);
  EXPECT_FLOAT_EQ(p.lines[3].price, 40);
}

TEST_F(ProductForm, WithoutCategoriesNoFormOpens) {
  TProductListForm list(nullptr);
  list.connection = &link();
  // The filter entry alone means there is no category to put a product in. Only the message is
  // queued, with no form to answer.
  list.category.Items = {"所有"};
  list.Show();
  expectBox("請先按 [進階管理] 鈕設定貨品類別.");
  list.pressKey(ui::vk::F2);
}

TEST_F(ProductForm, BrowsingTurnsTheListsPagesAndAStaleVersionIsRefused) {
  category = addCategory("飲料");
  brand = addBrand("單點");
  // A page shows 25 rows, so 30 products give a second page that starts at B26. The two-digit ids
  // keep the text order equal to the numeric order.
  for (int i = 1; i <= 30; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "B%02d", i);
    ASSERT_GT(addProduct(id), 0);
  }
  TProductListForm list(nullptr);
  prepare(list);
  ASSERT_TRUE(list.nextButton.click());
  ASSERT_EQ(list.grid.cell(1, 1), "B26");
  expectProductForm([](TProductForm& f) {
    EXPECT_EQ(f.id.Text(), "B26");
    EXPECT_TRUE(f.previousButton.Visible);
    EXPECT_TRUE(f.nextButton.Visible);
    EXPECT_EQ(f.grid.FixedCols(), 4);
    // Leaving B26 by Page Up ends this form; the product before it arrives in a new opening,
    // answered by the next driver.
    f.pressKey(ui::vk::Prior);
  });
  // Previous on row 1: the previous page's last row.
  expectProductForm([this](TProductForm& f) {
    EXPECT_EQ(f.id.Text(), "B25");
    // Meanwhile another user saves it.
    changeMeanwhile(f.recordOid);
    f.name_.setText("改名");
    f.pressKey(ui::vk::F2);
  });
  expectBox("這記錄已有其他使用者更改了, 不能更改.");
  list.grid.setRow(1);
  list.pressKey(ui::vk::F3);
  // Browsing has turned the list itself back to page one and put it on the last row, 25.
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 1-25");
  EXPECT_EQ(list.grid.Row(), 25);
  EXPECT_EQ(list.grid.cell(3, 25), "B25") << "a refused update leaves the row";
  // Saved for real, the row shows the form's texts.
  expectProductForm([](TProductForm& f) {
    EXPECT_FALSE(f.nextButton.Visible && f.id.Text() != "B25");
    f.name_.setText("改名");
    f.pressKey(ui::vk::F2);
  });
  // Opening the row again reads the current version, so the same change is accepted this time.
  list.pressKey(ui::vk::F3);
  EXPECT_EQ(list.grid.cell(3, 25), "改名");
  EXPECT_EQ(list.grid.cell(9, 25), "沒有");
}

TEST_F(ProductForm, PrintersThisTerminalLacksSurviveASaveAndThePhotoFlagIsThatProductsOnly) {
  category = addCategory("飲料");
  brand = addBrand("單點");
  // This terminal knows only K1 and K2, as the second product's printer list shows, so S9 and P9
  // are printers it lacks.
  const std::int32_t first = addProduct("P1", "S9", {"P9", "K2"});
  const std::int32_t second = addProduct("P2");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  TProductListForm list(nullptr);
  prepare(list);
  ASSERT_EQ(list.grid.cell(1, 1), "P1");
  expectProductForm([](TProductForm& f) {
    EXPECT_EQ(f.printer.Text(), "S9");
    // P9 is added after the terminal's own printers and ticked; without that entry a save would
    // drop it from the product.
    ASSERT_EQ(f.printers.Items, (std::vector<std::string>{"K1", "K2", "P9"}));
    EXPECT_FALSE(f.printers.Checked(0));
    EXPECT_TRUE(f.printers.Checked(1));
    EXPECT_TRUE(f.printers.Checked(2));
    // A picture is chosen in the picture dialog (next below).
    ASSERT_TRUE(f.photoPanel.click());
    // The click returns only after the picture dialog has been answered, so its result can be
    // checked at once.
    EXPECT_TRUE(f.photoChanged);
    EXPECT_EQ(f.photo.Picture.Bitmap.Width(), 8);
    // Browsing away doesn't save, so the picture just chosen is discarded; the photo length read
    // back for P1 at the end is 0.
    f.pressKey(ui::vk::Next);
  });
  responder().expectForm("圖案文件資料").answer([](ui::TForm& d) {
    auto& dialog = dynamic_cast<TImageScanForm&>(d);
    // The bitmap is set directly instead of being loaded from a file, so the save action is
    // enabled by hand before F4.
    dialog.Image.Picture.Bitmap.setSize(8, 8);
    dialog.saveAction.setEnabled(true);
    dialog.pressKey(ui::vk::F4);
  });
  expectProductForm([](TProductForm& f) {
    EXPECT_EQ(f.id.Text(), "P2");
    EXPECT_FALSE(f.photoChanged) << "the picture chosen was the first product's";
    EXPECT_EQ(f.printers.Items, (std::vector<std::string>{"K1", "K2"}));
    f.pressKey(ui::vk::Prior);
  });
  expectProductForm([](TProductForm& f) {
    EXPECT_EQ(f.id.Text(), "P1");
    f.pressKey(ui::vk::F2);
  });
  list.grid.setRow(1);
  list.pressKey(ui::vk::F3);
  StoredProduct p1;
  stored(first, p1);
  // Checked before the second stored() call, which replaces keptTexts.
  EXPECT_EQ(keptTexts[3], "S9");
  // Added as P9, K2 but stored as K2, P9: the save writes the ticked printers in the order of the
  // form's list.
  EXPECT_EQ(p1.printers, (std::vector<std::string>{"K2", "P9"}));
  EXPECT_EQ(p1.photoBytes, 0);
  StoredProduct p2;
  stored(second, p2);
  EXPECT_EQ(p2.photoBytes, 0);
}

TEST_F(ProductForm, CostsStayHiddenWithoutTheRightAndANoStockItemMayHaveNoStock) {
  category = addCategory("飲料");
  brand = addBrand("單點");
  ASSERT_GT(addProduct("C1"), 0);
  // Set before the form opens, since the form is expected to show up with its cost boxes already
  // hidden.
  currentEmployee.record.productCost = false;
  TProductListForm list(nullptr);
  prepare(list);
  expectProductForm([this](TProductForm& f) {
    for (ui::TControl* c : std::initializer_list<ui::TControl*>{&f.purchaseCost, &f.averageCost, &f.totalCost,
                                                                 &f.purchaseCostLabel}) {
      EXPECT_FALSE(c->Visible);
    }
    // Four branches with 2 each.
    EXPECT_EQ(f.quantity.Text(), "8");
    EXPECT_FALSE(f.noStock.Enabled);
    // The box is disabled for the user but can still be set from code, which reaches the check
    // made at the save.
    f.noStock.setChecked(true);
    expectBox("有存貨量的貨品, 不能設定為非存貨類.");
    f.pressKey(ui::vk::F2);
    EXPECT_EQ(f.ModalResult, ui::mrNone);
    f.pressKey(ui::vk::Escape);
  });
  list.grid.setRow(1);
  list.pressKey(ui::vk::F3);
}

}  // namespace

namespace {

TEST_F(ProductForm, ACopyStartsWithoutStockNumberOrBarcodeAndTakesTheListsPrice) {
  category = addCategory("飲料");
  brand = addBrand("單點");
  ASSERT_GT(addProduct("SRC", "", {"K1"}), 0);
  TProductListForm list(nullptr);
  prepare(list);
  expectProductForm([](TProductForm& f) {
    EXPECT_EQ(f.name_.Text(), "SRC");
    EXPECT_EQ(f.quantity.Text(), "0");
    EXPECT_EQ(f.averageCost.Text(), "0");
    EXPECT_EQ(f.id.Text(), "");
    EXPECT_EQ(f.barcode.Text(), "");
    EXPECT_EQ(f.category.ItemIndex(), 0);
    EXPECT_TRUE(f.printers.Checked(0));
    ASSERT_EQ(f.grid.RowCount(), 5);
    // The price comes over from the source while the stock beside it starts at 0.
    EXPECT_EQ(f.grid.cell(5, 1), "30");
    EXPECT_EQ(f.grid.cell(3, 1), "0");
    f.id.setText("COPY");
    f.barcode.setText("4710888");
    f.name_.setText("複本");
    f.grid.Cells[3][2] = "4";
    f.pressKey(ui::vk::F2);
  });
  list.grid.setRow(1);
  ASSERT_TRUE(list.copyButton.click());
  // The list puts the copy's barcode into its own search box and reloads, which leaves the heading
  // and one row.
  EXPECT_EQ(list.barcode.Text(), "4710888");
  ASSERT_EQ(list.grid.RowCount(), 2) << "reloaded on the copy's barcode";
  StoredProduct p;
  stored(std::atoi(list.grid.cell(0, 1).c_str()), p);
  EXPECT_EQ(keptTexts[0], "COPY");
  EXPECT_EQ(p.record.quantity, 4);
  // The form showed an average cost of 0; the save takes the copied purchase cost of 5, as for any
  // new product.
  EXPECT_DOUBLE_EQ(p.record.averageCost, 5);
  EXPECT_EQ(p.printers, std::vector<std::string>{"K1"});
  ASSERT_EQ(p.lines.size(), 4u);
  EXPECT_FLOAT_EQ(p.lines[0].price, 30);
}

TEST_F(ProductForm, TheGoodsInFastInsertLeavesTheBarcodeAndTheReceivedQuantityForItsCaller) {
  category = addCategory("飲料");
  brand = addBrand("單點");
  TProductListForm list(nullptr);
  prepare(list);
  list.Hide();
  // Handed to the insert form, which shows it with two decimals as "1.50".
  list.ratio = 1.5;
  list.barcode.setText("4710555");
  responder().expectForm("快速加入貨品").answer([](ui::TForm& f) {
    auto& q = dynamic_cast<TProductInsertForm&>(f);
    EXPECT_FALSE(q.id.Visible);
    EXPECT_EQ(q.ratio.Text(), "1.50");
    q.name.setText("冬瓜茶");
    q.purchaseCost.setText("10");
    q.quantity.setText("12");
    q.price.setText("25");
    q.pressKey(ui::vk::F2);
  });
  list.quickNewProduct();
  EXPECT_EQ(list.barcode.Text(), "4710555");
  // The list's id box carries the received quantity here, not a product id: the 12 typed above.
  EXPECT_EQ(list.id.Text(), "12");
}

}  // namespace

namespace {

// Photos of 4 MB and more, as a camera makes them: one the request can
// carry after a lower JPEG quality is stored smaller; one it cannot is
// refused with its message before anything is sent, and the product's save
// on the same link is answered (the session stays).
TEST_F(ProductForm, ALargePhotoIsStoredSmallerOrRefusedAndTheSessionStays) {
  category = addCategory("飲料");
  brand = addBrand("單點");
  const std::int32_t oid = addProduct("PH2");
  ASSERT_GT(oid, 0);
  // Noise is what a JPEG keeps worst: a picture of nothing but noise at
  // full quality, and a smooth one with a little noise.
  const auto picture = [](int w, int h, int noise) {
    ui::TBitmap b;
    b.setSize(w, h);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // A fixed seed makes the same picture on every run. The unsigned product wraps, which is
        // well defined, and the upper bits are used because the low bits of such a generator
        // repeat quickly.
        seed = seed * 1103515245u + 12345u;
        const int n = static_cast<int>((seed >> 16) % 256);
        // Mixes a diagonal gradient with noise in parts of 256. At 256 only noise is left. At 64,
        // the middle of the picture gives 127 * 192 / 256 = 95, and n = 200 adds 50, making 145.
        // The result stays within 0 to 255, so the shifts below cannot spill into another channel.
        const int v = ((x + y) * 255 / (w + h)) * (256 - noise) / 256 + n * noise / 256;
        b.setPixel(x, y, 0xFF000000u | (static_cast<std::uint32_t>(v) << 16) | (static_cast<std::uint32_t>(255 - v) << 8) |
                             static_cast<std::uint32_t>(n));
      }
    return b;
  };
  const std::string refusedFile = dir.file("noise.jpg"), fittingFile = dir.file("camera.jpg");
  // The temporary stream closes at the end of the statement, so the file is complete when its size
  // is checked.
  std::ofstream(refusedFile, std::ios::binary) << ui::encodeJpeg(picture(3600, 3600, 256), 100);
  std::ofstream(fittingFile, std::ios::binary) << ui::encodeJpeg(picture(1800, 1800, 64), 100);
  ASSERT_GT(std::filesystem::file_size(refusedFile), 4u << 20);
  // Makes sure the accepted picture really has to be encoded again; a smaller file would pass
  // without testing that.
  ASSERT_GT(std::filesystem::file_size(fittingFile), 1024000u) << "more than a request may carry as it is";
  // Queues one visit to the picture dialog. A null said means that no message is expected. The
  // file choice is queued inside the driver, once the dialog is open.
  const auto chosen = [this](const std::string& path, const char* said) {
    responder().expectForm("圖案文件資料").answer([path, said, this](ui::TForm& d) {
      auto& dialog = dynamic_cast<TImageScanForm&>(d);
      responder().expect(ui::headless::ModalKind::OpenFile).answerText(path);
      ASSERT_TRUE(dialog.imageButton.click());
      if (said != nullptr) expectBox(said);
      dialog.pressKey(ui::vk::F4);
    });
  };
  TProductListForm list(nullptr);
  prepare(list);
  expectProductForm([&](TProductForm& f) {
    chosen(refusedFile, "圖案太大, 無法儲存.");
    ASSERT_TRUE(f.photoPanel.click());
    EXPECT_FALSE(f.photoChanged) << "refused: the photo stays as it was";
    EXPECT_TRUE(f.photo.Picture.Empty());
    chosen(fittingFile, nullptr);
    ASSERT_TRUE(f.photoPanel.click());
    EXPECT_TRUE(f.photoChanged);
    f.pressKey(ui::vk::F2);
  });
  list.grid.setRow(1);
  list.pressKey(ui::vk::F3);
  EXPECT_TRUE(responder().pending().empty()) << ::testing::PrintToString(responder().messages());
  StoredProduct p;
  stored(oid, p);
  EXPECT_GT(p.photoBytes, 0);
  // 900 * 1024 is 921600 bytes, which leaves room under the 1024000 for the rest of the request.
  EXPECT_LE(p.photoBytes, 900 * 1024) << "within what a request carries";
  const std::string full = server.folder() + "/photo/" + std::to_string(oid) + ".jpg";
  ASSERT_TRUE(std::filesystem::exists(full));
  ui::TBitmap back;
  std::ifstream in(full, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(ui::decodeImage(bytes, back));
  EXPECT_EQ(back.Width(), 1800) << "the size kept, the quality lowered";
}

TEST_F(ProductForm, APhotoDeletedInThePictureDialogIsRemovedWithTheSave) {
  category = addCategory("飲料");
  brand = addBrand("單點");
  ui::TBitmap picture;
  picture.setSize(32, 24);
  const std::int32_t oid = addProduct("PH1", "", {}, ui::encodeJpeg(picture));
  ASSERT_GT(oid, 0);
  const std::string full = server.folder() + "/photo/" + std::to_string(oid) + ".jpg";
  // A photo is kept as two files, such as 12.jpg and 12S.jpg, and deleting it must remove both.
  const std::string small = server.folder() + "/photo/" + std::to_string(oid) + "S.jpg";
  ASSERT_TRUE(std::filesystem::exists(full));
  ASSERT_TRUE(std::filesystem::exists(small));
  TProductListForm list(nullptr);
  prepare(list);
  expectProductForm([](TProductForm& f) {
    EXPECT_EQ(f.photo.Picture.Bitmap.Width(), 32);
    ASSERT_TRUE(f.photoPanel.click());
    EXPECT_TRUE(f.photo.Picture.Empty());
    EXPECT_TRUE(f.photoChanged);
    f.pressKey(ui::vk::F2);
  });
  responder().expectForm("圖案文件資料").answer([](ui::TForm& d) {
    auto& dialog = dynamic_cast<TImageScanForm&>(d);
    EXPECT_EQ(dialog.Image.Picture.Bitmap.Width(), 32);
    ASSERT_TRUE(dialog.deleteImageButton.click());
  });
  expectBox("刪除現在圖案?");
  list.grid.setRow(1);
  list.pressKey(ui::vk::F3);
  EXPECT_FALSE(std::filesystem::exists(full));
  EXPECT_FALSE(std::filesystem::exists(small));
  StoredProduct p;
  stored(oid, p);
  EXPECT_EQ(p.photoBytes, 0);
}

}  // namespace

namespace {

TEST_F(ProductForm, HeaderClicksFillAColumnAndTheNameFillsTheKitchenName) {
  category = addCategory("飲料");
  brand = addBrand("單點");
  // The settings are shared beyond this test, so the flag is put back at the end.
  clientSettings().showProductWeight = true;
  TProductListForm list(nullptr);
  prepare(list);
  expectProductForm([this](TProductForm& f) {
    EXPECT_TRUE(f.weight.Visible);
    EXPECT_EQ(f.description1.Width, 330);
    // A click on the price title asks once for every branch.
    responder().expectForm("TInputForm").answer([](ui::TForm& in) {
      EXPECT_NE(in.transcriptText().find("請輸入所有分行的銷售價格:"), std::string::npos) << in.transcriptText();
      auto& input = dynamic_cast<TInputForm&>(in);
      input.inputText.setText("45");
      input.YesAction.Execute();
    });
    // Row 0 is the heading; the input dialog queued above is answered within this click.
    ASSERT_TRUE(f.grid.clickCell(5, 0));
    for (int r = 1; r < f.grid.RowCount(); ++r) EXPECT_EQ(f.grid.cell(5, r), "45") << r;
    // Titles of other columns ask nothing.
    ASSERT_TRUE(f.grid.clickCell(2, 0));
    f.name_.setText("烏龍");
    f.name_.SetFocus();
    f.name_.pressKey(ui::vk::Return);
    // Enter in the name box copies the name only while the kitchen name is empty, so the second
    // name below leaves it alone.
    EXPECT_EQ(f.uniName.Text(), u"烏龍");
    f.name_.setText("別名");
    f.name_.pressKey(ui::vk::Return);
    EXPECT_EQ(f.uniName.Text(), u"烏龍") << "a kitchen name typed stays";
    f.pressKey(ui::vk::Escape);
  });
  list.pressKey(ui::vk::F2);
  clientSettings().showProductWeight = false;
}

TEST_F(ProductForm, OpenedFromAReportItHasNoBrowsingAndTheChildListsFollowTheProduct) {
  category = addCategory("飲料");
  brand = addBrand("單點");
  const std::int32_t withBreaks = addProduct("Q1");
  const std::int32_t without = addProduct("Q2");
  for (auto [quantity, price] : {std::pair{10, 25.0f}, {20, 22.0f}}) {
    ProductDiscount d;
    d.quantity = quantity;
    d.price = price;
    ASSERT_GT(ask(INSERT,
                  [&](WWWconnection& c) {
                    putString(c, "ProductDiscount");
                    putValue(c, withBreaks);
                    writeRecord(d, c);
                  }),
              0);
  }
  TProductListForm list(nullptr);
  prepare(list);
  const std::string before = list.grid.cell(3, 1);
  expectProductForm([](TProductForm& f) {
    EXPECT_FALSE(f.previousButton.Visible);
    EXPECT_FALSE(f.nextButton.Visible);
    // The heading and the two quantity breaks inserted above.
    ASSERT_EQ(f.dGrid.RowCount(), 3);
    EXPECT_EQ(f.dGrid.cell(1, 1), "10");
    f.name_.setText("報表改");
    f.pressKey(ui::vk::F2);
  });
  // The -1 says that the product belongs to no row of the list: there is nothing to browse from
  // and no row to refresh after the save.
  list.editProduct(withBreaks, -1);
  EXPECT_EQ(list.grid.cell(3, 1), before) << "the list's grid is untouched";
  // Browsing from the product with breaks to one without empties the list.
  ASSERT_EQ(list.grid.cell(1, 1), "Q1");
  expectProductForm([](TProductForm& f) {
    EXPECT_EQ(f.dGrid.RowCount(), 3);
    f.pressKey(ui::vk::Next);
  });
  expectProductForm([](TProductForm& f) {
    EXPECT_EQ(f.id.Text(), "Q2");
    // Only the heading is left; the breaks of Q1 must not remain on show for Q2.
    EXPECT_EQ(f.dGrid.RowCount(), 1);
    f.pressKey(ui::vk::Escape);
  });
  list.grid.setRow(1);
  list.pressKey(ui::vk::F3);
  (void)without;
}

}  // namespace

namespace {

TEST_F(ProductForm, TheDirectOperationsHandOverToTheirScreen) {
  category = addCategory("飲料");
  brand = addBrand("單點");
  ASSERT_GT(addProduct("D1"), 0);
  currentSystemOption.record.bom = true;  // the deductions' group shows
  std::vector<ProductFormAction> asked;
  std::int32_t shownProduct = 0;
  // Stands in for the real screens and records each request with the form's product. It writes to
  // locals of this test, so it may only be called while the test runs.
  productFormScreens().directOperation = [&](TProductForm& f, ProductFormAction a) {
    asked.push_back(a);
    shownProduct = f.recordOid;
  };
  TProductListForm list(nullptr);
  prepare(list);
  expectProductForm([](TProductForm& f) {
    // The order of the clicks is the order expected in asked below, with the colour last.
    for (ui::TButton* b : {&f.barcodeButton, &f.addDiscountButton, &f.removeDiscountButton, &f.XiButton1,
                           &f.XiButton2, &f.XiButton3, &f.XiButton4}) {
      ASSERT_TRUE(b->click()) << b->Name;
    }
    ASSERT_TRUE(f.productColor.click());
    f.pressKey(ui::vk::Escape);
  });
  list.grid.setRow(1);
  list.pressKey(ui::vk::F3);
  using A = ProductFormAction;
  EXPECT_EQ(asked, (std::vector<A>{A::printLabels, A::addDiscount, A::removeDiscount, A::addDeduce, A::removeDeduce,
                                   A::addOptionPrice, A::removeOptionPrice, A::colour}));
  EXPECT_EQ(shownProduct, std::atoi(list.grid.cell(0, 1).c_str()));
}

}  // namespace
