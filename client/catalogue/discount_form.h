#pragma once
// The discount dialog ("優惠單"): a promotion's condition (a product category,
// or "所有" with one chosen product or none, and either a sales quantity or
// a sales amount) and the items a sale meeting it may buy one of, at the
// item's price. Items come by barcode (the same product at the same price
// again adds one to its row) or by product id in the grid.
//
// The discount list creates it for an insert, a change or a copy and sends
// it (putRecord: the discount and its items); with the save button hidden
// it shows a discount read-only and prints it. The sales screens keep one
// unshown and read a discount's item names from its grid (loadItems).
#include <cstdint>
#include <string>

#include "client/catalogue/item_grid_form.h"

struct Discount;

class TDiscountForm : public TItemGridForm {
  UI_CLASS(TDiscountForm, TItemGridForm)
  // `list` null: the session's product list (its categories fill the
  // category drop-down; its picker chooses products).
  explicit TDiscountForm(ui::TComponent* owner, TProductListForm* list = nullptr);

  ui::TLabel categoryLabel{this, "categoryLabel"}, quantityLabel{this, "quantityLabel"}, amountLabel{this, "amountLabel"},
      productLabel{this, "productLabel"}, gridLabel{this, "gridLabel"}, barcodeLabel{this, "barcodeLabel"};
  ui::TCheckBox stop{this, "stop"};
  // "所有", then the product list's categories.
  ui::TComboBox category{this, "category"};
  ui::TEdit quantity{this, "quantity"};
  ui::TEdit amount{this, "amount"};
  // Shown while "所有" is chosen: the one product the condition names.
  ui::TPanel productPanel{this, "productPanel"};
  ui::TEdit product{this, "product"};
  ui::TButton selectButton{this, "selectButton"};
  ui::TEdit barcode{this, "barcode"};
  ui::TButton printButton{this, "printButton"};
  ui::TButton helpButton{this, "helpButton"};
  ui::TAction printAction{this, "printAction", &ActionList1};

  // The category the record names (0: "所有"), selected by FormShow.
  std::int32_t keptCategory = 0;
  // The product the condition names (0: none).
  std::int32_t chosenProduct = 0;
  // Who saved it last (0: the logged-in employee is sent).
  std::int32_t employeeOid = 0;

  void formToRecord(Discount& r);
  void recordToForm(const Discount& r);
  // The discount's items, one row each; the rows before are dropped.
  void loadItems(std::int32_t discountOid);
  // Column 5 of every item; false at a quantity below 1 or a number that
  // does not convert.
  bool recalcItems();
  bool recalc() override { return recalcItems(); }

  // The discount and its items, as INSERT and UPDATE "Discount" carry them.
  void putRecord(WWWconnection& con) override;
  // The items only: int32 count, then product, price and quantity of each
  // row up to the first without a product.
  void putItems(WWWconnection& con);
  // A GET reply's discount into the boxes, then its items (recordOid).
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return name_.Text(); }
  std::string name() const override { return name_.Text(); }

  void FormShow(ui::TObject* sender);
  void saveActionExecute(ui::TObject* sender);
  void printActionExecute(ui::TObject* sender);
  void barcodeKeyPress(ui::TObject* sender, char& key);
  void selectButtonClick(ui::TObject* sender);
  void categoryChange(ui::TObject* sender);
};
