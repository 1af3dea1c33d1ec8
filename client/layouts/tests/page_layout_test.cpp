// The page layouts: the pages a sales screen builds from one, and the
// designer that keeps the shop's layouts on a real ZorvantaServer process
// (a fresh shop with its layout "收據") on a loopback port.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/layouts/tests/layout_test_kit.h"
#include "client/setup/receipt_form.h"
#include "testing/shop_server.h"
#include "ui/dialogs.h"

namespace {

using layout_test::find;
using layout_test::has;
using ModalKind = ui::headless::ModalKind;

std::array<std::string, 16> line(int n) {
  // The columns not set here stay empty strings. The "I" in front of the number is what
  // filledRows() looks for.
  std::array<std::string, 16> l{};
  l[1] = "I" + std::to_string(n);
  l[2] = "貨品" + std::to_string(n);
  l[3] = "1";
  l[4] = "10";
  l[5] = "10";
  l[8] = "12";
  return l;
}

layout_drawing::LineRows lines(int count) {
  layout_drawing::LineRows out;
  // Numbering starts at 1, so the last of 25 lines is "I25".
  for (int n = 1; n <= count; ++n) out.push_back(line(n));
  return out;
}

// The texts of a page that sit on the item table's body rows.
int filledRows(const ui::PrintedPage& page) {
  int n = 0;
  for (const layout_test::Placed& p : layout_test::placed(page))
    if (p.text.rfind("I", 0) == 0) ++n;
  return n;
}

class PageLayout : public layout_test::LocalTill {
 protected:
  // The designer's boxes taken as they stand (the sample page built).
  static void take(TReceiptForm& f) { f.refreshClick(nullptr); }
};

TEST_F(PageLayout, ASaleTakesAPageForEveryRowCountOfLinesAndFillsTheLastWithEmptyRows) {
  TReceiptForm f(nullptr);
  // At ten rows a page, 25 lines make pages of 10, 10 and 5.
  f.buildInvoice(lines(25), "黃小姐", "17/12/2026", "S0001");
  ASSERT_EQ(f.page.PageCount(), 3);
  EXPECT_EQ(filledRows(f.page.Page(1)), 10);
  EXPECT_EQ(filledRows(f.page.Page(3)), 5);
  EXPECT_TRUE(has(f.page.Page(3), "I25"));
  // Every page has its ten rows: the last row's bottom is where page one's is.
  const int bottom = f.tableBottomUnits;
  // The table starts at 50 mm and has eleven rows of 20 pixels, the heading and ten body rows. The
  // last page holds only five lines, so this bottom proves that empty rows fill the rest.
  EXPECT_EQ(bottom, ui::pagePixelsToUnits(ui::mmToPagePixels(50) + 11 * 20));
  EXPECT_EQ(f.page.CurrentPage(), 3);  // the totals go on page three
  for (int p = 1; p <= 3; ++p) {
    EXPECT_TRUE(has(f.page.Page(p), "客戶: 黃小姐")) << p;
    EXPECT_TRUE(has(f.page.Page(p), "發票")) << p;
  }

  // A sale without lines still gets one page with the full table, and its bottom is the same as
  // before.
  f.buildInvoice({}, "", "17/12/2026", "S0002");
  ASSERT_EQ(f.page.PageCount(), 1);
  EXPECT_EQ(filledRows(f.page.Page(1)), 0);
  EXPECT_EQ(f.tableBottomUnits, bottom);
  // A stored row count of 0 counts as one row a page.
  f.Show();
  // The refresh refuses 0 with a message and takes nothing over, so the layout keeps its ten rows.
  f.row.setText("0");
  responder().expectMessage("行數: 最少要有一行.");
  f.refresh.click();
  EXPECT_EQ(f.layout().row, 10);
}

TEST_F(PageLayout, StationeryPrintsValuesOnlyAndPlainPaperItsLabelsAndRules) {
  TReceiptForm f(nullptr);
  f.buildInvoice(lines(2), "黃小姐", "17/12/2026", "S0001");
  const ui::PrintedPage& plain = f.page.Page(1);
  for (const char* text : {"編號", "金額", "客戶: 黃小姐", "日期: 17/12/2026", "編號: S0001"})
    EXPECT_TRUE(has(plain, text)) << text;
  EXPECT_FALSE(layout_test::rules(plain).empty());
  // Date and number end at the table's right edge.
  EXPECT_NEAR(find(plain, "編號: S0001").right, f.tableRightMm, 1.0);

  f.Show();
  f.background.setChecked(false);
  // The check box reaches the layout only through a refresh; without it the next invoice would
  // still be built for plain paper.
  take(f);
  f.buildInvoice(lines(2), "黃小姐", "17/12/2026", "S0001");
  const ui::PrintedPage& stationery = f.page.Page(1);
  // has() compares whole texts, so "S0001" alone does not count as "編號: S0001", and the values can
  // be looked for separately below.
  for (const char* text : {"編號", "名稱", "金額", "客戶: 黃小姐", "日期: 17/12/2026", "編號: S0001"})
    EXPECT_FALSE(has(stationery, text)) << text;
  for (const char* text : {"         黃小姐", "17/12/2026", "S0001", "I1", "貨品2"})
    EXPECT_TRUE(has(stationery, text)) << text;
  EXPECT_TRUE(layout_test::rules(stationery).empty());
  f.Hide();
}

TEST_F(PageLayout, AnEightPointBlockStepsThreeMillimetresOthersFour) {
  TReceiptForm f(nullptr);
  f.buildInvoice({}, "", "", "");
  // Two neighbouring lines of the same block. Only their distance is checked, so the test does not
  // depend on where the block stands.
  const std::string second = "CWB 分店:  地址:                    Tel: ";
  const std::string first = "TST 分店:  地址:                    Tel: ";
  EXPECT_NEAR(find(f.page.Page(1), second).y - find(f.page.Page(1), first).y, 3, 0.2);
  ui::TFont nine;
  nine.Name = "細明體";
  nine.setSize(9);
  f.Show();
  responder().expect(ModalKind::Font).answerFont(nine);
  f.address.font.click();
  // The invoice is built again straight after the font is chosen: the new size applies without a
  // refresh.
  f.buildInvoice({}, "", "", "");
  EXPECT_NEAR(find(f.page.Page(1), second).y - find(f.page.Page(1), first).y, 4, 0.2);
  f.Hide();
}

TEST_F(PageLayout, AColumnDraggedNarrowerThanSixPixelsIsShut) {
  TReceiptForm f(nullptr);
  f.Show();
  // The border at the right of the quantity column, in the header row.
  int border = -1;
  // The border is searched by its cursor in the heading row, so the test does not rest on an exact
  // pixel. If none is found, border stays -1 and the assertion below stops the test.
  for (int x = 430; x < 470 && border < 0; ++x)
    if (f.table.cursorAt(x, 5) == ui::TCursor::crHSplit) border = x;
  ASSERT_GT(border, 0);
  f.table.mouseDown(ui::TMouseButton::mbLeft, 0, border, 5);
  f.table.mouseMove(0, border - 45, 5);
  f.table.mouseUp(ui::TMouseButton::mbLeft, 0, border - 45, 5);
  // The column was 50 pixels wide, so dragging 45 to the left leaves 5. The drag itself does not
  // shut it; the refresh does, by taking a width under six as 0.
  EXPECT_EQ(f.table.ColWidths[2], 5);
  f.refresh.click();
  EXPECT_EQ(f.table.ColWidths[2], 0);
  EXPECT_EQ(f.layout().col2, 0);
  EXPECT_FALSE(has(f.page.Page(1), "數量"));
  f.Hide();
}

// ---- the designer against the server ---------------------------------------------------------------

class PageDesigner : public PageLayout {
 protected:
  void SetUp() override {
    PageLayout::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    admin = std::make_unique<testing_support::ShopTill>(server.port(), "ADMIN", "OPEN");
    ASSERT_GT(admin->employee(), 0);
  }
  // A designer on this link, shown: the shop's layouts listed, the first
  // loaded.
  std::unique_ptr<TReceiptForm> open(WWWconnection& link) {
    auto f = std::make_unique<TReceiptForm>(nullptr);
    // The link is set before Show(), because showing the form is what fetches the list. The form
    // keeps only a pointer, so the link must outlive it.
    f->serverLink = &link;
    f->Show();
    return f;
  }
  // The shop's layout names, as the server lists them.
  std::vector<std::string> names() {
    // A login of its own asks the server afresh, so the answer does not depend on what a designer
    // shows in its list.
    testing_support::ShopTill reader(server.port(), "ADMIN", "OPEN");
    std::vector<std::string> out;
    const std::int32_t n =
        reader.request(LISTRECORD, [](WWWconnection& con) { putString(con, "ReceiptSetup"); });
    WWWconnection& con = reader.connection();
    for (std::int32_t k = 0; k < n; ++k) {
      // Each entry is a number, a text and then the name. The first two are not needed but must be
      // read in this order, or the next read would start at the wrong place.
      getValue<std::int32_t>(con);
      getString(con);
      out.push_back(getString(con));
    }
    return out;
  }

  testing_support::ShopServer server{ZORVANTA_SERVER_604};
  std::unique_ptr<testing_support::ShopTill> admin;
};

TEST_F(PageDesigner, TheOnlyLayoutIsNeverRemovedAndTheDefaultPrintsInPlaceOnA4) {
  auto f = open(admin->connection());
  ASSERT_EQ(f->category.Items, std::vector<std::string>{"收據"});
  EXPECT_EQ(f->category.ItemIndex(), 0);
  EXPECT_TRUE(f->layoutLoaded());
  responder().expectMessage("最少要有一個設定.");
  f->deleteCategory.click();
  EXPECT_EQ(responder().transcript().size(), 1u);  // no question, no request
  EXPECT_EQ(names(), std::vector<std::string>{"收據"});

  f->printAction.Execute();
  ASSERT_EQ(jobs().size(), 1u);
  const ui::PrintJob& job = jobs()[0];
  EXPECT_DOUBLE_EQ(job.paperWidthMm, 210);
  EXPECT_DOUBLE_EQ(job.paperHeightMm, 297);
  const ui::PrintedPage& page = job.pages.at(0);
  // Expected places in millimetres on the A4 sheet. The two address lines stand 3 mm apart, at 10
  // and 13, as an eight point block should.
  const struct {
    const char* text;
    double x, y;
  } placedAt[] = {{"示範有限公司", 20, 10},
                  {"Demo Company Limited", 20, 20},
                  {"TST 分店:  地址:                    Tel: ", 90, 10},
                  {"CWB 分店:  地址:                    Tel: ", 90, 13},
                  {"發票", 90, 35},
                  {"顧客注意事項:", 10, 120},
                  {"(1) 所有退還之貨品, 請於七天內, 帶同發票到任何分店辦理", 10, 123},
                  {"備註: 這行列出銷售單內的備註", 10, 115},
                  {"客戶: 黃小姐", 10, 45}};
  for (const auto& p : placedAt) {
    const layout_test::Placed at = find(page, p.text);
    EXPECT_NEAR(at.x, p.x, 0.2) << p.text;
    EXPECT_NEAR(at.y, p.y, 0.2) << p.text;
  }
  // Back to the layout's own size for the preview.
  EXPECT_DOUBLE_EQ(f->page.PageHeightMm(), 145);
  f->Hide();
}

TEST_F(PageDesigner, AnAddedLayoutIsReadBackSoItsChangesAreTakenTwiceInARow) {
  auto f = open(admin->connection());
  f->title.text.setText("送貨單");
  responder().expect(ModalKind::Input, "輸入設定名稱:").answerText("送貨單");
  f->insertCategory.click();
  ASSERT_EQ(f->category.Items, (std::vector<std::string>{"收據", "送貨單"}));
  EXPECT_EQ(f->category.ItemIndex(), 1);
  EXPECT_EQ(f->layoutVersion, 0);
  // The second round is the real test: it passes only if the first change left the designer with
  // the server's new version. The version goes from 0 to 1 to 2.
  for (const char* name : {"送貨單 A", "送貨單 B"}) {
    responder().expect(ModalKind::Input, "請輸入設定: ").answerText(name);
    f->updateCategory.click();
    EXPECT_EQ(f->category.Items[1], name);
  }
  EXPECT_EQ(f->layoutVersion, 2);
  EXPECT_TRUE(responder().messages().empty()) << ::testing::PrintToString(responder().messages());
  EXPECT_EQ(names(), (std::vector<std::string>{"收據", "送貨單 B"}));
  // Cancelling the name sends nothing; the removal asks first.
  responder().expect(ModalKind::Input, "請輸入設定: ").answer(ui::mrCancel);
  f->updateCategory.click();
  responder().expectMessage("刪除設定'送貨單 B'嗎?").answer(ui::mrNo);
  f->deleteCategory.click();
  // Neither the cancelled name nor the removal answered with No has changed anything on the
  // server.
  EXPECT_EQ(names().size(), 2u);
  responder().expectMessage("刪除設定'送貨單 B'嗎?").answer(ui::mrYes);
  f->deleteCategory.click();
  EXPECT_EQ(f->category.Items, std::vector<std::string>{"收據"});
  EXPECT_EQ(names(), std::vector<std::string>{"收據"});
  // After the removal the remaining layout is loaded and drawn; its title is 發票, not the 送貨單 of
  // the removed one.
  EXPECT_TRUE(has(f->page.Page(1), "發票"));
  f->Hide();
}

TEST_F(PageDesigner, AStaleChangeFromASecondDesignerIsRefused) {
  testing_support::ShopTill other(server.port(), "ADMIN", "OPEN", 2);
  ASSERT_GT(other.employee(), 0);
  // Both designers load the layout at version 0 before either changes it, which is what makes the
  // second change stale.
  auto first = open(admin->connection());
  auto second = open(other.connection());
  responder().expect(ModalKind::Input, "請輸入設定: ").answerText("收據");
  first->updateCategory.click();
  EXPECT_EQ(first->layoutVersion, 1);
  // The second designer still sends version 0 while the server is at 1, so the change is refused,
  // and its list and version stay as they were.
  responder().expect(ModalKind::Input, "請輸入設定: ").answerText("收據 2");
  responder().expectMessage("這記錄已有其他使用者更改了, 不能更改.");
  second->updateCategory.click();
  EXPECT_EQ(second->layoutVersion, 0);
  EXPECT_EQ(second->category.Items[0], "收據");
  // Chosen again, the layout comes fresh and the change is taken.
  second->categoryChange(nullptr);
  EXPECT_EQ(second->layoutVersion, 1);
  responder().expect(ModalKind::Input, "請輸入設定: ").answerText("收據 2");
  second->updateCategory.click();
  // One name only: the accepted change renamed the layout and did not add another.
  EXPECT_EQ(names(), std::vector<std::string>{"收據 2"});
  first->Hide();
  second->Hide();
}

}  // namespace
