#include "client/catalogue/product_sheets.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/catalogue/product_form.h"
#include "client/catalogue/product_list_form.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/desktop.h"
#include "common/dialogs.h"
#include "common/grid_export.h"
#include "common/grid_import.h"
#include "platform/big5.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/search_word.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"

using namespace ui;

namespace {

// Sheet columns (A = 1) of the product layout.
enum Col {
  cCategory = 1,
  cBrand,
  cId,
  cBarcode,
  cName,
  cKitchenName,
  cSurcharge,
  cPrice,
  cPurchaseCost,
  cCommission,
  cNoStock,
  cLabelPrinter,
  cKitchenPrinter,
  cFirstBranch
};

const char* const kCaptions[] = {"類別",   "套餐選項", "編號",   "條碼",   "名稱",       "廚房單名",  "附加費用",
                                 "銷售價格", "入貨成本", "銷售佣金", "非庫存", "貼紙列印機", "廚房列印機"};

std::string trimmed(const std::string& text) { return trimmedText(text); }
bool blank(const std::string& text) { return trimmed(text).empty(); }

// A workbook read in whole: its cells by the layout's 1-based columns and
// rows (row 1 the captions), each as Big5 text and, for texts, as read.
class Sheet {
 public:
  void read(const std::string& path) {
    grid_.clearWideCells();
    readGridXls(path, grid_, true);
  }
  std::string text(int col, int row) const { return grid_.cell(col - 1, row - 1); }
  std::u16string wide(int col, int row) const {
    std::u16string w = grid_.WideCell(col - 1, row - 1);
    return w.empty() ? platform::big5ToUtf16(text(col, row)) : w;
  }
  int rows() const { return grid_.RowCount(); }
  int cols() const { return grid_.ColCount(); }

 private:
  TAdvStringGrid grid_{nullptr, "eGrid"};
};

// Asks for the workbook and reads it: its name, empty when none was
// chosen or it could not be read (said).
std::string openSheet(TProductListForm& list, Sheet& sheet) {
  const std::string path = askWorkbookToImport(list.OpenDialog1);
  if (path.empty()) return {};
  try {
    sheet.read(path);
    return path;
  } catch (const std::exception& e) {
    showMessageBox(e.what(), &list);
    return {};
  }
}

}  // namespace

// The form itself asks nothing of the server: the caller gives it the link
// for the requests it makes.
std::unique_ptr<TProductForm> sheetProductForm(TProductListForm& list) {
  auto form = std::make_unique<TProductForm>(&list);
  form->categoryOids = &list.categoryOids;
  form->brandOids = &list.brandOids;
  for (std::size_t i = 1; i < list.category.Items.size(); ++i) form->category.Items.push_back(list.category.Items[i]);
  for (std::size_t i = 1; i < list.brand.Items.size(); ++i) form->brand.Items.push_back(list.brand.Items[i]);
  return form;
}

namespace {

std::string rowText(int row) { return "第" + std::to_string(row) + "行"; }

bool chooseOrCreate(TProductListForm& list, TComboBox& box, TComboBox& listBox, std::vector<std::int32_t>& oids,
                    const std::string& name, bool category, int row) {
  // A product need not have a set-meal type (the export leaves the cell
  // blank then); the server takes no type without a name.
  if (!category && trimmed(name).empty()) {
    box.setItemIndex(-1);
    return true;
  }
  for (std::size_t i = 0; i < box.Items.size(); ++i) {
    if (box.Items[i] == name) {
      box.setItemIndex(static_cast<int>(i));
      return true;
    }
  }
  WWWconnection& con = *list.connection;
  if (category) {
    ProductCategory c;
    c.name = name.c_str();
    c.id = "";
    putString(con, "ProductCategory");
    writeRecord(c, con);
    putValue<std::int32_t>(con, 0);
  } else {
    ProductBrand b;
    b.name = name.c_str();
    b.id = "";
    putString(con, "ProductBrand");
    writeRecord(b, con);
  }
  const std::int32_t status = requestStatus(con, INSERT);
  if (status < STATUS_DONE) {
    showMessageBox(rowText(row) + (category ? "不能加入類別" : "不能加入套餐選項") + name + ", 匯入到這行停止了.",
                   &list);
    return false;
  }
  oids.push_back(status);
  listBox.Items.push_back(name);
  box.Items.push_back(name);
  box.setItemIndex(static_cast<int>(box.Items.size()) - 1);
  return true;
}

}  // namespace

bool chooseOrCreateCode(TProductListForm& list, TProductForm& form, bool category, const std::string& name, int row) {
  return category ? chooseOrCreate(list, form.category, list.category, list.categoryOids, name, true, row)
                  : chooseOrCreate(list, form.brand, list.brand, list.brandOids, name, false, row);
}

SheetImportUndo::SheetImportUndo(TProductListForm& list)
    : list_(list), categories_(list.categoryOids.size()), brands_(list.brandOids.size()) {}

bool SheetImportUndo::undo() {
  WWWconnection& con = *list_.connection;
  bool all = true;
  auto remove = [&](const char* table, std::int32_t oid) {
    putString(con, table);
    putValue<std::int32_t>(con, oid);
    if (requestStatus(con, REMOVE) != STATUS_DONE) all = false;
  };
  for (auto it = products_.rbegin(); it != products_.rend(); ++it) remove("Product", *it);
  products_.clear();
  // The boxes hold "所有" before the names, one more than the object ids.
  auto drop = [&](const char* table, std::vector<std::int32_t>& oids, std::size_t kept, TComboBox& box) {
    for (std::size_t i = oids.size(); i > kept; --i) remove(table, oids[i - 1]);
    if (oids.size() > kept) {
      oids.resize(kept);
      if (box.Items.size() > kept + 1) box.Items.resize(kept + 1);
      if (box.ItemIndex() >= static_cast<int>(box.Items.size())) box.setItemIndex(0);
    }
  };
  drop("ProductCategory", list_.categoryOids, categories_, list_.category);
  drop("ProductBrand", list_.brandOids, brands_, list_.brand);
  return all;
}

namespace {

// A whole number of a stock cell; none for text or an empty cell.
bool wholeNumber(const std::string& text, std::int32_t& value) {
  const std::string t = trimmed(text);
  if (t.empty()) return false;
  try {
    value = parseIntText(t);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// ---- "匯入" ----------------------------------------------------------------------------

// One sheet row into the hidden form, everything but its category and
// set-meal type: an empty text when the row reads, else why it does not
// (without the row's number).
std::string fillProductRow(TProductForm& form, const Sheet& sheet, int row, int branches) {
  form.id.setText(sheet.text(cId, row));
  form.barcode.setText(sheet.text(cBarcode, row));
  form.name_.setText(sheet.text(cName, row));
  form.uniName.setText(sheet.wide(cKitchenName, row));
  const std::string surcharge = sheet.text(cSurcharge, row);
  form.packagePrice.setText(blank(surcharge) ? "0" : surcharge);
  form.purchaseCost.setText(sheet.text(cPurchaseCost, row));
  form.commission.setText(sheet.text(cCommission, row));
  form.noStock.setChecked(sheet.text(cNoStock, row) == "Y");
  // Each row starts from "不列印": a printer cell that names no printer
  // of this terminal never takes the row before's choice. The last
  // printer whose name holds the cell's text wins.
  const std::string label = trimmed(sheet.text(cLabelPrinter, row));
  form.printer.setItemIndex(0);
  if (!label.empty()) {
    for (std::size_t i = 0; i < form.printer.Items.size(); ++i) {
      if (form.printer.Items[i].find(label) != std::string::npos) form.printer.setItemIndex(static_cast<int>(i));
    }
  }
  // Kitchen printers: every one whose name holds the cell's text; an
  // empty cell (the export's "none") ticks none.
  const std::string kitchen = trimmed(sheet.text(cKitchenPrinter, row));
  for (std::size_t i = 0; i < form.printers.Items.size(); ++i) {
    form.printers.setChecked(static_cast<int>(i),
                             !kitchen.empty() && form.printers.Items[i].find(kitchen) != std::string::npos);
  }
  const int receiptCol = cFirstBranch + branches;
  form.rName.setText(receiptCol <= sheet.cols() ? sheet.text(receiptCol, row) : std::string());
  // The branch stock columns, in the branch list's order, each a whole
  // number; the sales price goes to every branch.
  const std::string price = sheet.text(cPrice, row);
  for (int b = 0; b < branches; ++b) {
    std::int32_t stock = 0;
    if (!wholeNumber(sheet.text(cFirstBranch + b, row), stock)) return "找不到分店庫存量";
    form.grid.Cells[2][b + 1] = "0";
    form.grid.Cells[3][b + 1] = std::to_string(stock);
    form.grid.Cells[4][b + 1] = "0";
    form.grid.Cells[5][b + 1] = blank(price) ? "0" : trimmed(price);
  }
  try {
    Product scratch;
    form.formToRecord(scratch);
    for (int b = 1; b <= branches; ++b) parseAmount(form.grid.cell(5, b));
  } catch (const EConvertError& e) {
    return e.what();
  }
  return {};
}

void importProducts(TProductListForm& list) {
  Sheet sheet;
  const std::string path = openSheet(list, sheet);
  if (path.empty()) return;
  std::unique_ptr<TProductForm> form = sheetProductForm(list);
  form->connection = list.connection;
  if (list.category.ItemIndex() > 0) form->category.setItemIndex(list.category.ItemIndex() - 1);
  if (list.brand.ItemIndex() > 0) form->brand.setItemIndex(list.brand.ItemIndex() - 1);
  // The branch rows as the unpaged branch list gives them: the sheet's
  // stock columns follow that order.
  form->loadBranches();
  const int branches = form->grid.RowCount() - 1;
  auto stop = [&](int row, const std::string& why) {
    showMessageBox(rowText(row) + why + ", 匯入到這行停止了.", &list);
  };
  int last = 1;  // the sheet's last product row
  while (last + 1 <= sheet.rows() && !blank(sheet.text(cCategory, last + 1))) ++last;
  int imported = 0;
  {
    BusyCursor busy;
    // Every row is read before anything is stored: a row that does not
    // read stops the import with nothing sent. Two rows of one barcode
    // would meet the server's refusal half-way: the second is named here.
    std::map<std::string, int> barcodes;
    for (int row = 2; row <= last; ++row) {
      if (std::string why = fillProductRow(*form, sheet, row, branches); !why.empty()) return stop(row, why);
      const std::string code = trimmed(sheet.text(cBarcode, row));
      if (!code.empty() && !currentSystemOption->sameBarcode && !barcodes.emplace(code, row).second)
        return stop(row, "條碼己存在");
    }
    WWWconnection& con = *list.connection;
    SheetImportUndo undo(list);
    for (int row = 2; row <= last; ++row) {
      if (!chooseOrCreateCode(list, *form, true, sheet.text(cCategory, row), row) ||
          !chooseOrCreateCode(list, *form, false, sheet.text(cBrand, row), row)) {
        undo.undo();
        return;
      }
      fillProductRow(*form, sheet, row, branches);
      form->loaded.clear();
      form->recordOid = 0;
      form->photo.Picture.Clear();
      putString(con, "Product");
      form->putRecord(con);
      const std::int32_t oid = requestStatus(con, INSERT);
      if (oid < STATUS_DONE) {
        undo.undo();
        return stop(row, "條碼己存在");
      }
      undo.productStored(oid);
      ++imported;
    }
    form.reset();
    list.loadPage();
  }
  showMessageBox(std::to_string(imported) + "資料已成功由" + path + "輸入.", &list);
}

// ---- "匯入更改" and "匯入選項售價" -----------------------------------------------------------

void reportCounts(TProductListForm& list, int ok, int failed, const std::string& path) {
  showMessageBox(std::to_string(ok) + "資料已成功由" + path + "匯入.", &list);
  if (failed > 0) showMessageBox(std::to_string(failed) + "資料失敗由" + path + "匯入.", &list);
}

float amountOf(const std::string& text) {
  try {
    return static_cast<float>(parseAmount(trimmed(text)));
  } catch (const EConvertError&) {
    return 0;
  }
}

void importChanges(TProductListForm& list) {
  Sheet sheet;
  const std::string path = openSheet(list, sheet);
  if (path.empty()) return;
  int ok = 0, failed = 0;
  {
    BusyCursor busy;
    WWWconnection& con = *list.connection;
    for (int row = 2; row <= sheet.rows() && !blank(sheet.text(1, row)); ++row) {
      putString(con, "ProductName");
      putValue<std::int32_t>(con, 0);
      for (int c = 1; c <= 7; ++c) putString(con, sheet.text(c, row).c_str());
      for (int c = 8; c <= 10; ++c) putValue<float>(con, amountOf(sheet.text(c, row)));
      if (requestStatus(con, UPDATE) == STATUS_DONE) ++ok;
      else ++failed;
    }
    list.loadPage();
  }
  reportCounts(list, ok, failed, path);
}

void importOptionPrices(TProductListForm& list) {
  Sheet sheet;
  const std::string path = openSheet(list, sheet);
  if (path.empty()) return;
  int ok = 0, failed = 0;
  {
    BusyCursor busy;
    WWWconnection& con = *list.connection;
    int lastCol = 1;
    while (lastCol + 1 <= sheet.cols() && !blank(sheet.text(lastCol + 1, 1))) ++lastCol;
    for (int row = 2; row <= sheet.rows() && !blank(sheet.text(1, row)); ++row) {
      for (int c = 2; c <= lastCol; ++c) {
        const std::string cell = sheet.text(c, row);
        // "0" means the product has no such option price; an empty cell
        // gives the option the price 0.
        if (cell == "0") continue;
        putString(con, "ProductCategoryOptionPriceName");
        putString(con, sheet.text(1, row).c_str());
        putString(con, sheet.text(c, 1).c_str());
        putValue<float>(con, amountOf(cell));
        if (requestStatus(con, INSERT) == STATUS_REFUSED) ++failed;
        else ++ok;
      }
    }
  }
  reportCounts(list, ok, failed, path);
}

// ---- "匯出" ----------------------------------------------------------------------------

// One product's GET reply into the form: the record, the kitchen printers
// ticked (one this terminal lacks is listed after its `installed` ones),
// the branch rows (oid, name, month's sales, stock, minimum, price). The
// photo that follows is not needed.
void readProduct(WWWconnection& con, TProductForm& form, std::size_t installed) {
  form.loaded.read(con);
  form.printers.Items.resize(installed);
  for (int i = 0; i < static_cast<int>(installed); ++i) form.printers.setChecked(i, false);
  for (std::string p = getString(con); !p.empty(); p = getString(con)) {
    std::size_t i = 0;
    while (i < form.printers.Items.size() && form.printers.Items[i] != p) ++i;
    if (i == form.printers.Items.size()) form.printers.Items.push_back(p);
    form.printers.setChecked(static_cast<int>(i), true);
  }
  const std::int32_t n = getValue<std::int32_t>(con);
  if (n < 0 || n > 10000) throw LinkError();
  form.grid.setRowCount(n + 1);
  for (std::int32_t i = 0; i < n; ++i) {
    const int r = i + 1;
    form.grid.Cells[1][r] = getString(con);
    BranchInfo line;
    readRecord(line, con);
    form.grid.Cells[0][r] = std::to_string(line.branch.getOid());
    form.grid.Cells[2][r] = std::to_string(line.monthSale);
    form.grid.Cells[3][r] = std::to_string(line.quantity);
    form.grid.Cells[4][r] = std::to_string(line.bound);
    form.grid.Cells[5][r] = formatDecimals(line.price, -1);
  }
}

void exportProducts(TProductListForm& list) {
  list.SaveDialog2.DefaultExt = ".xls";
  list.SaveDialog2.Filter = "Excel File|*.xls";
  if (!list.SaveDialog2.Execute()) return;
  const std::string path = list.SaveDialog2.FileName;
  if (!mayReplaceFile(path, &list)) return;
  const bool costs = currentEmployee->productCost;
  XlsSheet sheet;
  int columns = 15;  // the layout's 14 columns after column 0
  for (int c = 1; c <= 13; ++c) sheet.cells.push_back({0, c - 1, kCaptions[c - 1]});
  int written = 0;
  {
    BusyCursor busy;
    // The form only formats: without a link it asks the server nothing of
    // its own (names of the employee and supplier, its child lists).
    std::unique_ptr<TProductForm> form = sheetProductForm(list);
    const std::size_t installed = form->printers.Items.size();
    WWWconnection& con = *list.connection;
    list.pageOffset = 0;
    list.loadPage();
    for (;;) {
      for (int r = 1; r < list.grid.RowCount(); ++r) {
        putString(con, "Product");
        putValue<std::int32_t>(con, std::atoi(list.grid.cell(0, r).c_str()));
        // A product that cannot be read is left out of the file.
        if (requestStatus(con, SELECT) != STATUS_DONE) continue;
        try {
          readProduct(con, *form, installed);
        } catch (const LinkError&) {
          continue;
        }
        const int n = form->grid.RowCount() - 1;
        if (columns < 15 + n) {
          columns = 15 + n;
          for (int b = 0; b < n; ++b) sheet.cells.push_back({0, cFirstBranch + b - 1, form->grid.cell(1, b + 1)});
          sheet.cells.push_back({0, cFirstBranch + n - 1, "單據名"});
        }
        const Product& p = form->loaded.record;
        form->recordToForm(p);
        form->selectCategoryAndBrand(p);
        std::string kitchen;
        for (int i = 0; i < static_cast<int>(form->printers.Items.size()); ++i) {
          if (form->printers.Checked(i)) {
            kitchen = form->printers.Items[static_cast<std::size_t>(i)];
            break;
          }
        }
        const int row = ++written;
        auto put = [&](int col, std::string text) {
          if (!text.empty()) sheet.cells.push_back({row, col - 1, std::move(text)});
        };
        put(cCategory, form->category.Text());
        put(cBrand, form->brand.Text());
        put(cId, form->id.Text());
        put(cBarcode, form->barcode.Text());
        put(cName, form->name_.Text());
        if (!form->uniName.Text().empty()) {
          XlsCell wide{row, cKitchenName - 1, platform::utf16ToBig5(form->uniName.Text())};
          wide.wide = form->uniName.Text();
          sheet.cells.push_back(std::move(wide));
        }
        put(cSurcharge, form->packagePrice.Text());
        put(cPrice, n > 0 ? form->grid.cell(5, 1) : std::string());
        put(cPurchaseCost, costs ? form->purchaseCost.Text() : "0");
        put(cCommission, costs ? form->commission.Text() : "0");
        put(cNoStock, form->noStock.Checked() ? "Y" : "N");
        put(cLabelPrinter, form->printer.Text());
        put(cKitchenPrinter, kitchen);
        for (int b = 0; b < n; ++b) put(cFirstBranch + b, form->grid.cell(3, b + 1));
        put(cFirstBranch + n, form->rName.Text());
      }
      if (!list.nextAction.Enabled()) break;
      list.nextActionExecute(&list);
    }
    sheet.rows = written + 1;
    sheet.cols = columns - 1;
    try {
      writeSheetsXls({sheet}, path);
    } catch (const std::exception& e) {
      // Nothing was written (a part-written file is removed): no success.
      showMessageBox(e.what(), &list);
      return;
    }
  }
  if (askYesNo(std::to_string(written) + "資料已成功輸出到" + path + ", 開啟嗎?", &list)) openDocumentIfExists(path);
}

}  // namespace

void runProductSheetAction(TProductListForm& list, ProductSheetAction action) {
  // List mode only.
  if (list.pickerMode() || list.connection == nullptr) return;
  switch (action) {
    case ProductSheetAction::import:
      importProducts(list);
      break;
    case ProductSheetAction::importChanges:
      importChanges(list);
      break;
    case ProductSheetAction::exportAll:
      exportProducts(list);
      break;
    case ProductSheetAction::importOptionPrices:
      importOptionPrices(list);
      break;
  }
}

void registerProductSheets() { productListScreens().spreadsheet = runProductSheetAction; }
