#pragma once
// The product record form ("貨品表格"): one product with its category and
// set-meal type, numbers and names, costs and prices, one stock line per
// branch, the sticker and kitchen printers, the flags that steer sale,
// receipt and labels, the supplier, the photo, and the three child lists
// the server keeps as records of their own (quantity prices, ingredient
// deductions, option prices), shown here and changed by their own screens.
//
// The product list drives it: a new product (insert, on the list base's
// insert cycle), one product opened, browsed with previous/next and saved
// (TProductListForm::editProduct), a copy. The bodies of INSERT, SELECT
// and UPDATE "Product" are built and read here.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/forms/record_form_base.h"
#include "client/session/kept_record.h"
#include "schema/product.h"
#include "link/records/catalogue_orders.h"
#include "ui/grids.h"
#include "ui/wide_edit.h"

class TProductForm;

// The form's direct operations on a stored product, which act on the
// server or the terminal at once: labels, the average cost, the three child
// lists, the button colour.
enum class ProductFormAction {
  printLabels,
  averageCost,
  addDiscount,
  removeDiscount,
  changeDiscount,
  addDeduce,
  removeDeduce,
  addOptionPrice,
  removeOptionPrice,
  colour,
};

// Screens of other rooms the product form opens: the supplier picker, the
// product movement report and the direct operations. Each room fills its
// entry; an empty entry leaves its button doing nothing.
struct ProductFormScreens {
  // Picks a supplier: true with its object id and name.
  std::function<bool(TProductForm& form, std::int32_t& oid, std::string& name)> pickSupplier;
  // The movement report of the product shown.
  std::function<void(TProductForm& form, std::int32_t product, const std::string& name)> movementReport;
  std::function<void(TProductForm& form, ProductFormAction action)> directOperation;
};
ProductFormScreens& productFormScreens();

// What the product form does at once on a stored product, without its
// save: labels with the shop's price code, the average cost (permission
// bit 6), the quantity price breaks, ingredient deductions and option
// prices (each a record of its own on the server, sent as it is added,
// changed or removed) and the button colour with the terminal's custom
// colours (local ProductColor rows). The form's own buttons run it unless
// another screen took the operation over (directOperation above). Defined
// in product_operations.cpp, which stands on this form (and borrows the
// product list as the deductions' picker), so it has no header of its own.
void runProductOperation(TProductForm& form, ProductFormAction action);

class TProductForm : public TRecordFormBase {
  UI_CLASS(TProductForm, TRecordFormBase)
  explicit TProductForm(ui::TComponent* owner);

  ui::TLabel categoryLabel{this, "categoryLabel"}, brandLabel{this, "brandLabel"}, idLabel{this, "idLabel"},
      barcodeLabel{this, "barcodeLabel"}, nameLabel{this, "nameLabel"}, rNameLabel{this, "rNameLabel"},
      description1Label{this, "description1Label"}, description2Label{this, "description2Label"},
      purchaseCostLabel{this, "purchaseCostLabel"}, commissionLabel{this, "commissionLabel"},
      averageCostLabel{this, "averageCostLabel"}, totalCostLabel{this, "totalCostLabel"},
      quantityLabel{this, "quantityLabel"}, purchaseLabel{this, "purchaseLabel"},
      miniOrderLabel{this, "miniOrderLabel"}, poDateLabel{this, "poDateLabel"}, supplierLabel{this, "supplierLabel"},
      lowestSupplierLabel{this, "lowestSupplierLabel"}, weightLabel{this, "weightLabel"},
      packagePriceLabel{this, "packagePriceLabel"}, printerLabel{this, "printerLabel"},
      printersLabel{this, "printersLabel"}, uniNameLabel{this, "uniNameLabel"}, employeeLabel{this, "employeeLabel"},
      lastUpdateLabel{this, "lastUpdateLabel"}, gridLabel{this, "gridLabel"}, branchTitle{this, "branchTitle"};
  // The list's categories and set-meal types, without its "所有".
  ui::TComboBox category{this, "category"};
  ui::TComboBox brand{this, "brand"};
  ui::TEdit id{this, "id"};
  ui::TEdit barcode{this, "barcode"};
  ui::TEdit name_{this, "name"};
  ui::TEdit rName{this, "rName"};
  ui::TEdit description1{this, "description1"};
  ui::TMemo description2{this, "description2"};
  ui::TEdit purchaseCost{this, "purchaseCost"};
  ui::TEdit commission{this, "commission"};
  ui::TEdit averageCost{this, "averageCost"};
  ui::TEdit totalCost{this, "totalCost"};
  ui::TEdit quantity{this, "quantity"};
  ui::TEdit purchase{this, "purchase"};
  ui::TEdit miniOrder{this, "miniOrder"};
  ui::TDateTimePicker poDate{this, "poDate"};
  ui::TEdit supplier{this, "supplier"};
  ui::TButton searchButton{this, "searchButton"};
  ui::TEdit lowestSupplier{this, "lowestSupplier"};
  ui::TEdit weight{this, "weight"};
  ui::TEdit packagePrice{this, "packagePrice"};
  ui::TEdit employee{this, "employee"};
  ui::TEdit lastUpdate{this, "lastUpdate"};
  ui::TCheckBox printBarcode{this, "printBarcode"}, noStock{this, "noStock"}, canSale{this, "canSale"},
      printBar{this, "printBar"}, noMobile{this, "noMobile"}, printReceipt{this, "printReceipt"},
      stopped{this, "stopped"};
  // "不列印", then the installed printers.
  ui::TComboBox printer{this, "printer"};
  // The installed kitchen printers, then any the product names that this
  // terminal does not have (kept ticked, sent back unchanged).
  ui::TCheckListBox printers{this, "printers"};
  ui::TWideEdit uniName{this, "uniName"};
  ui::TPanel productColor{this, "productColor"};
  ui::TButton handwriteButton{this, "handwriteButton"};
  ui::TButton insertButton{this, "insertButton"};
  ui::TButton reportButton{this, "reportButton"};
  // Branch rows: oid, name, month's sales, stock, minimum stock, price.
  ui::TStringGrid grid{this, "grid"};
  ui::TGroupBox discountGroup{this, "discountGroup"};
  ui::TStringGrid dGrid{this, "dGrid"};
  ui::TGroupBox bomPanel{this, "bomPanel"};
  ui::TStringGrid pgrid{this, "pgrid"};
  ui::TGroupBox optionGroup{this, "optionGroup"};
  ui::TStringGrid ogrid{this, "ogrid"};
  // The direct operations' buttons.
  ui::TButton barcodeButton{this, "barcodeButton"};
  ui::TButton addDiscountButton{this, "addDiscountButton"}, removeDiscountButton{this, "removeDiscountButton"};
  ui::TButton XiButton1{this, "XiButton1"}, XiButton2{this, "XiButton2"};  // deductions: add, remove
  ui::TButton XiButton3{this, "XiButton3"}, XiButton4{this, "XiButton4"};  // option prices: add, remove
  ui::TPanel photoPanel{this, "photoPanel"};
  ui::TImage photo{this, "photo"};
  ui::TButton previousButton{this, "previousButton"};
  ui::TButton nextButton{this, "nextButton"};
  ui::TButton printButton{this, "printButton"};
  ui::TButton helpButton{this, "helpButton"};
  ui::TAction prevAction{this, "prevAction", &ActionList1};
  ui::TAction nextAction{this, "nextAction", &ActionList1};
  ui::TAction printAction{this, "printAction", &ActionList1};

  // Modal results of previous and next.
  static constexpr int mrPrevious = 6;
  static constexpr int mrNext = 7;

  // The list's object ids of the category and set-meal type drop-downs.
  const std::vector<std::int32_t>* categoryOids = nullptr;
  const std::vector<std::int32_t>* brandOids = nullptr;
  // The supplier chosen (0 = none).
  std::int32_t supplierOid = 0;
  // A copy keeps its source's purchasing employee; a new product gets the
  // logged-in one.
  bool keepPoEmployee = false;
  // Set when the picture dialog ended with OK, for the product shown.
  bool photoChanged = false;
  // The changed photo as the request carries it (within the request's cap).
  std::string photoJpeg;
  // The record as it was read (a copy starts from its source's).
  KeptRecord<Product> loaded;
  // Run after "加入" beside the category added one, with the form's own
  // categories emptied: the list that opened the form reads them again,
  // for itself and for the form.
  std::function<void(TProductForm& form)> categoriesAdded;

  // The boxes into a record (category and brand as positions, mapped by
  // the caller) and back; recordToForm also loads the three child lists.
  void formToRecord(Product& r);
  void recordToForm(const Product& r);
  // Category and set-meal type chosen by the record's object ids.
  void selectCategoryAndBrand(const Product& r);

  // INSERT body (recordOid 0) or UPDATE body (recordOid set; the caller
  // puts the object id first), after the table name.
  void putRecord(WWWconnection& con) override;
  // A SELECT reply after its status: the record, printers, branch rows,
  // photo.
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return id.Text(); }
  std::string name() const override { return name_.Text(); }

  // Branch rows from the unpaged branch list: oid, name, "0" elsewhere
  // except the price (`price`, or "0").
  void loadBranches(const std::string& price = "0");
  // The sum of the stock column.
  std::int32_t stockSum() const;

  void saveActionExecute(ui::TObject* sender);
  void prevActionExecute(ui::TObject* sender);
  void nextActionExecute(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void nameKeyPress(ui::TObject* sender, char& key);
  void enterKeyPress(ui::TObject* sender, char& key);
  void handwriteButtonClick(ui::TObject* sender);
  void gridDrawCell(ui::TObject* sender, int col, int row, ui::TRect rect, ui::TGridDrawState state);
  void gridMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
  void photoClick(ui::TObject* sender);
  void reportButtonClick(ui::TObject* sender);
  void searchButtonClick(ui::TObject* sender);
  void insertButtonClick(ui::TObject* sender);
  void FormShow(ui::TObject* sender);

 private:
  bool buildRecord(Product& r);
  void putBranchRows(WWWconnection& con, bool counted);
  void putPrinters(WWWconnection& con);
  void loadChildList(const char* list, ui::TStringGrid& target);
  // Kitchen printers installed here; entries after them are printers the
  // product names that this terminal does not have.
  std::size_t installedPrinters_ = 0;
  std::size_t installedStickerPrinters_ = 0;
};
