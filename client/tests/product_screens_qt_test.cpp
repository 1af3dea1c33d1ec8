// The product screens under Qt (offscreen) on a logged-in till: the product
// list, the product form, the quick add and the picture dialogs, drawn into
// pictures (ZORVANTA_SCREENSHOT_DIR keeps them to look at).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "client/catalogue/image_scan_form.h"
#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/catalogue/product_insert_form.h"
#include "client/session/session.h"
#include "client/tests/product_shop.h"
#include "client/tests/qt_till.h"
#include "common/print_preview.h"
#include "ui/printers.h"
#include "ui/qt/qt_backend.h"

namespace {

// Seeds a category and four products through an administrator's link, then shows the till's own
// list and three forms built here, one after another, saving a picture of each. The product form
// borrows the list's connection, so the list comes first. Its print preview is caught while F10 is
// being handled, written as a PDF and turned into a PNG by the external pdftoppm program.
TEST(ProductScreensQt, TheListTheFormAndTheirDialogsAreDrawn) {
  client_test::QtTill till("client_product_qt_tests", ZORVANTA_SERVER_604);
  ASSERT_TRUE(till.start()) << till.server().output();
  testing_support::ShopTill admin(till.server().port(), "ADMIN", "OPEN");
  ASSERT_GT(admin.employee(), 0);
  const std::int32_t drinks = product_shop::addCategory(admin, "飲料");
  ASSERT_GT(drinks, 0);
  const char* names[] = {"珍珠奶茶(大)", "紅茶(中)", "綠茶(小)", "烏龍茶(大)"};
  for (int i = 0; i < 4; ++i) {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
    const std::string id = "D" + std::to_string(i + 1);
    p.id = id.c_str();
    p.barcode = id.c_str();
    p.name = names[i];
    p.purchaseCost = 12;
    // Each branch gets a stock of 20 at price 45. The result is the new object id, so zero or less
    // means the product was not stored.
    ASSERT_GT(product_shop::addProduct(admin.connection(), p, product_shop::everyBranch(branchOids, 20, 45), {"K1"}),
              0);
  }
  ASSERT_NE(productListForm, nullptr);
  TProductListForm& list = *productListForm;
  list.category.Items = {"所有", "飲料"};
  // "所有" has no object id, so this vector is one shorter than Items: item 1, "飲料", belongs to
  // entry 0.
  list.categoryOids = {drinks};
  list.actionPanel.Visible = true;
  list.branchPanel.Visible = true;
  list.WindowState = ui::TWindowState::wsNormal;
  list.loadPage();
  // One caption row plus the four products.
  ASSERT_EQ(list.grid.RowCount(), 5);
  list.Show();
  ui::qt::sync();
  EXPECT_TRUE(till.picture(list, "product-list.png"));
  list.Hide();

  TProductForm form(nullptr);
  form.connection = list.connection;
  form.category.Items = {"飲料"};
  form.category.setItemIndex(0);
  form.name_.setText("珍珠奶茶(大)");
  form.loadBranches("45");
  form.Show();
  ui::qt::sync();
  EXPECT_TRUE(till.picture(form, "product-form.png"));
  // Its print (F10) written as a PDF with Qt's measures and turned into a
  // picture: the form, wider than the paper, lies on the page whole.
  {
    const std::string pdf = till.dir.file("product-form.pdf");
    bool written = false, within = true;
    // Must be queued before F10 is pressed, because the results are checked as soon as pressKey
    // returns. The lambdas capture locals by reference, so they must run while this block is
    // alive.
    std::function<void()> whenPreviewShows = [&] {
      ui::Application().post([&] {
        for (ui::TForm* f : ui::Screen().forms()) {
          auto* preview = dynamic_cast<TPrintPreviewForm*>(f);
          if (preview == nullptr || !preview->Visible) continue;
          const ui::TPrintDocument& doc = preview->Preview1.Document;
          // One rectangle past the right edge turns the flag false for good, as &= never sets it
          // back.
          for (const ui::CanvasOp& op : doc.Page(1).ops)
            if (op.kind == ui::CanvasOpKind::Rectangle) within &= op.rect.Right <= doc.PageWidth();
          ui::PrintJob job;
          job.paper = doc.PaperSize();
          job.paperWidthMm = doc.PaperWidthMm();
          job.paperHeightMm = doc.PaperHeightMm();
          job.orientation = doc.Orientation();
          job.pages = {doc.Page(1)};
          written = ui::qt::writePdf(job, pdf);
          // Ends the preview, and the return below stops the reposting.
          preview->ModalResult = ui::mrCancel;
          return;
        }
        // No visible preview yet, so the search queues itself again for a later turn of the event
        // loop.
        whenPreviewShows();
      });
    };
    whenPreviewShows();
    form.pressKey(ui::vk::F10);
    ASSERT_TRUE(written);
    EXPECT_TRUE(within);
    const char* keep = std::getenv("ZORVANTA_SCREENSHOT_DIR");
    // The path has no extension because pdftoppm with -singlefile appends ".png" itself; the size
    // check adds it back.
    const std::string png = keep ? std::string(keep) + "/product-form-print" : till.dir.file("product-form-print");
    const std::string command = "pdftoppm -png -r 60 -singlefile '" + pdf + "' '" + png + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_GT(std::filesystem::file_size(png + ".png"), 1000u);
  }
  form.Close();

  TProductInsertForm quick(nullptr);
  quick.barcode.setText("4710001");
  quick.name.setText("4710001");
  quick.Show();
  ui::qt::sync();
  EXPECT_TRUE(till.picture(quick, "product-quick-add.png"));
  quick.Close();

  TImageScanForm picture(nullptr);
  // Gives the dialog a bitmap with a size to draw, without loading a photo.
  picture.Image.Picture.Bitmap.setSize(200, 150);
  picture.Show();
  ui::qt::sync();
  EXPECT_TRUE(till.picture(picture, "product-picture.png"));
  picture.Close();
}

}  // namespace
