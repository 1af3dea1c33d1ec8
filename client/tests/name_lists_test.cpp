// The surname list and the address book against a real ZorvantaServer
// process on a loopback port, headless: the picker layouts, the name
// composer, the five levels, the import of code and name through the
// spreadsheet reader, and the widths the surname list keeps.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "client/records/address_list_form.h"
#include "client/records/surname_list_form.h"
#include "client/session/session.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/till_folder.h"
#include "common/grid_export.h"
#include "engine/cursor.h"
#include "schema/address_book.h"
#include "schema/client/local_tables.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "testing/shop_server.h"
#include "testing/temp_dir.h"
#include "ui/testing/ui_test.h"

namespace {

using testing_support::ShopServer;
using testing_support::ShopTill;
using ui::headless::ModalKind;

// Runs the surname and address forms against a server process and a temp folder that are made anew
// for each test. The admin link has two uses: add() puts records straight into the server's
// tables, and the forms under test list and change them over the same connection. Modal forms and
// boxes are answered from a queue, so an answer must be registered before the key or click that
// opens the modal. Hiding actionPanel before Show gives the picker, and leaving it visible gives
// maintenance.
class NameLists : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ASSERT_TRUE(server.ready()) << server.output();
    ASSERT_GT(admin.employee(), 0);
    ASSERT_TRUE(client_test::enterTillFolder(dir.path() + "/client", dir.path() + "/config"));
  }
  // The local database is closed here, before the fixture's members, dir among them, are
  // destroyed. The check is needed because not every test opens it.
  void TearDown() override {
    HeadlessTest::TearDown();
    if (localDatabase().isOpen()) localDatabase().close();
  }
  // Returns what the insert gives back, which callers take as the new record's id and expect to be
  // above 0. A court of 0 stands for a building without an estate.
  template <class R>
  std::int32_t add(const char* table, const char* name, const char* id = "", std::int32_t court = 0) {
    R r;
    r.name = name;
    r.id = id;
    // Only some record types have a court field. For the others the condition is false at compile
    // time and the assignment is dropped, so one template serves them all.
    if constexpr (requires { r.court; }) r.court = dbReference<AddressCourt>(static_cast<oid_t>(court));
    return admin.insert(table, r);
  }
  void addSurnames(int n) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. Numbering restarts at
    // S100 on each call, so a second batch repeats names already stored.
    for (int i = 0; i < n; ++i) ASSERT_GT(add<Surname>("Surname", ("S" + std::to_string(100 + i)).c_str()), 0);
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  // Starts at row 1 to skip the caption row, so a grid with captions alone gives an empty vector.
  static std::vector<std::string> column1(const ui::TStringGrid& g) {
    std::vector<std::string> out;
    for (int r = 1; r < g.RowCount(); ++r) out.push_back(g.cell(1, r));
    return out;
  }
  // A sheet with a caption row and the rows given (A code, B name).
  std::string sheet(const std::vector<std::pair<std::string, std::string>>& rows) {
    ui::TAdvStringGrid g(nullptr, "g");
    g.setColCount(2);
    g.setRowCount(1 + static_cast<int>(rows.size()));
    g.Cells[0][0] = "代碼";
    g.Cells[1][0] = "名稱";
    for (std::size_t r = 0; r < rows.size(); ++r) {
      g.Cells[0][static_cast<int>(r) + 1] = rows[r].first;
      g.Cells[1][static_cast<int>(r) + 1] = rows[r].second;
    }
    // The counter goes up before use, so the sheets of one test are names1.xls, names2.xls and so
    // on, and never overwrite each other.
    const std::string path = dir.path() + "/names" + std::to_string(++sheets_) + ".xls";
    writeGridXls(g, path, 1);
    return path;
  }

  // The server must stay declared before admin: admin's initialiser reads its port, and
  // destruction in reverse order drops the link while the server object still exists.
  ShopServer server{ZORVANTA_SERVER_604};
  ShopTill admin{server.port(), "ADMIN", "OPEN"};
  testing_support::TempDir dir;
  int sheets_ = 0;
};

TEST_F(NameLists, ThePickerLaysTheSurnamesOutTenToARowAndFillsTheGrid) {
  // names, rows, filled cells of the last row, row height (0: a share of the grid)
  int stored = 0;
  // The row count is n / 10 + 1, so a full last row is followed by an empty one: 20 names give 3
  // rows with 0 cells filled in the last, 25 give 3 with 5, 250 give 26 with 0.
  for (auto [n, rows, last, height] : {std::tuple{20, 3, 0, 0}, std::tuple{25, 3, 5, 0}, std::tuple{250, 26, 0, 40}}) {
    SCOPED_TRACE(n);
    TSurnameListForm list(nullptr);
    list.connection = &admin.connection();
    list.actionPanel.Visible = false;
    // The table keeps its records between rounds, so only the difference is added: 20, then 5,
    // then 225.
    addSurnames(n - stored);
    stored = n;
    list.Show();
    EXPECT_TRUE(list.namePanel.Visible);
    ASSERT_EQ(list.grid.ColCount(), 10);
    ASSERT_EQ(list.grid.RowCount(), rows);
    EXPECT_EQ(list.grid.FixedRows(), 0);
    int filled = 0;
    for (int c = 0; c < 10; ++c) filled += list.grid.cell(c, rows - 1).empty() ? 0 : 1;
    EXPECT_EQ(filled, last);
    EXPECT_EQ(list.grid.cell(0, 0), "S100");
    EXPECT_EQ(list.grid.RowHeights[0], height ? height : (list.grid.Height - 15) / rows);
    EXPECT_EQ(list.grid.ColWidths[9], (list.grid.Width - 50) / 10);
  }
}

TEST_F(NameLists, PickingANameKeepsTheLeadingChinesePartOfTheBox) {
  // Leading blanks are skipped, then Chinese characters are kept up to the first other character.
  // " 陳 大" keeps 陳 and loses 大 after the inner blank, while "A陳" keeps nothing because it starts
  // with a Latin letter.
  for (auto [box, pick, want] : {std::tuple{"陳大AB", "明", "陳大明"}, std::tuple{"", "明", "明"},
                                 std::tuple{"A陳", "明", "明"}, std::tuple{" 陳 大", "明", "陳明"}}) {
    EXPECT_EQ(TSurnameListForm::composed(box, pick), want) << box;
  }
  ASSERT_GT(add<Surname>("Surname", "陳"), 0);
  ASSERT_GT(add<Surname>("Surname", "小"), 0);
  TSurnameListForm list(nullptr);
  list.connection = &admin.connection();
  list.actionPanel.Visible = false;
  list.chinese.setText("李大AB");
  list.Show();
  // Arguments are column, then row. The picker has no caption row, so row 0 already holds names.
  // The click drops AB from 李大AB and appends 小.
  list.grid.clickCell(1, 0);
  EXPECT_EQ(list.chinese.Text(), "李大小");
  list.grid.clickCell(0, 0);
  list.grid.clickCell(5, 0);  // empty: nothing
  EXPECT_EQ(list.chinese.Text(), "李大小陳");
  EXPECT_EQ(list.chinese.SelStart(), static_cast<int>(list.chinese.Text().size()));
  list.grid.dblClickCell(0, 0);
  EXPECT_EQ(list.ModalResult, ui::mrNone) << "a double click in the picker does nothing";
  list.clearButton.click();
  EXPECT_EQ(list.chinese.Text(), "");
}

TEST_F(NameLists, MaintenanceNumbersQuotesTheCodeAndKeepsWidthsOnlyThroughClose) {
  localDatabase().open((dir.path() + "/client/ZorvantaClient.jov").c_str());
  ASSERT_TRUE(localDatabase().isOpen());
  TSurnameListForm list(nullptr);
  list.connection = &admin.connection();
  list.Show();
  EXPECT_FALSE(list.namePanel.Visible);
  responder().expectForm("TSurnameForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TSurnameForm&>(f);
    EXPECT_EQ(form.saveAction.Caption(), "儲存 F4");
    form.pressKey(ui::vk::F4);
    EXPECT_EQ(form.ModalResult, ui::mrNone) << "a name is required";
    form.name_.setText("黃");
    form.pressKey(ui::vk::F4);
  });
  // Queued after the form's answer because it is used second: F2 opens the form, and the first F4
  // inside it, with no name typed, raises this box.
  expectBox("請輸名稱.");
  list.pressKey(ui::vk::F2);
  ASSERT_EQ(list.grid.RowCount(), 2);
  // Only the name was typed, so the code 1001 was assigned on saving.
  EXPECT_EQ(list.grid.cell(1, 1), "1001");
  EXPECT_EQ(list.grid.cell(2, 1), "黃");

  expectBox("刪除'1001'嗎?", ui::mrNo);
  list.pressKey(ui::vk::F4);

  // Gives the stored width of grid column 2 among the rows of type 12, or -1 when there is none,
  // so a missing row can't pass for a real width.
  auto storedWidth = [] {
    const std::int8_t type = 12;
    dbQuery q;
    q = "type=", type;
    dbCursor<ColWidth> c;
    int w = -1;
    if (c.select(q) > 0) {
      do {
        if (c.current()->col == 2) w = c.current()->width;
      } while (c.next());
    }
    localDatabase().commit();
    return w;
  };
  EXPECT_EQ(storedWidth(), 200) << "seeded on the first opening";
  list.grid.ColWidths[2] = 260;
  list.closeByUser();
  EXPECT_EQ(storedWidth(), 200) << "the close box stores nothing";
  list.Show();
  // Differs from the 260 set before the close box, so the final check shows which way of closing
  // stored its width.
  list.grid.ColWidths[2] = 270;
  list.pressKey(ui::vk::Escape);
  EXPECT_EQ(storedWidth(), 270);
}

TEST_F(NameLists, AnImportStopsAtTheFirstEmptyCodeAndCountsTheRowsRead) {
  TSurnameListForm list(nullptr);
  list.connection = &admin.connection();
  list.Show();
  // The second code is two blanks, which counts as empty. Reading stops there, so A3 is never
  // reached although it is valid, and the box reports 1.
  const std::string path = sheet({{"A1", "歐陽"}, {"  ", "司徒"}, {"A3", "上官"}});
  responder().expect(ModalKind::OpenFile).answerText(path);
  expectBox("1資料已成功由" + path + "輸入.");
  list.importButton.click();
  EXPECT_EQ(column1(list.grid), (std::vector<std::string>{"A1"}));
  EXPECT_EQ(list.grid.cell(2, 1), "歐陽");
}

TEST_F(NameLists, TheAddressBookListsBuildingsByEstateAndAddsToTheCurrentLevel) {
  const std::int32_t east = add<AddressCourt>("AddressCourt", "東苑");
  const std::int32_t west = add<AddressCourt>("AddressCourt", "西苑");
  ASSERT_GT(east, 0);
  ASSERT_GT(add<AddressBuilding>("AddressBuilding", "東一座", "", east), 0);
  ASSERT_GT(add<AddressBuilding>("AddressBuilding", "西一座", "", west), 0);
  ASSERT_GT(add<AddressBuilding>("AddressBuilding", "獨立屋", ""), 0);
  TAddressListForm book(nullptr);
  book.connection = &admin.connection();
  book.Show();
  // Row 1 is the fixed entry 沒指定, for which no record was added, so the estates begin at row 2.
  EXPECT_EQ(column1(book.grid0), (std::vector<std::string>{"沒指定", "東苑", "西苑"}));
  EXPECT_EQ(column1(book.grid1).size(), 3u) << "every building at first";
  EXPECT_EQ(book.currentLevel(), 4);
  EXPECT_EQ(book.grid4.Color, ui::clYellow);

  responder().expectForm("TSurnameForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TSurnameForm&>(f);
    // The current level decides the table a new record goes to; the book opens at level 4, the
    // rooms.
    EXPECT_EQ(form.table, "AddressRoom");
    form.name_.setText("A室");
    form.pressKey(ui::vk::F4);
  });
  book.pressKey(ui::vk::F2);
  EXPECT_EQ(column1(book.grid4), (std::vector<std::string>{"A室"}));

  book.grid0.clickCell(1, 2);
  EXPECT_EQ(book.currentLevel(), 0);
  EXPECT_EQ(book.court.Text(), "東苑");
  EXPECT_EQ(column1(book.grid1), (std::vector<std::string>{"東一座"}));

  // A building added now has the estate chosen; "沒指定" stores none.
  book.grid1.clickCell(1, 1);
  EXPECT_EQ(book.currentLevel(), 1);
  // Buildings get a form of their own because they also carry an estate, which TSurnameForm is not
  // used for.
  responder().expectForm("TAddressForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TAddressForm&>(f);
    // The choice list has no caption row, so its index is one less than the grid row: 東苑 is row 2
    // in grid0 and item 1 here.
    EXPECT_EQ(form.court.ItemIndex(), 1);
    EXPECT_EQ(form.court.Items, (std::vector<std::string>{"沒指定", "東苑", "西苑"}));
    form.name_.setText("無苑樓");
    form.court.setItemIndex(0);
    form.pressKey(ui::vk::F4);
  });
  book.pressKey(ui::vk::F2);
  EXPECT_EQ(column1(book.grid1), (std::vector<std::string>{"東一座"})) << "not among the estate's";
  book.grid0.clickCell(1, 1);
  EXPECT_EQ(book.court.Text(), "沒指定");
  // Choosing 沒指定 lifts the filter and does not list only buildings without an estate: the three
  // added at the start and the new one make 4.
  EXPECT_EQ(column1(book.grid1).size(), 4u);

  // A change of a building keeps its estate preselected; the row takes the name.
  book.grid0.clickCell(1, 3);
  book.grid1.clickCell(1, 1);
  responder().expectForm("TAddressForm").answer([](ui::TForm& f) {
    auto& form = dynamic_cast<TAddressForm&>(f);
    EXPECT_EQ(form.court.ItemIndex(), 2);
    EXPECT_EQ(form.name_.Text(), "西一座");
    form.name_.setText("西二座");
    form.pressKey(ui::vk::F4);
  });
  book.grid1.dblClickCell(1, 1);
  EXPECT_EQ(book.grid1.cell(1, 1), "西二座");

  // The estate row "沒指定" cannot be changed: nothing happens.
  book.grid0.clickCell(1, 1);
  // No answer is queued for F3, since no form should open on this row.
  book.pressKey(ui::vk::F3);
  EXPECT_TRUE(responder().pending().empty());
}

TEST_F(NameLists, APickerDoesNothingOnDoubleClickUntilSettingShowsTheActions) {
  ASSERT_GT(add<AddressBlock>("AddressBlock", "A座"), 0);
  TAddressListForm book(nullptr);
  book.connection = &admin.connection();
  book.actionPanel.Visible = false;
  book.court.setText("舊苑");
  book.Show();
  EXPECT_TRUE(book.namePanel.Visible);
  EXPECT_EQ(book.court.Text(), "舊苑") << "the preset stays while the lists load";
  // In the picker a double click only fills the box of its level. The same double click after
  // settingButton opens the record form.
  book.grid2.dblClickCell(1, 1);
  EXPECT_EQ(book.block.Text(), "A座");
  book.settingButton.click();
  EXPECT_TRUE(book.actionPanel.Visible);
  responder().expectForm("TSurnameForm").answer([](ui::TForm& f) {
    EXPECT_EQ(dynamic_cast<TSurnameForm&>(f).name_.Text(), "A座");
    f.ModalResult = ui::mrCancel;
  });
  book.grid2.dblClickCell(1, 1);

  const std::string path = sheet({{"F1", "三樓"}, {"", "四樓"}, {"F3", "五樓"}});
  // The floor list is still empty, so the caption row is clicked; that is enough to make level 3
  // current, and the import goes to the current level.
  book.grid3.clickCell(1, 0);
  EXPECT_EQ(book.currentLevel(), 3);
  responder().expect(ModalKind::OpenFile).answerText(path);
  // The text is searched for within the box, so the start of the message is enough and the path
  // may be left out.
  expectBox("1資料已成功由");
  book.importButton.click();
  EXPECT_EQ(column1(book.grid3), (std::vector<std::string>{"三樓"}));
}

}  // namespace
