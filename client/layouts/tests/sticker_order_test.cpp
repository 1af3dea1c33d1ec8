// The drink stickers of an order as a till prints them: the order screen
// against a real ZorvantaServer process, the stickers laid out by the
// terminal's sticker form and read back from the recorded jobs by their
// places on the built-in layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/orders/core/money.h"
#include "client/orders/receipt_printing.h"
#include "client/orders/tests/order_screen_test.h"
#include "schema/system_option.h"
#include "ui/printers.h"

namespace {

// The text printed with its top-left corner at (left, top) mm; "" when none.
std::string at(const ui::PrintedPage& page, double left, double top) {
  for (const ui::CanvasOp& op : page.ops)
    if (op.kind == ui::CanvasOpKind::TextOut && op.x == ui::mmToPagePixels(left) && op.y == ui::mmToPagePixels(top))
      return op.text;
  return "";
}

// One sticker as the built-in layout places it.
struct Sticker {
  std::string item, itemTotal, product, amount, id;
};

class StickerOrder : public OrderScreenTest {
 protected:
  void seed() override {
    drinks = addCategory("飲料");
    ASSERT_GT(drinks, 0);
  }
  void SetUp() override {
    OrderScreenTest::SetUp();
    if (HasFatalFailure()) return;
    ui::headless::current().printers = {"水吧", "收據機"};
    ui::headless::current().defaultPrinterIndex = 1;
    orders::registerOrderPrinting(&tillPrinting());
    setting([](ReceiptSetting& r) {
      r.barType = 1;
      r.sleepCount = 0;
    });
    tea = addProduct("紅茶", "9101", 30, drinks, {}, "水吧");
    juice = addProduct("橙汁", "9102", 40, drinks, {}, "水吧");
    coffee = addProduct("咖啡", "9103", 50, drinks, {}, "咖啡機");  // not on this terminal
    ASSERT_GT(coffee, 0);
  }
  void TearDown() override {
    currentSystemOption.record.resetInvoice = false;
    OrderScreenTest::TearDown();
  }
  // The stickers of one pass, as the reprint button prints them.
  std::vector<Sticker> reprint(TSOForm& f) {
    jobs().clear();
    question("重印收據碼?", false);
    question("重印單貼碼?", true);
    EXPECT_TRUE(f.rePrintButton.click());
    std::vector<Sticker> out;
    for (const ui::PrintJob& j : jobs()) {
      if (j.printer != "水吧") continue;
      const ui::PrintedPage& p = j.pages.at(0);
      out.push_back({at(p, 40, 26), at(p, 48, 26), at(p, 1, 18), at(p, 40, 40), at(p, 40, 10)});
    }
    return out;
  }
  std::int32_t drinks = 0, tea = 0, juice = 0, coffee = 0;
};

TEST_F(StickerOrder, EveryUnitGetsASticker1To5WithTheOrdersDrinkTotalAndItsLinesAmount) {
  auto f = openForm();
  scan(*f, "9101");
  scan(*f, "9102");
  ASSERT_EQ(f->order().lines.size(), 2u);
  // A line of three teas and one of two juices.
  f->order().lines[0].quantity = 3;
  f->order().lines[0].amount = orders::Money::parse("90");
  f->order().lines[1].quantity = 2;
  f->order().lines[1].amount = orders::Money::parse("80");
  const std::vector<Sticker> stickers = reprint(*f);
  ASSERT_EQ(stickers.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(stickers[k].item, std::to_string(k + 1));
    EXPECT_EQ(stickers[k].itemTotal, "5");
    EXPECT_EQ(stickers[k].product, k < 3 ? "紅茶" : "橙汁");
    EXPECT_EQ(stickers[k].amount.substr(0, 2), k < 3 ? "90" : "80") << stickers[k].amount;
  }
}

TEST_F(StickerOrder, AddedUpEqualLinesPrintTheirSumOnTheSameNumberOfStickers) {
  auto f = openForm();
  scan(*f, "9101", 3);
  scan(*f, "9102", 2);
  ASSERT_EQ(f->order().lines.size(), 5u);  // one line a scan
  std::vector<Sticker> stickers = reprint(*f);
  ASSERT_EQ(stickers.size(), 5u);
  EXPECT_EQ(stickers[0].amount.substr(0, 2), "30");
  setting([](ReceiptSetting& r) { r.accuPrint = true; });
  stickers = reprint(*f);
  ASSERT_EQ(stickers.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(stickers[k].item, std::to_string(k + 1));
    EXPECT_EQ(stickers[k].amount.substr(0, 2), k < 3 ? "90" : "80") << stickers[k].amount;
  }
}

TEST_F(StickerOrder, ADrinkWhosePrinterIsNotHerePrintsNothingAndTheCountGoesOn) {
  auto f = openForm();
  scan(*f, "9101");
  scan(*f, "9103");
  scan(*f, "9102");
  const std::vector<Sticker> stickers = reprint(*f);
  ASSERT_EQ(stickers.size(), 2u);
  EXPECT_EQ(stickers[0].product, "紅茶");
  EXPECT_EQ(stickers[1].product, "橙汁");
  EXPECT_EQ(stickers[1].item, "2");
  // The order's drink total counts every bar line, the coffee too.
  EXPECT_EQ(stickers[1].itemTotal, "3");
}

TEST_F(StickerOrder, TheShopsShortNumberKeepsTheLastFourCharacters) {
  auto f = openForm();
  scan(*f, "9101");
  currentSystemOption.record.resetInvoice = true;
  for (auto [id, shown] : {std::pair{"000123", "0123"}, {"123", "123"}}) {
    f->id.setText(id);
    const std::vector<Sticker> stickers = reprint(*f);
    ASSERT_EQ(stickers.size(), 1u);
    EXPECT_EQ(stickers[0].id, shown);
  }
}

}  // namespace
