// "匯入" of the goods received list: a supplier's sheet of delivered
// products becomes one goods received note per branch that received
// something. Sheet columns from A (row 1 the captions, data rows up to the
// first without a category): category, set-meal type, product number,
// barcode, name, description 1 and 2, sales price, purchase price,
// commission, then one quantity column per branch in the order of the
// list's branch box after "所有" (empty or "0": nothing for that branch).
//
// Every line goes through the hidden note form as a scan does, at the
// sheet's quantity and purchase price; a product the lookup does not find
// is created first through the hidden product form (its category and
// set-meal type too when the shop lacks them), so a new supplier's list is
// taken in with one import. A product found is never created again: a
// second row of the same product and price adds to its line.
#include <memory>
#include <string>

#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/catalogue/product_sheets.h"
#include "client/shell/session.h"
#include "client/stock/po_form.h"
#include "client/stock/po_list_form.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "common/grid_import.h"
#include "link/message/message.h"
#include "link/records/product_lookup.h"

using namespace ui;
using orders::Money;

namespace {

// The sheet as the list's grid holds it: columns counted from A = 1.
class DeliverySheet {
 public:
  explicit DeliverySheet(const TAdvStringGrid& grid) : grid_(grid) {}
  std::string text(int col, int row) const {
    if (col < 1 || col > grid_.ColCount() || row < 0 || row >= grid_.RowCount()) return {};
    return grid_.cell(col - 1, row);
  }
  // Data rows from 1 up to the first whose category is empty.
  int lastRow() const {
    int r = 1;
    while (r < grid_.RowCount() && !trimmedText(text(1, r)).empty()) ++r;
    return r - 1;
  }

 private:
  const TAdvStringGrid& grid_;
};

std::string rowText(int row) { return "第" + std::to_string(row) + "行"; }

// An amount cell: false after the conversion error was shown.
bool amountOf(const std::string& text, Money& value, TComponent* owner) {
  try {
    parseAmount(trimmedText(text));
    value = Money::parse(trimmedText(text));
    return true;
  } catch (const EConvertError& e) {
    showMessageBox(e.what(), owner);
  } catch (const orders::MoneyTextError&) {
    showMessageBox("'" + text + "' is not a valid floating point value", owner);
  }
  return false;
}

}  // namespace

void TPOListForm::ImportButtonClick(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  TProductListForm* picker = products();
  if (picker == nullptr) return;
  WWWconnection& con = *connection;
  TPOForm note(this, productList);
  note.connection = connection;
  note.decimals = decimals;
  if (!note.chooseSupplier()) return;
  prepareNewNote(note);
  // The lookups report no branch's stock: the line prices come from the sheet.
  note.noteBranch = 0;

  OpenDialog1.DefaultExt = ".xls";
  OpenDialog1.Filter = kWorkbookOpenFilter;
  if (!OpenDialog1.Execute()) return;
  const std::string path = OpenDialog1.FileName;

  std::unique_ptr<TProductForm> form = sheetProductForm(*picker);
  form->connection = connection;
  form->loadBranches();
  try {
    readGridXls(path, eGrid, false);
  } catch (const std::exception& e) {
    showMessageBox(e.what(), this);
    return;
  }
  BusyCursor busy;
  const DeliverySheet sheet(eGrid);
  const int last = sheet.lastRow();

  if (currentSystemOption->importUniqueBarcode) {
    for (int r = 1; r <= last; ++r) {
      const std::string code = trimmedText(sheet.text(4, r));
      ProductLookup found;
      if (!code.empty() && note.lookUpCode(code, found)) {
        showMessageBox(rowText(r) + "條碼 " + sheet.text(4, r) + " 己存在, 不能匯入.", this);
        return;
      }
    }
  }

  // A product for row r through the hidden product form: its object id, or
  // 0 after saying why the import ends here.
  auto createProduct = [&](int r) -> std::int32_t {
    if (!chooseOrCreateCode(*picker, *form, true, sheet.text(1, r), r) ||
        !chooseOrCreateCode(*picker, *form, false, sheet.text(2, r), r)) {
      return 0;
    }
    form->id.setText(sheet.text(3, r));
    form->barcode.setText(sheet.text(4, r));
    form->name_.setText(sheet.text(5, r));
    form->description1.setText(sheet.text(6, r));
    form->description2.setText(sheet.text(7, r));
    form->purchaseCost.setText(sheet.text(9, r));
    form->commission.setText(sheet.text(10, r));
    const std::string price = trimmedText(sheet.text(8, r));
    for (int b = 1; b < form->grid.RowCount(); ++b) form->grid.Cells[5][b] = price;
    // A number that does not read ends the import before the row is sent.
    try {
      Product scratch;
      form->formToRecord(scratch);
      parseAmount(price);
    } catch (const EConvertError& e) {
      showMessageBox(e.what(), this);
      return 0;
    }
    form->loaded.clear();
    form->recordOid = 0;
    form->photo.Picture.Clear();
    putString(con, "Product");
    form->putRecord(con);
    const std::int32_t oid = requestStatus(con, INSERT);
    if (oid < STATUS_DONE) {
      showMessageBox(rowText(r) + "條碼己存在, 匯入到這行停止了.", this);
      return 0;
    }
    return oid;
  };
  // The barcode the server gave a product.
  auto serverBarcode = [&](std::int32_t oid) -> std::string {
    putString(con, "ProductBarcode");
    putValue(con, oid);
    if (!sendCommand(con, SELECT) || !receiveMessage(con)) return std::string();
    try {
      return ::getString(con);
    } catch (const LinkError&) {
      return std::string();
    }
  };

  int stored = 0;
  const int branchCount = static_cast<int>(branch.Items.size()) - 1;
  for (int k = 1; k <= branchCount && static_cast<std::size_t>(k) <= branchIds.size(); ++k) {
    note.grid.setRowCount(1);
    bool received = false;
    for (int r = 1; r <= last; ++r) {
      const std::string q = trimmedText(sheet.text(10 + k, r));
      if (q.empty() || q == "0") continue;
      received = true;
      Money quantity, price;
      if (!amountOf(q, quantity, this) || !amountOf(sheet.text(9, r), price, this)) return;
      // Quantities are whole: a fraction is dropped as the note drops it.
      const std::int64_t units = quantity.units() / Money::scale;
      std::string code = trimmedText(sheet.text(4, r));
      int row = code.empty() ? -1 : note.enterCode(code, units, price);
      if (row < 0) {
        const std::int32_t oid = createProduct(r);
        if (oid == 0) return;
        if (code.empty()) code = trimmedText(serverBarcode(oid));
        row = note.enterCode(code, units, price);
        if (row < 0) {
          showMessageBox(rowText(r) + "找不到條碼, 匯入到這行停止了.", this);
          return;
        }
      }
    }
    if (!received || note.lineCount() == 0) continue;
    std::string text;
    if (storeNote(note, branchIds[static_cast<std::size_t>(k) - 1], text) < STATUS_DONE) {
      showMessageBox(text, this);
      break;
    }
    ++stored;
  }
  loadPage();
  showMessageBox(std::to_string(stored) + "資料已成功由" + path + "輸入.", this);
}
