#pragma once
// The receipts of the order screens as a till prints them: a real
// ZorvantaServer process on a loopback port, the client logged in through
// its main window, a screen and the print forms on the headless back end,
// the printed jobs read page by page with the texts' positions in
// millimetres.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/dialogs/receipt_fr_form.h"
#include "client/orders/receipt_printing.h"
#include "client/orders/so_form.h"
#include "client/orders/tests/order_screen_test.h"
#include "client/orders/tests/roll_layout_sample.h"
#include "client/setup/pos_receipt_form.h"
#include "client/session/client_settings.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/main_form.h"
#include "client/session/session.h"
#include "client/tests/till_folder.h"
#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/client/local_tables.h"
#include "schema/defaults.h"
#include "schema/menu_option.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/receipt_setup.h"
#include "schema/system_option.h"
#include "schema/terminal_setup.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace receipt_test {

// A text as printed: its left edge and top in millimetres.
struct Placed {
  double x = 0, y = 0;
  std::string text;
};

inline std::vector<Placed> placed(const ui::PrintedPage& page) {
  std::vector<Placed> out;
  for (const ui::CanvasOp& op : page.ops)
    if (op.kind == ui::CanvasOpKind::TextOut || op.kind == ui::CanvasOpKind::TextRect)
      out.push_back({ui::pagePixelsToMm(op.x), ui::pagePixelsToMm(op.y), op.text});
  return out;
}

// The first text that begins with `prefix`; a failure when there is none.
inline Placed findText(const ui::PrintedPage& page, const std::string& prefix) {
  for (const Placed& p : placed(page))
    if (p.text.rfind(prefix, 0) == 0) return p;
  ADD_FAILURE() << "no text \"" << prefix << "\" in " << ::testing::PrintToString(page.texts());
  return {};
}
inline bool hasText(const ui::PrintedPage& page, const std::string& prefix) {
  for (const Placed& p : placed(page))
    if (p.text.rfind(prefix, 0) == 0) return true;
  return false;
}
// The right edge of a text in millimetres (its width measured as printed).
inline double rightOf(const Placed& p, int pixelHeight, bool bold) {
  ui::TFont f;
  f.Height = -pixelHeight;
  f.Style = bold ? ui::fsBold : 0;
  return p.x + ui::pagePixelsToMm(ui::measureText(f, p.text).cx);
}

class ReceiptShop : public OrderScreenTest {
 protected:
  void seed() override {
    productCategory = addCategory("餐點");
    ASSERT_GT(productCategory, 0);
  }
  void SetUp() override {
    OrderScreenTest::SetUp();
    if (HasFatalFailure()) return;
    ui::headless::current().printers = {"A4 印表機", "收據機"};
    ui::headless::current().defaultPrinterIndex = 1;
    orders::registerOrderPrinting(&tillPrinting());
    setting([](ReceiptSetting& r) {
      r.printCount = 3;
      r.printOne = false;
      r.cashPrinter = 0;
    });
    tea = addProduct("紅茶", "4710001", 30.0f, productCategory);
    cake = addProduct("蛋糕", "4710002", 45.0f, productCategory);
    ASSERT_GT(tea, 0);
    ASSERT_GT(cake, 0);
  }
  void TearDown() override {
    clientSettings().nonCashExtraCopy = false;
    OrderScreenTest::TearDown();
  }

  // The roll layout of a print kind, as the editor starts it.
  void rollLayout(std::int8_t type, std::int8_t copies, const std::function<void(POSReceiptSetup&)>& change = {}) {
    POSReceiptSetup r;
    fillSampleRollLayout(r, type, copies);
    if (change) change(r);
    insert(r);
    localDatabase().commit();
  }

  // Payment methods besides the shop's first (its cash).
  void addPaymentMethods(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      PaymentMethod m;
      m.name = name;
      m.rate = 1.0f;
      ASSERT_GT(admin->insert("PaymentMethod", m), 0);
    }
  }
  // A branch "A4" whose page layout is on stationery (background off): its
  // object id (0 after a failure).
  std::int32_t addStationeryBranch(std::int8_t copies, bool printMethod) {
    ReceiptSetup layout;
    fillInitialReceiptSetup(layout);
    layout.name = "空白";
    layout.background = false;
    layout.printCount = copies;
    layout.printMethod = printMethod;
    const std::int32_t setup = admin->insert("ReceiptSetup", layout);
    EXPECT_GT(setup, 0);
    Branch b;
    fillInitialBranch(b);
    b.id = "A4";
    b.name = "A4 分店";
    b.soSetup = dbReference<ReceiptSetup>(static_cast<oid_t>(setup));
    const std::int32_t branch = admin->insert("Branch", b);
    EXPECT_GT(branch, 0);
    return setup > 0 && branch > 0 ? branch : 0;
  }

  // The built-in receipt template with one more text on its title band,
  // saved as the terminal's "invoice.fr3": false when it could not be.
  static bool templateWithText(const char* name, int left, int width, const char* text) {
    TReceiptFRForm designer(nullptr);
    ui::TReport& r = designer.frxReport1;
    for (auto& b : r.Bands)
      if (b->Kind == ui::TBandKind::ReportTitle) {
        r.addObject(*b, ui::TReportObjectKind::Text, name, left, 0, width, 18).Text = text;
        return r.save(TTemplatePrintForm::templatePath("invoice.fr3"));
      }
    return false;
  }

  // Jobs printed by F10 on a face.
  template <class Face>
  std::size_t printF10(Face& f) {
    jobs().clear();
    f.pressKey(ui::vk::F10);
    return jobs().size();
  }

  std::int32_t productCategory = 0, tea = 0, cake = 0;
};

}  // namespace receipt_test
