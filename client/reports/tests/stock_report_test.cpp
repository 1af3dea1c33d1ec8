// The stock screens against a real server: a product's movement card and
// its document lists, the stock report with and without the cost right,
// and the stock take from the device reader's file and from the count
// list, booked as adjustments and read back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/orders/order_screens.h"
#include "client/orders/so_form.h"
#include "client/forms/list_form.h"
#include "client/reports/product_report_form.h"
#include "client/reports/report_links.h"
#include "client/reports/stock_report_form.h"
#include "client/reports/tests/report_shop.h"
#include "client/session/client_settings.h"
#include "client/stock/stock_take_form.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/jov_excel.h"
#include "common/print_preview.h"
#include "schema/client/local_tables.h"
#include "schema/goods_received.h"
#include "schema/stock.h"
#include "link/records/stock_orders.h"

namespace report_test {
namespace {

using ui::headless::ModalKind;

// The fixture the screen tests share. It adds a second branch and a supplier to the base shop and
// offers helpers that write stock movements straight to the server through the admin link, so that
// a form under test reads back data it did not book itself. Forms run on a separate login. Answers
// to modal windows must be queued with expectBox or responder() before the call that opens them.
class StockScreens : public ReportShop {
 protected:
  void SetUp() override {
    ReportShop::SetUp();
    south = admin.addBranch("S", "南店");
    ASSERT_GT(south, 0);
    // The lists are filled anew once the second branch exists, because branchEntry and prepare
    // find a branch by its place in them. Emptying both together keeps one index valid for the oid
    // and the name.
    if (!withMainWindow) {
      branchOids.clear();
      branchNames.clear();
      listBranches();
    }
    // The name writeReader gives its script, and the one shown in the question before a reader
    // file is read.
    clientSettings().stockTakeReader = "IR_Read";
    Supplier s;
    s.id = "S1";
    s.name = "供應商甲";
    supplier = admin.insert("Supplier", s);
    ASSERT_GT(supplier, 0);
  }
  void TearDown() override {
    // clientSettings() hands out shared state that outlives the fixture, so the reader name set in
    // SetUp is cleared before the base class tears down.
    clientSettings() = ClientSettings{};
    ReportShop::TearDown();
  }

  // A product with its stock in each branch given.
  std::int32_t addStocked(const char* name, const char* barcode, double cost,
                          std::initializer_list<std::pair<std::int32_t, std::int32_t>> stock) {
    Product p;
    // The barcode doubles as the product's id, so each product a test adds needs its own barcode.
    p.id = barcode;
    p.name = name;
    p.barcode = barcode;
    p.averageCost = cost;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(drinks));
    const std::int32_t oid = admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "Product");
      writeRecord(p, c);
      // The count goes out before the branch lines and must equal the number written in the loop,
      // since both sides read the link in sequence. A branch left out of `stock` gets no line at
      // all.
      putValue<std::int32_t>(c, static_cast<std::int32_t>(stock.size()));
      for (auto [b, q] : stock) {
        BranchInfo line;
        line.branch = dbReference<Branch>(static_cast<oid_t>(b));
        line.quantity = q;
        line.price = 50;
        writeRecord(line, c);
      }
      putString(c, "");
      putValue<std::int32_t>(c, 0);
    });
    // A failed insert is reported here with the product's name, but the test runs on with the
    // returned value. receive, adjust and transfer check nothing and leave that to the caller.
    EXPECT_GT(oid, 0) << name;
    return oid;
  }
  // Books goods-in of one line for the first branch at the time `when`, so a test can place it
  // inside or outside a report's period. The note goes first, then the line count, then the line
  // itself.
  std::int32_t receive(std::int32_t product, std::int32_t q, std::int64_t when) {
    PO note;
    note.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    note.transDate = dbDateTime::fromTime(when);
    note.ratio = 1;
    note.supplier = dbReference<Supplier>(static_cast<oid_t>(supplier));
    return admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "PO");
      writeRecord(note, c);
      putValue<std::int32_t>(c, 1);
      PItem line;
      line.product = dbReference<Product>(static_cast<oid_t>(product));
      line.quantity = q;
      line.price = 7;
      writeRecord(line, c);
    });
  }
  // Books a stock adjustment in the first branch. `q` is the signed change and not the new stock:
  // 3 adds three, -5 takes five away. There are no item lines, so no count follows the record.
  std::int32_t adjust(std::int32_t product, std::int32_t q, std::int64_t when) {
    Stock s;
    s.product = dbReference<Product>(static_cast<oid_t>(product));
    s.branch = dbReference<Branch>(static_cast<oid_t>(branch));
    s.quantity = q;
    s.transDate = dbDateTime::fromTime(when);
    return admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "Stock");
      writeRecord(s, c);
    });
  }
  // Moves stock from the first branch to the second. `q` is given as a positive number, and the
  // card of the sending branch shows it as a decrease.
  std::int32_t transfer(std::int32_t product, std::int32_t q, std::int64_t when) {
    Shift s;
    s.from = dbReference<Branch>(static_cast<oid_t>(branch));
    s.to = dbReference<Branch>(static_cast<oid_t>(south));
    s.transDate = dbDateTime::fromTime(when);
    return admin.request(INSERT, [&](WWWconnection& c) {
      putString(c, "Shift");
      writeRecord(s, c);
      putValue<std::int32_t>(c, 1);
      ShItem line;
      line.product = dbReference<Product>(static_cast<oid_t>(product));
      line.quantity = q;
      writeRecord(line, c);
    });
  }
  // Turns a branch oid into its index in branchOids, which is also its index in branchNames and in
  // a branch box filled from that list. Gives -1 for an oid that is not listed.
  int branchEntry(std::int32_t b) const {
    for (std::size_t i = 0; i < branchOids.size(); ++i) {
      if (branchOids[i] == b) return static_cast<int>(i);
    }
    return -1;
  }
  // The stock report on `link`, "所有" and the branch names.
  void prepare(TProductStockReportForm& form, WWWconnection& link, std::int32_t b) {
    form.connection = &link;
    form.branch.Items = {"所有"};
    for (const std::string& n : branchNames) form.branch.Items.push_back(n);
    // "所有" takes item 0, so a branch sits one place further down than in branchNames: the branch
    // at index 1 is item 2. Passing 0 for `b` selects all branches.
    form.branch.setItemIndex(b == 0 ? 0 : branchEntry(b) + 1);
    form.Show();
  }
  // The row of a barcode (0: none).
  static int rowOf(ui::TStringGrid& g, const std::string& barcode) {
    // The heading and the last row are left out, the last one because it holds the totals. The 0
    // for "not found" is the heading's own row, so a caller that needs a real row checks for more
    // than 0 first.
    for (int r = 1; r < g.RowCount() - 1; ++r) {
      if (g.cell(1, r) == barcode) return r;
    }
    return 0;
  }
  // Queues the answer to the next message box, so it has to come before the action that raises the
  // box. `text` need only be part of what the box shows. It is captured by value because the
  // answer runs after this function has returned.
  void expectBox(const std::string& text, int answer = ui::mrOk) {
    responder().expectForm("TYesNoForm").answer([text, answer](ui::TForm& f) {
      EXPECT_NE(f.transcriptText().find(text), std::string::npos) << f.transcriptText();
      f.ModalResult = answer;
    });
  }
  // A stand-in reader in the program folder: writes `bytes` to data.txt
  // there (nothing when empty).
  void writeReader(const std::string& bytes) {
    const std::string path = folder + "/IR_Read";
    std::ofstream out(path);
    // The script changes to its own folder first, so data.txt lands beside it whatever the working
    // directory of the program that starts it.
    out << "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n";
    // `bytes` becomes printf's format inside single quotes, so tests pass \\r\\n for the shell to
    // turn into real line ends. It must hold neither a single quote nor a percent sign.
    if (!bytes.empty()) out << "printf '" << bytes << "' > data.txt\n";
    out.close();
    ::chmod(path.c_str(), 0755);
  }
  // Reads the locally stored counts as plain pairs, which can be compared with a literal list and
  // printed when they differ.
  static std::vector<std::pair<std::string, int>> storedRows() {
    std::vector<std::pair<std::string, int>> rows;
    for (const CountLine& l : storedCounts()) rows.emplace_back(l.barcode, l.count);
    return rows;
  }

  std::int32_t south = 0, supplier = 0;
};

// ---- the movement card ------------------------------------------------------------------

TEST_F(StockScreens, TheCardAsksForAProductFirstAndBalancesOldestFirst) {
  auto till = logIn("BOSS", true);
  TProductReportForm form(nullptr);
  form.connection = &till->connection();
  form.branch.Items = branchNames;
  form.branch.setItemIndex(branchEntry(branch));
  form.Show();
  expectBox("請先選擇貨品.");
  form.queryButtonClick(nullptr);
  expectBox("請先選擇貨品.");
  form.soButtonClick(nullptr);
  // Both buttons are refused on the client: without a product no report request leaves for the
  // server.
  EXPECT_TRUE(reportRequests.empty());

  // Stock 8 before the period's movements: +5 goods-in, then -3 sold.
  const std::int32_t rice = addStocked("米", "555", 4, {{branch, 8}, {south, 1}});
  // The time is read once and kept, so the stamps expected in the grid can be worked out from the
  // same value that was booked.
  const std::int64_t now = dbDateTime::current().getStamp();
  ASSERT_GT(receive(rice, 5, now - 7200), 0);
  sell(41, {{rice, 3, 20}}, now - 3600);
  form.productOid = rice;
  form.queryButtonClick(nullptr);
  ASSERT_EQ(reportRequests.size(), 1u);
  EXPECT_EQ(form.Caption, "貨品進銷報表");
  ASSERT_EQ(form.grid.RowCount(), 3);
  EXPECT_EQ(form.grid.FixedRows(), 1);
  // The server sends sales before goods-in: shown oldest first.
  EXPECT_EQ(form.grid.cell(1, 1), "入貨");
  EXPECT_EQ(form.grid.cell(5, 1), "5");
  // The closing stock is 8 + 5 - 3 = 10. Counted back, the balance is 10 after the sale and 10 + 3
  // = 13 after the goods-in.
  EXPECT_EQ(form.grid.cell(6, 1), "13");
  EXPECT_EQ(form.grid.cell(3, 1), "供應商甲");
  EXPECT_EQ(form.grid.cell(1, 2), "銷售");
  EXPECT_EQ(form.grid.cell(3, 2), "街客");
  EXPECT_EQ(form.grid.cell(5, 2), "-3");
  EXPECT_EQ(form.grid.cell(6, 2), "10");
  EXPECT_EQ(form.grid.cell(7, 1), std::to_string(now - 7200));
  const dbDateTime when = dbDateTime::fromTime(now - 3600);
  EXPECT_EQ(form.grid.cell(0, 2), when.formatDateLocale() + " " + formatTimeHm(when));
  // Columns 7 and 8 have no width but still hold text: the movement's stamp in 7 and, for a sale,
  // its oid in 8.
  EXPECT_EQ(form.grid.ColWidths[7], 0);
  EXPECT_EQ(form.grid.ColWidths[8], 0);
  // The card never sorts.
  bool sort = true;
  // The handler answers through `sort`. Column 6 is a running balance, which makes sense only in
  // date order, so the rows must stay as they are.
  form.gridCanSort(&form.grid, 6, sort);
  EXPECT_FALSE(sort);
  EXPECT_EQ(form.grid.cell(1, 1), "入貨");

  // A period without movements: the heading alone.
  form.fromDate.setDateTime(toTDateTime(dbDateTime::fromTime(now - 40 * 86400)));
  form.toDate.setDateTime(toTDateTime(dbDateTime::fromTime(now - 35 * 86400)));
  form.queryButtonClick(nullptr);
  EXPECT_EQ(form.grid.RowCount(), 1);
}

// Works the ordering without a server. By stamp the lines become B and E (100), D (200), then A
// and C (300), with equal stamps left in their given order. From the closing 10 the balances run
// back: C 10, A 10 - 2 = 8, D 8 + 1 = 9, E 9 + 2 = 11, B 11 + 1 = 12.
TEST(StockCardOrder, EqualStampsKeepTheServersOrderAndBalancesRunBackFromTheClosingStock) {
  std::vector<StockCardLine> lines = {
      {300, "銷售", "A", "", "", -1, "1"}, {100, "入貨", "B", "", "", 4, "2"},
      {300, "入貨", "C", "", "", 2, "3"},  {200, "存貨更正", "D", "", "", -2, "4"},
      {100, "銷售", "E", "", "", -1, "5"},
  };
  // `lines` is reordered in place, and the balances come back in that new order, one for each
  // line.
  const std::vector<std::int64_t> balances = orderStockCard(lines, 10);
  std::string numbers;
  for (const StockCardLine& l : lines) numbers += l.number;
  EXPECT_EQ(numbers, "BEDAC");
  EXPECT_EQ(balances, (std::vector<std::int64_t>{12, 11, 9, 8, 10}));
}

TEST_F(StockScreens, ListsTotalTheirColumnsAndCountTheirRows) {
  auto till = logIn("BOSS", true);
  const std::int32_t rice = addStocked("米", "555", 4, {{branch, 100}});
  const std::int64_t now = dbDateTime::current().getStamp();
  ASSERT_GT(adjust(rice, 3, now - 300), 0);
  ASSERT_GT(adjust(rice, -5, now - 200), 0);
  sell(51, {{rice, 2, 1234}}, now - 100);
  sell(52, {{rice, 1, 100}}, now - 50);
  TProductReportForm form(nullptr);
  form.connection = &till->connection();
  form.branch.Items = branchNames;
  form.branch.setItemIndex(branchEntry(branch));
  form.productOid = rice;
  form.Show();
  form.stockButtonClick(nullptr);
  EXPECT_EQ(form.Caption, "貨品庫存調整報表");
  // Four rows are the heading, two movements and the totals.
  ASSERT_EQ(form.grid.RowCount(), 4);
  EXPECT_EQ(form.grid.cell(0, 3), "總數: 2");
  // The total is signed: 3 - 5 = -2.
  EXPECT_EQ(form.grid.cell(2, 3), "-2");
  form.soButtonClick(nullptr);
  ASSERT_EQ(form.grid.RowCount(), 4);
  EXPECT_EQ(form.grid.cell(0, 3), "總數: 2");
  // The sales list counts what was sold as positive, 2 + 1 = 3, where the movement card shows a
  // sale as a minus.
  EXPECT_EQ(form.grid.cell(5, 3), "3");
  // Quantity times price over both sales: 2 x 1234 + 1 x 100 = 2,568.
  EXPECT_EQ(form.grid.cell(6, 3), "2,568");
  // The totals row opens nothing; the heading neither.
  form.grid.dblClickCell(1, 3);
  form.grid.dblClickCell(1, 0);
  form.poButtonClick(nullptr);
  // No goods were received, so there is not even a totals row under the heading.
  EXPECT_EQ(form.grid.RowCount(), 1);
}

class StockScreensOnTill : public StockScreens {
 protected:
  // Set in the constructor because SetUp already reads the flag, and googletest constructs the
  // fixture before calling it.
  StockScreensOnTill() { withMainWindow = true; }
};

TEST_F(StockScreensOnTill, CardLinesOpenTheirSaleButNotATransferAndTheProductFormOpensTheCard) {
  registerOrderScreens();
  registerProductReportForm();
  ASSERT_NE(productListForm, nullptr);
  const std::int32_t rice = addStocked("米", "555", 4, {{branch, 20}, {south, 0}});
  const std::int64_t now = dbDateTime::current().getStamp();
  const std::int32_t sale = sell(61, {{rice, 2, 20}}, now - 3 * 86400);
  ASSERT_GT(transfer(rice, 4, now - 2 * 86400), 0);
  ASSERT_GT(receive(rice, 1, now - 40 * 86400), 0) << getString(admin.connection());  // before the 30 days
  currentEmployee.record.branch = dbReference<Branch>(static_cast<oid_t>(branch));

  // Set inside the innermost card handler and checked at the end. If the card did not open, none
  // of the checks in there would run, and this flag makes that visible.
  bool shown = false;
  responder().expectForm("TProductForm").answer([&](ui::TForm& f) {
    auto& product = dynamic_cast<TProductForm&>(f);
    // Each window is modal, so the answer for the next one is queued from inside the handler of
    // the one that opens it. The card appears during the click on reportButton, while this handler
    // is still running.
    responder().expectForm("TProductReportForm").answer([&](ui::TForm& r) {
      auto& card = dynamic_cast<TProductReportForm&>(r);
      shown = true;
      EXPECT_FALSE(card.searchButton.Visible);
      EXPECT_FALSE(card.branch.Enabled);
      EXPECT_EQ(card.branch.Text(), "北店");
      EXPECT_EQ(card.name.Text(), "米");
      EXPECT_EQ(card.productOid, rice);
      // The last 30 days, shown at once.
      EXPECT_EQ(card.fromStamp().getStamp(), dbDateTime::currentDate().getStamp() - 30 * 86400);
      ASSERT_EQ(card.grid.RowCount(), 3);
      EXPECT_EQ(card.grid.cell(1, 1), "銷售");
      // The goods-in from 40 days ago has no row but still counts in the stock: 20 + 1 - 2 - 4 =
      // 15 at the end, so 19 after the sale. The transfer's row names the branch the goods went
      // to.
      EXPECT_EQ(card.grid.cell(6, 1), "19");
      EXPECT_EQ(card.grid.cell(1, 2), "調貨出到南店");
      EXPECT_EQ(card.grid.cell(6, 2), "15");
      // A transfer opens nothing; the sale opens read-only.
      card.grid.dblClickCell(1, 2);
      // Queued only after the double click on the transfer, so that the sale form belongs to the
      // second double click alone.
      responder().expectForm("TSOForm").answer([&](ui::TForm& s) {
        EXPECT_FALSE(dynamic_cast<TSOForm&>(s).saveButton.Visible);
        s.ModalResult = ui::mrCancel;
      });
      card.grid.dblClickCell(1, 1);
      EXPECT_EQ(card.grid.cell(8, 1), std::to_string(sale));
      r.ModalResult = ui::mrCancel;
    });
    product.reportButton.click();
    f.ModalResult = ui::mrCancel;
  });
  productListForm->editProduct(rice, -1);
  EXPECT_TRUE(shown);
}

// ---- the stock report -------------------------------------------------------------------

TEST_F(StockScreens, WithoutTheCostRightTheValuesAreHiddenAndTheTotalsStayLastAfterASort) {
  addStocked("米", "555", 4, {{branch, 5}, {south, 9}});
  addStocked("麵", "444", 2, {{branch, 0}, {south, 1}});
  auto clerk = logIn("CLERK", false);
  TProductStockReportForm form(nullptr);
  prepare(form, clerk->connection(), branch);
  EXPECT_EQ(form.category.Items, (std::vector<std::string>{"所有", "飲料", "點心"}));
  form.queryButtonClick(nullptr);
  ASSERT_EQ(reportRequests.size(), 1u);
  EXPECT_EQ(form.Caption, "存貨報表");
  const int rows = form.grid.RowCount();
  ASSERT_EQ(rows, 7);  // five products and the totals
  EXPECT_EQ(form.grid.cell(1, rows - 1), "總數 (5)");
  // The two products added here bring 5 + 0 in this branch, and the shop's own three make up the
  // other 3,000. The 9 and 1 held in the second branch are not counted.
  EXPECT_EQ(form.grid.cell(2, rows - 1), "3,005");
  // Columns 9 and 10 are unit cost and value. Without the right their cells hold "0" as well as
  // having no width, so the figures are not in the grid to be read some other way.
  for (int c : {9, 10}) {
    EXPECT_EQ(form.grid.ColWidths[c], 0) << c;
    for (int r = 1; r < rows; ++r) EXPECT_EQ(form.grid.cell(c, r), "0") << c << "," << r;
  }
  // Column sizing is off, or a hidden column could be dragged open.
  EXPECT_EQ(form.grid.Options & ui::goColSizing, 0u);
  bool sort = true;
  form.gridCanSort(&form.grid, 1, sort);
  EXPECT_EQ(form.grid.cell(1, rows - 1), "總數 (5)");
  // Column 2 is the stock, so the product with 0 comes to the first row. The totals are no part of
  // the sort and must still be in the last row.
  form.gridCanSort(&form.grid, 2, sort);
  EXPECT_EQ(form.grid.cell(1, rows - 1), "總數 (5)");
  EXPECT_EQ(form.grid.cell(1, 1), "444");

  // With the right: unit cost and value.
  auto boss = logIn("BOSS", true);
  TProductStockReportForm full(nullptr);
  prepare(full, boss->connection(), branch);
  full.queryButtonClick(nullptr);
  const int r = rowOf(full.grid, "555");
  ASSERT_GT(r, 0);
  // Cost 4 with 5 in stock gives a value of 20.
  EXPECT_EQ(full.grid.cell(9, r), formatAmount(4));
  EXPECT_EQ(full.grid.cell(10, r), formatAmount(20));
  // With no stock the unit cost shows as 0, although the product was stored with a cost of 2.
  EXPECT_EQ(full.grid.cell(9, rowOf(full.grid, "444")), "0");
  EXPECT_GT(full.grid.ColWidths[10], 0);
}

TEST_F(StockScreens, PrintingGoesToThePreviewOrWithPicturesToTheStockListTemplate) {
  addStocked("米", "555", 4, {{branch, 5}});
  auto boss = logIn("BOSS", true);
  TProductStockReportForm form(nullptr);
  prepare(form, boss->connection(), branch);
  form.queryButtonClick(nullptr);
  responder().expectForm("TPrintPreviewForm").answer([&](ui::TForm& f) {
    auto& preview = dynamic_cast<TPrintPreviewForm&>(f);
    EXPECT_EQ(preview.title2, "北店 --- 存貨報表");
    EXPECT_EQ(preview.title3, "截至 " + dbDateTime::currentDate().formatDateLocale());
    f.ModalResult = ui::mrCancel;
  });
  form.printActionExecute(nullptr);
  // The file's presence alone brings up the question about pictures. Its text is no template, yet
  // the products must still reach the printer.
  std::ofstream(folder + "/stock.fr3") << "not yet a template";
  auto& jobs = ui::headless::current().printJobs;
  // Earlier jobs are dropped so that the count below covers this print alone.
  jobs.clear();
  expectBox("是否列印貨品圖案?", ui::mrOk);
  form.printActionExecute(nullptr);
  ASSERT_EQ(jobs.size(), 1u);
  std::string printed;
  for (const ui::PrintedPage& page : jobs[0].pages)
    for (const std::string& t : page.texts()) printed += t + "|";
  EXPECT_NE(printed.find("米"), std::string::npos) << printed;
  // The totals row of the grid is left out of this printout.
  EXPECT_EQ(printed.find("總數 ("), std::string::npos) << printed;
}

// ---- the stock take ---------------------------------------------------------------------

TEST_F(StockScreens, AStockTakeOfAllBranchesIsRefused) {
  auto boss = logIn("BOSS", true);
  TProductStockReportForm form(nullptr);
  prepare(form, boss->connection(), 0);
  expectBox("盤點必須選擇分店");
  form.readButtonClick(nullptr);
  EXPECT_TRUE(reportRequests.empty());
  EXPECT_FALSE(form.adjButton.Visible);
}

// Follows a whole stock take in one branch. The file gives 123 a count of 1 + 2 = 3, since a line
// without a count means one, and 456 a count of 1. The empty line is skipped and 999 belongs to no
// product. Products missing from the file count as 0. Each has 50 in the second branch to show
// that booking stays within the chosen one.
TEST_F(StockScreens, TheReadersFileIsCountedAndTheDifferencesAreBookedAsAdjustments) {
  const std::int32_t a = addStocked("甲", "123", 3, {{branch, 1}, {south, 50}});
  addStocked("乙", "456", 3, {{branch, 1}, {south, 50}});
  addStocked("丙", "555", 2, {{branch, 5}, {south, 50}});
  addStocked("丁", "222", 2, {{branch, -2}, {south, 50}});
  const std::int32_t zero = addStocked("戊", "000", 2, {{branch, 0}, {south, 50}});
  writeReader("123\\r\\n123,2\\r\\n\\r\\n999,4\\r\\n456");
  auto boss = logIn("BOSS", true);
  TProductStockReportForm form(nullptr);
  prepare(form, boss->connection(), branch);
  // An earlier date is not what the stock take counts against.
  form.toDate.setDateTime(toTDateTime(dbDateTime::fromTime(dbDateTime::current().getStamp() - 10 * 86400)));
  expectBox("是否用盤點機IR_Read.exe讀取?");
  responder().expectForm("TListForm").answer([](ui::TForm& f) {
    auto& list = dynamic_cast<TListForm&>(f);
    EXPECT_EQ(list.Caption, "找不到條碼");
    // One unknown barcode with a quantity of 4. The scans that do match a product are not held
    // back by it.
    EXPECT_EQ(list.title.Caption, "貨量: 1 數量: 4");
    EXPECT_EQ(list.grid.cell(0, 1), "999");
    EXPECT_EQ(list.grid.cell(1, 1), "4");
    f.ModalResult = ui::mrOk;
  });
  form.readButtonClick(nullptr);
  EXPECT_TRUE(form.adjButton.Visible);
  EXPECT_FALSE(form.branch.Enabled);
  // The stock take has one column more than the plain report, and column 10 changes its meaning
  // from value to difference. Code that reads column 10 must know which of the two is on screen.
  ASSERT_EQ(form.grid.ColCount(), 12);
  EXPECT_EQ(form.grid.cell(10, 0), "相差量");
  EXPECT_EQ(form.grid.cell(11, 0), "相差額");
  // The difference is counted minus stock: 3 - 1 = 2, 1 - 1 = 0, 0 - 5 = -5, and for the negative
  // stock 0 - (-2) = 2.
  struct Expected {
    const char* barcode;
    const char* counted;
    const char* difference;
  };
  const Expected expected[] = {
      {"123", "3", "2"}, {"456", "1", "0"}, {"555", "0", "-5"}, {"222", "0", "2"}, {"000", "0", "0"},
  };
  for (const Expected& e : expected) {
    const int r = rowOf(form.grid, e.barcode);
    ASSERT_GT(r, 0) << e.barcode;
    EXPECT_EQ(form.grid.cell(3, r), e.counted) << e.barcode;
    EXPECT_EQ(form.grid.cell(10, r), e.difference) << e.barcode;
  }
  // The difference in money is 2 pieces at a cost of 3.
  EXPECT_EQ(form.grid.cell(11, rowOf(form.grid, "123")), formatAmount(6));
  const int last = form.grid.RowCount() - 1;
  // 3 + 1 = 4. The four pieces of the unknown barcode are not in the total.
  EXPECT_EQ(form.grid.cell(3, last), "4");

  expectBox("是否自動調整庫存數量?");
  form.adjButtonClick(nullptr);
  EXPECT_FALSE(form.adjButton.Visible);
  // After booking, the form's own rows show the count as the stock and no difference, for the
  // shop's other products too. The totals row is checked separately below.
  for (int r = 1; r < last; ++r) {
    EXPECT_EQ(form.grid.cell(2, r), form.grid.cell(3, r)) << form.grid.cell(1, r);
    EXPECT_EQ(form.grid.cell(10, r), "0") << form.grid.cell(1, r);
  }
  EXPECT_EQ(form.grid.cell(2, last), "4");
  EXPECT_EQ(form.grid.cell(10, last), "0");

  // The server's stock is the count now; the other branch is untouched.
  form.queryButtonClick(nullptr);
  EXPECT_FALSE(form.adjButton.Visible);
  EXPECT_EQ(form.grid.ColCount(), 11);
  for (const Expected& e : expected) EXPECT_EQ(form.grid.cell(2, rowOf(form.grid, e.barcode)), e.counted) << e.barcode;
  // One of the shop's own products, absent from the file, so its stock is booked to a count of 0
  // as well.
  EXPECT_EQ(form.grid.cell(2, rowOf(form.grid, "0012")), "0");
  TProductStockReportForm other(nullptr);
  prepare(other, boss->connection(), south);
  other.queryButtonClick(nullptr);
  EXPECT_EQ(other.grid.cell(2, rowOf(other.grid, "123")), "50");
  // The booked adjustment: the stock take's remark, the employee, the branch.
  TProductReportForm card(nullptr);
  card.connection = &boss->connection();
  card.branch.Items = branchNames;
  card.branch.setItemIndex(branchEntry(branch));
  card.productOid = a;
  card.Show();
  card.stockButtonClick(nullptr);
  // The heading, one adjustment of +2 and the totals.
  ASSERT_EQ(card.grid.RowCount(), 3);
  EXPECT_EQ(card.grid.cell(2, 1), "2");
  // Nothing booked where nothing differed.
  card.productOid = zero;
  card.stockButtonClick(nullptr);
  EXPECT_EQ(card.grid.RowCount(), 1);
}

// Several products differ here, so several adjustments are due. The first lost reply must end the
// booking, with one message and not one for each product.
TEST_F(StockScreens, ALinkLostWhileBookingIsSaidOnceAndLeavesTheRowsAsCounted) {
  addStocked("甲", "123", 3, {{branch, 4}});
  addStocked("乙", "456", 3, {{branch, 6}});
  auto boss = logIn("BOSS", true);
  TProductStockReportForm form(nullptr);
  prepare(form, boss->connection(), branch);
  // No reader script was written in this test, so the read button opens the count list instead of
  // asking about the reader.
  responder().expectForm("TStockTakeForm").answer([](ui::TForm& f) {
    auto& list = dynamic_cast<TStockTakeForm&>(f);
    list.barcode.setText("123,1");
    list.barcode.pressKey(ui::vk::Return);
    // F4 closes the list and hands its counts to the stock take.
    list.pressKey(ui::vk::F4);
  });
  form.readButtonClick(nullptr);
  relay.setRule([](std::int32_t code, const std::string&) {
    return code == INSERT ? LinkRelay::Action::loseReply : LinkRelay::Action::pass;
  });
  expectBox("是否自動調整庫存數量?");
  expectBox("無法連線, 請從新連線.");
  form.adjButtonClick(nullptr);
  // The button goes away after a failed booking too, so the same adjustments cannot be sent again
  // from these rows.
  EXPECT_FALSE(form.adjButton.Visible);
  // Nothing was counted for 456, so the difference is 0 - 6. It stays on screen instead of turning
  // to 0 as it does after a successful booking.
  EXPECT_EQ(form.grid.cell(10, rowOf(form.grid, "456")), "-6");
}

TEST_F(StockScreens, AReaderFileWithABadCountIsUsedNotAtAllAndAMissingFileIsSaid) {
  addStocked("甲", "123", 3, {{branch, 1}});
  auto boss = logIn("BOSS", true);
  {
    writeReader("123\\r\\n123,1x\\r\\n123\\r\\n");
    TProductStockReportForm form(nullptr);
    prepare(form, boss->connection(), branch);
    expectBox("是否用盤點機IR_Read.exe讀取?");
    expectBox("第2行: '1x' 不是有效的整數.");
    form.readButtonClick(nullptr);
    EXPECT_EQ(form.grid.cell(3, rowOf(form.grid, "123")), "0");
    EXPECT_FALSE(form.adjButton.Visible);
  }
  {
    // A count beyond int32 is a bad line too.
    writeReader("123,99999999999\\r\\n");
    TProductStockReportForm form(nullptr);
    prepare(form, boss->connection(), branch);
    expectBox("是否用盤點機IR_Read.exe讀取?");
    expectBox("第1行: '99999999999' 不是有效的整數.");
    form.readButtonClick(nullptr);
    EXPECT_FALSE(form.adjButton.Visible);
  }
  {
    // The reader runs but leaves no file. Were the old data.txt still there, a previous count of
    // 123 would be taken for a new one.
    writeReader("");
    std::ofstream(folder + "/data.txt") << "123\r\n";  // removed before the reader runs
    TProductStockReportForm form(nullptr);
    prepare(form, boss->connection(), branch);
    expectBox("是否用盤點機IR_Read.exe讀取?");
    expectBox("找不到檔案 '" + folder + "/data.txt'.");
    form.readButtonClick(nullptr);
    EXPECT_EQ(form.grid.cell(3, rowOf(form.grid, "123")), "0");
    EXPECT_FALSE(form.adjButton.Visible);
  }
}

TEST(CountLines, ReaderLinesFollowTheCommaCarriageReturnAndLineFeedRules) {
  struct Case {
    const char* bytes;
    std::vector<std::pair<std::string, int>> lines;
  };
  // A carriage return ends a line, and so does the end of the input. Line feeds are dropped
  // wherever they stand, so "12\n3" reads as 123. Only the first comma separates, and later ones
  // vanish: "4,5" is 45. A line without a barcode gives nothing, blanks around a count are
  // ignored, and a negative count is accepted.
  const Case cases[] = {
      {"123\r\n123,2\r\n\r\n456", {{"123", 1}, {"123", 2}, {"456", 1}}},
      {"12\n3,4,5\r", {{"123", 45}}},
      {",7\r\n\r\n", {}},
      {"9, 3 \r", {{"9", 3}}},
      {"9,-3\r", {{"9", -3}}},
  };
  for (const Case& c : cases) {
    std::vector<CountLine> lines;
    std::string error;
    ASSERT_TRUE(parseCountLines(c.bytes, lines, error)) << c.bytes << error;
    std::vector<std::pair<std::string, int>> got;
    for (const CountLine& l : lines) got.emplace_back(l.barcode, l.count);
    EXPECT_EQ(got, c.lines) << c.bytes;
  }
  // The list starts with one entry to show that a failed parse leaves it alone: the good first
  // line "1" is not added either.
  std::vector<CountLine> lines{{"x", 1}};
  std::string error;
  EXPECT_FALSE(parseCountLines("1\r2,1.5\r", lines, error));
  EXPECT_EQ(error, "第2行: '1.5' 不是有效的整數.");
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(StockScreens, TheCountListStoresScansAndImportsAndFeedsTheStockTake) {
  addStocked("甲", "123", 3, {{branch, 1}});
  addStocked("乙", "456", 3, {{branch, 1}});
  auto boss = logIn("BOSS", true);
  const std::string text = dir.path() + "/X.XLS";
  std::ofstream(text) << "456,3\r\n";
  const std::string sheet = dir.path() + "/counts.xls";
  {
    TJovExcel excel(sheet);
    excel.startApplication();
    excel.addWorkbook();
    excel.setCellValue(1, 1, "123");
    // The column comes first and the row second. The empty count beside 123 is read as one piece,
    // as in a reader line without a comma.
    excel.setCellValue(2, 1, "");
    excel.setCellValue(1, 2, "777");
    excel.setCellValue(2, 2, "2");
    excel.save(sheet);
    excel.quit();
  }
  TProductStockReportForm form(nullptr);
  prepare(form, boss->connection(), branch);
  responder().expectForm("TStockTakeForm").answer([&](ui::TForm& f) {
    auto& list = dynamic_cast<TStockTakeForm&>(f);
    EXPECT_EQ(list.quantity.Caption, "0");
    // A typed line follows the reader's rules, so "123,6" is six pieces of 123. The line of blanks
    // entered next stores nothing.
    list.barcode.type("123,6");
    list.barcode.pressKey(ui::vk::Return);
    list.barcode.type("   ");
    list.barcode.pressKey(ui::vk::Return);
    list.barcode.setText("456");
    list.barcode.pressKey(ui::vk::Return);
    list.barcode.setText("456");
    list.barcode.pressKey(ui::vk::Return);
    EXPECT_EQ(list.barcode.Text(), "");
    // 6 + 1 + 1 = 8. The two scans of 456 stay separate entries, which gives three rows under the
    // heading.
    EXPECT_EQ(list.quantity.Caption, "8");
    EXPECT_EQ(list.quantityC.Caption, "8");
    EXPECT_EQ(list.grid.RowCount(), 4);
    EXPECT_EQ(storedRows(), (std::vector<std::pair<std::string, int>>{{"123", 6}, {"456", 1}, {"456", 1}}));
    // "X.XLS" is no spreadsheet name: read as reader lines.
    list.ImportButton.click();
    list.ImportButton.click();
    // The text file adds 3 and the sheet 1 + 2, so 8 becomes 14, and the three new entries bring
    // the rows from 4 to 7.
    EXPECT_EQ(list.quantity.Caption, "14");
    EXPECT_EQ(list.grid.RowCount(), 7);
    list.pressKey(ui::vk::F4);
  });
  // Each import click takes the next file answer, so the order here decides that the text file is
  // read before the sheet. Both are queued before the read button, as the count list opens inside
  // that call.
  responder().expect(ModalKind::OpenFile).answerText(text);
  responder().expect(ModalKind::OpenFile).answerText(sheet);
  responder().expectForm("TListForm").answer([](ui::TForm& f) {
    // The unknown barcode is 777 from the sheet. It is stored in the count list like the others
    // and only found missing when the stock take matches barcodes with products.
    EXPECT_EQ(dynamic_cast<TListForm&>(f).title.Caption, "貨量: 1 數量: 2");
    f.ModalResult = ui::mrOk;
  });
  form.readButtonClick(nullptr);
  // 6 typed and 1 from the sheet make 7. For 456 it is two scans and 3 from the text file, 5 in
  // all.
  EXPECT_EQ(form.grid.cell(3, rowOf(form.grid, "123")), "7");
  EXPECT_EQ(form.grid.cell(3, rowOf(form.grid, "456")), "5");
  EXPECT_TRUE(form.adjButton.Visible);

  // The list stays stored until it is cleared.
  TStockTakeForm list(nullptr);
  list.Show();
  EXPECT_EQ(list.quantity.Caption, "14");
  // A newly opened list shows the total of all stored entries, but its grid starts with the
  // heading alone.
  EXPECT_EQ(list.grid.RowCount(), 1);
  responder().expectForm("TPrintPreviewForm").answer([](ui::TForm& f) {
    auto& preview = dynamic_cast<TPrintPreviewForm&>(f);
    EXPECT_EQ(preview.title1, "列表");
    EXPECT_FALSE(preview.showGridLines);
    f.ModalResult = ui::mrCancel;
  });
  list.pressKey(ui::vk::F11);
  // F5 asks before it clears, and the answer given here is OK. Both the stored entries and the
  // total shown must be gone afterwards.
  expectBox("清除所有資料");
  list.pressKey(ui::vk::F5);
  EXPECT_TRUE(storedRows().empty());
  EXPECT_EQ(list.quantity.Caption, "0");
  // Closed without OK: no stock take.
  TProductStockReportForm again(nullptr);
  prepare(again, boss->connection(), branch);
  responder().expectForm("TStockTakeForm").answer(ui::mrCancel);
  // Earlier requests are still in the log, so the size is compared before and after. A cancelled
  // list must not even ask the server for the stock.
  const std::size_t asked = reportRequests.size();
  again.readButtonClick(nullptr);
  EXPECT_EQ(reportRequests.size(), asked);
  EXPECT_FALSE(again.adjButton.Visible);
}

}  // namespace
}  // namespace report_test
