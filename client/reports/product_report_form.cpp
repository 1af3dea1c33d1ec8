/*
 * Shows one product's movements at a branch over a period, as a stock card with running balances
 * or as a list of sales, goods-in notes or adjustments. request refuses to run without a product
 * and otherwise sends the query; the card handler or runList then reads lines until a zero stamp
 * and fills the grid. Each layout keeps the document's id in its last column, at width 0, where
 * gridDblClick finds it. The product comes from the picker or from the opening screen, and must be
 * set before a report is run.
 */
#include "client/reports/product_report_form.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/reports/document_openers.h"
#include "client/reports/own_branch.h"
#include "client/reports/report_links.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"

using namespace ui;

namespace {

// The reports of the form, by reportType.
enum : int { noReport = 0, cardReport = 1, salesReport = 2, goodsInReport = 3, adjustmentReport = 4 };

std::string stampText(std::int32_t stamp) {
  const dbDateTime when = dbDateTime::fromTime(stamp);
  return when.formatDateLocale() + " " + formatTimeHm(when);
}

}  // namespace

// Sorts the lines oldest first and returns the stock after each one, worked backwards because only
// the closing stock is known. Closing 10 with quantities 5, -2 and 4 gives the balances 8, 6 and
// 10, from an opening stock of 3. The result shares its indexes with the sorted lines.
std::vector<std::int64_t> orderStockCard(std::vector<StockCardLine>& lines, std::int64_t closing) {
  // Stable, so lines of one moment keep the order the server sent them in.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const StockCardLine& a, const StockCardLine& b) { return a.stamp < b.stamp; });
  std::vector<std::int64_t> balances(lines.size());
  std::int64_t v = closing;
  // The test comes before the decrement, so the unsigned index runs from the last line to 0
  // without wrapping, and an empty list skips the loop.
  for (std::size_t i = lines.size(); i-- > 0;) {
    balances[i] = v;
    v -= lines[i].quantity;
  }
  return balances;
}

TProductReportForm::TProductReportForm(TComponent* owner) : TReportFormBase(owner) {
  Name = "ProductReportForm";
  Caption = "貨品進銷報表";
  kit::dock(topPanel, TAlign::alTop, 84);
  kit::label(fromLabel, topPanel, "日期由:", 8, 12);
  kit::place(fromDate, topPanel, 64, 8, 120, 26);
  kit::label(toLabel, topPanel, "至", 192, 12);
  kit::place(toDate, topPanel, 216, 8, 120, 26);
  kit::label(branchLabel, topPanel, "分店:", 352, 12);
  kit::place(branch, topPanel, 392, 8, 180, 26);
  branch.Style = TComboBoxStyle::csDropDownList;
  kit::label(nameLabel, topPanel, "貨品:", 8, 52);
  kit::place(name, topPanel, 64, 48, 272, 26);
  name.ReadOnly = true;
  kit::Row(topPanel, 352, 46, 30)
      .add(searchButton, 90)
      .add(queryButton, 90)
      .add(soButton, 90)
      .add(poButton, 90)
      .add(stockButton, 110);
  using Self = TProductReportForm;
  searchButton.Caption = "選擇貨品";
  searchButton.OnClick = std::bind_front(&Self::searchButtonClick, this);
  queryButton.Caption = "進銷報表";
  queryButton.OnClick = std::bind_front(&Self::queryButtonClick, this);
  soButton.Caption = "銷售報表";
  soButton.OnClick = std::bind_front(&Self::soButtonClick, this);
  poButton.Caption = "入貨報表";
  poButton.OnClick = std::bind_front(&Self::poButtonClick, this);
  stockButton.Caption = "庫存調整報表";
  stockButton.OnClick = std::bind_front(&Self::stockButtonClick, this);
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&TReportFormBase::printActionExecute, this));
  // Nothing of this form is exported.
  exportButton.Visible = false;
  // The last 30 days: from 00:00:00 thirty days ago to today 23:59:59.
  const dbDateTime today = dbDateTime::currentDate();
  dbDateTime from = dbDateTime::fromTime(today.getStamp() - 30 * 86400);
  // Rebuilt from its date alone, so the period starts at midnight even if going back 30 * 86400
  // seconds lands on another time of day.
  from = dbDateTime::fromDate(from.year(), from.month(), from.day());
  dbDateTime to = today;
  to.setTimeOfDay("23:59");
  fromDate.setDateTime(toTDateTime(from));
  toDate.setDateTime(toTDateTime(to));
  // The card has no totals row: its last line opens its document too.
  grid.OnDblClickCell = std::bind_front(&Self::gridDblClick, this);
}

TProductReportForm::~TProductReportForm() = default;

// The box's items must be in the order of branchOids, since only the position links them. No
// choice, or a position past the list, gives 0.
std::int32_t TProductReportForm::branchOid() const {
  const int i = branch.ItemIndex();
  if (i < 0 || static_cast<std::size_t>(i) >= branchOids.size()) return 0;
  return branchOids[static_cast<std::size_t>(i)];
}

dbDateTime TProductReportForm::fromStamp() const { return fromTDateTime(fromDate.DateTime()); }
dbDateTime TProductReportForm::toStamp() const { return fromTDateTime(toDate.DateTime()); }

// The common start of all four reports. False means that no product is chosen or that sending
// failed, and the caller must not read a reply.
bool TProductReportForm::request(int type, ReportCodeText code, const std::string& caption, int lastText,
                                 std::initializer_list<kit::GridColumn> columns) {
  // Tested before beginReport, so a missing product leaves the report on screen and its type as
  // they were.
  if (productOid == 0) {
    showMessageBox("請先選擇貨品.", this);
    return false;
  }
  beginReport(type, caption, lastText, nullptr);
  setReportColumns(columns);
  putCode(code);
  putInt(productOid);
  putInt(branchOid());
  putStamp(fromStamp());
  putStamp(toStamp());
  return sendReport();
}

void TProductReportForm::queryButtonClick(TObject*) {
  if (!request(cardReport, "B_PRODUCT", "貨品進銷報表", 3,
               {{"進銷日期", 120},
                {"進銷類別", 120},
                {"進銷編號", 100},
                {"客戶/供應商", 180},
                {"價格", 80},
                {"數量", 50},
                {"結餘", 50},
                {"D", 0},
                {"ID", 0}})) {
    return;
  }
  std::vector<StockCardLine> lines;
  std::int32_t closing = 0;
  const bool read = readReply([&] {
    for (;;) {
      StockCardLine line;
      line.stamp = nextInt();
      // A zero stamp is the end mark and stands alone, so the other fields of the line must not be
      // read after it.
      if (line.stamp == 0) break;
      line.kind = nextText();
      line.number = nextText();
      line.party = nextText();
      line.price = nextText();
      line.quantity = nextInt();
      line.oid = nextText();
      lines.push_back(std::move(line));
    }
    // The closing stock follows only when lines came.
    if (!lines.empty()) closing = nextInt();
  });
  if (!read) return;
  // This reorders lines as well, so it has to come before the rows are written.
  const std::vector<std::int64_t> balances = orderStockCard(lines, closing);
  const int first = grid.RowCount();
  // The number of lines is known here, so the grid grows once; the new rows go below those already
  // there.
  grid.setRowCount(first + static_cast<int>(lines.size()));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    StockCardLine& line = lines[i];
    const int r = first + static_cast<int>(i);
    grid.Cells[0][r] = stampText(line.stamp);
    // The texts are moved out, as lines is not used again after this loop.
    grid.Cells[1][r] = std::move(line.kind);
    grid.Cells[2][r] = std::move(line.number);
    grid.Cells[3][r] = std::move(line.party);
    grid.Cells[4][r] = std::move(line.price);
    grid.Cells[5][r] = formatAmount(line.quantity, true);
    grid.Cells[6][r] = formatAmount(static_cast<double>(balances[i]), true);
    // The raw stamp goes into a zero-width column, because the text in column 0 stops at the
    // minutes.
    grid.Cells[7][r] = std::to_string(line.stamp);
    grid.Cells[8][r] = std::move(line.oid);
  }
  finishReport();
}

// Reads any of the three list reports. texts is how many text columns follow the date, the hidden
// id included, and sums names the columns to total.
void TProductReportForm::runList(int type, ReportCodeText code, const std::string& caption, int lastText,
                                 std::initializer_list<kit::GridColumn> columns, int texts,
                                 std::initializer_list<int> sums) {
  if (!request(type, code, caption, lastText, columns)) return;
  const bool read = readReply([&] {
    for (;;) {
      const std::int32_t stamp = nextInt();
      if (stamp == 0) break;
      const int r = addRow();
      grid.Cells[0][r] = stampText(stamp);
      for (int c = 1; c <= texts; ++c) grid.Cells[c][r] = nextText();
    }
  });
  if (!read) return;
  // The count is worked out before the totals row exists: four lines and the heading make RowCount
  // 5 and the label 4. An empty list gets no totals row.
  if (grid.RowCount() > 1) appendTotals(0, "總數: " + std::to_string(grid.RowCount() - 1), sums);
  finishReport();
}

void TProductReportForm::soButtonClick(TObject*) {
  // The 7 texts fill columns 1 to 7, ending with the id; columns 5 and 6, quantity and amount, are
  // summed, the unit price is not.
  runList(salesReport, "B_PRODUCT_SO", "貨品銷售報表", 3,
          {{"銷售日期", 120},
           {"銷售編號", 100},
           {"客戶", 180},
           {"備註", 100},
           {"單價", 80},
           {"數量", 50},
           {"金額", 80},
           {"ID", 0}},
          7, {5, 6});
}

void TProductReportForm::poButtonClick(TObject*) {
  runList(goodsInReport, "B_PRODUCT_PO", "貨品入貨報表", 2,
          {{"入貨日期", 120},
           {"入貨編號", 100},
           {"供應商", 180},
           {"貨單號碼", 100},
           {"單價", 80},
           {"數量", 50},
           {"金額", 80},
           {"ID", 0}},
          7, {5, 6});
}

void TProductReportForm::stockButtonClick(TObject*) {
  // A shorter layout: 4 texts after the date, with quantity in column 2 and amount in 3.
  runList(adjustmentReport, "B_PRODUCT_STOCK", "貨品庫存調整報表", 0,
          {{"調整日期", 100}, {"成本", 80}, {"數量", 50}, {"金額", 80}, {"ID", 0}}, 4, {2, 3});
}

void TProductReportForm::searchButtonClick(TObject*) {
  if (productListForm == nullptr) return;
  TProductListForm& picker = *productListForm;
  // The picker is the session's shared list form, so what is set here stays set on it afterwards.
  picker.actionPanel.Visible = false;
  const std::int32_t b = branchOid();
  // The list is switched only when it stands on another branch, and then from its first page;
  // otherwise it keeps its place.
  if (picker.priceBranch != b) {
    picker.pageOffset = 0;
    picker.chooseBranch(b);
  }
  // A cancelled choice leaves the product and the report shown as they were.
  if (!picker.pick()) return;
  const PickedProduct chosen = picker.product(picker.grid.Row());
  if (chosen.oid == 0) return;
  productOid = chosen.oid;
  name.setText(chosen.name);
  // The card for the new product runs at once, over the period and branch already set.
  queryButtonClick(this);
}

void TProductReportForm::gridDblClick(TObject*, int row, int) {
  if (row <= 0 || row >= grid.RowCount()) return;
  // The id sits in the last column of every layout; an empty cell gives 0.
  const std::int32_t oid = std::atoi(grid.cell(grid.ColCount() - 1, row).c_str());
  // Handled before the totals check below, because the card's last row is a document line like the
  // others.
  if (reportType == cardReport) {
    // The kind is the server's text, compared literally, so these words must match what it sends.
    const std::string& kind = grid.cell(1, row);
    if (kind == "銷售") openSale(this, connection, oid);
    else if (kind == "入貨") openGoodsInNote(this, connection, oid);
    else if (kind == "存貨更正") openStockAdjustment(this, connection, oid);
    // Transfers open nothing.
    return;
  }
  // The totals row of the lists opens nothing.
  if (row == grid.RowCount() - 1) return;
  switch (reportType) {
    case salesReport:
      openSale(this, connection, oid);
      break;
    case goodsInReport:
      openGoodsInNote(this, connection, oid);
      break;
    case adjustmentReport:
      openStockAdjustment(this, connection, oid);
      break;
    default:
      break;
  }
}

void TProductReportForm::printTitles(std::string& line2, std::string& line3) {
  line2 = branch.Text() + " --- " + Caption;
  line3 = "由" + shortDate(fromStamp()) + "至" + shortDate(toStamp());
}

// ---- openers --------------------------------------------------------------------------

void registerProductReportForm() {
  offerReportScreen(ReportScreen::productMovement, [](const ReportScreenOpening& o) {
    TProductReportForm form(o.owner);
    form.connection = o.connection;
    form.branch.Items = o.branchNames;
    // The items are in place before one is selected, and an empty list gets no selection.
    if (!form.branch.Items.empty()) form.branch.setItemIndex(o.branchIndex);
    form.branch.Enabled = o.branchEnabled;
    form.ShowModal();
  });
  productFormScreens().movementReport = [](TProductForm& owner, std::int32_t product, const std::string& productName) {
    TProductReportForm form(&owner);
    form.connection = owner.connection;
    // This opener fixes the product, so the button for choosing another is hidden.
    form.searchButton.Visible = false;
    // The employee's own branch, fixed; the first one when it is not listed.
    fillOwnBranchBox(form.branch, sessionBranchNames(), false);
    form.productOid = product;
    form.name.setText(productName);
    // Run after the product, branch and connection are set, since the request reads all three, and
    // before ShowModal, so the card is already filled when the window appears.
    form.queryButtonClick(&form);
    form.ShowModal();
  };
}
