/*
 * Edits, shows and prints a discount: a condition on a category or product, by quantity or amount,
 * plus a grid of the items it offers. Loading runs through getRecord, which fills the boxes,
 * remembers the category and then requests the items. FormShow comes after that, because it
 * selects the remembered category once it has copied the product list's categories. Scanned
 * barcodes add or raise grid lines, saveActionExecute checks the input and closes the form, and
 * putRecord sends the discount followed by its items.
 */
#include "client/catalogue/discount_form.h"

#include <cstdlib>
#include <functional>

#include "client/forms/list_form_base.h"
#include "client/catalogue/product_list_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "schema/employee.h"
#include "schema/promotion.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "link/records/product_lookup.h"
#include "link/records/setup_orders.h"
#include "ui/form_kit.h"

using namespace ui;

TDiscountForm::TDiscountForm(TComponent* owner, TProductListForm* list) : TItemGridForm(owner, list) {
  using Self = TDiscountForm;
  Name = "DiscountForm";
  Caption = "優惠單";
  helpPage = "/client_help/discount.htm";
  setClientSize(900, 660);
  kit::label(nameLabel, "優惠名稱:", 16, 16);
  kit::label(employeeLabel, "負責員工:", 380, 16);
  kit::place(employee, 460, 12, 160, 28);
  kit::place(stop, 640, 14, 80, 24).Caption = "停用";
  kit::label(categoryLabel, "貨品類別:", 16, 52);
  kit::place(category, 96, 48, 200, 28).Style = TComboBoxStyle::csDropDownList;
  kit::place(productPanel, 310, 44, 400, 36);
  kit::label(productLabel, productPanel, "指定貨品:", 6, 8);
  kit::place(product, productPanel, 80, 4, 240, 28);
  // Typing here would not change chosenProduct, the oid that is saved; only the select button sets
  // both together.
  product.ReadOnly = true;
  kit::place(selectButton, productPanel, 326, 4, 60, 28).Caption = "選擇";
  kit::label(quantityLabel, "銷售數量:", 16, 88);
  kit::place(quantity, 96, 84, 100, 28);
  quantity.setText("0");
  kit::label(amountLabel, "銷售金額:", 220, 88);
  kit::place(amount, 300, 84, 100, 28);
  amount.setText("0");
  kit::label(gridLabel, "符合以上條件, 可購買以下優惠一件 (售價為-0.10代表最低價免費):", 16, 124);
  kit::label(barcodeLabel, "條碼:", 560, 124);
  kit::place(barcode, 600, 120, 200, 28);
  kit::place(grid, 16, 156, 868, 380);
  // Column 0 holds the product's oid in a one-pixel column. The rest of the form reads it to
  // identify a line, and an empty cell there marks a free row.
  itemColumns({{"ID", 1}, {"貨品編號", 80}, {"貨品名稱", 400}, {"數量", 50}, {"單價", 80}, {"金額", 80}});
  kit::label(stockLeft, "貨品庫存量: ", 16, 544);
  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&Self::saveActionExecute, this));
  kit::bindAction(printAction, "列印 F10", "F10", std::bind_front(&Self::printActionExecute, this));
  kit::Row(buttonPanel, 360, 8, 44).add(addItemButton, 100).add(printButton, 100).add(helpButton, 90);
  printButton.setAction(&printAction);
  helpButton.setAction(&helpAction);
  barcode.OnKeyPress = std::bind_front(&Self::barcodeKeyPress, this);
  selectButton.OnClick = std::bind_front(&Self::selectButtonClick, this);
  category.OnChange = std::bind_front(&Self::categoryChange, this);
  OnShow = std::bind_front(&Self::FormShow, this);
}

// ---- the record -------------------------------------------------------------------------

void TDiscountForm::formToRecord(Discount& r) {
  startFill();
  r.name = keep(name_.Text());
  r.version = version;
  r.stop = stop.Checked();
  const TProductListForm* list = productList();
  const int at = category.ItemIndex();
  // Both references are cleared first, so the record carries a category or a product but not both.
  r.category = dbReference<ProductCategory>();
  r.product = dbReference<Product>();
  // Entry 0 of the box stands for all categories, so entry 3 takes categoryOids[2]. With entry 0
  // chosen, the product reference is used instead, and chosenProduct is 0 when none was picked.
  if (at > 0 && list != nullptr && at <= static_cast<int>(list->categoryOids.size())) {
    r.category = dbReference<ProductCategory>(static_cast<oid_t>(list->categoryOids[static_cast<std::size_t>(at - 1)]));
  } else {
    r.product = dbReference<Product>(static_cast<oid_t>(chosenProduct));
  }
  r.quantity = parseIntText(trimmedText(quantity.Text()));
  r.amount = static_cast<float>(parseAmount(trimmedText(amount.Text())));
}

void TDiscountForm::recordToForm(const Discount& r) {
  name_.setText(r.name);
  stop.setChecked(r.stop);
  amount.setText(formatAmount(r.amount, true));
  quantity.setText(std::to_string(r.quantity));
  // The category box has no entries to select from yet; FormShow looks this oid up when it fills
  // the box.
  keptCategory = static_cast<std::int32_t>(r.category.getOid());
  chosenProduct = static_cast<std::int32_t>(r.product.getOid());
  employeeOid = static_cast<std::int32_t>(r.employee.getOid());
  version = r.version;
  showEmployee(employeeOid);
}

void TDiscountForm::loadItems(std::int32_t discountOid) {
  grid.setRowCount(1);
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "DiscountItem");
  putValue(con, discountOid);
  if (!orders::exchange(con, LISTRECORD)) return;
  bool any = false;
  try {
    // Each item arrives as five strings, oid first, and an empty oid ends the list.
    for (std::string oid = ::getString(con); !oid.empty(); oid = ::getString(con)) {
      const int row = appendRow();
      grid.Cells[0][row] = oid;
      // Stops before column 5: the line amount is not part of the reply.
      for (int c = 1; c < 5; ++c) grid.Cells[c][row] = ::getString(con);
      any = true;
    }
  } catch (const LinkError&) {
    // A reply cut short shows the items read so far.
  }
  if (any) recalcItems();
}

// The totals are dropped here; callers need only the result, which saveActionExecute takes as
// leave to close the form.
bool TDiscountForm::recalcItems() {
  long q = 0;
  double a = 0;
  return recalcLines(q, a);
}

void TDiscountForm::putItems(WWWconnection& con) {
  const int n = lineCount();
  // The count goes ahead of the items, so exactly this many records must follow it.
  putValue<std::int32_t>(con, n);
  for (int row = 1; row <= n; ++row) {
    DiscountItem item;
    item.product = dbReference<Product>(static_cast<oid_t>(std::atoi(grid.cell(0, row).c_str())));
    item.price = static_cast<float>(parseAmount(trimmedText(grid.cell(4, row))));
    // Parsed like an amount, then cut to a whole number: 2.5 goes out as 2.
    item.quantity = static_cast<std::int32_t>(parseAmount(trimmedText(grid.cell(3, row))));
    writeRecord(item, con);
  }
}

void TDiscountForm::putRecord(WWWconnection& con) {
  Discount r;
  formToRecord(r);
  // An existing discount keeps the employee it was loaded with; the current employee is used when
  // none is set.
  r.employee = dbReference<Employee>(static_cast<oid_t>(employeeOid != 0 ? employeeOid : currentEmployeeOid));
  writeRecord(r, con);
  putItems(con);
}

void TDiscountForm::getRecord(WWWconnection& con) {
  Discount r;
  readRecord(r, con);
  recordToForm(r);
  // loadItems sends its own request on the same connection, so the discount's reply has to be read
  // in full first. A record without an oid has no items to ask for.
  if (recordOid != 0) loadItems(recordOid);
}

// ---- handlers ---------------------------------------------------------------------------

void TDiscountForm::FormShow(TObject*) {
  const bool edit = editMode();
  addItemButton.Visible = edit;
  printButton.Visible = !edit;
  if (!edit) {
    cancelAction.setCaption("退出");
    cancelButton.Caption = "退出";
  }
  barcodeLabel.Visible = edit;
  barcode.Visible = edit;
  if (edit) {
    grid.Options |= goEditing;
    grid.setRow(1);
    grid.setCol(1);
  } else {
    grid.Options &= ~goEditing;
  }
  grid.EditorMode = false;
  currentRow = 1;
  if (barcode.Visible) barcode.SetFocus();
  // assign replaces the old entries, so showing the form again does not repeat them.
  category.Items.assign(1, "所有");
  int chosen = 0;
  if (const TProductListForm* list = productList()) {
    for (std::size_t i = 1; i < list->category.Items.size(); ++i) {
      category.Items.push_back(list->category.Items[i]);
      // An oid of 0 means no category was kept and must not match anything.
      if (i - 1 < list->categoryOids.size() && list->categoryOids[i - 1] == keptCategory && keptCategory != 0) {
        chosen = static_cast<int>(i);
      }
    }
  }
  category.setItemIndex(chosen);
  // Called directly so the product panel agrees with the entry just selected, without relying on
  // setItemIndex to raise OnChange.
  categoryChange(this);
}

// A product can be picked only while all categories are chosen, the same case in which
// formToRecord stores it.
void TDiscountForm::categoryChange(TObject*) { productPanel.Visible = category.ItemIndex() == 0; }

void TDiscountForm::selectButtonClick(TObject*) {
  TProductListForm* list = productList();
  if (list != nullptr && list->pick()) {
    const std::vector<int> rows = list->selectedRows();
    if (!rows.empty() && !list->grid.cell(0, rows.front()).empty()) {
      product.setText(list->grid.cell(3, rows.front()));
      chosenProduct = std::atoi(list->grid.cell(0, rows.front()).c_str());
      return;
    }
  }
  // A cancelled pick, or a row without an oid, ends up here and clears the earlier choice.
  product.setText("");
  chosenProduct = 0;
}

void TDiscountForm::barcodeKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  // Clearing the key keeps the edit box from handling Enter itself.
  key = 0;
  const std::string typed = trimmedText(barcode.Text());
  if (typed.empty()) {
    // Enter on an empty box ends the scanning and moves on to saving.
    saveButton.SetFocus();
    return;
  }
  barcode.setText("");
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  putString(con, "BS");
  putValue<std::int32_t>(con, 0);
  putString(con, typed.c_str());
  ProductLookup found;
  std::string id, productName;
  bool read = false;
  if (requestStatus(con, SELECT) >= 1) {
    try {
      readProductLookupRecord(found, con);
      id = found.id;
      productName = found.name;
      // Set only after the whole record has been read, so a reply cut short is reported like an
      // unknown barcode.
      read = true;
    } catch (const LinkError&) {
    }
  }
  if (!read) {
    showMessageBox("找不到條碼.", this);
    return;
  }
  const std::string oid = std::to_string(found.oid);
  int row = 0;
  // Lines merge only when both product and price match; the same product at another price gets its
  // own line.
  for (int r = 1; r < grid.RowCount() && row == 0; ++r) {
    if (grid.cell(0, r) != oid) continue;
    try {
      if (amountsEqual(static_cast<float>(parseAmount(trimmedText(grid.cell(4, r)))), found.price)) row = r;
    } catch (const EConvertError&) {
      // A price that is no number is not this price.
    }
  }
  if (row != 0) {
    // A quantity that cannot be read counts as 0, so this scan makes it 1. Otherwise 2 at a price
    // of 10 becomes 3 with an amount of 30.
    int q = 0;
    try {
      q = parseIntText(trimmedText(grid.cell(3, row)));
    } catch (const EConvertError&) {
    }
    grid.Cells[3][row] = formatAmount(q + 1, true);
    grid.Cells[5][row] = formatAmount(static_cast<double>(q + 1) * found.price, true);
  } else {
    // Fills the first free row before appending one, since saving refuses a grid whose first row
    // is empty.
    row = 1;
    while (row < grid.RowCount() && !grid.cell(0, row).empty()) ++row;
    if (row >= grid.RowCount()) row = appendRow();
    grid.Cells[0][row] = oid;
    grid.Cells[1][row] = id;
    grid.Cells[2][row] = productName;
    grid.Cells[3][row] = "1";
    grid.Cells[4][row] = formatAmount(found.price, true);
    grid.Cells[5][row] = formatAmount(found.price, true);
    grid.setFixedRows(1);
  }
  stockLeft.Caption = "貨品庫存量: " + formatAmount(found.quantity, true);
  recalcItems();
  currentRow = row;
  grid.Invalidate();
}

void TDiscountForm::saveActionExecute(TObject*) {
  // The F2 shortcut is bound to the action itself, so the mode is checked here as well.
  if (!editMode()) return;
  if (grid.RowCount() <= 1) {
    showMessageBox("請先輸入貨品.", this);
    return;
  }
  if (trimmedText(name_.Text()).empty()) {
    showMessageBox("請先輸入名稱.", this);
    name_.SetFocus();
    return;
  }
  if (grid.cell(0, 1).empty()) {
    showMessageBox("請先輸入貨品.", this);
    return;
  }
  int q = 0;
  double a = 0;
  // Parsing here reports bad numbers while the form is still open; formToRecord parses the same
  // texts again without catching errors.
  try {
    q = parseIntText(trimmedText(quantity.Text()));
    a = parseAmount(trimmedText(amount.Text()));
  } catch (const EConvertError& e) {
    showMessageBox(e.what(), this);
    return;
  }
  // Exactly one condition must be set: quantity 3 with amount 0 passes, as does 0 with 100, while
  // 0 with 0 and 3 with 100 are refused.
  if (q == 0 && amountsEqual(a, 0)) {
    showMessageBox("金額和數量不能等於零.", this);
    return;
  }
  if (q != 0 && !amountsEqual(a, 0)) {
    showMessageBox("金額和數量其中一個必須等於零.", this);
    return;
  }
  // Has to come before the recalculation, so the result covers only the lines that remain to be
  // sent.
  cutAtFirstEmptyRow();
  grid.EditorMode = false;
  // When the recalculation fails, ModalResult stays unset and the form remains open for
  // correction.
  if (recalcItems()) ModalResult = mrOk;
}

void TDiscountForm::printActionExecute(TObject*) {
  // FormShow hides the print button while editing, but F10 belongs to the action, so the mode is
  // tested again.
  if (editMode()) return;
  if (lineCount() == 0) {
    showMessageBox("請先輸入貨品.", this);
    return;
  }
  // The whole form: the condition boxes above the items, whose columns
  // after the name print right-aligned.
  TPrintPreviewForm preview(this);
  preview.setTitles(shopName, Caption, name_.Text());
  preview.lastTextColumn = 2;
  preview.addControls(this, 30, 120, false);
  preview.ShowModal();
}
