// The search-word list and its composer board against a real ZorvantaServer
// process: the forms headless, driven by keys and clicks; words stored and
// read back through an administrator's link; workbooks written with the
// spreadsheet wrapper and imported by the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "client/catalogue/search_words.h"
#include "client/tests/list_test_kit.h"
#include "client/tests/product_shop.h"
#include "common/jov_excel.h"
#include "schema/search_word.h"
#include "link/records/sales_orders.h"
#include "testing/office.h"

namespace {

class SearchWords : public product_shop::ProductShopTest {
 protected:
  void SetUp() override {
    ProductShopTest::SetUp();
    registerSearchWordForms();
  }
  void TearDown() override {
    productListScreens().composeSearchWords = nullptr;
    ProductShopTest::TearDown();
  }
  std::int32_t addWord(const std::string& name, const std::string& id = "") {
    SearchWord w;
    w.name = name.c_str();
    w.id = id.c_str();
    return ask(INSERT, [&](WWWconnection& c) {
      putString(c, "SearchWord");
      writeRecord(w, c);
    });
  }
  // The stored words: (id, name) in the server's order.
  std::vector<std::pair<std::string, std::string>> words() {
    std::vector<std::pair<std::string, std::string>> out;
    const std::int32_t n = ask(LISTRECORD, [](WWWconnection& c) { putString(c, "SearchWord"); });
    for (std::int32_t i = 0; i < n; ++i) {
      getValue<std::int32_t>(link());
      std::string id = getString(link());
      out.emplace_back(id, getString(link()));
    }
    return out;
  }
  void expectBox(const std::string& text, int answer = ui::mrOk) { list_test::expectBox(responder(), text, answer); }
  static bool findCell(const ui::TStringGrid& g, const std::string& text, int& col, int& row) {
    for (row = 0; row < g.RowCount(); ++row) {
      for (col = 0; col < g.ColCount(); ++col) {
        if (g.cell(col, row) == text) return true;
      }
    }
    return false;
  }
  std::int32_t addProduct(std::int32_t category, const char* id, const char* name) {
    Product p;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    p.id = id;
    p.name = name;
    return product_shop::addProduct(link(), p, product_shop::everyBranch(branchOids, 3, 20));
  }
};

TEST_F(SearchWords, TheBoardComposesANameSearchThatTheProductListRuns) {
  const std::int32_t rice = product_shop::addCategory(admin, "飯類");
  for (const char* n : {"雞肉飯", "炒雞飯", "雞湯", "牛肉飯"}) ASSERT_GT(addProduct(rice, n, n), 0);
  std::vector<std::string> names = {"雞", "飯"};
  for (int i = 0; i < 23; ++i) names.push_back("字" + std::to_string(i));
  for (const std::string& n : names) ASSERT_GE(addWord(n), STATUS_DONE) << n;

  TProductListForm list(nullptr);
  list.connection = &link();
  list.category.Items.assign(1, "所有");
  list.categoryOids.clear();
  list.category.setItemIndex(0);
  list.brand.setItemIndex(0);
  list.Show();
  responder().expectForm("TSearchWordListForm").answer([&](ui::TForm& f) {
    auto& board = dynamic_cast<TSearchWordListForm&>(f);
    EXPECT_TRUE(board.namePanel.Visible);
    EXPECT_EQ(board.grid.ColCount(), 10);
    ASSERT_EQ(board.grid.RowCount(), 3) << "25 words: three rows";
    EXPECT_EQ(board.grid.FixedRows(), 0);
    int filled = 0;
    for (int c = 0; c < 10; ++c) filled += board.grid.cell(c, 2).empty() ? 0 : 1;
    EXPECT_EQ(filled, 5) << "the last row holds five";
    // An empty cell of the last row changes nothing.
    board.grid.clickCell(7, 2);
    EXPECT_EQ(board.chinese.Text(), "");
    int col = 0, row = 0;
    ASSERT_TRUE(findCell(board.grid, "雞", col, row));
    board.grid.clickCell(col, row);
    ASSERT_TRUE(findCell(board.grid, "飯", col, row));
    board.grid.clickCell(col, row);
    EXPECT_EQ(board.chinese.Text(), "雞+飯");
    EXPECT_EQ(board.chinese.SelStart(), static_cast<int>(board.chinese.Text().size()));
    board.XiButton2.click();
  });
  list.XiButton1.click();
  EXPECT_EQ(list.name.Text(), "雞+飯");
  std::vector<std::string> found;
  for (int r = 1; r < list.grid.RowCount(); ++r) found.push_back(list.grid.cell(3, r));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"炒雞飯", "雞肉飯"}));

  // "清除" empties the text; a cancelled board leaves the search as it was.
  responder().expectForm("TSearchWordListForm").answer([](ui::TForm& f) {
    auto& board = dynamic_cast<TSearchWordListForm&>(f);
    board.grid.clickCell(0, 0);
    EXPECT_FALSE(board.chinese.Text().empty());
    board.XiButton1.click();
    EXPECT_EQ(board.chinese.Text(), "");
    board.pressKey(ui::vk::Escape);
  });
  list.XiButton1.click();
  EXPECT_EQ(list.name.Text(), "雞+飯");
}

TEST_F(SearchWords, TheListKeepsWordsWithOrWithoutACode) {
  TSearchWordListForm list(nullptr);
  list.connection = &link();
  list.Show();
  EXPECT_FALSE(list.namePanel.Visible);
  EXPECT_FALSE(list.updateButton.Visible);
  // A word without a code is accepted; one without a name never sent.
  list_test::expectRecordForm<TSearchWordForm>(responder(), "TSearchWordForm", [](TSearchWordForm& f) {
    EXPECT_EQ(f.Caption, "尋找字串資料");
    f.name_.setText("麵");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F2);
  list_test::expectRecordForm<TSearchWordForm>(responder(), "TSearchWordForm", [this](TSearchWordForm& f) {
    f.id.setText("X9");
    expectBox("請輸入名稱");
    f.pressKey(ui::vk::F2);
    EXPECT_TRUE(f.name_.Focused());
    f.pressKey(ui::vk::Escape);
  });
  list.pressKey(ui::vk::F2);
  ASSERT_EQ(words().size(), 1u);
  EXPECT_EQ(words()[0].second, "麵");
  ASSERT_EQ(list.grid.RowCount(), 2);
  EXPECT_EQ(list.grid.cell(2, 1), "麵");

  // F3 changes the row in place.
  list.grid.setRow(1);
  list_test::expectRecordForm<TSearchWordForm>(responder(), "TSearchWordForm", [](TSearchWordForm& f) {
    EXPECT_EQ(f.name_.Text(), "麵");
    f.name_.setText("粉");
    f.pressKey(ui::vk::F2);
  });
  list.pressKey(ui::vk::F3);
  EXPECT_EQ(list.grid.cell(2, 1), "粉");
  EXPECT_EQ(words()[0].second, "粉");

  // F4 asks by the name and removes the word.
  expectBox("刪除資料 '粉' 嗎?");
  list.pressKey(ui::vk::F4);
  EXPECT_TRUE(words().empty());
}

TEST_F(SearchWords, AnImportStoresRowsUpToTheFirstEmptyCodeAndCountsOnlyStoredOnes) {
  // A workbook of a header row and (code, word) rows, written by the wrapper.
  const auto workbook = [this](const std::string& file, const std::vector<std::pair<const char*, const char*>>& rows) {
    const std::string path = dir.path() + "/" + file;
    TJovExcel x(path);
    x.startApplication();
    x.openWorkbook();
    x.setCellValue(1, 1, "編號");
    x.setCellValue(2, 1, "名稱");
    for (std::size_t r = 0; r < rows.size(); ++r) {
      x.setCellValue(1, static_cast<int>(r) + 2, rows[r].first);
      x.setCellValue(2, static_cast<int>(r) + 2, rows[r].second);
    }
    x.save(path);
    x.quit();
    return path;
  };
  const std::string sheet = workbook("words.xls", {{"A1", "雞"}, {"A2", "雞"}, {"A3", "麵"}, {"", "飯"}, {"A5", "粉"}});
  TSearchWordListForm list(nullptr);
  list.connection = &link();
  list.Show();
  responder().expect(ui::headless::ModalKind::OpenFile).answerText(sheet);
  expectBox("無法加入.");
  expectBox("2資料已成功由" + sheet + "輸入.");
  list.importButton.click();
  EXPECT_EQ(words(), (std::vector<std::pair<std::string, std::string>>{{"A1", "雞"}, {"A3", "麵"}}));
  EXPECT_EQ(list.grid.RowCount(), 3) << "the list reloaded";

  // A second row with an empty code imports nothing.
  responder().expect(ui::headless::ModalKind::OpenFile).answerText(workbook("empty.xls", {{"", "湯"}}));
  expectBox("0資料已成功由");
  list.importButton.click();
  EXPECT_EQ(words().size(), 2u);
}

// A workbook an office program wrote, with a merged title over the header
// row: codes typed as numbers, with separators, as a date and as a sum are
// stored as their cells show them. A file that is no workbook says so.
TEST_F(SearchWords, AWorkbookAnOfficeProgramWroteImportsAsItsCellsShow) {
  TSearchWordListForm list(nullptr);
  list.connection = &link();
  list.Show();
  const std::string sheet = testing_support::officeWorkbook(
      {{"^尋找字串^2"}, {"=101", "雞"}, {"#1234", "麵"}, {"@2026-12-05", "飯"}, {"+SUM(C5:D5)", "粉", "=1", "=2"}},
      dir.path(), "office", "xlsx");
  responder().expect(ui::headless::ModalKind::OpenFile).answerText(sheet);
  expectBox("4資料已成功由" + sheet + "輸入.");
  list.importButton.click();
  auto stored = words();
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::pair<std::string, std::string>>{
                        {"1,234", "麵"}, {"101", "雞"}, {"20261205", "飯"}, {"3.00", "粉"}}));

  const std::string bad = dir.path() + "/bad.xls";
  std::ofstream(bad) << "no workbook";
  responder().expect(ui::headless::ModalKind::OpenFile).answerText(bad);
  expectBox("無法讀取 " + bad);
  list.importButton.click();
  EXPECT_EQ(words().size(), 4u);
}

}  // namespace
