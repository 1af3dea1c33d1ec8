// The product form's direct operations (declared with the form).
#include "client/catalogue/product_form.h"

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "client/catalogue/price_code_form.h"
#include "client/catalogue/product_categories.h"
#include "client/catalogue/product_list_form.h"
#include "client/forms/list_form.h"
#include "client/setup/barcode_net_form.h"
#include "client/setup/label_sheet.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/defaults.h"
#include "schema/employee.h"
#include "schema/label_layout.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

constexpr const char* needsStoredProduct = "必須先建立貨品, 才能使用這功能.";

// A prompt answered with a whole number; nothing on Cancel, and after
// "數值錯誤." when the text is not one.
std::optional<int> askWhole(TProductForm& form, const std::string& prompt, std::string text = {}) {
  // The text parameter is the function's own copy, so editing in the dialog never changes the
  // caller's string.
  if (!inputString(prompt, text, &form, true)) return std::nullopt;
  try {
    return parseIntText(trimmedText(text));
  } catch (const EConvertError&) {
    showMessageBox("數值錯誤.", &form);
    return std::nullopt;
  }
}

// The same for an amount.
std::optional<double> askAmount(TProductForm& form, const std::string& prompt, std::string text, std::string* typed = nullptr) {
  // A caller passes the present value as the text to start from, or an empty string for a new
  // amount.
  if (!inputString(prompt, text, &form, true)) return std::nullopt;
  try {
    const double value = parseAmount(trimmedText(text));
    // The text is handed back exactly as entered, and only once it has parsed. After Cancel or a
    // bad number the caller's string is untouched.
    if (typed != nullptr) *typed = text;
    return value;
  } catch (const EConvertError&) {
    showMessageBox("數值錯誤.", &form);
    return std::nullopt;
  }
}

// The product is stored (it has an object id); else it says so.
bool stored(TProductForm& form) {
  // The connection is tested together with the object id because callers dereference it without a
  // further check.
  if (form.recordOid != 0 && form.connection != nullptr) return true;
  showMessageBox(needsStoredProduct, &form);
  return false;
}

// The chosen data row of a child grid (0: none).
int chosenRow(const TStringGrid& grid) {
  const int row = grid.Row();
  // Row 0 is the heading, so 0 can stand for "none". A row whose first cell is empty has no object
  // id to send and counts as none too.
  return row >= 1 && row < grid.RowCount() && !grid.cell(0, row).empty() ? row : 0;
}

// Column 0 takes the record's object id. The change and remove operations read it back from there,
// so a row must not be appended before the server has given that id.
void appendRow(TStringGrid& grid, const std::string& a, const std::string& b, const std::string& c) {
  const int row = grid.RowCount();
  grid.setRowCount(row + 1);
  grid.Cells[0][row] = a;
  grid.Cells[1][row] = b;
  grid.Cells[2][row] = c;
  // Needed again on each append because removeGridRow drops the fixed row when only the heading is
  // left.
  grid.setFixedRows(1);
}

void removeGridRow(TStringGrid& grid, int row) {
  grid.RemoveRows(row, 1);
  // With the last data row gone only the heading remains, and a grid cannot keep all its rows
  // fixed.
  if (grid.RowCount() <= 1) grid.setFixedRows(0);
}

// REMOVE of a child record of the product: true unless refused (-2).
bool removeChild(TProductForm& form, const char* table, int row, TStringGrid& grid) {
  WWWconnection& con = *form.connection;
  // The order is the table name, the product's object id, then the child's own id from column 0.
  // The grid row goes only after the answer, so a refusal leaves the display as it was.
  putString(con, table);
  putValue<std::int32_t>(con, form.recordOid);
  putValue<std::int32_t>(con, std::atoi(grid.cell(0, row).c_str()));
  if (requestStatus(con, REMOVE) == STATUS_REFUSED) return false;
  removeGridRow(grid, row);
  return true;
}

std::string priceText(double value) { return formatDecimals(value, -1); }

// ---- the average cost -------------------------------------------------------------------

void changeAverageCost(TProductForm& form) {
  // Only staff with the right to manage products; the server checks its own.
  if (!hasRight(currentEmployee->permission, 6) || form.recordOid == 0 || form.connection == nullptr) return;
  // The prompt starts from the cost now on the form. Cancel or an unreadable number ends here,
  // before anything is sent.
  const std::optional<double> cost = askAmount(form, "請輸入平均成本: ", form.averageCost.Text());
  if (!cost) return;
  WWWconnection& con = *form.connection;
  putString(con, "ProductCost");
  putValue<std::int32_t>(con, form.recordOid);
  putValue<double>(con, *cost);
  // Both cost boxes keep their old figures unless the server confirms the change.
  if (requestStatus(con, UPDATE) != STATUS_DONE) {
    showMessageBox("無法更改.", &form);
    return;
  }
  const int decimals = currentSystemOption->po4Decimal ? 4 : -1;
  // Stays 0 when the quantity box does not hold a whole number. The new cost is stored by then, so
  // a parse failure only makes the displayed total 0.
  long quantity = 0;
  try {
    quantity = parseIntText(trimmedText(form.quantity.Text()));
  } catch (const EConvertError&) {
  }
  form.averageCost.setText(formatDecimals(*cost, decimals));
  // The total is worked out from the cost as entered, not from its formatted text: quantity 12 at
  // 2.5 gives 30.
  form.totalCost.setText(formatDecimals(static_cast<double>(quantity) * *cost, decimals));
}

// ---- price breaks -----------------------------------------------------------------------

void addDiscount(TProductForm& form) {
  if (!stored(form)) return;
  // Both questions are asked before either answer is judged, so a quantity of 0 is reported only
  // after the price has been entered.
  const std::optional<int> quantity = askWhole(form, "請輸入數量:");
  if (!quantity) return;
  const std::optional<double> price = askAmount(form, "請輸入折扣單價:", "");
  if (!price) return;
  if (*quantity <= 0) {
    showMessageBox("數量錯誤.", &form);
    return;
  }
  if (*price < 0 || amountsEqual(*price, 0)) {
    showMessageBox("金額錯誤.", &form);
    return;
  }
  TStringGrid& grid = form.dGrid;
  // Quantities are compared as text, in the same std::to_string form that appendRow puts in column
  // 1. With breaks at 10 and 20, entering 10 stops at the first data row and nothing is sent.
  for (int r = 1; r < grid.RowCount(); ++r) {
    if (grid.cell(1, r) == std::to_string(*quantity)) {
      showMessageBox("這數量的折扣已存在.", &form);
      return;
    }
  }
  WWWconnection& con = *form.connection;
  // The product's id comes first, then the quantity and the price. The price travels as a float
  // here, while the average cost goes as a double.
  putString(con, "ProductDiscount");
  putValue<std::int32_t>(con, form.recordOid);
  putValue<std::int32_t>(con, *quantity);
  putValue<float>(con, static_cast<float>(*price));
  const std::int32_t oid = requestStatus(con, INSERT);
  // Only an object id is a stored price break.
  if (oid <= 0) {
    showMessageBox("無法加入.", &form);
    return;
  }
  // Column 0 gets the id just returned, so the new break can be changed or removed without
  // reloading the form.
  appendRow(grid, std::to_string(oid), std::to_string(*quantity), priceText(*price));
}

void removeDiscount(TProductForm& form) {
  const int row = chosenRow(form.dGrid);
  if (form.recordOid == 0 || form.connection == nullptr || row == 0) return;
  if (!askYesNo("刪減特別折扣數量 '" + form.dGrid.cell(1, row) + "' 單價 '" + form.dGrid.cell(2, row) + "' 嗎?", &form)) {
    return;
  }
  removeChild(form, "ProductDiscount", row, form.dGrid);
}

// Only the price of a break can be changed. Another quantity means removing the row and adding a
// new one.
void changeDiscount(TProductForm& form) {
  const int row = chosenRow(form.dGrid);
  if (form.recordOid == 0 || form.connection == nullptr || row == 0) return;
  const std::optional<double> price = askAmount(form, "請輸入優惠價:", form.dGrid.cell(2, row));
  if (!price) return;
  WWWconnection& con = *form.connection;
  putString(con, "ProductDiscount");
  // The break's own id is enough here. Unlike the removal, this request does not carry the
  // product's id.
  putValue<std::int32_t>(con, std::atoi(form.dGrid.cell(0, row).c_str()));
  putValue<float>(con, static_cast<float>(*price));
  if (requestStatus(con, UPDATE) != STATUS_DONE) {
    showMessageBox("不能更改.", &form);
    return;
  }
  form.dGrid.Cells[2][row] = priceText(*price);
}

// ---- deductions -------------------------------------------------------------------------

void addDeduce(TProductForm& form) {
  if (!stored(form)) return;
  // A private picker of the products that keep stock, with the one list's
  // categories and types.
  TProductListForm picker(&form);
  picker.connection = form.connection;
  picker.actionPanel.Visible = false;
  // This and the filters below must be set before loadPage, which fetches the rows they select.
  picker.keptStockOnly = true;
  if (productListForm != nullptr) {
    // The items and their object ids are copied as pairs because the two lists share one order.
    // Copying only one would make a chosen name filter by the wrong id.
    picker.category.Items = productListForm->category.Items;
    picker.categoryOids = productListForm->categoryOids;
    picker.brand.Items = productListForm->brand.Items;
    picker.brandOids = productListForm->brandOids;
  } else {
    // Without the session's list only the "所有" entry is offered, and the id lists stay empty.
    picker.category.Items.assign(1, "所有");
    picker.brand.Items.assign(1, "所有");
  }
  picker.category.setItemIndex(0);
  picker.brand.setItemIndex(0);
  picker.loadPage();
  if (!picker.pick()) return;
  // The picker is a local object, so its grid can still be read after it closes. Only the first
  // selected row is used: one call adds one component.
  const std::vector<int> rows = picker.selectedRows();
  if (rows.empty() || picker.grid.cell(0, rows.front()).empty()) return;
  const std::int32_t component = std::atoi(picker.grid.cell(0, rows.front()).c_str());
  const std::string componentName = picker.grid.cell(3, rows.front());
  const std::optional<int> quantity = askWhole(form, "請輸入數量:");
  if (!quantity) return;
  WWWconnection& con = *form.connection;
  putString(con, "ProductDeduce");
  // The order matters: first the product that owns the deduction, then the component. Swapped, the
  // deduction would be recorded on the component instead.
  putValue<std::int32_t>(con, form.recordOid);
  putValue<std::int32_t>(con, component);
  putValue<std::int32_t>(con, *quantity);
  const std::int32_t oid = requestStatus(con, INSERT);
  // Refused also when the component's own deductions lead back here.
  if (oid <= 0) {
    showMessageBox("無法加入.", &form);
    return;
  }
  // Column 0 holds the id of the deduction, not of the component. removeDeduce sends that id, so
  // it removes the link and not the component product.
  appendRow(form.pgrid, std::to_string(oid), componentName, std::to_string(*quantity));
}

void removeDeduce(TProductForm& form) {
  const int row = chosenRow(form.pgrid);
  if (form.recordOid == 0 || form.connection == nullptr || row == 0) return;
  if (!askYesNo("刪減貨品 '" + form.pgrid.cell(1, row) + "' 嗎?", &form)) return;
  removeChild(form, "ProductDeduce", row, form.pgrid);
}

// ---- option prices ----------------------------------------------------------------------

// The options of the product's category as stored now (oid, name).
std::vector<std::pair<std::int32_t, std::string>> categoryOptions(TProductForm& form) {
  WWWconnection& con = *form.connection;
  std::int32_t category = 0;
  // The category is fetched from the stored product, not taken from the form, where an unsaved
  // choice may be showing. A failure in this first step gives an empty list.
  putString(con, "Product");
  putValue<std::int32_t>(con, form.recordOid);
  if (requestStatus(con, SELECT) != STATUS_DONE) return {};
  try {
    Product p;
    readRecord(p, con);
    category = static_cast<std::int32_t>(p.category.getOid());
  } catch (const LinkError&) {
    return {};
  }
  putString(con, "ProductCategory");
  putValue<std::int32_t>(con, category);
  if (requestStatus(con, SELECT) != STATUS_DONE) return {};
  std::vector<std::pair<std::int32_t, std::string>> options;
  try {
    ProductCategory c;
    readRecord(c, con);
    // The reply is read strictly in sequence: the category record, the number of options, then
    // that many options. A count of 0 skips the loop.
    const std::int32_t n = getValue<std::int32_t>(con);
    // Declared outside the loop so that the texts outlast each reading. A deque keeps references
    // to its elements valid while it grows at the end.
    std::deque<std::string> texts;
    for (std::int32_t i = 0; i < n; ++i) {
      ProductCategoryOption o;
      const std::int32_t oid = readListedOption(con, o, texts);
      // The name is stored as a string of its own, so the result does not depend on the texts once
      // the function returns.
      options.emplace_back(oid, o.name);
    }
  } catch (const LinkError&) {
    // The options read so far.
  }
  return options;
}

void addOptionPrice(TProductForm& form) {
  if (!stored(form)) return;
  const std::vector<std::pair<std::int32_t, std::string>> options = categoryOptions(form);
  if (options.empty()) return;
  TListForm list(&form);
  kit::setColumns(list.grid, {{"ID", 1}, {"名稱", 300}});
  // One row more than there are options, for the heading: option i sits in row i + 1, so three
  // options fill rows 1 to 3 of four.
  list.grid.setRowCount(1 + static_cast<int>(options.size()));
  for (std::size_t i = 0; i < options.size(); ++i) {
    list.grid.Cells[0][static_cast<int>(i) + 1] = std::to_string(options[i].first);
    list.grid.Cells[1][static_cast<int>(i) + 1] = options[i].second;
  }
  list.grid.setFixedRows(1);
  list.doubleClickSelects = true;
  if (list.ShowModal() != mrOk) return;
  const int chosen = list.chosenRow();
  // Guards against OK with no data row chosen, so the heading is never taken for an option.
  if (chosen < 1 || chosen >= list.grid.RowCount()) return;
  // This is the id of the category's option. The row added to the form's grid later carries a
  // different one, that of the price record.
  const std::int32_t option = std::atoi(list.grid.cell(0, chosen).c_str());
  const std::string optionName = list.grid.cell(1, chosen);
  // The list names each priced option; the name is what both sides share.
  for (int r = 1; r < form.ogrid.RowCount(); ++r) {
    if (form.ogrid.cell(1, r) == optionName) {
      showMessageBox("項目已加入, 不能再加.", &form);
      return;
    }
  }
  std::string typed;
  const std::optional<double> price = askAmount(form, "請輸入售價: ", "", &typed);
  if (!price) return;
  WWWconnection& con = *form.connection;
  putString(con, "ProductCategoryOptionPrice");
  putValue<std::int32_t>(con, form.recordOid);
  putValue<std::int32_t>(con, option);
  putValue<float>(con, static_cast<float>(*price));
  const std::int32_t oid = requestStatus(con, INSERT);
  if (oid <= 0) return;
  // The row shows the price as it was typed, only trimmed, whereas price breaks are formatted anew
  // from the number.
  appendRow(form.ogrid, std::to_string(oid), optionName, trimmedText(typed));
}

void removeOptionPrice(TProductForm& form) {
  const int row = chosenRow(form.ogrid);
  if (form.recordOid == 0 || form.connection == nullptr || row == 0) return;
  if (!askYesNo("刪減選項售價 '" + form.ogrid.cell(1, row) + "' 嗎?", &form)) return;
  removeChild(form, "ProductCategoryOptionPrice", row, form.ogrid);
}

// ---- the colour -------------------------------------------------------------------------

void chooseColour(TProductForm& form) {
  TColorDialog dialog(&form, "ColorDialog1");
  dialog.Color = form.productColor.Color;
  // The custom colours are kept in the local database. When it is not open the dialog starts
  // without them and nothing is written back, but a colour can still be chosen.
  const bool local = localDatabase().isOpen();
  if (local) {
    dbCursor<ProductColor> colours;
    if (colours.selectAll() > 0) {
      // selectAll already stands on the first row, so the row is used before next is called.
      do {
        dialog.CustomColors.emplace_back(colours.current()->color);
      } while (colours.next());
    }
    // Ends the reading transaction before the dialog opens, so none stays open while the user
    // decides.
    localDatabase().commit();
  }
  // Only the form's colour changes; no request goes to the server from here.
  if (dialog.Execute()) form.productColor.Color = dialog.Color;
  if (!local) return;
  // The dialog's own list, whether it was confirmed or not.
  {
    dbCursor<ProductColor> colours(dbCursorForUpdate);
    // The stored list is replaced as a whole, so colours dropped in the dialog do not linger. The
    // inner block closes the update cursor before the inserts begin.
    if (colours.selectAll() > 0) colours.removeAllSelected();
  }
  for (const std::string& c : dialog.CustomColors) {
    ProductColor row;
    row.color = c.c_str();
    insert(row);
  }
  // One commit covers both the removal and the new rows, so the old list is not given up before
  // the new one is in place.
  localDatabase().commit();
}

// ---- labels -----------------------------------------------------------------------------

void printLabels(TProductForm& form) {
  if (!stored(form)) return;
  TBarcodeNetForm designer(&form);
  // The sheet works on this designer, which is declared first and therefore destroyed after it.
  LabelSheet sheet(designer);
  if (!sheet.chooseStart(&form)) return;
  TPriceCodeForm priceCode(&form);
  // Must come before the print box is tested below, since the shop's settings are loaded into that
  // form here.
  priceCode.loadShopPriceCode(*form.connection);
  designer.id.setText(form.id.Text());
  designer.string1.setText(form.name_.Text());
  designer.string2.setText(form.description1.Text());
  // Offers column 5 of the first data row as the price, or an empty text when the grid has only
  // its heading.
  const std::optional<double> price = askAmount(form, "請輸入售價:", form.grid.RowCount() > 1 ? form.grid.cell(5, 1) : "");
  if (!price) return;
  // The price is appended to what the label's price field already holds, so a currency sign in the
  // design stays in front of it.
  designer.price.setText(designer.price.Text() + formatAmount(*price, true));
  if (priceCode.print.Checked()) {
    try {
      // The code is made from the price without decimals, so 12.00 is coded from "12". A price
      // that cannot be coded ends the operation before anything is printed.
      designer.cost.setText(priceCode.codePrice(formatDecimals(*price, 0)));
    } catch (const EConvertError& e) {
      showMessageBox(e.what(), &form);
      return;
    }
  }
  designer.string3.setText(form.description2.Text());
  const std::optional<int> copies = askWhole(form, "請輸入列印數量:");
  // Nothing to place: no blank sheet goes to the printer.
  if (!copies || *copies <= 0) return;
  designer.barcode.setText(form.barcode.Text());
  // Placed only after the label's fields have been filled, and printed after that.
  sheet.place(*copies);
  designer.printActionExecute(&form);
  if (localDatabase().isOpen()) localDatabase().commit();
}

}  // namespace

// The operations check for themselves whether the product is stored, so the caller need not. The
// colour choice has no such check because it touches only the form and the local database.
void runProductOperation(TProductForm& form, ProductFormAction action) {
  switch (action) {
    case ProductFormAction::printLabels: printLabels(form); break;
    case ProductFormAction::averageCost: changeAverageCost(form); break;
    case ProductFormAction::addDiscount: addDiscount(form); break;
    case ProductFormAction::removeDiscount: removeDiscount(form); break;
    case ProductFormAction::changeDiscount: changeDiscount(form); break;
    case ProductFormAction::addDeduce: addDeduce(form); break;
    case ProductFormAction::removeDeduce: removeDeduce(form); break;
    case ProductFormAction::addOptionPrice: addOptionPrice(form); break;
    case ProductFormAction::removeOptionPrice: removeOptionPrice(form); break;
    case ProductFormAction::colour: chooseColour(form); break;
  }
}
