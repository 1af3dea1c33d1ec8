/*
 * A purchase order to a supplier is edited here as a header and a grid of product lines, on top of
 * the shared supplier lines form. The constructor sets up the grid, and the other methods address
 * its cells by column index. Header and lines travel separately over the form's connection:
 * getRecord and putRecord carry the header, while loadLines fetches the rows of a stored order.
 * Lines can also be taken from a shortage report for the chosen supplier. Saving sends nothing
 * itself: it checks and sums the lines, then closes the form with mrOk.
 */
#include "client/stock/purchase_form.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "client/catalogue/product_list_form.h"
#include "client/forms/list_form.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "link/message/report_codes.h"
#include "link/records/product_lookup.h"
#include "link/records/stock_orders.h"
#include "ui/form_kit.h"

using namespace ui;
using orders::Money;

namespace {

// The branch whose stock and label prices the order shows: the logged-in
// branch, or the first branch for an employee of every branch.
std::int32_t orderBranch() {
  if (currentBranch.record.oid != 0) return currentBranch.record.oid;
  // With no branch listed the result is 0; front() on an empty container would be undefined.
  return branchOids.empty() ? 0 : branchOids.front();
}

}  // namespace

TPurchaseForm::TPurchaseForm(TComponent* owner, TProductListForm* list) : TSupplierLinesForm(owner, list) {
  using Self = TPurchaseForm;
  Name = "PurchaseForm";
  Caption = "採購單";
  helpPage = "/client_help/purchase.htm";
  noteBranch = orderBranch();
  idLabel.Caption = "採購編號:";
  transDateLabel.Caption = "採購日期:";
  transDate.Enabled = false;
  remarkLabel.Caption = "採購號碼:";
  kit::label(deliveryDateLabel, headerPanel, "送貨日期:", 560, 12);
  kit::place(deliveryDate, headerPanel, 640, 8, 160, 28);
  // A new order starts with the present moment as its delivery date; recordToForm replaces it with
  // the stored one.
  deliveryDate.setDateTime(Now());
  kit::place(importButton, headerPanel, 540, 98, 90, 28);
  kit::place(monthLackButton, headerPanel, 636, 98, 90, 28);
  importButton.Caption = "缺貨匯入";
  monthLackButton.Caption = "月缺匯入";
  importButton.Visible = monthLackButton.Visible = false;
  importButton.OnClick = std::bind_front(&Self::importButtonClick, this);
  monthLackButton.OnClick = std::bind_front(&Self::monthLackButtonClick, this);
  insertProductButton.Caption = "加入貨品";
  // The two import buttons stay hidden until a supplier has been chosen, because importShortage
  // sends supplierOid with its request. A cancelled choice leaves them as they were.
  searchButton.OnClick = [this](TObject*) {
    if (!chooseSupplier()) return;
    importButton.Visible = monthLackButton.Visible = true;
  };

  // The column order is relied on by index elsewhere: 0 holds the product's oid, lineSummed fills
  // 8 to 11, the header sort treats 4 to 10 as numbers, and printing lists 5 to 11. Moving or
  // inserting a column means changing all of these, and greyColumns too.
  kit::setColumns(grid, {{"ID", 1},
                         {"貨品編號", 100},
                         {"項目名稱", 200},
                         {"摘要", 100},
                         {"數量", 50},
                         {"採購價", 80},
                         {"金額", 80},
                         {"單價成本", 80},
                         {"現存量", 50},
                         {"已採購", 50},
                         {"今月售", 50},
                         {"最平供應商", 80}});
  grid.setRowCount(16);
  grid.setFixedRows(1);
  greyColumns = {2, 6, 7, 8, 9, 10, 11};
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&Self::saveActionExecute, this));
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  grid.OnDblClick = std::bind_front(&Self::gridDblClick, this);
  // This handler takes presses on the header row for sorting and hands all others to
  // gridMouseDown, so the line form's own mouse handling still runs.
  grid.OnMouseDown = std::bind_front(&Self::purchaseGridMouseDown, this);
  OnShow = std::bind_front(&Self::FormShow, this);
}

// ---- showing ----------------------------------------------------------------------------

void TPurchaseForm::FormShow(TObject*) {
  showMode({&searchButton});
  // This comes after showMode, which is handed the same button, so that hiding it has the last
  // word once lines were imported for the supplier.
  if (supplierKept_) searchButton.Visible = false;
  remark.Enabled = editMode();
}

// ---- the record -------------------------------------------------------------------------

void TPurchaseForm::formToRecord(Purchase& r) {
  startFill();
  r.transDate = fromTDateTime(transDate.DateTime());
  r.deliveryDate = fromTDateTime(deliveryDate.DateTime());
  r.supplier = dbReference<Supplier>(static_cast<oid_t>(supplierOid));
  r.remark = keep(remark.Text());
  r.remark2 = keep(remark2.Text());
  r.ratio = parseAmount(ratio.Text());
}

// The order's id is not shown here but by getRecord. The employee is only displayed: formToRecord
// does not read it back.
void TPurchaseForm::recordToForm(const Purchase& r) {
  remark.setText(r.remark);
  remark2.setText(r.remark2);
  transDate.setDateTime(toTDateTime(r.transDate));
  deliveryDate.setDateTime(toTDateTime(r.deliveryDate));
  ratio.setText(plainNumber(r.ratio));
  showSupplier(static_cast<std::int32_t>(r.supplier.getOid()));
  showEmployee(static_cast<std::int32_t>(r.employee.getOid()));
}

void TPurchaseForm::putRecord(WWWconnection& con) {
  Purchase r;
  formToRecord(r);
  writeRecord(r, con);
}

void TPurchaseForm::getRecord(WWWconnection& con) {
  Purchase r;
  readRecord(r, con);
  id.setText(std::to_string(r.id));
  recordToForm(r);
}

// The record name and the order's oid must be put before sendCommand, in this order. A failed send
// or receive leaves the grid untouched, and a reply without lines skips the summing.
void TPurchaseForm::loadLines(std::int32_t orderOid) {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "PurchaseItem");
  putValue(con, orderOid);
  if (!sendCommand(con, LISTRECORD) || !receiveMessage(con)) return;
  readLineRows(con);
  if (grid.RowCount() > 1) sumLines();
  if (supplierOid != 0) showSupplier(supplierOid);
}

// ---- lines ------------------------------------------------------------------------------

std::int64_t TPurchaseForm::scannedQuantity(const ProductLookup& found) const {
  // A scanned product starts at its minimum order, so a minimum of 12 gives a line of 12; a
  // minimum of 0 gives 1.
  return found.miniOrder != 0 ? found.miniOrder : 1;
}

// A picked product starts at its month's sales: "35" gives 35. The test is on the text, so only an
// empty text or exactly "0" becomes "1".
std::string TPurchaseForm::pickedQuantity(const PickedProduct& picked) const {
  return picked.monthSale.empty() || picked.monthSale == "0" ? "1" : picked.monthSale;
}

std::string TPurchaseForm::scannedStock(const ProductLookup& found) const {
  return "貨品庫存量: " + quantityText(found.quantity) + " 採購量: " + std::to_string(found.purchase);
}

std::string TPurchaseForm::pickedStock(const PickedProduct& picked) const {
  std::string stock = picked.stock;
  try {
    // A stock text that is no whole number is shown just as the picker gave it.
    stock = quantityText(parseIntText(stock));
  } catch (const EConvertError&) {
  }
  return "貨品庫存量: " + stock + " 採購量: " + picked.purchase;
}

// Asks the server for the product's four purchase figures, using the oid in column 0, and shows
// them in columns 8 to 11. Any status but STATUS_DONE leaves the row as it was.
void TPurchaseForm::lineSummed(int row) {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "ProductPurchase");
  putValue(con, static_cast<std::int32_t>(std::atoi(grid.cell(0, row).c_str())));
  if (requestStatus(con, SELECT) != STATUS_DONE) return;
  try {
    std::string texts[4];
    // All four texts are read before a cell is written, so a link error halfway cannot leave a row
    // with old and new figures mixed.
    for (std::string& t : texts) t = getString(con);
    for (int i = 0; i < 4; ++i) grid.Cells[8 + i][row] = texts[i];
  } catch (const LinkError&) {
  }
  // "90天內沒有入貨." is wider than the cheapest supplier's column and is
  // drawn flush right: the column grows rather than losing the "9".
  kit::fitColumnsToText(grid);
}

// An empty result means no fault. Zero is refused as well as negative quantities. The row index
// serves as the line number shown, since row 0 is the header.
std::string TPurchaseForm::quantityFault(int row, std::int64_t quantity) const {
  return quantity > 0 ? std::string() : "第 " + std::to_string(row) + " 行的數量不能少於0.";
}

bool TPurchaseForm::sumLines() {
  std::int64_t quantity = 0;
  Money amount;
  // When the rows cannot be summed the totals keep their former values, and the false result stops
  // saveActionExecute from closing the form.
  if (!sumRows(quantity, amount)) return false;
  showTotals(quantity, amount);
  return true;
}

void TPurchaseForm::gridDblClick(TObject*) {
  const int row = currentRow;
  if (row < 1 || row >= grid.RowCount() || grid.cell(0, row).empty()) return;
  if (TProductListForm* list = productList()) list->editProduct(std::atoi(grid.cell(0, row).c_str()), -1);
}

// A press on a column heading sorts the lines by that column, in ascending order. Only the first
// lineCount() rows take part; rows below them stay in place.
void TPurchaseForm::purchaseGridMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
  int col = -1, row = -1;
  grid.MouseToCell(x, y, col, row);
  if (row != 0 || col < 0) {
    gridMouseDown(sender, button, shift, x, y);
    return;
  }
  const int lines = lineCount();
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= lines; ++r) rows.push_back(grid.rowTexts(r));
  // Numeric columns are compared by value, as text order would put "10" before "9". The remaining
  // columns, the product number among them, are compared as text.
  const bool numeric = col >= 4 && col <= 10;
  auto number = [](const std::string& text) {
    try {
      return parseAmount(text);
    } catch (const EConvertError&) {
      // A cell that is empty or unreadable counts as 0, so one bad text cannot break off the sort.
      return 0.0;
    }
  };
  // Being stable, the sort keeps the earlier order among equal cells: sorting by product number
  // and then by supplier leaves each supplier's products in number order.
  std::ranges::stable_sort(rows, [&](const auto& a, const auto& b) {
    const std::string& x = a[static_cast<std::size_t>(col)];
    const std::string& y = b[static_cast<std::size_t>(col)];
    return numeric ? number(x) < number(y) : x < y;
  });
  for (int r = 1; r <= lines; ++r) {
    // Whole rows are written back, including the narrow oid column, so each line keeps its own
    // product.
    for (int c = 0; c < grid.ColCount(); ++c) grid.Cells[c][r] = rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c)];
  }
  grid.Invalidate();
}

// ---- saving and printing ----------------------------------------------------------------

void TPurchaseForm::saveActionExecute(TObject*) {
  // The action also answers to F2, so a hidden button has to block the key here too.
  if (!saveButton.Visible) return;
  if (!checkHeader() || !checkLines()) return;
  cutAtFirstEmptyRow();
  grid.EditorMode = false;
  if (sumLines()) ModalResult = mrOk;
}

void TPurchaseForm::printActionExecute(TObject*) {
  if (!printButton.Visible) return;
  if (grid.RowCount() <= 1) {
    showMessageBox("請先輸入貨品.", this);
    return;
  }
  const bool withCosts = currentSystemOption->poPrintCost;
  printForm(withCosts, {5, 6, 7, 8, 9, 10, 11}, {&amountLabel, &totalAmount, &costLabel, &totalCost, &supplierLabel, &supplier},
            withCosts);
}

// ---- the shortage lists -----------------------------------------------------------------

void TPurchaseForm::importButtonClick(TObject*) { importShortage(false); }
void TPurchaseForm::monthLackButtonClick(TObject*) { importShortage(true); }

// Fetches the supplier's shortage report, lets the user mark rows in a list, and adds each marked
// row as an order line. An empty report ends here without opening the list.
void TPurchaseForm::importShortage(bool monthSales) {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  const char* code = monthSales ? reportCode("B_LACK_SALE") : reportCode("B_LACK_ALL");
  // A row's texts as the code's reply shape gives them.
  const int texts = replyRowTexts(code);
  putString(con, code);
  putValue(con, supplierOid);
  if (!sendCommand(con, REPORT) || !receiveMessage(con)) return;
  const std::vector<std::vector<std::string>> rows = receiveTextRows(con, texts);
  if (rows.empty()) return;

  TListForm chooser(this);
  chooser.Caption = monthSales ? "月缺總表" : "缺貨總表";
  chooser.WindowState = TWindowState::wsMaximized;
  chooser.title.Caption = "供應商: " + supplier.Text();
  chooser.selectButton.Visible = true;
  chooser.lastLeftColumn = 8;
  chooser.listMode = 1;
  chooser.openProduct = [products = productList()](std::int32_t oid) {
    if (products != nullptr) products->editProduct(oid, -1);
  };
  static constexpr kit::GridColumn shortage[] = {
      {"ID", 0},        {"貨品類別", 100}, {"貨品編號", 80}, {"已採購量", 70}, {"貨品名稱", 200},
      {"摘要一", 100},  {"供應商", 100},   {"採購日期", 80}, {"負責員工", 50}, {"入貨成本", 70},
      {"最小訂量", 70}, {"總存量", 60},    {"缺貨數量", 60}, {"選擇", 50}};
  static constexpr kit::GridColumn monthShortage[] = {
      {"ID", 0},        {"貨品類別", 100}, {"貨品編號", 80}, {"已採購量", 70}, {"貨品名稱", 200},
      {"摘要一", 100},  {"供應商", 100},   {"採購日期", 80}, {"負責員工", 50}, {"入貨成本", 70},
      {"最小訂量", 70}, {"今月銷售", 70},  {"總存量", 70},   {"缺貨數量", 60}, {"選擇", 50}};
  if (monthSales) kit::setColumns(chooser.grid, monthShortage);
  else kit::setColumns(chooser.grid, shortage);
  chooser.grid.setRowCount(static_cast<int>(rows.size()) + 1);
  chooser.grid.setFixedRows(1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    for (int c = 0; c < texts; ++c) chooser.grid.Cells[c][r] = rows[i][static_cast<std::size_t>(c)];
    chooser.grid.Cells[texts][r] = "否";
  }
  if (chooser.ShowModal() != mrOk) return;
  const Money r = rate();
  for (int chosen : chooser.markedRows()) {
    const int row = firstFreeRow();
    // One set of indexes serves both lists because their columns agree from 0 to 10; they differ
    // only from 11 on.
    const std::string minimum = chooser.grid.cell(10, chosen);
    Money cost;
    try {
      cost = Money::parse(chooser.grid.cell(9, chosen));
    } catch (const orders::MoneyTextError&) {
    }
    grid.Cells[0][row] = chooser.grid.cell(0, chosen);
    grid.Cells[1][row] = chooser.grid.cell(2, chosen);
    grid.Cells[colName][row] = chooser.grid.cell(4, chosen);
    grid.Cells[colRemark][row] = chooser.grid.cell(5, chosen);
    grid.Cells[colQuantity][row] = minimum.empty() || minimum == "0" ? "1" : minimum;
    grid.Cells[colPrice][row] = moneyText(cost);
    // The price column keeps the supplier's cost, while the unit cost is that cost times the
    // order's rate: 20 at a rate of 1.5 gives 30.
    grid.Cells[colCost][row] = moneyText(Money::mulDiv(cost, r, Money::whole(1), 4));
    grid.setFixedRows(1);
    // The lines are the supplier's: it can no longer be changed.
    searchButton.Visible = false;
    // FormShow reads this flag, so the supplier button stays hidden when the form is shown again.
    supplierKept_ = true;
  }
  sumLines();
  grid.Invalidate();
}
