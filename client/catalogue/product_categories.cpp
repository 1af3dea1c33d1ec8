/*
 * Edits product categories and their options against the server. The list opens the category form;
 * the category and its points rows wait in the boxes and the points grid until putRecord sends
 * them together, while each change to an option is its own request made at once, and the option
 * grid changes only after the server has accepted it. Option requests need recordOid and
 * connection, so they wait until the category is stored. The dialogs opened from the form share
 * its connection, so replies and requests must not overlap.
 */
#include "client/catalogue/product_categories.h"

#include <cmath>
#include <functional>
#include <vector>

#include "client/orders/core/link_exchange.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "common/typed_number.h"
#include "common/print_preview.h"
#include "schema/order_option.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

std::string number(double x) { return formatDecimals(x, 2); }

}  // namespace

std::int32_t readListedOption(WWWconnection& con, ProductCategoryOption& r, std::deque<std::string>& texts) {
  // r.name is only a pointer into texts. A deque does not move its elements when it grows at the
  // end, so names read earlier stay valid; texts has to outlive r.
  r.name = texts.emplace_back(::getString(con)).c_str();
  const std::int32_t n = getValue<std::int32_t>(con);
  std::string bytes(static_cast<std::size_t>(std::max(0, n)), '\0');
  if (n > 0) getBytes(con, bytes.data(), bytes.size());
  r.uniName.assign(reinterpret_cast<const signed char*>(bytes.data()), bytes.size());
  r.price = getValue<float>(con);
  // The object id lies between the price and the group in the reply, so the reads must keep this
  // order.
  const std::int32_t oid = getValue<std::int32_t>(con);
  r.category = getValue<std::int8_t>(con);
  r.show = getValue<std::uint8_t>(con) != 0;
  return oid;
}


// ---- the option dialog ----

TProductCategoryOptionForm::TProductCategoryOptionForm(TComponent* owner) : TRecordFormBase(owner) {
  Name = "ProductCategoryOptionForm";
  Caption = "貨品類別選項資料";
  helpPage = "/client_help/setting.htm";
  field(nameLabel, "選項名稱:", name_, 24);
  field(priceLabel, "費用:", price, 64, 100);
  field(categoryLabel, "群組:", category, 104, 60);
  category.CharCase = TEditCharCase::ecUpperCase;
  kit::place(show, 160, 144, 60, 24).Caption = "是";
  kit::place(noShow, 230, 144, 60, 24).Caption = "否";
  field(uniNameLabel, "名稱Unicode::", uniName, 180);
  price.setText("0");
  category.setText("0");
  show.setChecked(true);
  require(name_, "請輸入名稱");
  decimalNumber(price);
  wholeNumber(category, -128, 127);
  ActiveControl = &name_;
}

void TProductCategoryOptionForm::putRecord(WWWconnection& con) {
  ProductCategoryOption r;
  formToRecord(r);
  writeRecord(r, con);
}

void TProductCategoryOptionForm::formToRecord(ProductCategoryOption& r) {
  startFill();
  r.name = keep(name_.Text());
  r.price = static_cast<float>(typedAmount(price.Text(), this, true));
  r.category = static_cast<std::int8_t>(numberIn(category));
  r.show = show.Checked();
  // With the box hidden, the record's name units stay as r had them.
  if (uniName.Visible) storeUnits(r.uniName, uniName.Text());
}

void TProductCategoryOptionForm::recordToForm(const ProductCategoryOption& r) {
  name_.setText(r.name);
  price.setText(number(r.price));
  category.setText(std::to_string(r.category));
  show.setChecked(r.show);
  noShow.setChecked(!r.show);
  uniName.setText(unitsOf(r.uniName));
}

void TProductCategoryOptionForm::getRecord(WWWconnection& con) {
  ProductCategoryOption r;
  readRecord(r, con);
  recordToForm(r);
}

// ---- the category dialog ----

TProductCategoryForm::TProductCategoryForm(TComponent* owner) : TCodeRecordForm(owner, "貨品類別名稱:", "貨品類別編號:") {
  Name = "ProductCategoryForm";
  Caption = "貨品類別資料";
  helpPage = "/client_help/setting.htm";
  setClientSize(960, 620);
  field(initLabel, "自動編號字串:", init, 104, 140);
  field(countLabel, "自動編號(0化表不用):", count, 144, 100);
  field(startLabel, "開始時間:", startTime, 184, 80);
  field(endLabel, "結束時間:", endTime, 224, 80);
  count.setText("0");
  startTime.setText("00:00");
  endTime.setText("23:59");
  wholeNumber(count, INT32_MIN, INT32_MAX);
  int top = 264;
  for (auto [box, caption] : {std::pair{&needPO, "需要入貨"}, {&noDiscount, "不再折扣"}, {&hidden, "散叫隱藏"},
                              {&quickSelect, "快速選擇"}}) {
    kit::place(*box, 160, top, 160, 24).Caption = caption;
    top += 28;
  }
  needPO.setChecked(true);
  using Self = TProductCategoryForm;
  kit::place(pointsGroup, 24, 384, 300, 170).Caption = "積分設定";
  kit::place(grid, pointsGroup, 8, 20, 206, 140);
  kit::setColumns(grid, {{"金額", 100}, {"值分", 100}});
  grid.setFixedCols(0);
  // Row 0 is the heading, so RowCount() - 1 is the number of points rows throughout this form.
  grid.setRowCount(1);
  kit::place(insertButton, pointsGroup, 218, 20, 76, 36).Caption = "加入";
  kit::place(updateButton, pointsGroup, 218, 62, 76, 36).Caption = "更改";
  kit::place(deleteButton, pointsGroup, 218, 104, 76, 36).Caption = "刪除";
  insertButton.OnClick = std::bind_front(&Self::insertButtonClick, this);
  updateButton.OnClick = std::bind_front(&Self::updateButtonClick, this);
  deleteButton.OnClick = std::bind_front(&Self::deleteButtonClick, this);
  grid.OnDblClick = std::bind_front(&Self::updateButtonClick, this);
  kit::place(optionGroup, 420, 16, 530, 540).Caption =
      "選項設定 (費用-0.01為全免, 0.01-0.99為折扣比率), [顯示]是在手機點餐";
  kit::place(ogrid, optionGroup, 8, 20, 514, 460);
  // The object id sits in a column one pixel wide: out of the user's way, but there for the
  // requests that read it from cell 0.
  kit::setColumns(ogrid, {{"ID", 1}, {"選項名稱", 300}, {"費用", 100}, {"群組", 50}, {"顯示", 50}});
  ogrid.setFixedCols(0);
  ogrid.setRowCount(1);
  ogrid.Options |= goRowSelect;
  kit::Row(optionGroup, 8, 488, 40)
      .add(XiButton1, 80)
      .add(XiButton3, 80)
      .add(XiButton2, 80)
      .add(upOption, 80)
      .add(nextOption, 80);
  kit::Row(optionGroup, 8, 440, 40).add(importButton, 80).add(copyButton, 80).add(XiButton4, 100);
  // The grid now ends at y 430, which clears the button row placed at 440 over its first height.
  ogrid.Height = 410;
  importButton.Caption = "匯入";
  copyButton.Caption = "複製";
  XiButton4.Caption = "群組設定";
  importButton.OnClick = std::bind_front(&Self::importButtonClick, this);
  copyButton.OnClick = std::bind_front(&Self::copyButtonClick, this);
  XiButton4.OnClick = std::bind_front(&Self::XiButton4Click, this);
  XiButton1.Caption = "加入";
  XiButton3.Caption = "更改";
  XiButton2.Caption = "刪除";
  upOption.Caption = "上項";
  nextOption.Caption = "下項";
  XiButton1.OnClick = std::bind_front(&Self::XiButton1Click, this);
  XiButton3.OnClick = std::bind_front(&Self::XiButton3Click, this);
  ogrid.OnDblClick = std::bind_front(&Self::XiButton3Click, this);
  XiButton2.OnClick = std::bind_front(&Self::XiButton2Click, this);
  upOption.OnClick = std::bind_front(&Self::upOptionClick, this);
  nextOption.OnClick = std::bind_front(&Self::nextOptionClick, this);
}

// The body is the category, the number of points rows and the rows. Options are left out because
// they are already on the server, so this is not the mirror of getRecord, whose reply has the
// options between the category and the points.
void TProductCategoryForm::putRecord(WWWconnection& con) {
  ProductCategory r;
  fillCode(r);
  r.init = keep(init.Text());
  r.count = static_cast<std::int32_t>(numberIn(count));
  r.needPO = needPO.Checked();
  r.noDiscount = noDiscount.Checked();
  r.hidden = hidden.Checked();
  r.quickSelect = quickSelect.Checked();
  // A time not of the form hours:minutes keeps the day's start.
  r.startTime.setTimeOfDay(startTime.Text().c_str());
  r.endTime.setTimeOfDay(endTime.Text().c_str());
  writeRecord(r, con);
  putValue<std::int32_t>(con, grid.RowCount() - 1);
  for (int row = 1; row < grid.RowCount(); ++row) {
    ProductCoupon points;
    points.price = static_cast<float>(parseAmount(grid.cell(0, row)));
    points.coupon = static_cast<float>(parseAmount(grid.cell(1, row)));
    writeRecord(points, con);
  }
}

// Reads the category, then the counted options, then the counted points, in the order of the
// reply. A count of zero or less leaves just the heading row, since the row count is clamped and
// the loop does not run.
void TProductCategoryForm::getRecord(WWWconnection& con) {
  ProductCategory r;
  readRecord(r, con);
  showCode(r);
  init.setText(r.init);
  count.setText(std::to_string(r.count));
  needPO.setChecked(r.needPO);
  noDiscount.setChecked(r.noDiscount);
  hidden.setChecked(r.hidden);
  quickSelect.setChecked(r.quickSelect);
  startTime.setText(formatTimeHm(r.startTime));
  endTime.setText(formatTimeHm(r.endTime));
  const std::int32_t options = getValue<std::int32_t>(con);
  ogrid.setRowCount(1 + std::max(0, options));
  std::deque<std::string> texts;
  for (std::int32_t i = 0; i < options; ++i) {
    ProductCategoryOption o;
    const std::int32_t oid = readListedOption(con, o, texts);
    showOption(i + 1, std::to_string(oid), o);
  }
  if (options > 0) ogrid.setFixedRows(1);
  const std::int32_t rows = getValue<std::int32_t>(con);
  grid.setRowCount(1 + std::max(0, rows));
  for (std::int32_t i = 0; i < rows; ++i) {
    ProductCoupon points;
    readRecord(points, con);
    grid.Cells[0][i + 1] = number(points.price);
    grid.Cells[1][i + 1] = number(points.coupon);
  }
  if (rows > 0) grid.setFixedRows(1);
}

void TProductCategoryForm::showOption(int row, const std::string& oid, const ProductCategoryOption& r) {
  ogrid.Cells[0][row] = oid;
  ogrid.Cells[1][row] = r.name;
  ogrid.Cells[2][row] = number(r.price);
  ogrid.Cells[3][row] = std::to_string(r.category);
  ogrid.Cells[4][row] = r.show ? "是" : "否";
}

// Adds a points row at its place in the ascending amounts. With rows of 100 and 200, the amount
// 150 finds 200 at row 2, the grid grows to four rows, and the new last row 3 is moved to 2 before
// its cells are filled. Another 100 would also land at 2, after the existing one. Both inputs are
// asked for before the grid is touched, so cancelling either changes nothing.
void TProductCategoryForm::insertButtonClick(TObject*) {
  std::string amountText;
  if (!inputString("請輸入金額: ", amountText, this, true)) return;
  const double amount = typedAmount(amountText, this);
  // Written as a negation so that a value that is not a number is refused too.
  if (!(amount > 0)) {
    showMessageBox("金額必須大過0.", this);
    return;
  }
  std::string pointsText;
  if (!inputString("請輸入積分: ", pointsText, this, true)) return;
  const double points = typedAmount(pointsText, this);
  // After every row of an equal amount, before the first greater one.
  int at = grid.RowCount();
  for (int row = 1; row < grid.RowCount(); ++row) {
    if (parseAmount(grid.cell(0, row)) > amount) {
      at = row;
      break;
    }
  }
  grid.setRowCount(grid.RowCount() + 1);
  grid.MoveRow(grid.RowCount() - 1, at);
  grid.Cells[0][at] = number(amount);
  grid.Cells[1][at] = number(points);
  grid.setFixedRows(1);
}

// Only the points can be changed; the amount decides the row's place, so a different amount means
// deleting the row and adding it again.
void TProductCategoryForm::updateButtonClick(TObject*) {
  const int row = grid.Row();
  if (row < 1 || row >= grid.RowCount()) return;
  std::string pointsText = grid.cell(1, row);
  if (!inputString("請輸入積分: ", pointsText, this, true)) return;
  grid.Cells[1][row] = number(typedAmount(pointsText, this));
}

// The row leaves the grid only; the server learns of it when putRecord sends the remaining rows.
void TProductCategoryForm::deleteButtonClick(TObject*) {
  const int row = grid.Row();
  if (row < 1 || row >= grid.RowCount()) return;
  if (!askYesNo("刪除金額 '" + grid.cell(0, row) + "' 的設定嗎?", this)) return;
  grid.RemoveRows(row, 1);
}

// Options are filed under the category's object id as soon as they are made, so there must be one.
// The handlers for existing options test the same two conditions but return without a message.
bool TProductCategoryForm::stored() {
  if (recordOid != 0 && connection != nullptr) return true;
  showMessageBox("必須先儲存建立, 才能加入選項.", this);
  return false;
}

bool TProductCategoryForm::addOption(const ProductCategoryOption& option) {
  WWWconnection& con = *connection;
  putString(con, "ProductCategoryOption");
  putValue(con, recordOid);
  writeRecord(option, con);
  // The reply to INSERT is the new option's object id, and a negative value is a refusal.
  const std::int32_t oid = requestStatus(con, INSERT);
  if (oid < 0) {
    showMessageBox("無法加入.", this);
    return false;
  }
  const int row = ogrid.RowCount();
  ogrid.setRowCount(row + 1);
  ogrid.setFixedRows(1);
  showOption(row, std::to_string(oid), option);
  return true;
}

void TProductCategoryForm::XiButton1Click(TObject*) {
  if (!stored()) return;
  TProductCategoryOptionForm option(this);
  if (option.ShowModal() != mrOk) return;
  ProductCategoryOption r;
  option.formToRecord(r);
  addOption(r);
}

// Takes options from a spreadsheet: name, charge, group and shown in the first four columns, and
// the Unicode name from column index 5 of the second grid. Row 0 is skipped as the heading, as are
// rows without a name. Each row is inserted on its own, so a refused one gives its message and the
// next is still tried.
void TProductCategoryForm::importButtonClick(TObject*) {
  if (!stored()) return;
  TPrintPreviewForm loader(this);
  loader.importXls(this);
  if (loader.importFileName.empty()) return;
  loader.importExcel();
  TStringGrid& sheet = loader.eGrid;
  for (int row = 1; row < sheet.RowCount(); ++row) {
    if (sheet.cell(0, row).empty()) continue;
    ProductCategoryOption r;
    r.name = sheet.cell(0, row).c_str();
    r.price = static_cast<float>(parseAmount(sheet.cell(1, row)));
    const std::string group = sheet.cell(2, row);
    // Half up to a whole group number.
    r.category = group.empty() ? 0 : static_cast<std::int8_t>(std::floor(parseAmount(group) + 0.5));
    const std::string shown = sheet.cell(3, row);
    // An empty cell counts as shown; of the filled ones, only "是" does.
    r.show = shown.empty() || shown == "是";
    if (row < loader.eGrid2.RowCount()) storeUnits(r.uniName, loader.eGrid2.WideCell(5, row));
    addOption(r);
  }
}

// Copies the options of another category into this one as new options with their own object ids.
// Only the first selected row of the picker is used, and the source's object ids, which
// readListedOption answers, are dropped.
void TProductCategoryForm::copyButtonClick(TObject*) {
  if (!stored()) return;
  TProductCategoryListForm picker(this);
  picker.connection = connection;
  picker.actionPanel.Visible = false;
  picker.loadList();
  if (picker.ShowModal() != mrOk) return;
  const std::vector<int> rows = picker.selectedRows();
  if (rows.empty()) return;
  WWWconnection& con = *connection;
  putString(con, "ProductCategory");
  putValue<std::int32_t>(con, std::atoi(picker.grid.cell(0, rows.front()).c_str()));
  if (requestStatus(con, SELECT) != STATUS_DONE) return;
  // Read the whole source first: each insert reuses the connection.
  std::deque<ProductCategoryOption> options;
  // Kept until the last insert, because the options' names point into it.
  std::deque<std::string> texts;
  try {
    ProductCategory source;
    // The category itself is not used but stands before the option list, so it must be read past.
    readRecord(source, con);
    const std::int32_t n = getValue<std::int32_t>(con);
    for (std::int32_t i = 0; i < n; ++i) readListedOption(con, options.emplace_back(), texts);
  } catch (const LinkError&) {
    return;
  }
  for (const ProductCategoryOption& o : options) addOption(o);
}

void TProductCategoryForm::XiButton4Click(TObject*) {
  TOptionCategoryListForm groups(this);
  groups.connection = connection;
  groups.loadList();
  groups.ShowModal();
}

// Reads the option afresh from the server, since the grid has no column for its Unicode name, then
// sends the category's object id, the option's and the record. The row is rewritten only after the
// server agrees.
void TProductCategoryForm::XiButton3Click(TObject*) {
  const int row = ogrid.Row();
  if (recordOid == 0 || connection == nullptr || row < 1 || row >= ogrid.RowCount()) return;
  WWWconnection& con = *connection;
  const std::int32_t oid = std::atoi(ogrid.cell(0, row).c_str());
  putString(con, "ProductCategoryOption");
  putValue(con, oid);
  if (requestStatus(con, SELECT) != STATUS_DONE) return;
  TProductCategoryOptionForm option(this);
  option.getRecord(con);
  if (option.ShowModal() != mrOk) return;
  putString(con, "ProductCategoryOption");
  putValue(con, recordOid);
  putValue(con, oid);
  option.putRecord(con);
  if (requestStatus(con, UPDATE) != STATUS_DONE) {
    showMessageBox("無法更改.", this);
    return;
  }
  ogrid.Cells[1][row] = option.name_.Text();
  ogrid.Cells[2][row] = number(typedAmount(option.price.Text(), &option, true));
  ogrid.Cells[3][row] = option.category.Text();
  ogrid.Cells[4][row] = option.show.Checked() ? "是" : "否";
}

void TProductCategoryForm::XiButton2Click(TObject*) {
  const int row = ogrid.Row();
  if (recordOid == 0 || connection == nullptr || row < 1 || row >= ogrid.RowCount()) return;
  if (!askYesNo("刪減 '" + ogrid.cell(1, row) + "' 費用 '" + ogrid.cell(2, row) + "' 嗎?", this)) return;
  putString(*connection, "ProductCategoryOption");
  putValue(*connection, recordOid);
  putValue<std::int32_t>(*connection, std::atoi(ogrid.cell(0, row).c_str()));
  if (requestStatus(*connection, REMOVE) != STATUS_DONE) {
    showMessageBox("這資料已被用了, 不能刪除.", this);
    return;
  }
  ogrid.RemoveRows(row, 1);
}

// Asks the server first and moves the grid row only on success, so both keep the same order. The
// selection follows the row, so pressing the button again moves the same option on.
void TProductCategoryForm::moveOption(const char* request, int from, int to) {
  putString(*connection, request);
  putValue(*connection, recordOid);
  putValue<std::int32_t>(*connection, std::atoi(ogrid.cell(0, from).c_str()));
  if (requestStatus(*connection, UPDATE) != STATUS_DONE) {
    showMessageBox("無法更改.", this);
    return;
  }
  ogrid.MoveRow(from, to);
  ogrid.setRow(to);
}

void TProductCategoryForm::upOptionClick(TObject*) {
  const int row = ogrid.Row();
  // Row 1 is the first option, and above it is only the heading, so moving up starts at row 2.
  if (recordOid == 0 || connection == nullptr || row < 2 || row >= ogrid.RowCount()) return;
  moveOption("ProductCategoryOptionUp", row, row - 1);
}

void TProductCategoryForm::nextOptionClick(TObject*) {
  const int row = ogrid.Row();
  // The last row, RowCount() - 1, has nothing below it to change places with.
  if (recordOid == 0 || connection == nullptr || row < 1 || row >= ogrid.RowCount() - 1) return;
  moveOption("ProductCategoryOptionDown", row, row + 1);
}

// ---- the list ----

TProductCategoryListForm::TProductCategoryListForm(TComponent* owner) : TCodeTableListForm(owner) {
  Name = "ProductCategoryListForm";
  Caption = "貨品類別列表";
  table = "ProductCategory";
  helpPage = "/client_help/setting.htm";
}

std::unique_ptr<TRecordFormBase> TProductCategoryListForm::makeRecordForm(bool forInsert) {
  return serverNumbered<TProductCategoryForm>(this, forInsert);
}
