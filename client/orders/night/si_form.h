#pragma once
// The sale line dialog ("銷售貨品") of the night-market screen: one order
// line from the keyboard. The product comes from the session's product
// picker (opened as the dialog shows); the dialog shows the product's data
// and photo and what it was sold for before to the order's customer
// ("ProductSale"), and takes the quantity, the unit price (a past sale's
// price by a tap on its row) and a discount percentage. OK checks a product
// was chosen, the price is an amount and the quantity a whole number not
// below 0. Fixed Chinese texts.
//
// The opener sets `link`, `customerOid` and the `customer` text, shows it
// modally and on OK reads `productOid`, `name`, `quantity`, `price`,
// `oPrice`, `barcode`, `stock` and the picture of `image`.
#include <cstdint>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

class WWWconnection;

class TSIForm : public ui::TForm {
  UI_CLASS(TSIForm, ui::TForm)
  explicit TSIForm(ui::TComponent* owner);

  ui::TLabel quantityLabel{this, "quantityLabel"}, priceLabel{this, "priceLabel"},
      discountRateLabel{this, "discountRateLabel"}, barcodeLabel{this, "barcodeLabel"}, idLabel{this, "idLabel"},
      nameLabel{this, "nameLabel"}, customerLabel{this, "customerLabel"}, stockLabel{this, "stockLabel"},
      oPriceLabel{this, "oPriceLabel"}, gridLabel{this, "gridLabel"};
  ui::TEdit quantity{this, "quantity"}, price{this, "price"}, discountRate{this, "discountRate"},
      barcode{this, "barcode"}, id{this, "id"}, name{this, "name"}, customer{this, "customer"},
      stock{this, "stock"}, oPrice{this, "oPrice"};
  ui::TPanel Panel1{this, "Panel1"};
  ui::TImage image{this, "image"};
  ui::TStringGrid grid{this, "grid"};
  ui::TButton selectProductButton{this, "selectProductButton"}, BitBtn2{this, "BitBtn2"}, BitBtn3{this, "BitBtn3"};
  ui::TActionList ActionList{this, "ActionList"};
  ui::TAction YesAction{this, "YesAction", &ActionList}, NoAction{this, "NoAction", &ActionList};

  // The server connection (the order screen's; never owned).
  WWWconnection* link = nullptr;
  // The order's customer (0: none) and the product chosen (0: none yet).
  std::int32_t customerOid = 0;
  std::int32_t productOid = 0;

  void FormShow(ui::TObject* sender);
  // The picker as it stands; a chosen product loaded with quantity 1.
  void selectProductButtonClick(ui::TObject* sender);
  // The product's record, photo and past sales; the fields stay as they
  // were when it cannot be read.
  void loadProduct(std::int32_t product);
  // Enter goes on to the next box.
  void quantityKeyPress(ui::TObject* sender, char& key);
  void priceKeyPress(ui::TObject* sender, char& key);
  // Enter: the price less the percentage (over 100.00 rounded to ten cents).
  void discountRateKeyPress(ui::TObject* sender, char& key);
  // A past sale's row: its unit price into `price`.
  void gridSelectCell(ui::TObject* sender, int col, int row, bool& canSelect);
  void YesActionExecute(ui::TObject* sender);
  void NoActionExecute(ui::TObject* sender);
};

// The price less `percent` percent as the dialog writes it: up to 100.00
// with the shop's decimals ("45.00"); above, rounded half up to ten cents
// and written plainly ("225", "1234.5"). False when either text is no number.
bool discountedPrice(const std::string& priceText, const std::string& percentText, std::string& result);
