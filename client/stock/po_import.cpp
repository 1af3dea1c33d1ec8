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
//
// The sheet is taken whole or not at all: every row is read and every code
// looked up before anything is stored (a quantity or price that is no
// number, a product to be made whose cells do not read, a product that
// keeps no stock stop it with nothing sent), and should the server still
// refuse a product or a note, what the import stored is taken back.
// Messages name the sheet's own row (the captions are row 1).
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/catalogue/product_sheets.h"
#include "client/session/session.h"
#include "client/stock/po_form.h"
#include "client/stock/po_list_form.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "common/grid_import.h"
#include "link/message/message.h"
#include "link/records/product_lookup.h"
#include "common/typed_number.h"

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

// An amount cell; the conversion error's text when it is none.
std::string amountOf(const std::string& text, Money& value) {
  try {
    parseAmount(trimmedText(text));
    value = Money::parse(trimmedText(text));
    return {};
  } catch (const EConvertError& e) {
    return e.what();
  } catch (const orders::MoneyTextError&) {
    return conversionMessage(NumberKind::fraction, text);
  }
}

// Whether the product keeps stock, as the server holds it (a product it
// cannot give is taken as one: the note's own answer then says why).
bool keepsStock(WWWconnection& con, std::int32_t oid) {
  putString(con, "Product");
  putValue(con, oid);
  if (requestStatus(con, SELECT) != STATUS_DONE) return true;
  try {
    Product p;
    readRecord(p, con);
    return !p.noStock;
  } catch (const LinkError&) {
    return true;
  }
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

  const std::string path = askWorkbookToImport(OpenDialog1);
  if (path.empty()) return;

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
  // Grid row r is the sheet's row r + 1.
  auto stop = [&](int r, const std::string& why) { showMessageBox(rowText(r + 1) + why, this); };

  if (currentSystemOption->importUniqueBarcode) {
    for (int r = 1; r <= last; ++r) {
      const std::string code = trimmedText(sheet.text(4, r));
      ProductLookup found;
      if (!code.empty() && note.lookUpCode(code, found)) {
        stop(r, "條碼 " + sheet.text(4, r) + " 己存在, 不能匯入.");
        return;
      }
    }
  }

  // The product form filled from row r (but its category and set-meal
  // type): the conversion error's text when a cell does not read.
  auto fillProduct = [&](int r) -> std::string {
    form->id.setText(sheet.text(3, r));
    form->barcode.setText(sheet.text(4, r));
    form->name_.setText(sheet.text(5, r));
    form->description1.setText(sheet.text(6, r));
    form->description2.setText(sheet.text(7, r));
    form->purchaseCost.setText(sheet.text(9, r));
    form->commission.setText(sheet.text(10, r));
    const std::string price = trimmedText(sheet.text(8, r));
    for (int b = 1; b < form->grid.RowCount(); ++b) form->grid.Cells[5][b] = price;
    try {
      Product scratch;
      form->formToRecord(scratch);
      parseAmount(price);
    } catch (const EConvertError& e) {
      return e.what();
    }
    return {};
  };

  // Every row is read, and every code looked up, before anything is stored.
  const int branchCount = static_cast<int>(branch.Items.size()) - 1;
  {
    std::set<std::string> made;  // codes of products the import will make
    for (int r = 1; r <= last; ++r) {
      bool received = false;
      for (int k = 1; k <= branchCount && static_cast<std::size_t>(k) <= branchIds.size(); ++k) {
        const std::string q = trimmedText(sheet.text(10 + k, r));
        if (q.empty() || q == "0") continue;
        Money quantity, price;
        std::string why = amountOf(q, quantity);
        if (why.empty()) why = amountOf(sheet.text(9, r), price);
        if (!why.empty()) return stop(r, why + ", 匯入到這行停止了.");
        received = true;
      }
      if (!received) continue;
      const std::string code = trimmedText(sheet.text(4, r));
      ProductLookup found;
      if (!code.empty() && made.count(code) == 0 && note.lookUpCode(code, found)) {
        if (!keepsStock(con, found.oid)) return stop(r, "貨品 '" + std::string(found.name) + "' 不是存貨類, 不能入貨.");
        continue;
      }
      if (code.empty() || made.insert(code).second) {
        if (std::string why = fillProduct(r); !why.empty()) return stop(r, why + ", 匯入到這行停止了.");
      }
    }
  }

  SheetImportUndo undo(*picker);
  std::vector<std::int32_t> notes;  // stored by this import
  // Takes back what the import stored: its notes are voided (a stored note
  // is never deleted), then its products and codes removed.
  auto takeBack = [&] {
    for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
      putString(con, "PO");
      putValue(con, *it);
      requestStatus(con, REMOVE);
    }
    undo.undo();
  };
  // A product for row r through the hidden product form: its object id, or
  // 0 after saying why the import ends here.
  auto createProduct = [&](int r) -> std::int32_t {
    if (!chooseOrCreateCode(*picker, *form, true, sheet.text(1, r), r + 1) ||
        !chooseOrCreateCode(*picker, *form, false, sheet.text(2, r), r + 1)) {
      return 0;
    }
    fillProduct(r);
    form->loaded.clear();
    form->recordOid = 0;
    form->photo.Picture.Clear();
    putString(con, "Product");
    form->putRecord(con);
    const std::int32_t oid = requestStatus(con, INSERT);
    if (oid < STATUS_DONE) {
      stop(r, "條碼己存在, 匯入到這行停止了.");
      return 0;
    }
    undo.productStored(oid);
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
  for (int k = 1; k <= branchCount && static_cast<std::size_t>(k) <= branchIds.size(); ++k) {
    note.grid.setRowCount(1);
    bool received = false;
    for (int r = 1; r <= last; ++r) {
      const std::string q = trimmedText(sheet.text(10 + k, r));
      if (q.empty() || q == "0") continue;
      received = true;
      Money quantity, price;
      amountOf(q, quantity);
      amountOf(sheet.text(9, r), price);
      // Quantities are whole: a fraction is dropped as the note drops it.
      const std::int64_t units = quantity.units() / Money::scale;
      std::string code = trimmedText(sheet.text(4, r));
      int row = code.empty() ? -1 : note.enterCode(code, units, price);
      if (row < 0) {
        const std::int32_t oid = createProduct(r);
        if (oid == 0) return takeBack();
        if (code.empty()) code = trimmedText(serverBarcode(oid));
        row = note.enterCode(code, units, price);
        if (row < 0) {
          takeBack();
          return stop(r, "找不到條碼, 匯入到這行停止了.");
        }
      }
    }
    if (!received || note.lineCount() == 0) continue;
    std::string text;
    const std::int32_t oid = storeNote(note, branchIds[static_cast<std::size_t>(k) - 1], text);
    if (oid < STATUS_DONE) {
      takeBack();
      showMessageBox(text, this);
      return;
    }
    notes.push_back(oid);
    ++stored;
  }
  loadPage();
  showMessageBox(std::to_string(stored) + "資料已成功由" + path + "輸入.", this);
}
