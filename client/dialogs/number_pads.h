#pragma once
// The touch number pads of the till. Every amount, price, quantity,
// percentage and customer password is typed on one of these:
// - TNumPadPForm, the payment and price pad (digits, "00", ".", "-",
//   banknote keys, discount keys, decimals, the payment-method grid, stored
//   value and the print choices; it keeps the terminal's choices and its
//   custom discount keys when it goes);
// - TNumPadSForm, the same pad for the night-market order screen;
// - TNumPadTForm, the code pad (digits and the letters T, A to G).
// A pad only collects text: the caller prepares it, shows it modally and
// reads `num` (and the choices) back; it never turns the text into a number
// for the caller.
#include <array>
#include <cstdint>
#include <string>

#include "common/lang_form.h"
#include "ui/grids.h"
#include "ui/stdctrls.h"

// What the payment pad and the night-market pad share: the discount panel
// with its fifteen percentage keys and the rate box, the number with its
// keys, clear, done and cancel, the payment-method grid. Each pad adds its
// own keys and switches (the hooks below).
class TDiscountPadForm : public TLForm {
  UI_CLASS(TDiscountPadForm, TLForm)

  ui::TPanel dPanel{this, "dPanel"};
  ui::TLabel rateLabel{this, "rateLabel"};
  ui::TEdit rate{this, "rate"};
  // Fixed percentages: 90, 80, 70, 50, 60, 95, 85, 75, 65, 55, 100.
  ui::TButton Button14{this, "Button14"}, Button15{this, "Button15"}, Button16{this, "Button16"},
      Button17{this, "Button17"}, Button18{this, "Button18"}, Button19{this, "Button19"},
      Button20{this, "Button20"}, Button21{this, "Button21"}, Button22{this, "Button22"},
      Button23{this, "Button23"}, Button24{this, "Button24"};
  // The terminal's own four keys (caption and percentage in DiscountSetting).
  ui::TButton Button25{this, "Button25"}, Button26{this, "Button26"}, Button27{this, "Button27"},
      Button28{this, "Button28"};
  ui::TButton ImportButton{this, "ImportButton"};
  ui::TPanel Panel1{this, "Panel1"};
  ui::TEdit num{this, "num"};
  ui::TButton Button13{this, "Button13"};  // "-"
  ui::TButton YesButton{this, "YesButton"};
  ui::TButton NoButton{this, "NoButton"};
  ui::TButton clearButton{this, "clearButton"};
  ui::TCheckBox noProductPrint{this, "noProductPrint"};
  ui::TStringGrid grid{this, "grid"};
  ui::TAction saveAction{this, "saveAction", &ActionList};
  ui::TAction cancelAction{this, "cancelAction", &ActionList};
  ui::TAction clearAction{this, "clearAction", &ActionList};

  // The price the percentage keys apply to; 0: the typed amount.
  double discountBase = 0;

  // The key with that caption among the typing keys; nullptr if none.
  ui::TButton* key(const std::string& caption);
  // A discount key by its caption ("九折", "原價", a custom key's).
  ui::TButton* discountKey(const std::string& caption);
  // The custom keys Button25..Button28 by index 0..3.
  ui::TButton& customKey(int i);

  void keyClick(ui::TObject* sender);
  void discountKeyClick(ui::TObject* sender);
  void rateKeyPress(ui::TObject* sender, char& key);
  void numKeyPress(ui::TObject* sender, char& key);
  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  void clearActionExecute(ui::TObject* sender);
  void ImportButtonClick(ui::TObject* sender);

 protected:
  TDiscountPadForm(ui::TComponent* owner, const std::string& name, int width, int height);
  // Wires a typing key: caption and the shared handler.
  void typingKey(ui::TButton& b, const char* caption);
  // The sixteen amount keys in four rows of four, each width x height.
  void typingKeys(const std::array<ui::TButton*, 16>& keys, int width, int height, int gap);
  // The custom keys as the terminal stored them (DiscountSetting).
  void loadCustomKeys();
  void storeCustomKeys();
  // Selects the whole number (the next key replaces it).
  void selectNumber();

  // ---- what each pad decides ----
  virtual bool keysAllowed() const { return true; }
  virtual bool discountAllowed() const { return true; }
  // The first key appends instead of replacing; clear empties the text.
  virtual bool startsEmpty() const { return false; }
  // A key that states the amount tendered (replaces the text).
  virtual bool isBanknote(const ui::TButton& key) const = 0;
  // Decimals of a discounted price (0, 1 or 2).
  virtual int discountDecimals() const { return 0; }
  // Further checks of "完成 F4"; false keeps the pad open.
  virtual bool paymentAccepted() { return true; }
  // The number typed, read before an amount pad closes (Enter or "完成 F4"):
  // a text that is no number says the conversion message and keeps the pad.
  bool numberTyped();

  std::string numberText() const { return num.Text(); }
};

class TNumPadPForm : public TDiscountPadForm {
  UI_CLASS(TNumPadPForm, TDiscountPadForm)
  explicit TNumPadPForm(ui::TComponent* owner);
  // Stores the custom keys and the terminal's print and decimal choices.
  ~TNumPadPForm() override;

  ui::TLabel decLabel{this, "decLabel"};
  ui::TComboBox decLen{this, "decLen"};
  ui::TButton Button0{this, "Button0"}, Button1{this, "Button1"}, Button2{this, "Button2"},
      Button3{this, "Button3"}, Button4{this, "Button4"}, Button5{this, "Button5"}, Button6{this, "Button6"},
      Button7{this, "Button7"}, Button8{this, "Button8"}, Button9{this, "Button9"};
  ui::TButton Button00{this, "Button00"};
  ui::TButton ButtonD{this, "ButtonD"};  // "."
  ui::TButton Button1000{this, "Button1000"}, Button500{this, "Button500"}, Button100{this, "Button100"},
      Button50{this, "Button50"};
  ui::TCheckBox noReceiptPrint{this, "noReceiptPrint"};
  ui::TCheckBox printOne{this, "printOne"};
  ui::TPanel couponPanel{this, "couponPanel"};
  ui::TLabel Label21{this, "Label21"};
  ui::TEdit couponUse{this, "couponUse"};

  // The employee may type (allowKeys) and give discounts (allowDiscount).
  bool allowDiscount = true;
  bool allowKeys = true;
  bool startEmpty = false;
  // What stored value and the typed amount must reach together.
  double amountDue = 0;

  void FormShow(ui::TObject* sender);
  void Label21Click(ui::TObject* sender);

 protected:
  bool keysAllowed() const override { return allowKeys; }
  bool discountAllowed() const override { return allowDiscount; }
  bool startsEmpty() const override { return startEmpty; }
  bool isBanknote(const ui::TButton& key) const override;
  int discountDecimals() const override;
  bool paymentAccepted() override;
};

// The payment pad with its number keys only (discount panel hidden),
// started with the box's text: on OK the typed number replaces it. True
// when it did.
bool typeOnPad(ui::TComponent* owner, ui::TCustomEdit& box);
// The payment pad as a password entry ("請輸入密碼"): an empty masked
// entry, number keys only. True on OK with the typed text.
bool typePasswordOnPad(ui::TComponent* owner, std::string& text);

class TNumPadSForm : public TDiscountPadForm {
  UI_CLASS(TNumPadSForm, TDiscountPadForm)
  explicit TNumPadSForm(ui::TComponent* owner);

  // Digits, "00" (Button3) and "." (Button6).
  ui::TButton Button1{this, "Button1"}, Button2{this, "Button2"}, Button3{this, "Button3"},
      Button4{this, "Button4"}, Button5{this, "Button5"}, Button6{this, "Button6"}, Button7{this, "Button7"},
      Button8{this, "Button8"}, Button9{this, "Button9"}, Button10{this, "Button10"},
      Button11{this, "Button11"}, Button12{this, "Button12"};
  ui::TButton Button29{this, "Button29"}, Button30{this, "Button30"}, Button31{this, "Button31"},
      Button32{this, "Button32"};

  void FormShow(ui::TObject* sender);

 protected:
  bool isBanknote(const ui::TButton& key) const override;
};

class TNumPadTForm : public TLForm {
  UI_CLASS(TNumPadTForm, TLForm)
  explicit TNumPadTForm(ui::TComponent* owner);

  ui::TEdit num{this, "num"};
  // "0".."9", "T", "A".."G".
  ui::TButton Button0{this, "Button0"}, Button1{this, "Button1"}, Button2{this, "Button2"},
      Button3{this, "Button3"}, Button4{this, "Button4"}, Button5{this, "Button5"}, Button6{this, "Button6"},
      Button7{this, "Button7"}, Button8{this, "Button8"}, Button9{this, "Button9"};
  ui::TButton ButtonT{this, "ButtonT"}, ButtonA{this, "ButtonA"}, ButtonB{this, "ButtonB"},
      ButtonC{this, "ButtonC"}, ButtonE{this, "ButtonE"}, ButtonD{this, "ButtonD"}, ButtonF{this, "ButtonF"},
      ButtonG{this, "ButtonG"};
  ui::TButton YesButton{this, "YesButton"};
  ui::TButton NoButton{this, "NoButton"};
  ui::TAction saveAction{this, "saveAction", &ActionList};
  ui::TAction cancelAction{this, "cancelAction", &ActionList};
  ui::TAction clearAction{this, "clearAction", &ActionList};

  ui::TButton* key(const std::string& caption);

  void FormShow(ui::TObject* sender);
  void keyClick(ui::TObject* sender);
  void numKeyPress(ui::TObject* sender, char& key);
  void saveActionExecute(ui::TObject* sender);
  void cancelActionExecute(ui::TObject* sender);
  void clearActionExecute(ui::TObject* sender);
};
