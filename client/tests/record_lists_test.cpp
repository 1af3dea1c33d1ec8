// The shared behaviour of the record lists over a real ZorvantaServer
// process (a paged list of suppliers), and the choosers other screens fill
// and read back, headless, driven by clicks and keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "client/forms/list_form_base.h"
#include "client/forms/list_form.h"
#include "client/session/session.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/till_folder.h"
#include "common/grid_export.h"
#include "common/grid_import.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "link/records/stock_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/form_kit.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;

// A paged list of suppliers searched by name: the face the paged base needs.
class TTestSupplierList : public TPagedListForm {
  UI_CLASS(TTestSupplierList, TPagedListForm)
  explicit TTestSupplierList(ui::TComponent* owner) : TPagedListForm(owner) {
    table = "Supplier";
    ui::kit::Row(filterPanel, 8, 8, 28).add(name, 200).add(searchButton, 80);
    // A key typed in the name box goes to the base's handler, so Return there searches just as the
    // search button does.
    name.OnKeyPress = std::bind_front(&TPagedListForm::searchKeyPress, this);
    // The ID sits in column 0 at width 1, which makes the code column 1 and the name column 2. The
    // tests read cell(2, r) for a supplier's name.
    columns({{"ID", 1}, {"編號", 100}, {"名稱", 200}, {"聯絡人", 100}, {"電郵", 100}, {"電話", 100}});
  }
  ui::TEdit name{this, "name"};

 protected:
  // A sheet row: code and name.
  bool putImported(WWWconnection& con, const std::vector<std::string>& cells) override {
    // The indices match the grid's columns: 1 is the code, 2 the name, and cell 0 is not used. A
    // row with fewer than three cells makes at() throw std::out_of_range.
    Supplier s;
    s.id = cells.at(1).c_str();
    s.name = cells.at(2).c_str();
    writeRecord(s, con);
    return true;
  }
  std::vector<std::string> conditions() const override {
    // The result has one entry whatever was typed. With an empty box that entry is an empty
    // string, which leaves the list unrestricted.
    return {name.Text().empty() ? std::string() : likeCondition("name", name.Text())};
  }
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool) override { return nullptr; }
};

class RecordLists : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    folder = dir.path() + "/client";
    ASSERT_TRUE(client_test::enterTillFolder(folder, dir.path() + "/config"));
  }
  void TearDown() override {
    HeadlessTest::TearDown();
    // The local database object is shared by the whole process, so a test that opened it must not
    // leave it open for the next one, which has a folder of its own.
    if (localDatabase().isOpen()) localDatabase().close();
  }
  // Must be called before the action that opens the box, because the box is answered while that
  // action is still running.
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  // A chooser of three rows with a last yes/no column.
  static void fill(TListForm& list, std::vector<std::string> names) {
    ui::kit::setColumns(list.grid, {{"ID", 1}, {"編號", 80}, {"名稱", 200}, {"選擇", 60}});
    // One row more than there are names: row 0 holds the captions, so names[i] lands in row i + 1
    // with the ID i + 1.
    list.grid.setRowCount(static_cast<int>(names.size()) + 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const int r = static_cast<int>(i) + 1;
      list.grid.Cells[0][r] = std::to_string(r);
      list.grid.Cells[1][r] = "C" + std::to_string(r);
      list.grid.Cells[2][r] = names[i];
      list.grid.Cells[3][r] = "否";
    }
    // An empty chooser has the caption row alone, and then no row is fixed. The name filter test
    // expects the same of a filter without hits.
    if (!names.empty()) list.grid.setFixedRows(1);
  }

  // As a member of the base fixture this outlives the server and the till that PagedRecordLists
  // adds.
  testing_support::TempDir dir;
  std::string folder;
};

class PagedRecordLists : public RecordLists {
 protected:
  void SetUp() override {
    RecordLists::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
  }
  // Gives back what the insert returns, which the tests take as success when it is above 0. The
  // code is left unset, so a test that needs it reads it from the grid.
  std::int32_t addSupplier(const std::string& name) {
    Supplier s;
    s.name = name.c_str();
    return admin.insert("Supplier", s);
  }
  // Declared before admin, which needs its port to log in. Destruction runs the other way round,
  // so the till goes while the server still stands. Both are constructed before SetUp runs.
  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
};

TEST_F(PagedRecordLists, PagesSearchesAndSeveralDeletesOverSuppliers) {
  for (int i = 1; i <= 45; ++i) {
    // Two digits keep the names in number order when sorted as text: S02 comes before S10.
    char name[16];
    std::snprintf(name, sizeof name, "S%02d", i);
    ASSERT_GT(addSupplier(name), 0);
  }
  // Added last but listed first, since the rows come in name order. It makes 46 records: a page of
  // 25 and one of 21.
  ASSERT_GT(addSupplier("O'Hara"), 0);
  TTestSupplierList list(nullptr);
  list.connection = &admin.connection();
  list.Show();
  list.loadPage();
  EXPECT_EQ(list.totalRecord.Caption, "總數: 46");
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 1-25");
  ASSERT_TRUE(list.nextButton.click());
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 26-46");
  ASSERT_TRUE(list.previousButton.click());
  EXPECT_EQ(list.pageOffset, 0);

  // A quote in the search box is text.
  list.name.setText("O'H");
  list.name.pressKey(ui::vk::Return);
  ASSERT_EQ(list.grid.RowCount(), 2);
  EXPECT_EQ(list.grid.cell(2, 1), "O'Hara");
  list.name.setText("沒有");
  ASSERT_TRUE(list.searchButton.click());
  EXPECT_EQ(list.totalRecord.Caption, "總數: 0");
  // Without hits the label still starts at offset 0 plus one, and it ends at 0.
  EXPECT_EQ(list.displayRecord.Caption, "顯示: 1-0");
  EXPECT_FALSE(list.previousButton.Enabled);
  EXPECT_FALSE(list.nextButton.Enabled);
  EXPECT_EQ(list.grid.RowCount(), 1);

  // Ctrl-click on three rows, F4: one question, three removals.
  list.name.setText("");
  ASSERT_TRUE(list.searchButton.click());
  // Row 1 is O'Hara, so rows 2, 4 and 6 are S01, S03 and S05. Once they are gone, S02, S04 and S06
  // move up to rows 2, 3 and 4.
  list.grid.clickCell(2, 2);
  list.grid.clickCell(2, 4, ui::ssCtrl);
  list.grid.clickCell(2, 6, ui::ssCtrl);
  EXPECT_EQ(list.selectedRows(), (std::vector<int>{2, 4, 6}));
  expectBox("刪除 3 個資料嗎?");
  list.pressKey(ui::vk::F4);
  EXPECT_EQ(list.totalRecord.Caption, "總數: 43");
  EXPECT_EQ(list.grid.cell(2, 1), "O'Hara");
  EXPECT_EQ(list.grid.cell(2, 2), "S02");
  EXPECT_EQ(list.grid.cell(2, 3), "S04");
  EXPECT_EQ(list.grid.cell(2, 4), "S06");

  // Picker mode: a double click on the caption row keeps the form open, one
  // on a data row chooses.
  list.Hide();
  // Hiding the action panel is what turns the list into a picker; the export in the next test is
  // switched off the same way.
  list.actionPanel.Visible = false;
  // Queued before ShowModal, which does not return until this answer has closed the form.
  responder().expectForm("TTestSupplierList").answer([](ui::TForm& f) {
    auto& l = dynamic_cast<TTestSupplierList&>(f);
    l.grid.dblClickCell(2, 0);
    EXPECT_EQ(l.ModalResult, ui::mrNone);
    l.grid.dblClickCell(2, 3);
  });
  EXPECT_EQ(list.ShowModal(), ui::mrOk);
  // The selection can still be read after the form has closed. Row 3 is S04 because of the
  // removals above.
  EXPECT_EQ(list.grid.cell(2, list.grid.Selection().Top), "S04");
}

TEST_F(PagedRecordLists, EveryPageGoesToTheSheetAndASheetComesBackAsRecords) {
  for (int i = 1; i <= 30; ++i) {
    char name[16];
    // The three characters take nine bytes in UTF-8; with two digits and the end mark that is 12
    // of the 16.
    std::snprintf(name, sizeof name, "供應商%02d", i);
    ASSERT_GT(addSupplier(name), 0);
  }
  TTestSupplierList list(nullptr);
  list.connection = &admin.connection();
  list.Show();
  list.loadPage();
  const std::string sheet = dir.path() + "/suppliers.xls";
  // The two answers are queued in the order the dialogs appear: first the file name, then the
  // question whether to open the sheet, answered no.
  responder().expect(ui::headless::ModalKind::SaveFile).answerText(sheet);
  expectBox("30資料已成功輸出到" + sheet + ", 開啟嗎?", ui::mrNo);
  list.exportButtonClick(nullptr);
  ui::TAdvStringGrid back(nullptr, "back");
  readGridXls(sheet, back, false);
  ASSERT_EQ(back.RowCount(), 31);
  EXPECT_EQ(back.cell(1, 0), "名稱") << "the grid's column 1 is the sheet's first";
  EXPECT_EQ(back.cell(1, 1), "供應商01");
  EXPECT_EQ(back.cell(1, 30), "供應商30");
  // Record 30 is row 5 of the second page (30 - 25). The comparison works because the export
  // leaves the grid on the last page it walked through.
  EXPECT_EQ(back.cell(0, 30), list.grid.cell(1, 5)) << "the last page's rows last";

  // The same sheet read in again: one new supplier a row.
  responder().expect(ui::headless::ModalKind::OpenFile).answerText(sheet);
  expectBox("30資料已成功由" + sheet + "輸入.");
  list.ImportButtonClick(nullptr);
  // The 30 imported rows are added to the 30 suppliers they were exported from; none is matched to
  // an existing one and replaced.
  EXPECT_EQ(list.totalRecord.Caption, "總數: 60");
  // A picker exchanges nothing.
  list.actionPanel.Visible = false;
  list.exportButtonClick(nullptr);
  // Nothing was queued for the picker's export, and an empty queue also shows that each dialog
  // expected earlier did come.
  EXPECT_TRUE(responder().pending().empty());
}

TEST_F(RecordLists, Big5TextsAndAmountsComeBackFromASheetCellForCell) {
  ui::TAdvStringGrid grid(nullptr, "grid");
  grid.setColCount(4);
  grid.setRowCount(3);
  // The texts are chosen for their bytes: the second Big5 byte of 功 is a backslash, that of 乙 is
  // the letter 'A', and a quote follows in the same cell.
  const std::vector<std::vector<std::string>> cells = {
      {"", "編號", "名稱", "金額"}, {"", "A01", "乙班'「」", "12.5"}, {"", "功夫", "Apple", "1000"}};
  for (int r = 0; r < 3; ++r) {
    // Cells is indexed column first, the table here row first.
    for (int c = 0; c < 4; ++c) grid.Cells[c][r] = cells[r][c];
  }
  const std::string path = dir.path() + "/grid.xls";
  writeGridXls(grid, path, 2);
  ui::TAdvStringGrid back(nullptr, "back");
  readGridXls(path, back, false);
  ASSERT_EQ(back.RowCount(), 3);
  ASSERT_GE(back.ColCount(), 4);
  // The amounts are numbers, read as their cells show them ("#,##0.00").
  const std::vector<std::vector<std::string>> shown = {
      {"", "編號", "名稱", "金額"}, {"", "A01", "乙班'「」", "12.50"}, {"", "功夫", "Apple", "1,000.00"}};
  for (int r = 0; r < 3; ++r) {
    // Columns keep their places here, unlike in a list's export, where the grid's column 1 becomes
    // the sheet's first. Column 0 is blank and is not compared.
    for (int c = 1; c < 4; ++c) EXPECT_EQ(back.cell(c, r), shown[r][c]) << c << "," << r;
  }
}

// ---- choosers -----------------------------------------------------------------------------

TEST_F(RecordLists, MarksToggleOnClicksAndF2NeedsOneMark) {
  TListForm list(nullptr);
  fill(list, {"甲", "乙", "丙"});
  // The visible select button is what lets clicks set marks; the plain chooser in the next test
  // shows the same clicks without it.
  list.selectButton.Visible = true;
  responder().expectForm("TListForm").answer([this](ui::TForm& f) {
    auto& l = dynamic_cast<TListForm&>(f);
    expectBox("最少要選擇一個資料.");
    l.pressKey(ui::vk::F2);
    EXPECT_EQ(l.ModalResult, ui::mrNone);
    // A click toggles the mark and also moves the selection, whose highlight covers the mark's
    // colour. Row 2 therefore shows yellow only after row 3 is clicked, and row 1 ends highlighted
    // although it is marked. Clicking 2, 3, 2, 1 leaves 1 and 3 marked.
    l.grid.clickCell(2, 2);
    EXPECT_EQ(l.grid.cell(3, 2), "是");
    l.grid.clickCell(2, 3);
    EXPECT_EQ(l.rowColour(2), ui::clYellow);
    l.grid.clickCell(2, 2);
    EXPECT_EQ(l.grid.cell(3, 2), "否");
    l.grid.clickCell(2, 1);
    EXPECT_EQ(l.rowColour(2), ui::clWhite) << "unmarked again";
    EXPECT_EQ(l.rowColour(1), ui::clHighlight);
    l.pressKey(ui::vk::F2);
  });
  EXPECT_EQ(list.ShowModal(), ui::mrOk);
  EXPECT_EQ(list.markedRows(), (std::vector<int>{1, 3}));
}

TEST_F(RecordLists, OneClickMarksAndClosesAndTheCaptionRowIsNoChoice) {
  TListForm list(nullptr);
  fill(list, {"甲", "乙"});
  list.selectButton.Visible = true;
  list.clickSelects = true;
  list.doubleClickSelects = true;
  responder().expectForm("TListForm").answer([](ui::TForm& f) {
    auto& l = dynamic_cast<TListForm&>(f);
    // Both ways of choosing are switched on, yet the caption row answers to neither.
    l.grid.dblClickCell(2, 0);
    EXPECT_EQ(l.ModalResult, ui::mrNone);
    l.grid.clickCell(2, 2);
  });
  EXPECT_EQ(list.ShowModal(), ui::mrOk);
  EXPECT_EQ(list.chosenRow(), 2);
  EXPECT_EQ(list.grid.cell(3, 2), "是");

  // Without the select button clicks change no cell and F2 does nothing.
  TListForm plain(nullptr);
  fill(plain, {"甲"});
  responder().expectForm("TListForm").answer([](ui::TForm& f) {
    auto& l = dynamic_cast<TListForm&>(f);
    l.grid.clickCell(2, 1);
    l.pressKey(ui::vk::F2);
    EXPECT_EQ(l.ModalResult, ui::mrNone);
    l.pressKey(ui::vk::Escape);
  });
  EXPECT_EQ(plain.ShowModal(), ui::mrCancel);
  EXPECT_EQ(plain.grid.cell(3, 1), "否");
}

TEST_F(RecordLists, TheNameFilterStartsFromTheFirstFillingAndMatchesWholeCharacters) {
  TTOListForm list(nullptr);
  // "乙" is a double-byte character whose second byte is the letter 'A'.
  fill(list, {"乙班", "Apple", "蘋果A"});
  list.Show();
  struct Case {
    const char* typed;
    std::vector<std::string> shown;
  };
  // The order matters: a full list is expected right after one with no hits, so the filter must
  // work from the rows first filled in, not from those on show. "A" must not find 乙班, which a
  // search byte by byte would. Blanks count as no filter.
  const Case cases[] = {
      {"A", {"Apple", "蘋果A"}},
      {"沒有", {}},
      {"  ", {"乙班", "Apple", "蘋果A"}},
      {"乙", {"乙班"}},
      {"", {"乙班", "Apple", "蘋果A"}},
  };
  for (const Case& c : cases) {
    list.name.setText(c.typed);
    list.name.pressKey(ui::vk::Return);
    std::vector<std::string> shown;
    for (int r = 1; r < list.grid.RowCount(); ++r) shown.push_back(list.grid.cell(2, r));
    EXPECT_EQ(shown, c.shown) << "'" << c.typed << "'";
    EXPECT_EQ(list.grid.cell(2, 0), "名稱") << "the caption row once";
    EXPECT_EQ(list.grid.FixedRows(), c.shown.empty() ? 0 : 1);
  }
  // Clicks mark but never close the held-document chooser.
  list.Hide();
  list.selectButton.Visible = true;
  list.clickSelects = true;
  responder().expectForm("TTOListForm").answer([](ui::TForm& f) {
    auto& l = dynamic_cast<TTOListForm&>(f);
    // The last case cleared the filter, so all three rows are back and row 1 is 乙班.
    l.grid.clickCell(2, 1);
    EXPECT_EQ(l.ModalResult, ui::mrNone);
    EXPECT_EQ(l.grid.cell(3, 1), "是");
    l.pressKey(ui::vk::F2);
  });
  EXPECT_EQ(list.ShowModal(), ui::mrOk);
}

TEST_F(RecordLists, ChooserWidthsAreKeptUnderType14) {
  localDatabase().open((folder + "/ZorvantaClient.jov").c_str());
  ASSERT_TRUE(localDatabase().isOpen());
  {
    TListForm first(nullptr);
    fill(first, {"甲"});
    // The widths are kept by this mode, so the chooser that is to find them again has to set the
    // same number.
    first.listMode = 111;
    responder().expectForm("TListForm").answer([](ui::TForm& f) {
      // Any width other than the 200 that fill() sets would do; it shows that the later value was
      // kept and not set anew.
      dynamic_cast<TListForm&>(f).grid.ColWidths[2] = 321;
      f.pressKey(ui::vk::Escape);
    });
    first.ShowModal();
  }
  {
    dbQuery q;
    const std::int8_t type = 14;
    // Assignment binds tighter than the comma: q takes the text first and is then given the value.
    // Parentheses around the right-hand side would lose the text.
    q = "type=", type;
    dbCursor<ColWidth> rows;
    EXPECT_EQ(rows.select(q), 4u) << "one row a column, written when the chooser is freed";
    localDatabase().commit();
  }
  TListForm next(nullptr);
  // This sets the width to 200 again, so the 321 seen below must have been put back after the
  // filling, by the time the form is on screen.
  fill(next, {"乙"});
  next.listMode = 111;
  responder().expectForm("TListForm").answer([](ui::TForm& f) {
    EXPECT_EQ(dynamic_cast<TListForm&>(f).grid.ColWidths[2], 321);
    f.pressKey(ui::vk::Escape);
  });
  next.ShowModal();
  // A chooser of another mode keeps its own widths.
  TListForm other(nullptr);
  fill(other, {"丙"});
  other.Show();
  EXPECT_EQ(other.grid.ColWidths[2], 200);
}

}  // namespace
