#pragma once
// The product list ("貨品列表"): the back office's maintenance screen of the
// product master and, on the same instance, the one product picker of the
// whole client. Start-up makes one for the session (productListForm); the
// menu shows it in list mode (showAsList), every other screen borrows it as
// a picker: it hides the action panel, sets the branch whose figures it
// wants and a search, loads, shows it or reads it without showing it, and
// takes the chosen rows (the picker contract below). The product record
// form makes a private one for its components.
//
// A face of TPagedListForm over "Product": the filter (category, set-meal
// type, number, name words, barcode, for-sale, stock products only), the
// branch selector, the large-row display for barcode hits at the till, the
// quick add of an unknown barcode, copy, print and the batch change of
// printers and categories.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/forms/list_form_base.h"

class TProductListForm;
class TProductForm;
class TProductInsertForm;

// The buttons of the list whose screens other rooms build (search words,
// the spreadsheet exchange): each room fills its entry; an empty entry
// leaves its button doing nothing.
enum class ProductSheetAction { import, importChanges, exportAll, importOptionPrices };
struct ProductListScreens {
  // Composes a name search from search words: true with the text on OK.
  std::function<bool(TProductListForm& list, std::string& text)> composeSearchWords;
  std::function<void(TProductListForm& list, ProductSheetAction action)> spreadsheet;
};
ProductListScreens& productListScreens();

// Which search box a caller fills.
enum class ProductSearchBox { barcode, id, name };

// One row of the list as a picker hands it back (the grid's texts).
struct PickedProduct {
  std::int32_t oid = 0;
  std::string id, barcode, name;
  std::string price;      // sales price (column 4)
  std::string cost;       // cost, or the branch price a picker asked for (column 5)
  std::string stock;      // column 6
  std::string purchase;   // purchase quantity (column 10)
  std::string monthSale;  // this month's sales (column 13)
};

class TProductListForm : public TPagedListForm {
  UI_CLASS(TProductListForm, TPagedListForm)
  explicit TProductListForm(ui::TComponent* owner);
  ~TProductListForm() override;

  // ---- filter panel ----
  ui::TLabel categoryLabel{this, "categoryLabel"}, brandLabel{this, "brandLabel"}, idLabel{this, "idLabel"},
      nameLabel{this, "nameLabel"}, barcodeLabel{this, "barcodeLabel"}, sortLabel{this, "sortLabel"},
      branchLabel{this, "branchLabel"};
  // Item 0 "所有", then the names; their object ids in categoryOids and
  // brandOids, in the same order.
  ui::TComboBox category{this, "category"};
  ui::TComboBox brand{this, "brand"};
  ui::TEdit id{this, "id"};
  ui::TEdit name{this, "name"};
  ui::TEdit barcode{this, "barcode"};
  ui::TComboBox sortBy{this, "sortBy"};
  ui::TCheckBox canSale{this, "canSale"};
  ui::TPanel branchPanel{this, "branchPanel"};
  // Item 0 "所有", then the shell's branches in the order of branchOids.
  ui::TComboBox branchList{this, "branchList"};
  ui::TButton XiButton1{this, "XiButton1"};
  // The picker's own button: "多項選擇", "快速加入" or "關閉".
  ui::TButton actionButton{this, "actionButton"};
  // ---- action panel ----
  ui::TButton printButton{this, "printButton"}, ImportButton{this, "ImportButton"}, copyButton{this, "copyButton"},
      importNameButton{this, "importNameButton"}, exportButton{this, "exportButton"},
      batchUpdateButton{this, "batchUpdateButton"}, importOptionPriceButton{this, "importOptionPriceButton"};
  ui::TAction resetColWidthAction{this, "resetColWidthAction", &ActionList1};

  std::vector<std::int32_t> categoryOids;
  std::vector<std::int32_t> brandOids;
  // The branch whose figures a picker shows (object id; 0 = none).
  std::int32_t priceBranch = 0;
  // Set while a stock, transfer, goods-in or purchase screen is open: only
  // products that keep stock are listed.
  bool keptStockOnly = false;
  // The exchange rate a goods-in screen keeps for the quick new product
  // (0 = none).
  double ratio = 0;

  // ---- list mode (the menu's "貨品管理 F8") ----
  // Shows the list with its actions; `branchIndex` in branchList (locked for
  // staff of one branch). Afterwards the branch selector is hidden and
  // canSale ticked again.
  int showAsList(int branchIndex, bool locked);
  void clearFilter();

  // ---- the picker contract ----
  // Sets the picker up for a search: action panel hidden, the figures of
  // `branch`, `text` in one box and the other two emptied, the first page
  // loaded. Answers the data rows found.
  int search(std::int32_t branch, ProductSearchBox box, const std::string& text);
  // Only the branch: reloads when it differs from the current one.
  void chooseBranch(std::int32_t branch);
  // Shows the picker modally: true when a product was chosen.
  bool pick();
  // A data row as the picker hands it back.
  PickedProduct product(int row) const;
  // The chosen rows: every marked one, else the selection's top row.
  std::vector<PickedProduct> picked() const;

  // ---- the product record form ----
  // Opens one product (GET), lets the user browse the list with previous
  // and next and saves it (UPDATE). `row` is the product's row in the grid,
  // -1 when opened from outside the list (no browsing, the grid untouched).
  void editProduct(std::int32_t oid, int row);
  // The goods-received form's fast insert: the quick dialog on the typed
  // barcode; on success the stored barcode is left in `barcode` and the
  // received quantity in `id` for the caller.
  void quickNewProduct();

  // ---- handlers ----
  void boxKeyPress(ui::TObject* sender, char& key);
  void gridKeyDown(ui::TObject* sender, ui::Word& key, ui::TShiftState shift);
  void gridClick(ui::TObject* sender);
  void productInsertActionExecute(ui::TObject* sender);
  void productUpdateActionExecute(ui::TObject* sender);
  void copyButtonClick(ui::TObject* sender);
  void actionButtonClick(ui::TObject* sender);
  void printButtonClick(ui::TObject* sender);
  void batchUpdateButtonClick(ui::TObject* sender);
  void XiButton1Click(ui::TObject* sender);
  void resetColWidthActionExecute(ui::TObject* sender);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void FormShow(ui::TObject* sender);

 protected:
  std::vector<std::string> conditions() const override;
  std::string orderClause() const override;
  void putParameters(WWWconnection& con) override;
  void pageLoaded() override;
  std::unique_ptr<TRecordFormBase> makeRecordForm(bool forInsert) override;
  void recordInserted() override;

 private:
  // The rules of showing; the stored widths are read only when asked.
  void applyShowRules(bool readStoredWidths);
  void largeRowDisplay();
  void quickAdd();
  bool seesCosts() const;
  void fillQuickDialog(TProductInsertForm& dialog);
  std::optional<std::int32_t> sendQuickProduct(TProductInsertForm& dialog, bool receivedHere);
  // A product form with the list's categories and types (no selection).
  std::unique_ptr<TProductForm> newProductForm();
  // The grid's row after a stored update, from the form.
  void refreshRow(int row, const TProductForm& form);
  // The categories read again after the product form added one: in the
  // filter (with its "所有") and in the form's box (without it).
  void categoriesAdded(TProductForm& form);
};
