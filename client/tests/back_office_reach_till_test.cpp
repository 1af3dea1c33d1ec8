// What the till keeps and reads of its own as the running program uses it:
// the print preview's paper in the terminal's database, and the dates the
// shell reads from texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "client/records/branch_list_form.h"
#include "client/shell/session.h"
#include "common/print_preview.h"
#include "testing/back_office_till.h"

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
