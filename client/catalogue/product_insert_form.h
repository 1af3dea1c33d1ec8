#pragma once
// The quick add-product dialog ("快速加入貨品"): when a barcode finds no
// product, the product list offers to add it on the spot with only what a
// shop needs to sell and receive it at once. The dialog collects texts on a
// touch keypad, suggests a price from the cost (exchange rate x cost x the
// terminal's mark-up) and a discount price from a percentage, and fills a
// Product record; the caller adds the chosen category and brand and sends
// it. The cost, quantity and price of the last accepted entry are kept for
// the rest of the run and start the next dialog; the mark-up (`rate`) is
// stored as the terminal's ReceiptSetting.saleRate whenever the dialog
// closes.
#include <deque>
#include <string>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

struct Product;

class TProductInsertForm : public ui::TForm {
  UI_CLASS(TProductInsertForm, ui::TForm)
  explicit TProductInsertForm(ui::TComponent* owner);

  ui::TLabel Label1{this, "Label1"};
  ui::TLabel barcodeLabel{this, "barcodeLabel"}, categoryLabel{this, "categoryLabel"},
      brandLabel{this, "brandLabel"}, idLabel{this, "idLabel"}, nameLabel{this, "nameLabel"},
      purchaseCostLabel{this, "purchaseCostLabel"}, quantityLabel{this, "quantityLabel"},
      priceLabel{this, "priceLabel"}, discountLabel{this, "discountLabel"},
      discountPriceLabel{this, "discountPriceLabel"}, ratioLabel{this, "ratioLabel"}, rateLabel{this, "rateLabel"};
  ui::TEdit barcode{this, "barcode"};
  ui::TComboBox category{this, "category"};
  ui::TComboBox brand{this, "brand"};
  ui::TEdit id{this, "id"};
  ui::TEdit name{this, "name"};
  ui::TEdit purchaseCost{this, "purchaseCost"};
  ui::TEdit quantity{this, "quantity"};
  ui::TEdit price{this, "price"};
  ui::TEdit discount{this, "discount"};
  ui::TEdit discountPrice{this, "discountPrice"};
  // The caller's exchange rate ("1" unless it sets one); not editable.
  ui::TEdit ratio{this, "ratio"};
  // The terminal's mark-up on the cost.
  ui::TEdit rate{this, "rate"};
  // "1" to "9", "0", "C" and "Enter".
  ui::TButton key1{this, "key1"}, key2{this, "key2"}, key3{this, "key3"}, key4{this, "key4"}, key5{this, "key5"},
      key6{this, "key6"}, key7{this, "key7"}, key8{this, "key8"}, key9{this, "key9"}, key0{this, "key0"},
      keyC{this, "keyC"}, keyEnter{this, "keyEnter"};
  ui::TButton saveButton{this, "saveButton"}, cancelButton{this, "cancelButton"}, helpButton{this, "helpButton"};
  ui::TActionList ActionList1{this, "ActionList1"};
  ui::TAction saveAction{this, "saveAction", &ActionList1};
  ui::TAction cancelAction{this, "cancelAction", &ActionList1};
  ui::TAction helpAction{this, "helpAction", &ActionList1};

  // The record from the boxes: barcode, id, name, the descriptions of a
  // discount, costs, quantity, the flags of a new product, who and when.
  // Category and brand are the caller's. A cost or quantity that is no
  // number shows the conversion error and answers false (nothing to send).
  // The texts live in the dialog: send the record before freeing it.
  bool formToRecord(Product& record);

  // The keypad's box (the one clicked last, or the cost).
  ui::TEdit& target() const { return *target_; }

  void keyClick(ui::TObject* sender);
  void boxClick(ui::TObject* sender);
  void costKeyPress(ui::TObject* sender, char& key);
  void discountKeyPress(ui::TObject* sender, char& key);
  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  void helpActionExecute(ui::TObject* sender);
  void FormClose(ui::TObject* sender, ui::TCloseAction& action);

  // Back to the program's start: cost "0", quantity "1", price "0".
  static void forgetRememberedEntries();

 private:
  void suggestPrice();
  void moveTarget(ui::TEdit& box);
  ui::TEdit* target_ = &purchaseCost;
  bool firstKeyTaken_ = false;
  std::deque<std::string> texts_;
};
