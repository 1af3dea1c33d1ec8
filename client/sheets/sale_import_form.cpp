/*
 * Turns sales lines of a workbook into orders on the server, with the grid's cells carrying the
 * state from step to step. The import fills the rows, the check asks the server about them and
 * writes product number, price and status back, and the upload builds orders from those cells. The
 * buttons keep this order: an import enables the check, and a check without errors enables the
 * upload. Requests share one connection: each is written field by field and sent, and its answer
 * is read in the same field order.
 */
#include "client/sheets/sale_import_form.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

#include "client/forms/list_form_base.h"
#include "client/orders/core/link_exchange.h"
#include "client/orders/core/money.h"
#include "client/orders/face_startup.h"
#include "client/orders/core/order.h"
#include "client/orders/order_screen.h"
#include "client/orders/sales_screen.h"
#include "client/session/session.h"
#include "common/grid_import.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "common/jov_excel.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"
#include "link/message/message.h"
#include "link/records/product_lookup.h"
#include "link/records/sales_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr const char* kNotUploaded = "未上傳";
constexpr const char* kCanUpload = "可以上傳";
constexpr const char* kBadDate = "日期錯誤";
constexpr const char* kBadBarcode = "貨品條碼錯誤";
constexpr const char* kShort = "數量不足";
constexpr const char* kBadQuantity = "數量錯誤";

// Compares with a to z directly, so the result does not depend on the locale: "ab-12x" becomes
// "AB-12X".
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A whole number of a quantity cell; none when it is not one.
std::optional<std::int32_t> wholeOf(const std::string& text) {
  try {
    // Blanks around the number are cut first. The exception becomes an empty optional, so callers
    // can tell an unreadable quantity from 0.
    return parseIntText(trimmedText(text));
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<dbDateTime> saleImportDate(const std::string& text) {
  // Only the first eight characters are read, so "20240229 10:00" still gives its date. The test
  // also keeps text[at] below inside the string.
  if (text.size() < 8) return std::nullopt;
  int parts[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  std::size_t at = 0;
  // The position runs on across the three parts, while widths says how many digits each takes:
  // "20240229" gives 2024, 2 and 29.
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < widths[p]; ++i, ++at) {
      const char c = text[at];
      if (c < '0' || c > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  const int year = parts[0], month = parts[1], day = parts[2];
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it is used as an index into the table. February counts 29 days
  // here; the leap-year test below then refuses 20230229 and lets 20240229 pass.
  if (year < 1901 || month < 1 || month > 12 || day < 1 || day > days[month - 1]) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  const dbDateTime date = dbDateTime::fromDate(year, month, day);
  if (!date.isSet()) return std::nullopt;
  return date;
}

TSaleImportForm::TSaleImportForm(TComponent* owner) : TForm(owner) {
  Name = "SaleImportForm";
  Caption = "銷售匯入表格";
  setClientSize(900, 600);
  KeyPreview = true;
  kit::dock(topPanel, TAlign::alTop, 56);
  kit::label(branchLabel, topPanel, "分店:", 8, 18);
  kit::place(branch, topPanel, 48, 12, 140, 28);
  branch.Style = TComboBoxStyle::csDropDownList;
  kit::Row(topPanel, 200, 8, 40, 4)
      .add(importButton, 100)
      .add(checkButton, 70)
      .add(uploadButton, 70)
      .add(exportButton, 100)
      .add(printButton, 70)
      .add(closeButton, 90);
  kit::place(ProgressBar1, topPanel, 760, 16, 130, 20);
  ProgressBar1.Visible = false;
  kit::dock(grid, TAlign::alClient);
  // The columns stand in the order of the Column enum, by which cells are addressed. The last two
  // get width 0: they carry the results of the check for the upload.
  kit::setColumns(grid, {{"貨品條碼", 100},
                         {"日期", 100},
                         {"數量", 100},
                         {"單價", 100},
                         {"狀況", 300},
                         {"Product", 0},
                         {"Price", 0}});
  grid.setRowCount(1);
  grid.setFixedRows(0);
  grid.setFixedCols(0);
  grid.Options |= goRowSelect;
  grid.Options |= goColSizing;

  using Self = TSaleImportForm;
  importButton.Caption = "匯入Excel檔";
  checkButton.Caption = "核對";
  uploadButton.Caption = "上傳";
  importButton.OnClick = std::bind_front(&Self::importButtonClick, this);
  checkButton.OnClick = std::bind_front(&Self::checkButtonClick, this);
  uploadButton.OnClick = std::bind_front(&Self::uploadButtonClick, this);
  kit::bindAction(exportAction, "匯出Excel檔", nullptr, std::bind_front(&Self::exportActionExecute, this));
  kit::bindAction(printAction, "列印", nullptr, std::bind_front(&Self::printActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&Self::helpActionExecute, this));
  kit::bindAction(closeAction, "離開 Esc", "Esc", std::bind_front(&Self::closeActionExecute, this));
  exportButton.setAction(&exportAction);
  printButton.setAction(&printAction);
  closeButton.setAction(&closeAction);
  // There is nothing to check, upload or export yet. An import switches the check on; the export
  // waits for a check or an upload.
  checkButton.Enabled = false;
  uploadButton.Enabled = false;
  exportAction.setEnabled(false);
  OpenDialog1.Filter = kWorkbookOpenFilter;
  OpenDialog1.DefaultExt = ".xls";
  SaveDialog2.Filter = "Excel File|*.xls";
  SaveDialog2.DefaultExt = ".xls";
  OnShow = std::bind_front(&Self::FormShow, this);
}

TSaleImportForm::~TSaleImportForm() = default;

// branchOids runs parallel to the items of the branch box, so the chosen index finds the number. 0
// means that no branch is chosen or that the index has no number.
std::int32_t TSaleImportForm::branchOid() const {
  const int i = branch.ItemIndex();
  return i >= 0 && i < static_cast<int>(branchOids.size()) ? branchOids[static_cast<std::size_t>(i)] : 0;
}

// Refills the branch box from the server whenever the form is shown, then preselects the session's
// branch.
void TSaleImportForm::FormShow(TObject*) {
  branch.Items.clear();
  branchOids.clear();
  if (connection != nullptr) {
    WWWconnection& con = *connection;
    putString(con, "Branch");
    if (orders::exchange(con, LISTRECORD)) {
      try {
        const std::int32_t n = getValue<std::int32_t>(con);
        for (std::int32_t i = 0; i < n; ++i) {
          branchOids.push_back(getValue<std::int32_t>(con));
          // The texts before and after the displayed one are read and dropped: the fields must be
          // taken in order, or the next number would be read from the wrong place.
          getString(con);
          branch.Items.push_back(getString(con));
          getString(con);
        }
      } catch (const LinkError&) {
      }
    }
  }
  // The session's branch index is used as a position in this list. An index outside it selects the
  // first branch, and an empty list selects nothing.
  const int mainIndex = sessionLink() != nullptr ? sessionLink()->branchIndex() : -1;
  branch.setItemIndex(branch.Items.empty()                                   ? -1
                      : mainIndex >= 0 && mainIndex < static_cast<int>(branch.Items.size()) ? mainIndex
                                                                                            : 0);
}

// ---- import ----------------------------------------------------------------------------------

void TSaleImportForm::importButtonClick(TObject*) {
  if (!OpenDialog1.Execute()) return;
  const std::string path = OpenDialog1.FileName;
  // Counts the filled barcode cells from sheet row 2 down to the first empty one: rows 2 to 4
  // filled and row 5 empty give 3. Lines below a gap are not read.
  int count = 0;
  try {
    BusyCursor busy;
    TJovExcel excel(path);  // a file that cannot be read is said, with its name
    excel.setVisible(false);
    while (!excel.getCellText(1, count + 2).empty()) ++count;
    ProgressBar1.Position = 0;
    ProgressBar1.Visible = true;
    // Row 0 is kept for the titles, so grid row j takes sheet row j + 1.
    grid.setRowCount(count + 1);
    for (int j = 1; j <= count; ++j) {
      for (int c = 0; c < 4; ++c) grid.Cells[c][j] = excel.getCellText(c + 1, j + 1);
      grid.Cells[cBarcode][j] = upper(grid.cell(cBarcode, j));
      grid.Cells[cStatus][j] = kNotUploaded;
      // The grid's rows are used again by a later import; without this the product number and
      // price of an earlier check would stay on a new line.
      grid.Cells[cProduct][j] = "";
      grid.Cells[cBranchPrice][j] = "";
      ProgressBar1.Position = j * 100 / count;
    }
    ProgressBar1.Visible = false;
    // The title row is fixed only when a data row stands below it.
    if (grid.RowCount() > 1) grid.setFixedRows(1);
    checkButton.Enabled = true;
    // New lines are not checked yet: they cannot be uploaded.
    uploadButton.Enabled = false;
    excel.closeWorkbook();
    excel.quit();
  } catch (const std::runtime_error& e) {
    showMessageBox(e.what(), this);
    return;
  }
  // Shown outside the block, when the busy cursor object and the workbook object are already
  // destroyed.
  showMessageBox(std::to_string(count) + "資料已成功由" + path + "輸入, 請按[核對]核對條碼和數量.", this);
}

// ---- check -----------------------------------------------------------------------------------

void TSaleImportForm::checkButtonClick(TObject*) {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  const std::int32_t branchId = branchOid();
  const int decimals = orders::terminalOrderSettings().decimals;
  int errors = 0;
  ProgressBar1.Position = 0;
  ProgressBar1.Visible = true;
  const int rows = grid.RowCount();
  for (int r = 1; r < rows; ++r) {
    ProgressBar1.Position = r * 100 / rows;
    grid.Cells[cStatus][r] = kCanUpload;
    // Replaces the good status set just above and counts the row. At most one call is reached per
    // row, so errors is the number of failed rows.
    auto fail = [&](const char* status) {
      grid.Cells[cStatus][r] = status;
      ++errors;
    };
    // An empty date is accepted below row 1, where the row joins the order above it. Row 1 has no
    // such order and must be dated.
    if ((r == 1 || !grid.cell(cDate, r).empty()) && !saleImportDate(grid.cell(cDate, r))) {
      fail(kBadDate);
      continue;
    }
    putString(con, "BS");
    putValue<std::int32_t>(con, branchId);
    putString(con, grid.cell(cBarcode, r).c_str());
    // Stays at this value when sending, receiving or reading fails, so the row then goes on to the
    // held-order request like an unknown barcode.
    std::int32_t n = STATUS_REFUSED;
    ProductLookup found;
    if (sendCommand(con, SELECT) && receiveMessage(con)) {
      try {
        n = getValue<std::int32_t>(con);
        if (n == 1) readProductLookupRecord(found, con);
      } catch (const LinkError&) {
        n = STATUS_REFUSED;
      }
    }
    const std::optional<std::int32_t> quantity = wholeOf(grid.cell(cQuantity, r));
    if (n == 1) {
      grid.Cells[cProduct][r] = std::to_string(found.oid);
      const std::string price = orders::formatNumber(orders::Money::fromWire(found.price, decimals), decimals);
      // A unit price of exactly "-1" is replaced by the server's price; other texts stay as the
      // workbook had them.
      if (grid.cell(cPrice, r) == "-1") grid.Cells[cPrice][r] = price;
      grid.Cells[cBranchPrice][r] = price;
      // An unreadable quantity must leave the row here, because the next test uses the number
      // itself.
      if (!quantity) {
        fail(kBadQuantity);
        continue;
      }
      // With 5 in stock a quantity of 5 passes and 6 fails, unless the system option allows
      // negative stock.
      if (*quantity > found.quantity && !currentSystemOption->allowNegative) fail(kShort);
      continue;
    }
    // No product, or several of that barcode: only a held order's barcode
    // passes.
    grid.Cells[cProduct][r] = "0";
    putString(con, "TO_B");
    putString(con, grid.cell(cBarcode, r).c_str());
    std::int32_t held = STATUS_REFUSED;
    if (sendCommand(con, LISTRECORD) && receiveMessage(con)) {
      try {
        held = getValue<std::int32_t>(con);
      } catch (const LinkError&) {
        held = STATUS_REFUSED;
      }
    }
    // Only a refusal, or an answer that could not be had, fails the barcode. An empty quantity is
    // accepted for a held order, since the upload does not read the quantity of such a row.
    if (held == STATUS_REFUSED) fail(kBadBarcode);
    else if (!grid.cell(cQuantity, r).empty() && !quantity) fail(kBadQuantity);
  }
  // Enabled with or without errors, so that failed lines can be written out together with their
  // status.
  exportAction.setEnabled(true);
  ProgressBar1.Visible = false;
  if (errors == 0) {
    uploadButton.Enabled = true;
    showMessageBox("可以按[上傳]鈕上傳.", this);
  } else {
    showMessageBox(std::to_string(errors) + "個資料核對失敗, 可以匯出修改後再匯入.", this);
  }
}

// ---- upload ----------------------------------------------------------------------------------

bool TSaleImportForm::sendOrder(TSalesScreen& screen, int firstRow, int endRow) {
  orders::OrderCore& core = screen.core();
  orders::Order& o = screen.order();
  screen.takeHeader();
  // The server numbers every uploaded order.
  o.id.clear();
  // Branch and employee are set after takeHeader, so these values stand whatever the header gave.
  o.branch = branchOid();
  o.employee = currentEmployeeOid;
  std::string answer;
  bool stored = false;
  // When the totals cannot be computed nothing is sent, and the rows show the quantity message.
  if (!core.computeTotals()) {
    answer = kBadQuantity;
  } else {
    SO record;
    core.fillSO(record);
    record.oid = 0;
    record.id = 0;
    record.cancel = false;
    record.branch = dbReference<Branch>(static_cast<oid_t>(branchOid()));
    WWWconnection& con = *connection;
    core.putOrderRequest(con, record);
    if (!sendCommand(con, INSERT) || !receiveMessage(con)) {
      // The received message is read again from its start. If it holds a refusal, the server's own
      // text replaces the general message; if it cannot be read, the general message stays.
      con.receivePosition = 0;
      answer = "Server disconnected.";
      try {
        if (getValue<std::int32_t>(con) == STATUS_REFUSED) answer = getString(con);
      } catch (const LinkError&) {
      }
    } else {
      try {
        const std::int32_t r = getValue<std::int32_t>(con);
        // A status below STATUS_DONE is followed directly by its text. Otherwise a number stands
        // between the two and must be read off first.
        if (r < STATUS_DONE) {
          answer = getString(con);
        } else {
          getValue<std::int32_t>(con);
          answer = getString(con);
          // Set only after the whole answer has been read, so an answer that breaks off does not
          // count as stored.
          stored = true;
        }
      } catch (const LinkError&) {
        answer = "Server disconnected.";
      }
    }
  }
  for (int r = firstRow; r < endRow; ++r) grid.Cells[cStatus][r] = answer;
  return stored;
}

// Goes through the rows once, gathers lines on the screen and sends an order when the next one
// begins or the grid ends. The variable first holds the row where the open order began, or -1
// while no order with a readable date is open.
void TSaleImportForm::uploadButtonClick(TObject*) {
  if (connection == nullptr) return;
  importButton.Enabled = false;
  // The main order screen, made as the seat map makes it, for the
  // logged-in employee at the chosen branch; it is never shown.
  const std::unique_ptr<OrderScreen> made = makeOrderScreen(OrderScreenKind::sales, this);
  auto* const form = made != nullptr ? dynamic_cast<TSalesScreen*>(&made->form()) : nullptr;
  if (form == nullptr) return;
  TSalesScreen& screen = *form;
  screen.prepareOpening(sessionLink() != nullptr ? sessionLink()->branchIndex() : 0);
  // The session's branch given to prepareOpening is replaced by the one chosen on this form. The
  // items are copied first, so that the same index means the same branch.
  screen.branch.Items = branch.Items;
  screen.branch.setItemIndex(branch.ItemIndex());
  screen.branchId = branchOid();
  screen.clearOrder();
  const int rows = grid.RowCount();
  // Only lines of stored orders count as uploaded.
  int uploaded = 0;
  int first = -1;
  for (int r = 1; r < rows; ++r) {
    if (beginsOrder(r)) {
      if (first > 0) {
        // With 6 grid rows and dates in rows 1 and 4, row 4 sends rows 1 to 3 and counts 3; the
        // call after the loop sends rows 4 and 5 and counts 2.
        if (sendOrder(screen, first, r)) uploaded += r - first;
        screen.clearOrder();
      }
      // No order is open until the new date is read. With a bad date this stays -1, so the undated
      // rows below are marked too and do not join the previous order.
      first = -1;
      const std::optional<dbDateTime> date = saleImportDate(grid.cell(cDate, r));
      if (!date) {
        grid.Cells[cStatus][r] = kBadDate;
        continue;
      }
      screen.transDate.setDateTime(toTDateTime(*date));
      first = r;
    }
    if (first < 0) {
      // A row of an order whose date could not be read.
      grid.Cells[cStatus][r] = kBadDate;
      continue;
    }
    orders::Order& o = screen.order();
    // The check wrote "0" where the barcode did not give exactly one product; such a row is
    // entered as a held order.
    if (grid.cell(cProduct, r) != "0") {
      orders::OrderLine line;
      line.product = std::atoi(grid.cell(cProduct, r).c_str());
      // Lines are numbered from 1 in the order of the rows: the first line of an empty order gets
      // 1.
      line.item = static_cast<std::int32_t>(o.lines.size()) + 1;
      line.quantity = wholeOf(grid.cell(cQuantity, r)).value_or(0);
      try {
        line.price = orders::Money::parse(trimmedText(grid.cell(cPrice, r)));
      } catch (const std::exception&) {
        // A price that cannot be parsed gives a default Money and does not stop the upload.
        line.price = orders::Money();
      }
      line.actualPrice = line.listPrice = line.price;
      line.barcode = grid.cell(cBarcode, r);
      o.lines.push_back(line);
    } else {
      // A held order joins the order once, by its barcode; the core
      // refuses the same held order twice.
      screen.takeHeader();
      // Makes the last line current before the barcode is entered; an order without lines gets -1.
      o.currentLine = static_cast<int>(o.lines.size()) - 1;
      screen.showEntry(screen.core().enterHeldOrder(grid.cell(cBarcode, r), screen.entryPlace(false)));
    }
  }
  // No dated row follows the last order, so the loop cannot send it.
  if (first > 0 && sendOrder(screen, first, rows)) uploaded += rows - first;
  // Stays off until a check passes again, so a second click does not send the same rows twice.
  uploadButton.Enabled = false;
  showMessageBox(std::to_string(uploaded) + "個資料成功上傳.", this);
  exportAction.setEnabled(true);
}

// ---- export, print, help, close --------------------------------------------------------------

void TSaleImportForm::exportActionExecute(TObject*) {
  if (grid.RowCount() <= 1) {
    showMessageBox("沒有資料.", this);
    return;
  }
  if (!SaveDialog2.Execute()) return;
  const std::string path = SaveDialog2.FileName;
  if (!mayReplaceFile(path, this)) return;
  {
    BusyCursor busy;
    TJovExcel excel(path);
    excel.startApplication();
    excel.addWorkbook();
    excel.setVisible(false);
    for (int r = 0; r < grid.RowCount(); ++r) {
      // Stops at the status, so the two columns of check results are left out. The first four land
      // in columns 1 to 4, where an import reads them, and a new import ignores the status in
      // column 5.
      for (int c = 0; c <= cStatus; ++c) excel.setCellValue(c + 1, r + 1, grid.cell(c, r));
    }
    try {
      excel.save(path);
    } catch (const std::exception& e) {
      // Excel is ended on this path too, before the message waits for the user.
      excel.quit();
      showMessageBox(e.what(), this);
      return;
    }
    excel.quit();
  }
  // The title row is not counted among the lines.
  if (askYesNo(std::to_string(grid.RowCount() - 1) + "資料已成功輸出到" + path + ", 開啟嗎?", this))
    openDocumentIfExists(path);
}

void TSaleImportForm::printActionExecute(TObject*) {
  printGridPreview(this, grid, shopName, Caption, "", lastTextColumn, 130);
}

void TSaleImportForm::helpActionExecute(TObject*) {
  openDocumentIfExists(clientStartDirectory + "/client_help/saleImport.htm");
}

void TSaleImportForm::closeActionExecute(TObject*) { ModalResult = mrCancel; }

void openSaleImport(TComponent* owner, WWWconnection* connection) {
  TSaleImportForm form(owner);
  // Must be set before ShowModal, since FormShow loads the branches over it. The form is local and
  // ends when the dialog closes.
  form.connection = connection;
  form.ShowModal();
}
