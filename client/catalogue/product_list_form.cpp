/*
 * Shows products page by page, both as the list where they are maintained and as a picker for
 * other screens. The filter boxes become query conditions, a loaded page fills the grid, and later
 * steps read the grid: column 0 carries the product's oid, by which editing, copying and batch
 * changes address the record. Requests are written to the connection field by field and sent with
 * exchange, whose status decides whether a reply is read. The category, brand and branch lists
 * start with "所有" (all), so entry i belongs to element i - 1 of the matching oid vector. Picker
 * callers load a page with search, show it with pick and fetch the result with product or picked.
 */
#include "client/catalogue/product_list_form.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#include "client/catalogue/product_form.h"
#include "client/catalogue/product_update_form.h"
#include "client/catalogue/product_insert_form.h"
#include "client/orders/core/link_exchange.h"
#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "common/print_preview.h"
#include "schema/product.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// Words of a text split at one separator, empty words dropped.
std::vector<std::string> wordsOf(const std::string& text, char separator) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (;;) {
    // "雞++飯" yields two words, as the empty piece between the signs is dropped. The last piece has
    // no separator after it, and there the loop ends.
    const std::size_t end = text.find(separator, start);
    std::string w = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!w.empty()) words.push_back(std::move(w));
    if (end == std::string::npos) return words;
    start = end + 1;
  }
}

// The large-row display keeps the widths it replaced for the whole run.
std::vector<int>& savedWidths() {
  static std::vector<int> widths;
  return widths;
}
// Shared, like the widths, by all lists of the run: the first large-row display takes the widths,
// and later forms restore those same ones.
bool widthsSaved = false;

// The columns drawn right-aligned: prices, stock, colour, purchase, surcharge, sales.
bool rightAligned(int col) {
  // The numbers are positions in the constructor's column list. Inserting a column there shifts
  // them here and wherever cells are read or written by number.
  return col == 4 || col == 5 || col == 6 || col == 7 || col == 10 || col == 11 || col == 13;
}

}  // namespace

ProductListScreens& productListScreens() {
  // Hooks to other screens. They are tested before each call, so a button whose hook is not set
  // does nothing.
  static ProductListScreens screens;
  return screens;
}

TProductListForm::TProductListForm(TComponent* owner) : TPagedListForm(owner) {
  Name = "ProductListForm";
  Caption = "貨品列表";
  table = "Product";
  widthType = 5;
  helpPage = "/client_help/product.htm";
  deleteCell = 2;
  refusedCell = 2;
  setClientSize(1000, 640);
  KeyPreview = true;
  kit::dock(filterPanel, TAlign::alTop, 84);
  // The order is a contract: product, refreshRow, pageLoaded, quickAdd and gridDrawCell use these
  // positions. The oid column is 1 wide, so it is there for the code and not for the reader.
  columns({{"ID", 1},
           {"編號", 100},
           {"條碼", 104},
           {"名稱", 210},
           {"售價", 50},
           {"入貨價", 50},
           {"數量", 40},
           {"底色", 40},
           {"貼紙列印機", 60},
           {"廚房列印機", 60},
           {"採購量", 50},
           {"附加費", 50},
           {"供應商", 100},
           {"月銷售", 50},
           {"類別", 100},
           {"套餐選項", 100}});

  // First line: what to list and in which order; the branch selector.
  kit::label(categoryLabel, filterPanel, "類別:", 8, 12);
  kit::place(category, filterPanel, 48, 8, 140, 28);
  kit::label(brandLabel, filterPanel, "類型::", 196, 12);
  kit::place(brand, filterPanel, 240, 8, 120, 28);
  kit::label(sortLabel, filterPanel, "排序:", 368, 12);
  kit::place(sortBy, filterPanel, 408, 8, 80, 28);
  kit::place(canSale, filterPanel, 496, 10, 80, 24).Caption = "可銷售";
  kit::place(branchPanel, filterPanel, 584, 4, 220, 36);
  kit::label(branchLabel, branchPanel, "分店:", 6, 8);
  kit::place(branchList, branchPanel, 48, 4, 160, 28);
  for (TComboBox* c : {&category, &brand, &sortBy, &branchList}) c->Style = TComboBoxStyle::csDropDownList;
  // Starts without even "所有". A size of 1 or less is later taken to mean that no category exists
  // yet.
  category.Items.clear();
  brand.Items.assign(1, "所有");
  branchList.Items.assign(1, "所有");
  sortBy.Items = {"編號", "條碼", "名稱"};
  sortBy.setItemIndex(0);
  // Ticked before OnClick is bound further down, so building the form does not ask for a page.
  canSale.setChecked(true);
  branchPanel.Visible = false;

  // Second line: the search boxes, paging and the picker's button.
  kit::label(idLabel, filterPanel, "編號:", 8, 52);
  kit::place(id, filterPanel, 48, 48, 100, 28);
  kit::label(nameLabel, filterPanel, "名稱:", 156, 52);
  kit::place(name, filterPanel, 196, 48, 150, 28);
  kit::label(barcodeLabel, filterPanel, "條碼:", 354, 52);
  kit::place(barcode, filterPanel, 394, 48, 120, 28);
  kit::Row(filterPanel, 522, 46, 32, 4)
      .add(searchButton, 56)
      .add(XiButton1, 76)
      .add(previousButton, 56)
      .add(nextButton, 56)
      .add(actionButton, 90);
  kit::label(totalRecord, filterPanel, "總數: 0", 890, 46);
  kit::label(displayRecord, filterPanel, "顯示: 1-0", 890, 64);
  XiButton1.Caption = "尋找字串";
  actionButton.Caption = "多項選擇";
  actionButton.Visible = false;
  for (TEdit* e : {&id, &barcode}) e->CharCase = TEditCharCase::ecUpperCase;

  // The action panel: the list's actions, then its own buttons (the
  // update button stays hidden).
  kit::Row(actionPanel, 8, 8, 40, 4)
      .add(insertButton, 90)
      .add(deleteButton, 90)
      .add(closeButton, 90)
      .skip(12)
      .add(printButton, 60)
      .add(ImportButton, 60)
      .add(copyButton, 76)
      .add(exportButton, 60)
      .add(batchUpdateButton, 76)
      .add(importOptionPriceButton, 110);
  printButton.Caption = "列印";
  ImportButton.Caption = "匯入";
  copyButton.Caption = "複製加入";
  importNameButton.Caption = "匯入更改";
  exportButton.Caption = "匯出";
  batchUpdateButton.Caption = "批次更改";
  importOptionPriceButton.Caption = "匯入選項售價";
  // An update is reached by F3, a double click or Enter; the import of
  // changes has no button either.
  updateButton.Visible = false;
  importNameButton.Visible = false;
  importNameButton.setParent(&actionPanel);

  grid.Options |= goColSizing;
  // Separate rows can be marked together, for the multiple choice that selectedRows returns.
  grid.DisjunctRowSelect = true;
  // Hands the painting of the cells to gridDrawCell.
  grid.DefaultDrawing = false;
  grid.setDefaultRowHeight(32);

  using Self = TProductListForm;
  auto search = std::bind_front(&TPagedListForm::searchButtonClick, this);
  for (TComboBox* c : {&category, &brand, &sortBy, &branchList}) c->OnChange = search;
  canSale.OnClick = search;
  for (TEdit* e : {&id, &name, &barcode}) e->OnKeyPress = std::bind_front(&Self::boxKeyPress, this);
  XiButton1.OnClick = std::bind_front(&Self::XiButton1Click, this);
  actionButton.OnClick = std::bind_front(&Self::actionButtonClick, this);
  printButton.OnClick = std::bind_front(&Self::printButtonClick, this);
  batchUpdateButton.OnClick = std::bind_front(&Self::batchUpdateButtonClick, this);
  // Builds one handler per action. The hook is looked up at the click, so it may be set after the
  // form was built.
  auto sheet = [this](ProductSheetAction a) {
    return [this, a](TObject*) {
      if (productListScreens().spreadsheet) productListScreens().spreadsheet(*this, a);
    };
  };
  ImportButton.OnClick = sheet(ProductSheetAction::import);
  importNameButton.OnClick = sheet(ProductSheetAction::importChanges);
  exportButton.OnClick = sheet(ProductSheetAction::exportAll);
  importOptionPriceButton.OnClick = sheet(ProductSheetAction::importOptionPrices);
  kit::bindAction(insertAction, "加入 F2", "F2", std::bind_front(&Self::productInsertActionExecute, this));
  kit::bindAction(updateAction, "更改 F3", "F3", std::bind_front(&Self::productUpdateActionExecute, this));
  copyButton.OnClick = std::bind_front(&Self::copyButtonClick, this);
  kit::bindAction(resetColWidthAction, "還原闊度", "Ctrl+R", std::bind_front(&Self::resetColWidthActionExecute, this));
  grid.OnKeyDown = std::bind_front(&Self::gridKeyDown, this);
  // A person's click only: the program's moves of the current row (each
  // page sets row 1) must not pick.
  grid.OnClickCell = [this](TObject* sender, int, int) { gridClick(sender); };
  grid.OnDrawCell = std::bind_front(&Self::gridDrawCell, this);
  // KeyPreview lets the form see Page Up and Page Down before the grid does. Zeroing the key keeps
  // the grid from scrolling as well as the page turning.
  OnKeyDown = [this](TObject*, Word& key, TShiftState) {
    if (key == vk::Prior) {
      key = 0;
      prevActionExecute(this);
    } else if (key == vk::Next) {
      key = 0;
      nextActionExecute(this);
    }
  };
  OnShow = std::bind_front(&Self::FormShow, this);
  restoreColumnWidths();
}

TProductListForm::~TProductListForm() = default;

// Decides over columns 5, 8 and 9 and the export button. It is asked anew each time, so it follows
// the current employee.
bool TProductListForm::seesCosts() const { return currentEmployee->productCost; }

// ---- the product record form ----------------------------------------------------------

std::unique_ptr<TProductForm> TProductListForm::newProductForm() {
  // The form gets pointers to this list's oid vectors and a callback that captures this list, so
  // it must not outlive the list.
  auto form = std::make_unique<TProductForm>(this);
  form->connection = connection;
  form->categoryOids = &categoryOids;
  form->brandOids = &brandOids;
  // Starts at 1 to leave out "所有": in the form, entry i belongs to categoryOids[i] directly.
  for (std::size_t i = 1; i < category.Items.size(); ++i) form->category.Items.push_back(category.Items[i]);
  for (std::size_t i = 1; i < brand.Items.size(); ++i) form->brand.Items.push_back(brand.Items[i]);
  form->categoriesAdded = [this](TProductForm& shown) { categoriesAdded(shown); };
  return form;
}

void TProductListForm::categoriesAdded(TProductForm& form) {
  categoryOids.clear();
  category.Items.assign(1, "所有");
  // The list may have no connection of its own here; the form's is used then.
  WWWconnection& con = connection != nullptr ? *connection : *form.connection;
  putString(con, "ProductCategory");
  if (orders::exchange(con, LISTRECORD)) {
    try {
      // The reply is a count, then for each category its oid, a string and the name. The string is
      // not used but has to be read, or the next read would take it for the name.
      const std::int32_t n = getValue<std::int32_t>(con);
      for (std::int32_t i = 0; i < n; ++i) {
        categoryOids.push_back(getValue<std::int32_t>(con));
        getString(con);
        const std::string categoryName = getString(con);
        category.Items.push_back(categoryName);
        form.category.Items.push_back(categoryName);
      }
    } catch (const LinkError&) {
    }
  }
  // After the reload the old index could stand for another category.
  category.setItemIndex(0);
}

std::unique_ptr<TRecordFormBase> TProductListForm::makeRecordForm(bool forInsert) {
  // Only inserts get their form here; editProduct runs updates with a loop of its own.
  if (!forInsert) return nullptr;
  if (category.Items.size() <= 1) {
    showMessageBox("請先按 [進階管理] 鈕設定貨品類別.", this);
    return nullptr;
  }
  std::unique_ptr<TProductForm> form = newProductForm();
  // Filter entry 3 is entry 2 in the form, which has no "所有". Without a brand filter the first
  // brand is preset, while the category is not preset here.
  if (category.ItemIndex() > 0) form->category.setItemIndex(category.ItemIndex() - 1);
  if (brand.ItemIndex() >= 1) form->brand.setItemIndex(brand.ItemIndex() - 1);
  else if (!form->brand.Items.empty()) form->brand.setItemIndex(0);
  form->loadBranches();
  return form;
}

void TProductListForm::recordInserted() {
  // A list that is not showing was opened for a purchase form's insert: the
  // stored barcode is left for it in the barcode box.
  if (Visible) {
    reload();
    return;
  }
  try {
    // Read from the connection, where the string follows the accepted insert. If the link fails
    // the box is emptied, so an older barcode is not taken for the new product's.
    barcode.setText(::getString(*connection));
  } catch (const LinkError&) {
    barcode.setText("");
  }
}

void TProductListForm::productUpdateActionExecute(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  const std::vector<int> rows = selectedRows();
  if (rows.empty()) {
    showMessageBox("沒有選擇資料.", this);
    return;
  }
  // Only the first of several selected rows is opened.
  editProduct(std::atoi(grid.cell(0, rows.front()).c_str()), rows.front());
}

void TProductListForm::editProduct(std::int32_t oid, int row) {
  if (connection == nullptr) return;
  WWWconnection& con = *connection;
  // One form serves the whole browse: each round of the loop reads a record, shows it, and then
  // either saves and returns or steps to a neighbouring row. A row of -1 means the product has no
  // row in the grid, so there is no browsing and no row to refresh.
  std::unique_ptr<TProductForm> form = newProductForm();
  // While the list's update action is disabled, the record can be viewed but not saved.
  form->saveAction.setEnabled(updateAction.Enabled());
  form->reportButton.Enabled = updateAction.Enabled();
  for (;;) {
    putString(con, "Product");
    putValue(con, oid);
    bool read = false;
    if (exchange(SELECT) == STATUS_DONE) {
      try {
        form->recordOid = oid;
        form->getRecord(con);
        read = true;
      } catch (const LinkError&) {
      }
    }
    if (!read) {
      showMessageBox("不能更改.", this);
      return;
    }
    const int lastRow = grid.RowCount() - 1;
    // There is a previous record if a page comes before this one or a row lies above; the next
    // button follows the same rule the other way round.
    form->previousButton.Visible = row != -1 && (prevAction.Enabled() || row > 1);
    form->nextButton.Visible = row != -1 && (nextAction.Enabled() || row < lastRow);
    form->recordToForm(form->loaded.record);
    form->selectCategoryAndBrand(form->loaded.record);
    const int result = form->ShowModal();
    if (result == mrOk) {
      putString(con, "Product");
      putValue(con, oid);
      form->putRecord(con);
      const std::int32_t status = exchange(UPDATE);
      if (status == STATUS_DONE) {
        // The row is rewritten from the form's texts, which spares loading the page again.
        if (row != -1) refreshRow(row, *form);
      } else if (status == STATUS_CONFLICT) {
        showMessageBox("這記錄已有其他使用者更改了, 不能更改.", this);
      } else {
        showMessageBox("不能更改.", this);
      }
      return;
    }
    // Any other way of closing the form, such as cancelling, ends the browse.
    if (result != TProductForm::mrPrevious && result != TProductForm::mrNext) return;
    // Browse: past the first or last row of the page the list turns the page.
    if (result == TProductForm::mrPrevious) {
      // Going back from row 1 enters the earlier page at its last row; going on from the last row
      // enters the later page at row 1.
      if (row == 1) {
        prevActionExecute(this);
        row = grid.RowCount() - 1;
      } else {
        --row;
      }
    } else if (row >= grid.RowCount() - 1) {
      nextActionExecute(this);
      row = 1;
    } else {
      ++row;
    }
    // A page turn that brought no rows leaves no valid row to go on with.
    if (row < 1 || row >= grid.RowCount()) return;
    // Old marks are removed so that they do not stay behind on rows the browse has left.
    clearMarks();
    grid.setRow(row);
    oid = std::atoi(grid.cell(0, row).c_str());
  }
}

void TProductListForm::refreshRow(int row, const TProductForm& form) {
  if (row < 1 || row >= grid.RowCount()) return;
  auto& cells = grid.Cells;
  // Stock (6) and month sales (13) are left as they were loaded.
  cells[1][row] = form.id.Text();
  cells[2][row] = form.barcode.Text();
  cells[3][row] = form.name_.Text();
  // The price comes from the first data row of the form's own grid; if it has none, the old price
  // stays.
  if (form.grid.RowCount() > 1) cells[4][row] = form.grid.cell(5, 1);
  cells[5][row] = seesCosts() ? form.purchaseCost.Text() : std::string();
  // Stored as a number because gridDrawCell converts the text back into the colour to paint.
  cells[7][row] = std::to_string(static_cast<std::int32_t>(form.productColor.Color));
  cells[8][row] = form.printer.Text();
  std::string kitchen = "沒有";
  // The cell names only the first ticked printer, and "沒有" if none is ticked.
  for (int i = 0; i < static_cast<int>(form.printers.Items.size()); ++i) {
    if (form.printers.Checked(i)) {
      kitchen = form.printers.Items[static_cast<std::size_t>(i)];
      break;
    }
  }
  cells[9][row] = kitchen;
  cells[10][row] = form.purchase.Text();
  cells[11][row] = form.packagePrice.Text();
  cells[12][row] = form.supplier.Text();
  cells[14][row] = form.category.Text();
  cells[15][row] = form.brand.Text();
}

void TProductListForm::copyButtonClick(TObject*) {
  if (pickerMode() || connection == nullptr) return;
  if (category.Items.size() <= 1) {
    showMessageBox("請先按 [進階管理] 鈕設定貨品類別.", this);
    return;
  }
  const std::vector<int> rows = selectedRows();
  if (rows.empty()) {
    showMessageBox("必須先選擇複製貨品.", this);
    return;
  }
  const int row = rows.front();
  WWWconnection& con = *connection;
  std::unique_ptr<TProductForm> form = newProductForm();
  // Presets from the filter. They last only if the source product cannot be read, since
  // selectCategoryAndBrand sets both again after a successful read.
  if (category.ItemIndex() > 0) form->category.setItemIndex(category.ItemIndex() - 1);
  if (brand.ItemIndex() > 0) form->brand.setItemIndex(brand.ItemIndex() - 1);
  putString(con, "Product");
  putValue<std::int32_t>(con, std::atoi(grid.cell(0, row).c_str()));
  bool read = false;
  if (exchange(SELECT) == STATUS_DONE) {
    try {
      form->getRecord(con);
      read = true;
    } catch (const LinkError&) {
    }
  }
  if (read) {
    // A copy is a new product: no stock, no costs carried, a number and
    // a barcode of its own.
    form->recordToForm(form->loaded.record);
    form->quantity.setText("0");
    form->averageCost.setText("0");
    form->totalCost.setText("0");
    form->id.setText("");
    form->barcode.setText("");
    form->selectCategoryAndBrand(form->loaded.record);
    form->version = 0;
  }
  // With oid 0 the form holds no stored record.
  form->recordOid = 0;
  form->keepPoEmployee = true;
  form->loaded.record.lowestSupplier = dbReference<Supplier>();
  // Passes on the source row's price as the grid shows it.
  form->loadBranches(grid.cell(4, row));
  form->lowestSupplier.setText("");
  // A refused insert shows the form again with its entries kept, until one is accepted or the user
  // gives up.
  while (form->ShowModal() == mrOk) {
    putString(con, "Product");
    form->putRecord(con);
    // Compared with >= because an accepted insert can answer with a larger number: quickAdd uses
    // that status as the new product's oid.
    if (exchange(INSERT) >= STATUS_DONE) {
      // The barcode alone decides the filter, so the reload looks for the copy.
      barcode.setText(form->barcode.Text());
      if (Visible) reload();
      return;
    }
    showMessageBox("無法加入.", this);
  }
}

void TProductListForm::quickNewProduct() {
  if (connection == nullptr) return;
  TProductInsertForm dialog(this);
  // A ratio of 0 means none was set, and the dialog keeps its own "1".
  if (!amountsEqual(ratio, 0)) dialog.ratio.setText(formatDecimals(ratio, -1));
  dialog.id.Visible = false;
  dialog.idLabel.Visible = false;
  fillQuickDialog(dialog);
  // Cleared only after fillQuickDialog has copied it. From here on the box carries the result, and
  // it stays empty if the dialog is cancelled or the insert is refused.
  barcode.setText("");
  if (dialog.ShowModal() != mrOk) return;
  // With false, no branch's stock receives the typed quantity; the caller gets it separately
  // below.
  const std::optional<std::int32_t> sent = sendQuickProduct(dialog, false);
  if (!sent) return;
  const std::int32_t status = *sent;
  if (status < STATUS_DONE) {
    showMessageBox("無法加入.", this);
    return;
  }
  try {
    barcode.setText(::getString(*connection));
  } catch (const LinkError&) {
  }
  // The id box is used here to hand the typed quantity back to the caller, next to the stored
  // barcode in the barcode box.
  id.setText(dialog.quantity.Text());
}

// ---- the filter -------------------------------------------------------------------------

std::vector<std::string> TProductListForm::conditions() const {
  // The first filled box wins: barcode, then number, and only without both do category, brand and
  // name count. With barcode "123" and a name typed, the name is ignored. The sale and stock
  // conditions at the end are added in every case.
  std::vector<std::string> c;
  const std::string typedId = trimmedText(id.Text());
  const std::string typedBarcode = trimmedText(barcode.Text());
  if (!typedBarcode.empty()) {
    // A barcode alone decides, exactly, or anywhere in the barcode where a
    // till may add unknown barcodes.
    c.push_back(currentSystemOption->barcodeInsert ? likeCondition("barcode", typedBarcode)
                                                   : "barcode=" + quotedText(typedBarcode));
  } else if (!typedId.empty()) {
    c.push_back(likeCondition("id", typedId));
  } else {
    // Entry 0 is "所有" and adds no condition. Categories and brands are matched by name here, not
    // by oid.
    if (category.ItemIndex() > 0) c.push_back("category.name=" + quotedText(category.Text()));
    if (brand.ItemIndex() > 0) c.push_back("brand.name=" + quotedText(brand.Text()));
    const std::string typedName = trimmedText(name.Text());
    if (!typedName.empty()) {
      // Tested before the plus sign, so "#A+B" looks for names ending in "A+B" rather than for two
      // words.
      if (typedName[0] == '#') {
        // "#湯 麵": names ending in each word.
        for (const std::string& w : wordsOf(typedName.substr(1), ' ')) {
          c.push_back(likeCondition("name", w, LikeMatch::atEnd));
        }
      } else if (typedName.find('+') != std::string::npos) {
        // "雞+飯": names holding each word.
        for (const std::string& w : wordsOf(typedName, '+')) c.push_back(likeCondition("name", w));
      } else if (pickerMode()) {
        // In the picker a plain name has to match exactly; "#" and "+" still search by parts
        // there.
        c.push_back("name=" + quotedText(typedName));
      } else {
        c.push_back(likeCondition("name", typedName));
      }
    }
  }
  if (canSale.Checked()) c.push_back("canSale=true");
  if (keptStockOnly) c.push_back("noStock=false");
  return c;
}

std::string TProductListForm::orderClause() const {
  switch (sortBy.ItemIndex()) {
    case 1:
      return "barcode";
    case 2:
      return "name";
    // The cases follow the order of sortBy.Items; no selection at all also sorts by number.
    default:
      return "id";
  }
}

void TProductListForm::putParameters(WWWconnection& con) {
  std::int32_t selector = priceBranch;
  if (branchPanel.Visible) {
    // The list's own selector: minus the chosen branch ("所有" is 0).
    const int i = branchList.ItemIndex();
    // The sign tells the two sources apart: with branchOids {4, 9}, choosing entry 2 sends -9,
    // while priceBranch is sent as it stands.
    selector = i > 0 && i - 1 < static_cast<int>(branchOids.size()) ? -branchOids[static_cast<std::size_t>(i - 1)] : 0;
  }
  putValue(con, selector);
  // The heading follows priceBranch, not the selector: column 5 is titled as a selling price when
  // a branch was given, else as the cost.
  grid.Cells[5][0] = priceBranch > 0 ? "銷售價" : "入貨價";
}

void TProductListForm::pageLoaded() {
  // The texts are emptied, not just hidden by width, because product and picked hand out whatever
  // the cells hold.
  if (!seesCosts()) {
    for (int r = 1; r < grid.RowCount(); ++r) {
      for (int c : {5, 8, 9}) grid.Cells[c][r] = "";
    }
  }
  largeRowDisplay();
}

void TProductListForm::largeRowDisplay() {
  if (!pickerMode() || !currentSystemOption->sameBarcode) return;
  std::vector<int>& saved = savedWidths();
  // Taken once, before the first change; a later pass would save the enlarged layout as the normal
  // one. Column 0 is left out, so saved[i] belongs to column i + 1.
  if (!widthsSaved) {
    saved.clear();
    for (int c = 1; c < grid.ColCount(); ++c) saved.push_back(grid.ColWidths[c]);
    widthsSaved = true;
  }
  // RowCount includes the heading, so 5 means four products.
  if (grid.RowCount() <= 5) {
    // Up to four barcode hits, large enough to touch.
    for (auto [col, width] : {std::pair{1, 0}, {2, 0}, {3, 400}, {4, 150}, {5, 0}, {6, 150}, {7, 0}, {8, 0}, {9, 0}}) {
      // Width 0 hides a column. Those from 10 on are not in the list and keep their width.
      grid.ColWidths[col] = width;
    }
    grid.setDefaultRowHeight(50);
    grid.Font.setSize(16);
  } else {
    for (std::size_t i = 0; i < saved.size() && static_cast<int>(i) + 1 < grid.ColCount(); ++i) {
      grid.ColWidths[static_cast<int>(i) + 1] = saved[i];
    }
    grid.setDefaultRowHeight(21);
    grid.Font.setSize(8);
  }
}

void TProductListForm::clearFilter() {
  // The sale tick and the sort order are not reset here.
  category.setItemIndex(0);
  brand.setItemIndex(0);
  id.setText("");
  barcode.setText("");
  name.setText("");
}

// ---- list mode and the picker contract --------------------------------------------------

int TProductListForm::showAsList(int branchIndex, bool locked) {
  actionPanel.Visible = true;
  branchPanel.Visible = true;
  clearFilter();
  // The branch then comes from the visible selector, as putParameters decides by branchPanel.
  priceBranch = 0;
  // An index outside the list leaves the selector as it was.
  if (branchIndex >= 0 && branchIndex < static_cast<int>(branchList.Items.size())) branchList.setItemIndex(branchIndex);
  branchList.Enabled = !locked;
  loadPage();
  const int result = ShowModal();
  // Hides the selector again, so that putParameters goes back to priceBranch for later searches.
  branchPanel.Visible = false;
  branchList.Enabled = true;
  // Quietly: ticking it is no request for a new page.
  TNotifyEvent click = std::move(canSale.OnClick);
  canSale.setChecked(true);
  canSale.OnClick = std::move(click);
  return result;
}

int TProductListForm::search(std::int32_t branch, ProductSearchBox box, const std::string& text) {
  actionPanel.Visible = false;
  priceBranch = branch;
  pageOffset = 0;
  // One box gets the text and the other two are emptied, so a leftover barcode cannot override a
  // search by number or name. Category and brand are not touched and still narrow a name search.
  barcode.setText(box == ProductSearchBox::barcode ? text : std::string());
  id.setText(box == ProductSearchBox::id ? text : std::string());
  name.setText(box == ProductSearchBox::name ? text : std::string());
  loadPage();
  return dataRowCount();
}

void TProductListForm::chooseBranch(std::int32_t branch) {
  actionPanel.Visible = false;
  // The same branch needs no new page, as the prices shown are already its own.
  if (branch == priceBranch) return;
  priceBranch = branch;
  loadPage();
}

bool TProductListForm::pick() {
  actionPanel.Visible = false;
  // Shows the page already loaded, so search comes first. After true, the choice is read with
  // product or picked.
  return ShowModal() == mrOk;
}

PickedProduct TProductListForm::product(int row) const {
  PickedProduct p;
  // A row outside the data gives an empty product instead of a read beyond the grid.
  if (row < 1 || row >= grid.RowCount()) return p;
  p.oid = std::atoi(grid.cell(0, row).c_str());
  p.id = grid.cell(1, row);
  p.barcode = grid.cell(2, row);
  p.name = grid.cell(3, row);
  p.price = grid.cell(4, row);
  // Blank for an employee who may not see costs, as pageLoaded has emptied the cell.
  p.cost = grid.cell(5, row);
  p.stock = grid.cell(6, row);
  p.purchase = grid.cell(10, row);
  p.monthSale = grid.cell(13, row);
  return p;
}

std::vector<PickedProduct> TProductListForm::picked() const {
  std::vector<PickedProduct> out;
  for (int r : selectedRows()) out.push_back(product(r));
  return out;
}

// ---- showing ----------------------------------------------------------------------------

void TProductListForm::FormShow(TObject*) { applyShowRules(true); }

void TProductListForm::applyShowRules(bool readStoredWidths) {
  if (Visible) grid.SetFocus();
  if (!pickerMode()) {
    if (readStoredWidths) restoreColumnWidths();
    grid.setDefaultRowHeight(21);
    grid.Font.setSize(8);
  } else if (!actionButton.Visible) {
    actionButton.Caption = "關閉";
    actionButton.Visible = true;
  }
  // Comes after restoreColumnWidths, which could otherwise bring the hidden columns back. The
  // other branch undoes zero widths, so an employee with the right gets these columns again.
  if (!seesCosts()) {
    for (int c : {5, 8, 9}) grid.ColWidths[c] = 0;
  } else if (!pickerMode() && grid.ColWidths[5] == 0) {
    grid.ColWidths[5] = 50;
    grid.ColWidths[8] = 60;
    grid.ColWidths[9] = 60;
  }
  if (pickerMode()) {
    // The handler is taken out while the tick is set, so that no search starts, and put back
    // afterwards.
    TNotifyEvent click = std::move(canSale.OnClick);
    canSale.setChecked(true);
    canSale.OnClick = std::move(click);
    canSale.Visible = false;
  } else {
    canSale.Visible = true;
  }
  // Copying and importing add products and so follow the insert action; importing changes follows
  // the update action.
  copyButton.Enabled = insertAction.Enabled();
  ImportButton.Enabled = insertAction.Enabled();
  importNameButton.Enabled = updateAction.Enabled();
  exportButton.Visible = seesCosts();
}

void TProductListForm::resetColWidthActionExecute(TObject*) {
  if (pickerMode()) return;
  if (!askYesNo("還原每列的闊度嗎?", this)) return;
  for (auto [col, width] : {std::pair{0, 1}, {1, 100}, {2, 90}, {3, 210}, {4, 50}, {6, 40}, {7, 40}}) {
    grid.ColWidths[col] = width;
  }
  // Columns 5, 8 and 9 are widened only for those who may see costs.
  if (seesCosts()) {
    grid.ColWidths[5] = 50;
    grid.ColWidths[8] = 60;
    grid.ColWidths[9] = 60;
  }
  // The list's own rules, without reading the stored widths back.
  applyShowRules(false);
}

// ---- keys and clicks --------------------------------------------------------------------

void TProductListForm::boxKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  key = 0;
  // A typed search starts at the first page and over all categories and brands, so an earlier
  // choice cannot hide the product.
  pageOffset = 0;
  category.setItemIndex(0);
  brand.setItemIndex(0);
  loadPage();
  // The next scan or typing then replaces the old text.
  if (auto* box = dynamic_cast<TEdit*>(sender)) box->SelectAll();
}

void TProductListForm::gridKeyDown(TObject*, Word& key, TShiftState) {
  if (key != vk::Return) return;
  key = 0;
  gridDblClick(this);
}

void TProductListForm::gridClick(TObject*) {
  // One click picks only in the large-row display of at most four products; elsewhere it just
  // selects.
  if (!pickerMode() || !currentSystemOption->sameBarcode || grid.RowCount() > 5) return;
  if (grid.RowCount() < 2 || grid.Row() < 1) return;
  // Emptied before closing, so the next use of the list does not start from this barcode.
  barcode.setText("");
  ModalResult = mrOk;
}

void TProductListForm::productInsertActionExecute(TObject*) {
  if (pickerMode()) {
    // In the picker F2 presses the action button, except in multiple choice, where it would accept
    // the marked rows.
    if (actionButton.Caption != "多項選擇") actionButtonClick(this);
    return;
  }
  insertActionExecute(this);
}

void TProductListForm::actionButtonClick(TObject*) {
  // The caption is the button's mode: accept the marked rows, close, or, for any other text, add
  // the typed barcode as a product. Changing a wording means changing each place that sets or
  // compares it.
  if (actionButton.Caption == "多項選擇") {
    if (!selectedRows().empty()) ModalResult = mrOk;
  } else if (actionButton.Caption == "關閉") {
    ModalResult = mrCancel;
  } else {
    quickAdd();
  }
}

// INSERT "Product" of the quick dialog's record: the chosen category and
// type, one stock line per branch at the dialog's price (the received
// quantity on the picker's branch when `receivedHere`), no printers, no
// photo. The status; nothing when the dialog's texts do not convert
// (nothing is sent then).
std::optional<std::int32_t> TProductListForm::sendQuickProduct(TProductInsertForm& dialog, bool receivedHere) {
  Product p;
  // The record's texts belong to the dialog, so it has to be written to the connection while the
  // dialog still exists.
  if (!dialog.formToRecord(p)) return std::nullopt;
  float price = 0;
  try {
    price = static_cast<float>(parseAmount(dialog.price.Text()));
  } catch (const EConvertError& e) {
    MessageDlg(e.what(), MsgType::mtError, MsgButtons::mbOK);
    return std::nullopt;
  }
  auto oidAt = [](const std::vector<std::int32_t>& oids, int i) {
    // No selection, index -1, gives oid 0 instead of a read outside the vector.
    return i >= 0 && i < static_cast<int>(oids.size()) ? static_cast<oid_t>(oids[static_cast<std::size_t>(i)]) : 0;
  };
  p.category = dbReference<ProductCategory>(oidAt(categoryOids, dialog.category.ItemIndex()));
  p.brand = dbReference<ProductBrand>(oidAt(brandOids, dialog.brand.ItemIndex()));

  WWWconnection& con = *connection;
  putString(con, "Product");
  writeRecord(p, con);
  // The smaller of the two counts, so each line sent has an oid. The test for an empty list keeps
  // the unsigned size - 1 from wrapping round. The number goes out ahead of the lines and has to
  // match the loop.
  const std::size_t branches =
      std::min(branchList.Items.empty() ? 0 : branchList.Items.size() - 1, branchOids.size());
  putValue(con, static_cast<std::int32_t>(branches));
  for (std::size_t i = 0; i < branches; ++i) {
    // What was received goes into the stock of the till's own branch.
    BranchInfo line;
    line.branch = dbReference<Branch>(static_cast<oid_t>(branchOids[i]));
    line.quantity = receivedHere && branchOids[i] == priceBranch ? p.quantity : 0;
    line.price = price;
    writeRecord(line, con);
  }
  // The absent printers and photo are still written, as an empty string and a 0, to keep the
  // message's layout.
  putString(con, "");
  putValue<std::int32_t>(con, 0);
  return exchange(INSERT);
}

// The quick dialog on the list's categories and types (the first of each
// chosen) and the typed barcode as barcode, number and name.
void TProductListForm::fillQuickDialog(TProductInsertForm& dialog) {
  // Skips "所有"; the min keeps the start from passing the end of an empty list.
  dialog.category.Items.assign(category.Items.begin() + std::min<std::size_t>(1, category.Items.size()),
                               category.Items.end());
  dialog.brand.Items.assign(brand.Items.begin() + std::min<std::size_t>(1, brand.Items.size()), brand.Items.end());
  if (!dialog.category.Items.empty()) dialog.category.setItemIndex(0);
  if (!dialog.brand.Items.empty()) dialog.brand.setItemIndex(0);
  for (TEdit* box : {&dialog.barcode, &dialog.id, &dialog.name}) box->setText(barcode.Text());
}

// A barcode no product has, added on the spot and handed back as row 1.
void TProductListForm::quickAdd() {
  // Without a typed barcode there is nothing to add.
  if (trimmedText(barcode.Text()).empty() || connection == nullptr) return;
  TProductInsertForm dialog(this);
  fillQuickDialog(dialog);
  if (dialog.ShowModal() != mrOk) return;
  // With true, the typed quantity goes into the stock of the picker's branch.
  const std::optional<std::int32_t> sent = sendQuickProduct(dialog, true);
  if (!sent) return;
  const std::int32_t status = *sent;
  if (status < STATUS_DONE) {
    showMessageBox("無法加入.", this);
    return;
  }
  clearMarks();
  // The page gives way to the heading and a single row, so the caller reads the new product just
  // like a found one. Cells without a value here stay blank.
  grid.setRowCount(2);
  for (int c = 0; c < grid.ColCount(); ++c) grid.Cells[c][1] = "";
  // The status of an accepted insert is the new product's oid, which product(1) then reads from
  // column 0.
  grid.Cells[0][1] = std::to_string(status);
  grid.Cells[1][1] = dialog.id.Text();
  grid.Cells[3][1] = dialog.name.Text();
  grid.Cells[4][1] = dialog.price.Text();
  grid.setFixedRows(1);
  grid.setRow(1);
  ModalResult = mrOk;
  barcode.setText("");
}

// ---- print ------------------------------------------------------------------------------

void TProductListForm::printButtonClick(TObject*) {
  TPrintPreviewForm preview(this);
  preview.colourColumns = {7};
  int widths = 0;
  for (int c = 0; c < grid.ColCount(); ++c) widths += grid.ColWidths[c];
  preview.Preview1.Document.setOrientation(widths > 701 ? TPrinterOrientation::poLandscape
                                                        : TPrinterOrientation::poPortrait);
  const std::string shown = totalRecord.Caption;
  const std::size_t colon = shown.find(':');
  // The total is read back from the label: "總數: 57" gives 57, as atoi skips the space after the
  // colon.
  const int total = colon == std::string::npos ? 0 : std::atoi(shown.c_str() + colon + 1);
  // Before any page with rows there is no page size: one page.
  int pages = 1, page = 1;
  if (largestPage > 0) {
    // 57 products at 20 a page make 56 / 20 + 1 = 3 pages, and offset 40 is page 3. Taking 1 off
    // the total keeps a full last page from counting twice.
    pages = total > 0 ? (total - 1) / largestPage + 1 : 1;
    page = pageOffset / largestPage + 1;
  }
  preview.setTitles(Caption, "類別: " + category.Text(),
                    "頁: " + std::to_string(page) + "/" + std::to_string(pages));
  preview.printGrid(50, 130, grid, grid.ColCount() - 1);
  preview.ShowModal();
}

// ---- batch update -----------------------------------------------------------------------

void TProductListForm::batchUpdateButtonClick(TObject*) {
  if (connection == nullptr) return;
  TProductUpdateForm dialog(this);
  for (std::size_t i = 1; i < category.Items.size(); ++i) {
    // "所有" is left out of both dialog lists, so their entry j - 1 is this list's category j.
    dialog.category.Items.push_back(category.Items[i]);
    dialog.categories.Items.push_back(category.Items[i]);
  }
  if (dialog.ShowModal() != mrOk) return;
  const int chosen = dialog.category.ItemIndex();
  // 0 is sent when the category change is not ticked or nothing is chosen.
  const std::int32_t newCategory = dialog.categoryUpdate.Checked() && chosen >= 0 &&
                                           chosen < static_cast<int>(categoryOids.size())
                                       ? categoryOids[static_cast<std::size_t>(chosen)]
                                       : 0;
  WWWconnection& con = *connection;
  for (std::size_t j = 1; j < category.Items.size() && j - 1 < categoryOids.size(); ++j) {
    if (!dialog.categories.Checked(static_cast<int>(j) - 1)) continue;
    if (dialog.resetID.Checked()) {
      putString(con, "ProductIdReset");
      putValue(con, categoryOids[j - 1]);
      if (exchange(UPDATE) != STATUS_DONE) showMessageBox("無法重設" + category.Items[j] + "的貨品編號.", this);
    }
    // The category's products are collected over all its pages before any
    // is changed: a product moved to another category would otherwise
    // shift the later pages and be missed.
    category.setItemIndex(static_cast<int>(j));
    searchButtonClick(this);
    std::vector<std::pair<std::int32_t, std::string>> products;
    // Walks the pages through the list's own paging until no next page is offered, keeping oid and
    // name, as the grid is overwritten by each page.
    for (;;) {
      for (int r = 1; r < grid.RowCount(); ++r) products.emplace_back(std::atoi(grid.cell(0, r).c_str()), grid.cell(3, r));
      if (!nextAction.Enabled()) break;
      nextActionExecute(this);
    }
    for (const auto& [oid, productName] : products) {
      putString(con, "ProductPrinter");
      putValue(con, oid);
      putValue(con, newCategory);
      // A flag byte says whether a value byte follows; without the tick only the 0 is sent.
      putValue<std::int8_t>(con, dialog.printReceiptUpdate.Checked() ? 1 : 0);
      if (dialog.printReceiptUpdate.Checked()) putValue<std::int8_t>(con, dialog.printReceipt.Checked() ? 1 : 0);
      putString(con, dialog.printerUpdate.Checked() ? dialog.printer.Text().c_str() : "");
      if (dialog.printersUpdate.Checked()) {
        bool any = false;
        for (int i = 0; i < static_cast<int>(dialog.printers.Items.size()); ++i) {
          if (!dialog.printers.Checked(i)) continue;
          putString(con, dialog.printers.Items[static_cast<std::size_t>(i)].c_str());
          any = true;
        }
        // Ticked with no printer chosen sends this word, so it differs from an unticked change,
        // which sends nothing before the closing empty string.
        if (!any) putString(con, "不列印");
      }
      putString(con, "");
      // A refusal is reported by product name and the run goes on with the rest.
      if (exchange(UPDATE) != STATUS_DONE) showMessageBox("無法更新" + productName, this);
    }
  }
  // Loads the list again so that it shows the changed records.
  searchButtonClick(this);
}

// ---- search words -----------------------------------------------------------------------

void TProductListForm::XiButton1Click(TObject*) {
  std::string text;
  // If the hook is not set or answers false, the name box keeps its text; the search runs either
  // way.
  if (productListScreens().composeSearchWords && productListScreens().composeSearchWords(*this, text)) {
    name.setText(text);
  }
  searchButtonClick(this);
}

// ---- drawing ----------------------------------------------------------------------------

void TProductListForm::gridDrawCell(TObject*, int col, int row, TRect rect, TGridDrawState state) {
  TCanvas& c = grid.Canvas;
  // Copied for each cell, so the size set by the large-row display applies here too.
  c.Font = grid.Font;
  c.Font.Color = clBlack;
  std::string text = grid.cell(col, row);
  // The heading comes first, or the title of column 7 would be converted as a colour. That column
  // keeps its own colour even in a selected row.
  if (row == 0) {
    c.Brush.Color = grid.FixedColor;
  } else if (col == 7) {
    // The button colour the cell holds, named rather than numbered.
    c.Brush.Color = static_cast<TColor>(std::atol(text.c_str()));
    text = "底色";
  } else if ((state & gdSelected) != 0 || grid.RowSelect(row)) {
    c.Brush.Color = clHighlight;
  } else {
    c.Brush.Color = grid.Color;
  }
  c.FillRect(rect);
  // Centres the text vertically: in a cell 32 high, text 16 high starts 8 below the top.
  const int top = rect.Top + (rect.Height() - c.TextHeight("Wg")) / 2;
  if (rightAligned(col)) {
    c.TextRect(rect, rect.Right - 5 - c.TextWidth(text), top, text);
  } else {
    c.TextRect(rect, rect.Left + 1, top, text);
  }
}
