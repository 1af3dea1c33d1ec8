#pragma once
// The shop's price code ("價錢代碼資料"): a letter text for each digit, whether
// labels print the coded price, and how many random letters go in front of
// it. The settings menu edits the shop's one record with it
// (editShopPriceCode); the label printing of the product, purchase and
// goods-received forms keeps one hidden, loads the record
// (loadShopPriceCode) and asks it for the coded text of a price (codePrice).
#include <cstdint>
#include <functional>
#include <string>

#include "client/forms/record_form_base.h"

struct PriceCode;

class TPriceCodeForm : public TRecordFormBase {
  UI_CLASS(TPriceCodeForm, TRecordFormBase)
  // The boxes hold the shop's first price code ("A" to "J", print on, no
  // random letters), as the server stores it for a new shop.
  explicit TPriceCodeForm(ui::TComponent* owner);

  ui::TLabel c0Label{this, "c0Label"}, c1Label{this, "c1Label"}, c2Label{this, "c2Label"}, c3Label{this, "c3Label"},
      c4Label{this, "c4Label"}, c5Label{this, "c5Label"}, c6Label{this, "c6Label"}, c7Label{this, "c7Label"},
      c8Label{this, "c8Label"}, c9Label{this, "c9Label"}, ranNumLabel{this, "ranNumLabel"};
  ui::TEdit c0{this, "c0"}, c1{this, "c1"}, c2{this, "c2"}, c3{this, "c3"}, c4{this, "c4"}, c5{this, "c5"},
      c6{this, "c6"}, c7{this, "c7"}, c8{this, "c8"}, c9{this, "c9"};
  ui::TCheckBox print{this, "print"};
  ui::TEdit ranNum{this, "ranNum"};

  // A digit 0-9, each with the same chance, for the random letters (tests
  // set a seeded source).
  std::function<int()> randomDigit;

  void recordToForm(const PriceCode& r);
  // Raises EConvertError when the random-letter count is not a whole
  // number from -128 to 127 (the record keeps it in one signed byte).
  void formToRecord(PriceCode& r);
  // The random letters, then each character of the price text (padded
  // with "0" to four characters) as its digit's text, "X" for any other
  // character; empty when print is off. Raises EConvertError as
  // formToRecord does.
  std::string codePrice(const std::string& price);

  // UPDATE's body after the table name and the unused int32.
  void putRecord(WWWconnection& con) override;
  void getRecord(WWWconnection& con) override;
  std::string code() const override { return {}; }
  std::string name() const override { return {}; }

  // SELECT "PriceCode": the shop's record into the boxes; false (the boxes
  // as they were) when the server sends none.
  bool loadShopPriceCode(WWWconnection& con);

 private:
  ui::TEdit& letterBox(int digit);
  int randomCount() const;
};

// The settings menu's price-code button: the shop's record shown and, on
// OK, stored; "不能更改." when the server refuses. Nothing opens when the
// record cannot be read.
void editShopPriceCode(ui::TComponent* owner, WWWconnection& con);
