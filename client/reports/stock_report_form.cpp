/*
 * Shows the stock of a branch at a moment in a grid and turns the same grid into a stock take.
 * runReport sends the request, buffers the reply and fills one row per product with a totals row
 * at the end. A stock take then works on that fresh report in a fixed order: prepareStockTake,
 * applyCounts, totalStockTake, and last the adjustment button appears. The grid's cells are the
 * working data, so later steps parse the text that earlier ones wrote. adjButtonClick sends the
 * rows that differ to the server as Stock records.
 */
#include "client/reports/stock_report_form.h"

#include <filesystem>
#include <unordered_map>

#include "client/dialogs/list_fr_forms.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/face_common.h"
#include "client/forms/list_form.h"
#include "client/reports/report_links.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "client/stock/stock_take_form.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "schema/product.h"
#include "schema/stock.h"
#include "link/message/message.h"
#include "link/records/stock_orders.h"

using namespace ui;

namespace {

constexpr int stockReportType = 30;
// Columns of the grid.
enum : int {
  colOid = 0,
  colBarcode = 1,
  colQuantity = 2,
  colCounted = 3,
  colUnitCost = 9,
  colValue = 10,  // the difference quantity during a stock take
  // There only after prepareStockTake has widened the grid from 11 to 12 columns.
  colDifferenceValue = 11,
};

// One row of the reply. The rows are gathered here first, so that a reply that breaks off puts no
// half-read list into the grid.
struct StockRow {
  std::string oid, barcode, category, name, summary1, summary2, supplier;
  std::int32_t quantity = 0;
  float value = 0;
};

// The reader program of the settings: a bare name is in the program folder.
std::string readerPath() {
  // An empty setting falls back to IR_Read in the program folder, and a name with a slash is taken
  // as a path: "scan" is looked for in the program folder, "tools/scan" is used as it stands.
  const std::string& name = clientSettings().stockTakeReader;
  if (name.empty()) return clientStartDirectory + "/IR_Read";
  if (name.find('/') != std::string::npos) return name;
  return clientStartDirectory + "/" + name;
}

// Reads a cell back as a whole number. A fraction is cut towards zero (-2.7 gives -2), and text
// that is no amount counts as 0.
std::int64_t wholeOf(const std::string& text) {
  try {
    return static_cast<std::int64_t>(parseAmount(text));
  } catch (const EConvertError&) {
    return 0;
  }
}

double amountOf(const std::string& text) {
  try {
    return parseAmount(text);
  } catch (const EConvertError&) {
    return 0;
  }
}

}  // namespace

TProductStockReportForm::TProductStockReportForm(TComponent* owner) : TReportFormBase(owner) {
  Name = "ProductStockReportForm";
  Caption = "貨品存貨報表";
  kit::dock(topPanel, TAlign::alTop, 84);
  kit::label(branchLabel, topPanel, "分店:", 8, 12);
  kit::place(branch, topPanel, 56, 8, 160, 26);
  branch.Style = TComboBoxStyle::csDropDownList;
  kit::label(categoryLabel, topPanel, "貨品類別:", 228, 12);
  kit::place(category, topPanel, 300, 8, 160, 26);
  category.Style = TComboBoxStyle::csDropDownList;
  kit::label(toLabel, topPanel, "截至:", 472, 12);
  kit::place(toDate, topPanel, 516, 8, 120, 26);
  kit::place(showZero, topPanel, 652, 8, 180, 26).Caption = "列出零庫存貨品";
  showZero.setChecked(true);
  kit::Row(topPanel, 8, 46, 30).add(queryButton, 90).add(readButton, 90).add(adjButton, 90);
  using Self = TProductStockReportForm;
  queryButton.Caption = "查詢";
  queryButton.OnClick = std::bind_front(&Self::queryButtonClick, this);
  readButton.Caption = "盤點";
  readButton.OnClick = std::bind_front(&Self::readButtonClick, this);
  adjButton.Caption = "自動調整";
  adjButton.OnClick = std::bind_front(&Self::adjButtonClick, this);
  // Hidden until readButtonClick has a complete stock take to book.
  adjButton.Visible = false;
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&TReportFormBase::printActionExecute, this));
  exportButton.Visible = false;
  dbDateTime to = dbDateTime::currentDate();
  // The end of today, so that the first query takes in the whole day.
  to.setTimeOfDay("23:59");
  toDate.setDateTime(toTDateTime(to));
  OnShow = std::bind_front(&Self::FormShow, this);
}

TProductStockReportForm::~TProductStockReportForm() = default;

// Item 0 is "所有", so item i belongs to branchOids[i - 1]: item 3 gives branchOids[2]. No selection
// (-1), item 0 and an index past the list give 0.
std::int32_t TProductStockReportForm::branchOid() const {
  const int i = branch.ItemIndex();
  if (i <= 0 || static_cast<std::size_t>(i) > branchOids.size()) return 0;
  return branchOids[static_cast<std::size_t>(i - 1)];
}

std::int32_t TProductStockReportForm::categoryOid() const {
  const int i = category.ItemIndex();
  if (i <= 0 || static_cast<std::size_t>(i) > categoryOids.size()) return 0;
  return categoryOids[static_cast<std::size_t>(i - 1)];
}

void TProductStockReportForm::FormShow(TObject*) {
  category.Items = {"所有"};
  // The ids are filled in step with the items behind "所有"; categoryOid depends on both lists
  // having the same order.
  categoryOids.clear();
  if (connection != nullptr) {
    for (const orders::ListedCode& c : orders::listCodes(*connection, "ProductCategory")) {
      category.Items.push_back(c.name);
      categoryOids.push_back(c.oid);
    }
  }
  category.setItemIndex(0);
}

// ---- the report -----------------------------------------------------------------------

bool TProductStockReportForm::runReport(const dbDateTime& at) {
  // A new report ends a running stock take: its rows carry no counted differences, so the button
  // that books them must go as well.
  stockTake_ = false;
  adjButton.Visible = false;
  beginReport(stockReportType, "存貨報表", 8, nullptr);
  // The server reads the values in the order they are put: code, branch, category, zero-stock
  // flag, moment.
  putCode("B_STOCK");
  putInt(branchOid());
  putInt(categoryOid());
  putByte(showZero.Checked() ? 1 : 0);
  putStamp(at);
  setReportColumns({{"ID", 1},
                    {"貨品條碼", 120},
                    {"數量", 40},
                    {"盤點", 40},
                    {"貨品類別", 100},
                    {"貨品名稱", 200},
                    {"摘要一", 100},
                    {"摘要二", 100},
                    {"供應商", 100},
                    {"單價", 80},
                    {"金額", 100}});
  // Costs never widen into view without the right.
  if (!costRight) grid.Options &= ~goColSizing;
  if (!sendReport()) return false;
  std::vector<StockRow> rows;
  // The fields must be taken in the order they arrive, which is not the order of the grid: the
  // quantity comes before the category. An empty id ends the list.
  const bool read = readReply([&] {
    for (;;) {
      StockRow row;
      row.oid = nextText();
      if (row.oid.empty()) return;
      row.barcode = nextText();
      row.quantity = nextInt();
      row.category = nextText();
      row.name = nextText();
      row.summary1 = nextText();
      row.summary2 = nextText();
      row.supplier = nextText();
      row.value = nextFloat();
      rows.push_back(std::move(row));
    }
  });
  if (!read) return false;
  std::int64_t totalQuantity = 0;
  double totalValue = 0;
  // Heading, products and totals: 3 products make 5 grid rows, with the totals in row 4.
  grid.setRowCount(1 + static_cast<int>(rows.size()) + 1);
  int r = 1;
  for (StockRow& row : rows) {
    grid.Cells[colOid][r] = std::move(row.oid);
    grid.Cells[colBarcode][r] = std::move(row.barcode);
    grid.Cells[colQuantity][r] = formatAmount(row.quantity, true);
    grid.Cells[colCounted][r].clear();
    grid.Cells[4][r] = std::move(row.category);
    grid.Cells[5][r] = std::move(row.name);
    grid.Cells[6][r] = std::move(row.summary1);
    grid.Cells[7][r] = std::move(row.summary2);
    grid.Cells[8][r] = std::move(row.supplier);
    // The reply carries only the value of the whole stock, so the unit cost is worked out: value
    // 50 with quantity 4 gives 12.5. Zero or negative stock shows "0", which also avoids a
    // division by zero.
    grid.Cells[colUnitCost][r] = row.quantity > 0 ? formatAmount(row.value / row.quantity) : "0";
    grid.Cells[colValue][r] = formatAmount(row.value);
    totalQuantity += row.quantity;
    totalValue += row.value;
    ++r;
  }
  // Here r stands on the totals row. It is emptied first, so that columns without a total stay
  // blank.
  for (int c = 0; c < grid.ColCount(); ++c) grid.Cells[c][r].clear();
  grid.Cells[colBarcode][r] = "總數 (" + std::to_string(rows.size()) + ")";
  grid.Cells[colQuantity][r] = formatAmount(static_cast<double>(totalQuantity), true);
  grid.Cells[colValue][r] = formatAmount(totalValue);
  hideCostColumns({colUnitCost, colValue}, "0");
  finishReport();
  return true;
}

void TProductStockReportForm::queryButtonClick(TObject*) { runReport(fromTDateTime(toDate.DateTime())); }

// ---- the stock take -------------------------------------------------------------------

void TProductStockReportForm::prepareStockTake() {
  // Needs the grid as runReport left it. The value column is reused for the difference in quantity
  // and one column is added for the difference in value.
  grid.setColCount(12);
  grid.Cells[colValue][0] = "相差量";
  grid.Cells[colDifferenceValue][0] = "相差額";
  // The difference value is a cost too.
  if (!costRight) grid.ColWidths[colDifferenceValue] = 0;
  for (int r = 1; r < grid.RowCount(); ++r) {
    grid.Cells[colCounted][r] = "0";
    // Nothing is counted yet, so the whole stock is missing: a quantity of 12 gives "-12". A
    // product that no count line names keeps this figure and is booked down to zero.
    grid.Cells[colValue][r] = std::to_string(-wholeOf(grid.cell(colQuantity, r)));
    grid.Cells[colDifferenceValue][r].clear();
  }
  stockTake_ = true;
}

void TProductStockReportForm::applyCounts(const std::vector<CountLine>& lines, Unmatched& unmatched) {
  const int last = grid.RowCount() - 1;  // the totals row
  // The first row of each barcode, and what is counted there.
  std::unordered_map<std::string, int> rowOf;
  rowOf.reserve(static_cast<std::size_t>(last));
  // emplace keeps the first entry, so when two rows share a barcode the upper one takes the
  // counts.
  for (int r = 1; r < last; ++r) rowOf.emplace(grid.cell(colBarcode, r), r);
  // -1 marks a row that no line has reached; 0 would not do, as it is a possible count.
  std::vector<std::int64_t> counted(static_cast<std::size_t>(last), -1);
  for (const CountLine& line : lines) {
    const auto at = rowOf.find(line.barcode);
    if (at == rowOf.end()) {
      unmatched.lines.push_back(line);
      unmatched.pieces += line.count;
      continue;
    }
    std::int64_t& n = counted[static_cast<std::size_t>(at->second)];
    // The first line for a row starts from the count already in its cell and later lines add to
    // it: lines of 3 and 4 on a cell of "0" give 7.
    if (n < 0) n = wholeOf(grid.cell(colCounted, at->second));
    n += line.count;
  }
  for (int r = 1; r < last; ++r) {
    const std::int64_t n = counted[static_cast<std::size_t>(r)];
    if (n < 0) continue;
    grid.Cells[colCounted][r] = std::to_string(n);
    // Counted minus stock: 7 counted against 10 gives -3, a shortage.
    grid.Cells[colValue][r] = std::to_string(n - wholeOf(grid.cell(colQuantity, r)));
  }
}

// Runs after applyCounts, as it sums the counted and difference cells.
void TProductStockReportForm::totalStockTake() {
  const int last = grid.RowCount() - 1;
  std::int64_t counted = 0, difference = 0;
  double differenceValue = 0;
  for (int r = 1; r < last; ++r) {
    counted += wholeOf(grid.cell(colCounted, r));
    const std::int64_t d = wholeOf(grid.cell(colValue, r));
    difference += d;
    // A difference of -3 at a unit cost of 12.5 gives -37.5. The cost is read from its cell, so a
    // row that had no stock, with cost "0", adds no value even if pieces were counted.
    const double value = static_cast<double>(d) * amountOf(grid.cell(colUnitCost, r));
    differenceValue += value;
    grid.Cells[colDifferenceValue][r] = formatAmount(value);
  }
  grid.Cells[colCounted][last] = formatAmount(static_cast<double>(counted), true);
  grid.Cells[colValue][last] = formatAmount(static_cast<double>(difference), true);
  grid.Cells[colDifferenceValue][last] = formatAmount(differenceValue, true);
}

void TProductStockReportForm::showUnmatched(const Unmatched& unmatched) {
  if (unmatched.lines.empty()) return;
  TListForm list(this);
  kit::setColumns(list.grid, {{"找不到條碼", 200}, {"件數", 100}});
  // One row per unmatched line, not per barcode: a barcode found in two lines is listed twice.
  list.grid.setRowCount(1 + static_cast<int>(unmatched.lines.size()));
  list.grid.Cells[0][0] = "找不到條碼";
  list.grid.Cells[1][0] = "件數";
  int r = 1;
  for (const CountLine& line : unmatched.lines) {
    list.grid.Cells[0][r] = line.barcode;
    list.grid.Cells[1][r] = std::to_string(line.count);
    ++r;
  }
  list.grid.setFixedRows(1);
  list.Caption = "找不到條碼";
  list.title.Caption =
      "貨量: " + std::to_string(unmatched.lines.size()) + " 數量: " + std::to_string(unmatched.pieces);
  list.ShowModal();
}

void TProductStockReportForm::readButtonClick(TObject*) {
  // The differences are booked on one branch, so "所有" (0) cannot be counted.
  if (branchOid() == 0) {
    showMessageBox("盤點必須選擇分店", this);
    if (branch.Enabled && branch.CanFocus()) branch.SetFocus();
    return;
  }
  // The differences are booked onto the stock of now: the stock take
  // counts against the stock of the present moment, whatever the date box
  // says.
  dbDateTime to = dbDateTime::currentDate();
  to.setTimeOfDay("23:59");
  // The report itself is asked for with the current moment; the date box is set along with it
  // because printTitles prints its date.
  toDate.setDateTime(toTDateTime(to));
  Unmatched unmatched;
  std::vector<CountLine> lines;
  const std::string reader = readerPath();
  std::error_code ec;
  // Without the reader program, or when the user says no, the counts come from the terminal's
  // count list instead.
  if (std::filesystem::is_regular_file(reader, ec) && askYesNo("是否用盤點機IR_Read.exe讀取?", this)) {
    const std::string data = clientStartDirectory + "/data.txt";
    // A data.txt of an earlier run is removed first, so that the check after the reader can tell
    // whether this run wrote one.
    std::filesystem::remove(data, ec);
    runProgramAndWait(reader);
    // Asked for only after the reader has ended, so that the counts meet the stock as it is then.
    if (!runReport(dbDateTime::current())) return;
    prepareStockTake();
    if (!std::filesystem::exists(data, ec)) {
      showMessageBox("找不到檔案 '" + data + "'.", this);
      // The grid stays in its stock take layout with all counts at 0. runReport has hidden the
      // adjustment button, so these differences cannot be booked.
      return;
    }
    std::string error;
    // A file with a bad line is used not at all.
    if (!readCountFile(data, lines, error)) {
      showMessageBox(error, this);
      return;
    }
  } else {
    {
      TStockTakeForm counts(this);
      if (counts.ShowModal() != mrOk) return;
    }
    if (!runReport(dbDateTime::current())) return;
    prepareStockTake();
    // The form only says whether to go on; the counts themselves are taken from storedCounts.
    lines = storedCounts();
  }
  applyCounts(lines, unmatched);
  showUnmatched(unmatched);
  totalStockTake();
  adjButton.Visible = true;
  // adjButtonClick reads the branch again when it books. The box is locked so that the differences
  // cannot land on a branch other than the one counted.
  branch.Enabled = false;
}

void TProductStockReportForm::adjButtonClick(TObject*) {
  if (!stockTake_ || !adjButton.Visible) return;
  if (!askYesNo("是否自動調整庫存數量?", this)) return;
  // One adjustment per stock take.
  adjButton.Visible = false;
  // One record serves all rows; only the product and the quantity change inside the loop.
  Stock s;
  s.transDate = dbDateTime::current();
  s.employee = dbReference<Employee>(static_cast<oid_t>(currentEmployeeOid));
  s.branch = dbReference<Branch>(static_cast<oid_t>(branchOid()));
  s.cancel = false;
  s.remark = "盤點自動調整";
  const int last = grid.RowCount() - 1;
  for (int r = 1; r < last; ++r) {
    // The text can be compared directly: the difference cells are written with std::to_string, so
    // no difference is exactly "0".
    if (grid.cell(colValue, r) == "0") continue;
    s.product = dbReference<Product>(static_cast<oid_t>(std::atoi(grid.cell(colOid, r).c_str())));
    // The signed difference is sent, not the counted quantity: -3 for 7 counted against 10.
    s.quantity = static_cast<std::int32_t>(wholeOf(grid.cell(colValue, r)));
    putString(*connection, "Stock");
    writeRecord(s, *connection);
    if (!orders::exchange(*connection, INSERT)) {
      // A broken link refuses every later row as well: said once.
      showMessageBox(connectionMessage, this);
      return;
    }
    // Starts as refused, so that an answer that cannot be read counts as a row not booked.
    std::int32_t status = STATUS_REFUSED;
    try {
      status = getValue<std::int32_t>(*connection);
    } catch (const LinkError&) {
    }
    if (status < STATUS_DONE) {
      showMessageBox(grid.cell(colBarcode, r) + "無法加入.", this);
      // A refused row keeps its difference on screen, and the rows after it are still sent.
      continue;
    }
    // The booked row now shows the counted quantity as its stock and no difference left.
    grid.Cells[colQuantity][r] = grid.cell(colCounted, r);
    grid.Cells[colValue][r] = "0";
    grid.Cells[colDifferenceValue][r] = "0";
  }
  grid.Cells[colQuantity][last] = grid.cell(colCounted, last);
  grid.Cells[colValue][last] = "0";
  grid.Cells[colDifferenceValue][last] = "0";
}

// ---- printing -------------------------------------------------------------------------

void TProductStockReportForm::printTitles(std::string& line2, std::string& line3) {
  line2 = branch.Text() + " --- " + Caption;
  line3 = "截至 " + shortDate(fromTDateTime(toDate.DateTime()));
}

bool TProductStockReportForm::layOutPrint(TPrintPreviewForm& preview) {
  // When no pictures are wanted, the base class lays out the grid as for the other reports.
  if (!wantsPictures("stock.fr3")) return TReportFormBase::layOutPrint(preview);
  // The product rows with their pictures, the totals row left out.
  TFRStockForm pictures(this);
  printPictures(pictures, colQuantity, colValue);
  return false;
}

// ---- the branch report's opener -------------------------------------------------------

void registerStockReportForm() {
  offerReportScreen(ReportScreen::stock, [](const ReportScreenOpening& o) {
    TProductStockReportForm form(o.owner);
    // Must be set before ShowModal: FormShow loads the categories over it, and without it lists
    // only "所有".
    form.connection = o.connection;
    form.branch.Items = {"所有"};
    // The names must follow the order of branchOids, as branchOid maps by position: branchIndex 2
    // becomes item 3, which gives branchOids[2].
    form.branch.Items.insert(form.branch.Items.end(), o.branchNames.begin(), o.branchNames.end());
    // The same branch as there; "所有" when none is chosen there.
    form.branch.setItemIndex(o.branchIndex >= 0 ? o.branchIndex + 1 : 0);
    form.branch.Enabled = o.branchEnabled;
    form.ShowModal();
  });
}
