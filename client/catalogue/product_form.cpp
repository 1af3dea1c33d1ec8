/*
 * Holds one product on screen and exchanges it with the server. getRecord reads the whole reply
 * into loaded, the printer list, the branch grid and the photo; recordToForm fills the boxes and
 * sends further requests for names and child lists; selectCategoryAndBrand turns object ids into
 * list positions. Saving goes the other way: saveActionExecute checks the entries and closes the
 * form, and putRecord builds the record again and writes it with branch rows, printers and photo.
 * A recordOid of 0 marks a new product and changes what is computed and sent. Discounts,
 * deductions and option prices bypass this path and act at once.
 */
#include "client/catalogue/product_form.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <utility>

#include "client/catalogue/image_scan_form.h"
#include "client/catalogue/product_categories.h"
#include "client/dialogs/wide_input_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/session/client_settings.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/db_date_time.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "platform/big5.h"
#include "schema/employee.h"
#include "schema/supplier.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"
#include "ui/printers.h"

using namespace ui;

namespace {

// The JPEG quality of a photo sent to the server, and the lower ones tried
// when a photo would not fit in a request.
constexpr int photoQuality = 85;
constexpr int lowerQualities[] = {70, 55, 40, 30};
// The server takes a request of at most 1,024,000 bytes (its link
// setting) and ends the session of a longer one; the photo leaves room for
// the record, its branch rows and its printers.
constexpr std::size_t photoBytesMost = 900 * 1024;

// The picture as the JPEG the request carries, at the best quality that
// fits; empty when none does.
std::string photoWithinRequest(const TBitmap& picture) {
  // Tries 85 first, then 70, 55, 40 and 30, and stops at the first result that fits; the test at
  // the end covers the last one. The limit is 921,600 bytes, which leaves 102,400 of the request's
  // 1,024,000 for the rest.
  std::string jpeg = encodeJpeg(picture, photoQuality);
  for (int quality : lowerQualities) {
    if (jpeg.size() <= photoBytesMost) break;
    jpeg = encodeJpeg(picture, quality);
  }
  return jpeg.size() <= photoBytesMost ? jpeg : std::string();
}

std::string costText(double value) { return formatDecimals(value, currentSystemOption->po4Decimal ? 4 : -1); }

int wholeOf(const std::string& text) { return parseIntText(trimmedText(text)); }
float realOf(const std::string& text) { return static_cast<float>(parseAmount(trimmedText(text))); }

}  // namespace

ProductFormScreens& productFormScreens() {
  // Built at the first call and shared by all product forms. Its hooks may be empty, so the code
  // here tests one before using it.
  static ProductFormScreens screens;
  return screens;
}

TProductForm::TProductForm(TComponent* owner) : TRecordFormBase(owner) {
  Name = "ProductForm";
  Caption = "貨品表格";
  helpPage = "/client_help/product.htm";
  // Whole on a 1024x768 till screen: its columns end at x 960.
  setClientSize(1000, 720);

  // Left column: what the product is.
  struct Line {
    TLabel* label;
    const char* caption;
    TControl* box;
    int width;
  };
  const Line left[] = {
      {&categoryLabel, "類別:", &category, 200},         {&brandLabel, "套餐類型:", &brand, 200},
      {&idLabel, "編號:", &id, 200},                     {&barcodeLabel, "條碼:", &barcode, 200},
      {&nameLabel, "名稱:", &name_, 240},                {&rNameLabel, "收據名:", &rName, 240},
      {&uniNameLabel, "廚房單名:", &uniName, 240},       {&description1Label, "摘要一:", &description1, 240},
      {&purchaseCostLabel, "入貨價格:", &purchaseCost, 120}, {&commissionLabel, "銷售佣金:", &commission, 120},
      {&averageCostLabel, "平均成本:", &averageCost, 120}, {&totalCostLabel, "總成本:", &totalCost, 120},
      {&quantityLabel, "總庫存量:", &quantity, 120},      {&purchaseLabel, "採購數量:", &purchase, 120},
      {&miniOrderLabel, "最小訂量:", &miniOrder, 120},    {&packagePriceLabel, "套餐附加費:", &packagePrice, 120},
      {&weightLabel, "重量:", &weight, 120},
  };
  int top = 8;
  for (const Line& l : left) {
    kit::label(*l.label, l.caption, 8, top + 4);
    kit::place(*l.box, 96, top, l.width, 26);
    top += 28;
  }
  kit::place(handwriteButton, 340, 8 + 4 * 28, 60, 26).Caption = "手寫";
  kit::place(insertButton, 300, 8, 80, 26).Caption = "加入類別";
  kit::label(description2Label, "摘要二:", 8, top + 4);
  kit::place(description2, 96, top, 300, 50);
  for (TComboBox* c : {&category, &brand}) c->Style = TComboBoxStyle::csDropDownList;
  for (TEdit* e : {&id, &barcode}) e->CharCase = TEditCharCase::ecUpperCase;
  // formToRecord reads none of these boxes, so text typed here would be lost: the supplier is
  // saved from supplierOid, the employee from currentEmployeeOid and the time of change from the
  // clock.
  for (TEdit* e : {&averageCost, &totalCost, &quantity, &supplier, &lowestSupplier, &employee, &lastUpdate}) {
    e->ReadOnly = true;
  }
  weight.Visible = false;
  weightLabel.Visible = false;

  // Middle column: purchasing, printing and the flags.
  const Line middle[] = {
      {&poDateLabel, "採購日期:", &poDate, 140},         {&supplierLabel, "供應商:", &supplier, 160},
      {&lowestSupplierLabel, "最平供應商:", &lowestSupplier, 200}, {&printerLabel, "貼紙列印機:", &printer, 200},
      {&employeeLabel, "最近更改員工:", &employee, 160}, {&lastUpdateLabel, "最近更改時間:", &lastUpdate, 160},
  };
  top = 8;
  for (const Line& l : middle) {
    kit::label(*l.label, l.caption, 420, top + 4);
    kit::place(*l.box, 520, top, l.width, 26);
    top += 30;
  }
  kit::place(searchButton, 684, 38, 50, 26).Caption = "選擇";
  lowestSupplier.setText("90天內沒有入貨");
  printer.Style = TComboBoxStyle::csDropDownList;
  printer.Items.assign(1, "不列印");
  for (const std::string& p : printerNames()) {
    printer.Items.push_back(p);
    printers.Items.push_back(p);
  }
  printer.setItemIndex(0);
  // The numbers of entries that belong to this terminal. recordToForm and getRecord cut the lists
  // back to them, which drops a printer name added for the product shown before.
  installedStickerPrinters_ = printer.Items.size();
  installedPrinters_ = printers.Items.size();
  kit::label(printersLabel, "廚房列印機:", 420, top + 4);
  kit::place(printers, 520, top, 200, 90);
  top += 96;
  struct Flag {
    TCheckBox* box;
    const char* caption;
    bool on;
  };
  const Flag flags[] = {{&printBarcode, "採購時列印條碼", true}, {&noStock, "非存貨類", false},
                        {&canSale, "可銷售", true},              {&printBar, "預設列印貼紙", true},
                        {&noMobile, "不會顯示在手機點餐", false},  {&printReceipt, "售價0時列印在收據上", true},
                        {&stopped, "停售", false}};
  for (const Flag& f : flags) {
    kit::place(*f.box, 420, top, 220, 24).Caption = f.caption;
    f.box->setChecked(f.on);
    top += 26;
  }
  // The seven flags have moved top down by 7 * 26, from 284 to 466; taking that off puts the
  // colour button level with the first flag. Adding a flag means changing the 7.
  kit::place(productColor, 640, top - 26 * 7, 112, 48).Color = clBtnFace;

  // Right: the photo and the child lists.
  kit::place(photoPanel, 760, 8, 200, 200).Caption = "按下選擇圖案 200X200";
  kit::place(photo, photoPanel, 0, 0, 200, 200);
  photo.Stretch = true;
  photo.OnClick = std::bind_front(&TProductForm::photoClick, this);
  photoPanel.OnClick = std::bind_front(&TProductForm::photoClick, this);
  kit::place(discountGroup, 760, 216, 160, 150).Caption = "特別折扣";
  kit::place(dGrid, discountGroup, 4, 18, 152, 128);
  kit::place(bomPanel, 924, 216, 170, 150).Caption = "扣除貨品";
  kit::place(pgrid, bomPanel, 4, 18, 162, 128);
  kit::place(optionGroup, 760, 372, 180, 150).Caption = "選項售價";
  kit::place(ogrid, optionGroup, 4, 18, 172, 128);
  // The child lists and the other direct operations act at once
  // (runProductOperation).
  const std::pair<TButton*, TWinControl*> childButtons[] = {
      {&addDiscountButton, &discountGroup}, {&removeDiscountButton, &discountGroup}, {&XiButton1, &bomPanel},
      {&XiButton2, &bomPanel},              {&XiButton3, &optionGroup},             {&XiButton4, &optionGroup}};
  // Even entries get "加" at x 100 and odd ones "減" at x 128, so the table must stay in add, remove
  // pairs.
  for (std::size_t i = 0; i < std::size(childButtons); ++i) {
    kit::place(*childButtons[i].first, *childButtons[i].second, i % 2 == 0 ? 100 : 128, 0, 26, 18).Caption =
        i % 2 == 0 ? "加" : "減";
  }
  kit::place(barcodeButton, 530, 500, 100, 30).Caption = "列印條碼";
  // Makes a click handler for one operation. The hook is looked up at the click, not here, so one
  // set after the form was built still takes over from runProductOperation.
  auto direct = [this](ProductFormAction action) {
    return [this, action](TObject*) {
      if (productFormScreens().directOperation) productFormScreens().directOperation(*this, action);
      else runProductOperation(*this, action);
    };
  };
  barcodeButton.OnClick = direct(ProductFormAction::printLabels);
  averageCost.OnClick = direct(ProductFormAction::averageCost);
  addDiscountButton.OnClick = direct(ProductFormAction::addDiscount);
  removeDiscountButton.OnClick = direct(ProductFormAction::removeDiscount);
  dGrid.OnDblClick = direct(ProductFormAction::changeDiscount);
  XiButton1.OnClick = direct(ProductFormAction::addDeduce);
  XiButton2.OnClick = direct(ProductFormAction::removeDeduce);
  XiButton3.OnClick = direct(ProductFormAction::addOptionPrice);
  XiButton4.OnClick = direct(ProductFormAction::removeOptionPrice);
  productColor.OnClick = direct(ProductFormAction::colour);
  productColor.Caption = "按下更改貨品底色";
  kit::setColumns(dGrid, {{"ID", 1}, {"數量", 50}, {"折扣單價", 100}});
  kit::setColumns(pgrid, {{"ID", 1}, {"貨品名稱", 140}, {"量", 30}});
  kit::setColumns(ogrid, {{"ID", 1}, {"名稱", 100}, {"售價", 50}});
  for (TStringGrid* g : {&dGrid, &pgrid, &ogrid}) {
    g->setRowCount(1);
    g->setFixedRows(0);
  }

  // Bottom: the branch rows.
  kit::label(branchTitle, "分店資料:", 8, 548);
  kit::label(gridLabel,
             "(按 [最低庫存] 或 [銷售價格]標題可以一次更改所有分店的資料, 售價-0.1代表不售), -0.01代表全免, "
             "-0.99至-0.2是全單折扣, 如-0.9代表9折.)",
             80, 548);
  kit::place(grid, 8, 566, 740, 90);
  // The column numbers are used as they stand throughout the form: 0 object id, 1 name, 2 month's
  // sales, 3 stock, 4 lowest stock, 5 price.
  kit::setColumns(grid, {{"ID", 1}, {"名稱", 200}, {"今月銷售", 80}, {"庫存量", 60}, {"最低存量", 80}, {"銷售價格", 80}});
  grid.setRowCount(1);
  grid.setFixedRows(0);
  grid.setFixedCols(0);
  grid.Options |= goEditing;

  kit::bindAction(prevAction, "上行", nullptr, std::bind_front(&TProductForm::prevActionExecute, this));
  kit::bindAction(nextAction, "下行", nullptr, std::bind_front(&TProductForm::nextActionExecute, this));
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&TProductForm::printActionExecute, this));
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&TProductForm::saveActionExecute, this));
  kit::Row(buttonPanel, 560, 8, 44)
      .add(previousButton, 80)
      .add(nextButton, 80)
      .add(printButton, 90)
      .add(helpButton, 90);
  previousButton.setAction(&prevAction);
  nextButton.setAction(&nextAction);
  printButton.setAction(&printAction);
  helpButton.setAction(&helpAction);
  previousButton.Visible = false;
  nextButton.Visible = false;
  KeyPreview = true;
  // Page Up and Page Down step between products, but only while the matching button is visible;
  // the constructor hides both, so whoever opens the form has to show them. Clearing key keeps the
  // focused control from acting on it too.
  OnKeyDown = [this](TObject*, Word& key, TShiftState) {
    if (key == vk::Prior && previousButton.Visible) {
      key = 0;
      prevActionExecute(this);
    } else if (key == vk::Next && nextButton.Visible) {
      key = 0;
      nextActionExecute(this);
    }
  };

  using Self = TProductForm;
  category.OnKeyPress = std::bind_front(&Self::enterKeyPress, this);
  brand.OnKeyPress = std::bind_front(&Self::enterKeyPress, this);
  name_.OnKeyPress = std::bind_front(&Self::nameKeyPress, this);
  rName.OnKeyPress = std::bind_front(&Self::nameKeyPress, this);
  handwriteButton.OnClick = std::bind_front(&Self::handwriteButtonClick, this);
  grid.OnMouseDown = std::bind_front(&Self::gridMouseDown, this);
  grid.DefaultDrawing = false;
  grid.OnDrawCell = std::bind_front(&Self::gridDrawCell, this);
  reportButton.OnClick = std::bind_front(&Self::reportButtonClick, this);
  kit::place(reportButton, 420, 500, 100, 30).Caption = "貨品報表";
  searchButton.OnClick = std::bind_front(&Self::searchButtonClick, this);
  insertButton.OnClick = std::bind_front(&Self::insertButtonClick, this);
  OnShow = std::bind_front(&Self::FormShow, this);
}

// ---- the record and the boxes -----------------------------------------------------------

void TProductForm::formToRecord(Product& r) {
  // Copies the boxes into r but not what they cannot supply: quantity, averageCost and poEmployee
  // are left to buildRecord, or stay as r had them.
  startFill();
  r.barcode = keep(barcode.Text());
  // This is the list position, not an object id, and the brand below is the same; buildRecord
  // replaces both right afterwards, so a record to be sent must come through it.
  r.category = dbReference<ProductCategory>(static_cast<oid_t>(std::max(0, category.ItemIndex())));
  r.id = keep(id.Text());
  r.name = keep(name_.Text());
  r.description1 = keep(description1.Text());
  r.description2 = keep(description2.Text());
  r.purchaseCost = realOf(purchaseCost.Text());
  r.commission = realOf(commission.Text());
  r.employee = dbReference<Employee>(static_cast<oid_t>(currentEmployeeOid));
  r.lastUpdate = dbDateTime::current();
  r.printBarcode = printBarcode.Checked();
  r.noStock = noStock.Checked();
  r.version = version;
  r.canSale = canSale.Checked();
  r.purchase = wholeOf(purchase.Text());
  r.poDate = fromTDateTime(poDate.DateTime());
  r.supplier = dbReference<Supplier>(static_cast<oid_t>(supplierOid));
  r.miniOrder = wholeOf(miniOrder.Text());
  r.weight = realOf(weight.Text());
  r.brand = dbReference<ProductBrand>(static_cast<oid_t>(std::max(0, brand.ItemIndex())));
  r.printer = keep(printer.Text());
  r.printBar = printBar.Checked();
  r.packagePrice = realOf(packagePrice.Text());
  storeUnits(r.uniName, uniName.Visible ? uniName.Text() : std::u16string());
  r.productColor = static_cast<std::int32_t>(productColor.Color);
  r.noMobile = noMobile.Checked();
  r.printReceipt = printReceipt.Checked();
  r.stopped = stopped.Checked();
  r.rName = keep(rName.Text());
}

// Fills the boxes, then uses the connection for requests of its own. The reply that brought r must
// therefore be read to its end first, including the branch rows and the photo.
void TProductForm::recordToForm(const Product& r) {
  barcode.setText(r.barcode);
  id.setText(r.id);
  name_.setText(r.name);
  description1.setText(r.description1);
  description2.setText(r.description2);
  purchaseCost.setText(costText(r.purchaseCost));
  commission.setText(formatDecimals(r.commission, -1));
  averageCost.setText(costText(r.averageCost));
  totalCost.setText(costText(r.quantity * r.averageCost));
  quantity.setText(std::to_string(r.quantity));
  printBarcode.setChecked(r.printBarcode);
  noStock.setChecked(r.noStock);
  // Only a product without stock may become a no-stock item.
  noStock.Enabled = r.quantity == 0 || (r.noStock && r.quantity > 0);
  version = r.version;
  canSale.setChecked(r.canSale);
  purchase.setText(std::to_string(r.purchase));
  poDate.setDateTime(toTDateTime(r.poDate));
  supplierOid = static_cast<std::int32_t>(r.supplier.getOid());
  miniOrder.setText(std::to_string(r.miniOrder));
  weight.setText(formatDecimals(r.weight, -1));
  packagePrice.setText(formatDecimals(r.packagePrice, -1));
  // A sticker printer this terminal does not have stays the product's.
  printer.Items.resize(installedStickerPrinters_);
  // The name is matched by text, so a stored "不列印" finds item 0. A name not in the list is added
  // and selected, since formToRecord saves whatever the box shows and falling back to item 0 would
  // replace it. An empty name shows item 0.
  const auto named = std::find(printer.Items.begin(), printer.Items.end(), std::string(r.printer));
  if (named != printer.Items.end()) {
    printer.setItemIndex(static_cast<int>(named - printer.Items.begin()));
  } else if (*r.printer != '\0') {
    printer.Items.push_back(r.printer);
    printer.setItemIndex(static_cast<int>(printer.Items.size()) - 1);
  } else {
    printer.setItemIndex(0);
  }
  printBar.setChecked(r.printBar);
  uniName.setText(unitsOf(r.uniName));
  productColor.Color = static_cast<TColor>(r.productColor);
  noMobile.setChecked(r.noMobile);
  printReceipt.setChecked(r.printReceipt);
  stopped.setChecked(r.stopped);
  rName.setText(r.rName);

  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  // Fetches one record by object id and answers its name; the last argument only carries the
  // record type. Object id 0, a failed exchange, a refusal or a reply cut short all give an empty
  // name, so a missing employee or supplier does not stop the form.
  auto nameOf = [&con](const char* table, oid_t oid, auto record) -> std::string {
    if (oid == 0) return {};
    putString(con, table);
    putValue(con, static_cast<std::int32_t>(oid));
    if (!orders::exchange(con, SELECT)) return {};
    try {
      if (getValue<std::int32_t>(con) != STATUS_DONE) return {};
      readRecord(record, con);
      return record.name;
    } catch (const LinkError&) {
      return {};
    }
  };
  employee.setText(nameOf("Employee", r.employee.getOid(), Employee()));
  supplier.setText(nameOf("Supplier", r.supplier.getOid(), Supplier()));
  if (!r.lowestSupplier.isNull()) {
    lowestSupplier.setText(nameOf("Supplier", r.lowestSupplier.getOid(), Supplier()) + ": " +
                           formatAmount(r.lowestCost));
  } else {
    lowestSupplier.setText("90天內沒有入貨");
  }
  const TDateTime changed = toTDateTime(r.lastUpdate);
  lastUpdate.setText(DateToStr(changed) + " " + formatTimeHm(r.lastUpdate));
  loadChildList("ProductDiscount", dGrid);
  loadChildList("ProductDeduce", pgrid);
  loadChildList("ProductCategoryOptionPrice", ogrid);
}

// Turns object ids into list positions; buildRecord does the reverse. With the ids 7, 12 and 30, a
// product of category 12 selects position 1. An id that is not listed selects -1, and
// saveActionExecute then asks for a choice. The lists of ids must be in the order of the boxes'
// items.
void TProductForm::selectCategoryAndBrand(const Product& r) {
  auto positionOf = [](const std::vector<std::int32_t>* oids, oid_t oid) {
    if (oids == nullptr) return -1;
    const auto at = std::find(oids->begin(), oids->end(), static_cast<std::int32_t>(oid));
    return at == oids->end() ? -1 : static_cast<int>(at - oids->begin());
  };
  category.setItemIndex(positionOf(categoryOids, r.category.getOid()));
  brand.setItemIndex(positionOf(brandOids, r.brand.getOid()));
}

// Reads rows of an object id and two texts until an empty object id ends the list. The grid is
// emptied first, so a new product or a failed request does not show the previous product's rows.
void TProductForm::loadChildList(const char* list, TStringGrid& target) {
  target.setRowCount(1);
  target.setFixedRows(0);
  if (connection == nullptr || recordOid == 0) return;
  WWWconnection& con = *connection;
  putString(con, list);
  putValue(con, recordOid);
  if (!orders::exchange(con, LISTRECORD)) return;
  std::vector<std::array<std::string, 3>> rows;
  try {
    for (std::string oid = getString(con); !oid.empty(); oid = getString(con)) {
      // Elements in braces are evaluated from left to right, so the two texts are read in the
      // order they come. A row that breaks off midway raises before it is added.
      std::array<std::string, 3> row{oid, getString(con), getString(con)};
      rows.push_back(std::move(row));
    }
  } catch (const LinkError&) {
    // A list cut short shows what came.
  }
  target.setRowCount(1 + static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < 3; ++c) target.Cells[c][static_cast<int>(r) + 1] = rows[r][static_cast<std::size_t>(c)];
  }
  if (!rows.empty()) target.setFixedRows(1);
}

// ---- the branch rows --------------------------------------------------------------------

void TProductForm::loadBranches(const std::string& price) {
  // Lists the branches with figures of 0 and the same price for each; getRecord fills the same
  // grid from a stored product's own rows.
  grid.setRowCount(1);
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "Branch");
  if (!orders::exchange(con, LISTRECORD)) return;
  std::vector<std::pair<std::string, std::string>> rows;
  try {
    const std::int32_t n = getValue<std::int32_t>(con);
    for (std::int32_t i = 0; i < n; ++i) {
      std::string oid = std::to_string(getValue<std::int32_t>(con));
      // This text and the one after the name are not wanted, but must be read to reach the next
      // branch.
      getString(con);
      std::string branchName = getString(con);
      getString(con);
      rows.emplace_back(std::move(oid), std::move(branchName));
    }
  } catch (const LinkError&) {
  }
  if (rows.empty()) return;
  grid.setRowCount(1 + static_cast<int>(rows.size()));
  grid.setFixedRows(1);
  // Three fixed columns leave the stock open to typing, so the opening stock of each branch can be
  // entered; getRecord fixes four, which closes it for a stored product.
  grid.setFixedCols(3);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i) + 1;
    grid.Cells[0][r] = rows[i].first;
    grid.Cells[1][r] = rows[i].second;
    for (int c = 2; c <= 4; ++c) grid.Cells[c][r] = "0";
    grid.Cells[5][r] = price;
  }
}

// The total of the stock column, so 5, 0 and 7 give 12. buildRecord takes it as a new product's
// quantity.
std::int32_t TProductForm::stockSum() const {
  std::int32_t sum = 0;
  for (int r = 1; r < grid.RowCount(); ++r) sum += wholeOf(grid.cell(3, r));
  return sum;
}

// A new product's request carries the number of rows before them and a stored one's does not, so
// counted must match the request being written.
void TProductForm::putBranchRows(WWWconnection& con, bool counted) {
  if (counted) putValue(con, static_cast<std::int32_t>(grid.RowCount() - 1));
  for (int r = 1; r < grid.RowCount(); ++r) {
    BranchInfo line;
    line.branch = dbReference<Branch>(static_cast<oid_t>(std::atoi(grid.cell(0, r).c_str())));
    line.monthSale = wholeOf(grid.cell(2, r));
    line.quantity = wholeOf(grid.cell(3, r));
    line.bound = wholeOf(grid.cell(4, r));
    line.price = realOf(grid.cell(5, r));
    writeRecord(line, con);
  }
}

// Sends the ticked names and an empty text as the end mark, the same form getRecord reads.
void TProductForm::putPrinters(WWWconnection& con) {
  for (int i = 0; i < static_cast<int>(printers.Items.size()); ++i) {
    if (printers.Checked(i)) putString(con, printers.Items[static_cast<std::size_t>(i)].c_str());
  }
  putString(con, "");
}

// ---- the requests -----------------------------------------------------------------------

bool TProductForm::buildRecord(Product& r) {
  // Fills r from the form and answers false after a message when a number does not convert, in
  // which case r may be partly filled. saveActionExecute runs it on a scratch record as a check;
  // putRecord runs it on loaded.record, so that fields the form does not cover keep their loaded
  // values.
  try {
    formToRecord(r);
    auto oidAt = [](const std::vector<std::int32_t>* oids, int i) -> oid_t {
      return oids != nullptr && i >= 0 && i < static_cast<int>(oids->size())
                 ? static_cast<oid_t>((*oids)[static_cast<std::size_t>(i)])
                 : 0;
    };
    r.category = dbReference<ProductCategory>(oidAt(categoryOids, category.ItemIndex()));
    r.brand = dbReference<ProductBrand>(oidAt(brandOids, brand.ItemIndex()));
    if (recordOid == 0) {
      if (!keepPoEmployee) r.poEmployee = dbReference<Employee>(static_cast<oid_t>(currentEmployeeOid));
      // A new product's total is what was typed for the branches, and its average cost starts as
      // the purchase price. For a stored one r keeps its own figures.
      r.quantity = stockSum();
      r.averageCost = r.purchaseCost;
    }
    // Every number of the branch rows must convert before anything is sent.
    for (int row = 1; row < grid.RowCount(); ++row) {
      // The results are dropped; the calls are made so that a bad figure raises here, inside the
      // try, and not in putBranchRows when part of the request is already written.
      for (int c = 2; c <= 4; ++c) wholeOf(grid.cell(c, row));
      realOf(grid.cell(5, row));
    }
    return true;
  } catch (const EConvertError& e) {
    MessageDlg(e.what(), MsgType::mtError, MsgButtons::mbOK);
    return false;
  }
}

// Writes the record, branch rows, printers and photo in that order. A new product's request ends
// with the photo's length and bytes. A stored one's first has a byte that says whether the photo
// changed, and stops there when it did not; a removed photo goes as length 0.
void TProductForm::putRecord(WWWconnection& con) {
  Product& r = loaded.record;
  buildRecord(r);
  writeRecord(r, con);
  putBranchRows(con, recordOid == 0);
  putPrinters(con);
  // A photo chosen in this form was encoded by photoClick and goes as it is; one that is on show
  // but was not chosen here is encoded from the picture.
  const std::string jpeg = photoChanged || photo.Picture.Empty() ? photoJpeg : photoWithinRequest(photo.Picture.Bitmap);
  if (recordOid != 0) {
    putValue<std::int8_t>(con, photoChanged ? 1 : 0);
    if (!photoChanged) return;
  }
  putValue(con, static_cast<std::int32_t>(jpeg.size()));
  con.appendBytes(jpeg.data(), jpeg.size());
}

void TProductForm::getRecord(WWWconnection& con) {
  // The reads follow the reply exactly: product, printer names up to an empty one, counted branch
  // rows with the name before each record, photo length and photo. Skipping or reordering one
  // would misread what follows.
  loaded.read(con);
  // Printers: the ones installed here unticked, then each one the product
  // names ticked; one this terminal lacks is listed and kept.
  printers.Items.resize(installedPrinters_);
  for (std::size_t i = 0; i < printers.Items.size(); ++i) printers.setChecked(static_cast<int>(i), false);
  for (std::string p = getString(con); !p.empty(); p = getString(con)) {
    auto at = std::find(printers.Items.begin(), printers.Items.end(), p);
    if (at == printers.Items.end()) {
      printers.Items.push_back(p);
      at = printers.Items.end() - 1;
    }
    printers.setChecked(static_cast<int>(at - printers.Items.begin()), true);
  }
  const std::int32_t n = getValue<std::int32_t>(con);
  grid.setRowCount(std::max(1, n + 1));
  for (std::int32_t i = 0; i < n; ++i) {
    const int r = i + 1;
    grid.Cells[1][r] = getString(con);
    BranchInfo line;
    readRecord(line, con);
    grid.Cells[0][r] = std::to_string(line.branch.getOid());
    grid.Cells[2][r] = std::to_string(line.monthSale);
    grid.Cells[3][r] = std::to_string(line.quantity);
    grid.Cells[4][r] = std::to_string(line.bound);
    grid.Cells[5][r] = formatDecimals(line.price, -1);
  }
  if (n > 0) {
    grid.setFixedRows(1);
    grid.setFixedCols(4);
  }
  const std::int32_t length = getValue<std::int32_t>(con);
  photo.Picture.Clear();
  if (length > 0) {
    // The length comes from the reply, so it is compared with the bytes still unread before the
    // buffer is used; a longer one counts as a broken reply.
    if (static_cast<std::size_t>(length) > con.receiveLength - con.receivePosition) throw LinkError();
    // A picture is decoded within the pixel cap; one that is not a picture
    // shows none.
    photo.Picture.loadFromBytes(std::string_view(con.receiveBuffer.get() + con.receivePosition, length));
    // The picture was read straight from the buffer, so the position is moved on by hand, also
    // when it could not be decoded.
    con.receivePosition += static_cast<std::uint32_t>(length);
  }
  // A new photo chosen for the last product is not this one's.
  photoChanged = false;
}

// ---- handlers ---------------------------------------------------------------------------

void TProductForm::saveActionExecute(TObject*) {
  // The checks run in turn and stop at the first failure. Success only sets the modal result;
  // nothing is sent from here.
  if (category.ItemIndex() < 0) {
    showMessageBox("請選擇類別.", this);
    category.SetFocus();
    return;
  }
  // A new shop has no set-meal type yet: nothing to choose, and the form
  // says where to make one.
  if (brand.ItemIndex() < 0) {
    showMessageBox(brand.Items.empty() ? "請選擇品牌. 請先按 [套餐類類型] 鈕設定套餐類型." : "請選擇品牌.", this);
    brand.SetFocus();
    return;
  }
  if (trimmedText(name_.Text()).empty()) {
    showMessageBox("名稱錯誤", this);
    name_.SetFocus();
    return;
  }
  try {
    // Checked by itself to give a message that names the cost; buildRecord would catch it later
    // with the conversion's own text.
    parseAmount(trimmedText(purchaseCost.Text()));
  } catch (const EConvertError&) {
    showMessageBox("入貨成本錯誤.", this);
    return;
  }
  // A product that is already no-stock but has 5 in stock keeps its box enabled, so that it can be
  // unticked; left ticked, it is refused here.
  if (noStock.Checked() && quantity.Text() != "0") {
    showMessageBox("有存貨量的貨品, 不能設定為非存貨類.", this);
    return;
  }
  id.setText(trimmedText(id.Text()));
  barcode.setText(trimmedText(barcode.Text()));
  name_.setText(trimmedText(name_.Text()));
  // A number that does not convert is said now: nothing is sent.
  Product scratch;
  if (!buildRecord(scratch)) return;
  ModalResult = mrOk;
}

void TProductForm::prevActionExecute(TObject*) {
  if (previousButton.Visible) ModalResult = mrPrevious;
}

void TProductForm::nextActionExecute(TObject*) {
  if (nextButton.Visible) ModalResult = mrNext;
}

void TProductForm::printActionExecute(TObject*) { printFormControls(*this); }

void TProductForm::enterKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  key = 0;
  if (sender == &category) brand.SetFocus();
  else id.SetFocus();
}

void TProductForm::nameKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  // Fills the kitchen name only while it is empty, so one already entered is not overwritten.
  // Enter in the receipt name does the same, also from name_.
  if (uniName.Text().empty()) uniName.setText(platform::big5ToUtf16(name_.Text()));
}

void TProductForm::handwriteButtonClick(TObject*) {
  TInputUForm input(this);
  input.inputText.setText(platform::big5ToUtf16(name_.Text()));
  if (input.ShowModal() == mrOk) name_.setText(platform::utf16ToBig5(input.inputText.Text()));
}

// A click on the heading of the lowest stock or the price sets that column for every branch;
// clicks elsewhere change nothing. The text is not checked here but by buildRecord at saving.
void TProductForm::gridMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
  int col = -1, row = -1;
  grid.MouseToCell(x, y, col, row);
  if (row != 0 || (col != 4 && col != 5)) return;
  std::string text;
  // An empty answer would blank every branch's figure: it is not taken.
  if (!inputString("請輸入所有分行的" + grid.cell(col, 0) + ":", text, this, false)) return;
  for (int r = 1; r < grid.RowCount(); ++r) grid.Cells[col][r] = text;
}

void TProductForm::photoClick(TObject*) {
  TImageScanForm dialog(this);
  dialog.Image.Picture = photo.Picture;
  if (dialog.ShowModal() != mrOk) return;
  // An empty picture removes the photo when the product is saved. A photo
  // the request cannot carry is refused here, before anything is sent.
  std::string jpeg;
  if (!dialog.Image.Picture.Empty()) {
    jpeg = photoWithinRequest(dialog.Image.Picture.Bitmap);
    if (jpeg.empty()) {
      showMessageBox("圖案太大, 無法儲存. 請在圖案文件資料設定較小的寬度 (Resize) 後再選.", this);
      return;
    }
  }
  // The three are set together after the last way out, so cancelling or a refused photo leaves the
  // old picture, its bytes and the flag in step.
  photo.Picture = dialog.Image.Picture;
  photoJpeg = std::move(jpeg);
  photoChanged = true;
}

void TProductForm::reportButtonClick(TObject*) {
  if (recordOid == 0 || branchOids.empty() || !productFormScreens().movementReport) return;
  productFormScreens().movementReport(*this, recordOid, name_.Text());
}

void TProductForm::searchButtonClick(TObject*) {
  std::int32_t oid = 0;
  std::string supplierName;
  if (!productFormScreens().pickSupplier || !productFormScreens().pickSupplier(*this, oid, supplierName)) return;
  // supplierOid is what gets saved and the box only shows the name, so both change together, and
  // neither when nothing was picked.
  supplierOid = oid;
  supplier.setText(supplierName);
}

void TProductForm::insertButtonClick(TObject*) {
  if (connection == nullptr) return;
  {
    TProductCategoryListForm categories(this);
    categories.connection = connection;
    categories.insertActionExecute(this);
  }
  // The categories again, in the list that opened the form and here; the
  // choice must be made anew.
  category.Items.clear();
  category.setItemIndex(-1);
  if (categoriesAdded) categoriesAdded(*this);
}

// Hiding a box does not empty it: formToRecord still reads purchaseCost and weight, so an employee
// who may not see the costs saves the loaded one unchanged.
void TProductForm::FormShow(TObject*) {
  const bool costs = currentEmployee->productCost;
  for (TControl* c : std::initializer_list<TControl*>{&purchaseCostLabel, &totalCostLabel, &averageCostLabel,
                                                      &purchaseCost, &averageCost, &totalCost}) {
    c->Visible = costs;
  }
  bomPanel.Visible = currentSystemOption->bom;
  if (clientSettings().showProductWeight) {
    description1.Width = 330;
    weight.Visible = true;
    weightLabel.Visible = true;
  }
}

// Fixed cells take the fixed colour and the others white. From column 2 on, the text ends 5 pixels
// before the right edge: one 30 wide in a cell ending at 200 starts at 165.
void TProductForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  TCanvas& c = grid.Canvas;
  c.Font = grid.Font;
  c.Font.Color = clBlack;
  c.Brush.Color = col < grid.FixedCols() || row < grid.FixedRows() ? grid.FixedColor : clWhite;
  c.FillRect(rect);
  const std::string& text = grid.cell(col, row);
  const int top = rect.Top + (rect.Height() - c.TextHeight("Wg")) / 2;
  if (col >= 2) c.TextRect(rect, rect.Right - 5 - c.TextWidth(text), top, text);
  else c.TextRect(rect, rect.Left + 1, top, text);
}
