// What the till keeps and reads of its own as the running program uses it:
// the print preview's paper in the terminal's database, and the dates the
// shell reads from texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "client/records/branch_list_form.h"
#include "client/records/so_list_form.h"
#include "client/session/session.h"
#include "common/print_preview.h"
#include "testing/back_office_till.h"
#include "ui/graphics.h"
#include "ui/printers.h"

namespace {

using testing_support::BackOfficeTill;
using testing_support::Staff;

class TillReach : public BackOfficeTill {
 protected:
  // The branch list from the menu's 分店管理, printed with F10; the
  // preview handed to `driver`, then closed with its Esc.
  void printBranches(std::function<void(TPrintPreviewForm&)> driver) {
    inMenu([&](TMainSetupForm& menu) {
      onForm<TBranchListForm>("分店列表", [&](TBranchListForm& list) {
        onForm<TPrintPreviewForm>("TPrintPreviewForm", [driver](TPrintPreviewForm& preview) {
          driver(preview);
          preview.pressKey(ui::vk::Escape);
        });
        list.pressKey(ui::vk::F10);
        list.pressKey(ui::vk::Escape);
      });
      ASSERT_TRUE(menu.branchButton.click());
    });
  }
};

// The paper chosen in a preview is where the next preview starts, also
// after the till starts again.
TEST_F(TillReach, ThePrintPreviewKeepsItsPaperOnTheTill) {
  ASSERT_TRUE(login(Staff::everyBranch));
  printBranches([](TPrintPreviewForm& p) {
    EXPECT_EQ(p.pageSize.Text(), "A4");
    ASSERT_TRUE(p.pageSize.select(6));
    EXPECT_EQ(p.pageSize.Text(), "Letter");
  });
  printBranches([](TPrintPreviewForm& p) { EXPECT_EQ(p.pageSize.Text(), "Letter"); });
  ASSERT_TRUE(login(Staff::everyBranch));
  printBranches([](TPrintPreviewForm& p) {
    EXPECT_EQ(p.pageSize.Text(), "Letter");
    EXPECT_EQ(p.pageWidth.Text(), "215.9");
  });
}

// A sale of one 紅茶 made today in the first branch, settled or still open.
std::int32_t sellToday(testing_support::ShopTill& admin, std::int32_t branch, std::int32_t tea, std::int32_t id,
                       bool settled, const char* remark = "") {
  product_shop::TodaysSale sale;
  sale.id = id;
  sale.settled = settled;
  sale.remark = remark;
  return product_shop::sellToday(admin, branch, tea, sale);
}

// 銷售記錄 on the main window shows today's sales and nothing on top of them:
// the list selecting its first row as it loads is no click, nor is a key
// that moves the selection. Only a click on a settled sale opens it.
TEST_F(TillReach, TheSalesRecordsButtonOpensASaleOnlyWhenItIsClicked) {
  ASSERT_TRUE(stockTheShop());
  const std::int32_t settled = sellToday(admin, firstBranch, tea, 11, true);
  ASSERT_GT(settled, 0);
  ASSERT_GT(sellToday(admin, firstBranch, tea, 12, true), 0);
  for (Staff who : {Staff::ownBranch, Staff::everyBranch}) {
    SCOPED_TRACE(staffName(who));
    ASSERT_TRUE(login(who));
    ASSERT_TRUE(main->soButton.Visible);
    onForm<TSOListForm>("銷售列表", [&](TSOListForm& list) {
      // An order screen opening by itself fails here as a modal nobody expected.
      ASSERT_EQ(list.dataRowCount(), 2);
      EXPECT_EQ(list.ModalResult, 0);
      list.grid.pressKey(ui::vk::Down);
      list.grid.pressKey(ui::vk::Up);
      EXPECT_EQ(list.ModalResult, 0);
      const int row = rowOf(list.grid, 0, std::to_string(settled));
      ASSERT_GT(row, 0);
      bool opened = false;
      responder().expectForm("TSOForm").answer([&opened](ui::TForm& screen) {
        opened = true;
        screen.ModalResult = ui::mrCancel;
      });
      ASSERT_TRUE(list.grid.clickCell(3, row));
      EXPECT_TRUE(opened);
      EXPECT_EQ(list.ModalResult, 0);
      list.pressKey(ui::vk::Escape);
    });
    ASSERT_TRUE(main->soButton.click());
  }
}

// The back office's 銷售記錄 prints its list, made wider than the landscape
// page by a long remark, drawn smaller to fit the paper rather than running
// off it.
TEST_F(TillReach, TheSalesListPrintsWithinThePaper) {
  ASSERT_TRUE(stockTheShop());
  for (std::int32_t id : {21, 22}) ASSERT_GT(sellToday(admin, firstBranch, tea, id, true), 0);
  ASSERT_GT(sellToday(admin, firstBranch, tea, 23, true, "客人要求明天下午三點前送到公司大樓一樓櫃台並請先打電話通知會計部門的陳小姐簽收"), 0);
  ASSERT_TRUE(login(Staff::everyBranch));
  inMenu([&](TMainSetupForm& menu) {
    onForm<TSOListForm>("銷售列表", [&](TSOListForm& list) {
      ASSERT_EQ(list.dataRowCount(), 3);
      int widths = 0;
      for (int w : list.grid.ColWidths) widths += std::max(0, w);
      onPreview([&](TPrintPreviewForm& p, const std::vector<std::string>&) {
        const ui::TPrintDocument& doc = p.Preview1.Document;
        ASSERT_GT(widths, doc.PageWidth()) << "the list fits the page as it is: nothing to shrink";
        int texts = 0;
        for (int n = 1; n <= doc.PageCount(); ++n) {
          for (const ui::CanvasOp& op : doc.Page(n).ops) {
            if (op.kind == ui::CanvasOpKind::Rectangle || op.kind == ui::CanvasOpKind::FillRect)
              EXPECT_LE(op.rect.Right, doc.PageWidth()) << "page " << n;
            if (op.kind == ui::CanvasOpKind::TextRect || op.kind == ui::CanvasOpKind::TextOut) {
              ++texts;
              EXPECT_LE(op.x + ui::measureText(op.font, op.text).cx, doc.PageWidth()) << op.text;
            }
          }
        }
        EXPECT_GT(texts, 3 * 10);
      });
      list.pressKey(ui::vk::F10);
      list.pressKey(ui::vk::Escape);
    });
    menu.pressKey(ui::vk::F3);
  });
}

// Ten characters: year, month and day at their places, any separators;
// anything else is no date.
TEST(DateTexts, ReadAsTheStartOfThatDayOrNoDate) {
  setenv("TZ", "CST-8", 1);
  tzset();
  struct Case {
    const char* text;
    int year, month, day;  // 0: no date
  } const cases[] = {{"2024-03-05", 2024, 3, 5}, {"2024/12/31", 2024, 12, 31}, {"2024.02.29", 2024, 2, 29},
                     {"2023-02-29", 0, 0, 0},    {"2024-13-01", 0, 0, 0},     {"2024-00-10", 0, 0, 0},
                     {"2024-04-31", 0, 0, 0},    {"2024-3-5", 0, 0, 0},       {"2024-03-05 ", 0, 0, 0},
                     {"20x4-03-05", 0, 0, 0},    {"", 0, 0, 0}};
  for (const Case& c : cases) {
    const std::int32_t stamp = parseDateText(c.text);
    if (c.year == 0) {
      EXPECT_EQ(stamp, -1) << c.text;
    } else {
      EXPECT_EQ(stamp, dbDateTime::fromDate(c.year, c.month, c.day).getStamp()) << c.text;
    }
  }
  // 00:00:00 local time: 2024-03-05 in Taiwan is 16:00 UTC the day before.
  EXPECT_EQ(parseDateText("2024-03-05"), 1709568000);
}

}  // namespace
