/*
 * Puts up a dialog that gathers the texts of a new product, by keyboard or on-screen keypad, and
 * turns them into a Product record. The keypad types into the box target_ points at; clicks on
 * most boxes and the keypad's Enter move that pointer. Enter on the keyboard recomputes the price
 * from the cost or rate box, and the discount price from the discount box. Saving tries the
 * conversions first, and only then stores the texts for the next dialog and ends with mrOk; the
 * caller then has formToRecord fill the real record. On closing, the rate goes back to the local
 * database.
 */
#include "client/catalogue/product_insert_form.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <iterator>

#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/typed_number.h"
#include "common/desktop.h"
#include "engine/cursor.h"
#include "schema/employee.h"
#include "schema/product.h"
#include "schema/terminal_setup.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// The last accepted cost, quantity and price, for the whole run: every
// dialog starts from them.
struct Remembered {
  std::string cost = "0";
  std::string quantity = "1";
  std::string price = "0";
};
// One object, made at the first call and shared by all dialogs of the run; the reference lets
// saving and forgetting overwrite it in place.
Remembered& remembered() {
  static Remembered r;
  return r;
}

// The class library's conversion error, in the application's error box.
void showConversionError(const EConvertError& e) { MessageDlg(e.what(), MsgType::mtError, MsgButtons::mbOK); }

// A float as its shortest text ("1.3", "0", "1.5").
std::string shortestText(float value) {
  char text[32];
  // to_chars writes no terminating null, so the string is built up to the returned end pointer.
  const auto [end, ec] = std::to_chars(std::begin(text), std::end(text), value);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}

}  // namespace

TProductInsertForm::TProductInsertForm(TComponent* owner) : TForm(owner) {
  Name = "ProductInsertForm";
  Caption = "快速加入貨品";
  Position = TPosition::poScreenCenter;
  setClientSize(720, 560);
  kit::label(Label1, "以下功能會快速加入以下貨品:", 24, 14);

  struct Line {
    TLabel* label;
    const char* caption;
    TControl* box;
  };
  // The order here is the order on screen: each row sits 38 pixels below the one before, from 44
  // for the barcode to 462 for the rate.
  const Line lines[] = {
      {&barcodeLabel, "條碼:", &barcode},           {&categoryLabel, "類別:", &category},
      {&brandLabel, "品牌:", &brand},               {&idLabel, "貨品編號:", &id},
      {&nameLabel, "名稱:", &name},                 {&purchaseCostLabel, "入貨成本:", &purchaseCost},
      {&quantityLabel, "入貨數量:", &quantity},     {&priceLabel, "銷售單價:", &price},
      {&discountLabel, "折扣:", &discount},         {&discountPriceLabel, "折扣單價:", &discountPrice},
      {&ratioLabel, "匯率:", &ratio},               {&rateLabel, "比率:", &rate},
  };
  int top = 44;
  for (const Line& l : lines) {
    kit::label(*l.label, l.caption, 24, top + 6);
    kit::place(*l.box, 110, top, 250, 30);
    top += 38;
  }
  for (TComboBox* c : {&category, &brand}) c->Style = TComboBoxStyle::csDropDownList;
  for (TEdit* e : {&barcode, &id, &name, &purchaseCost, &quantity, &price, &discount, &discountPrice, &ratio, &rate}) {
    e->CharCase = TEditCharCase::ecUpperCase;
  }
  // barcode is not in this list, so a click there leaves the keypad on its previous box.
  for (TEdit* e : {&purchaseCost, &price, &quantity, &id, &name, &discount, &discountPrice, &rate}) {
    e->OnClick = std::bind_front(&TProductInsertForm::boxClick, this);
  }
  purchaseCost.OnKeyPress = std::bind_front(&TProductInsertForm::costKeyPress, this);
  rate.OnKeyPress = std::bind_front(&TProductInsertForm::costKeyPress, this);
  discount.OnKeyPress = std::bind_front(&TProductInsertForm::discountKeyPress, this);
  ratio.setText("1");
  // Disabled for the user only: the caller can still set the text, and suggestPrice reads it.
  ratio.Enabled = false;

  // 7 8 9 / 4 5 6 / 1 2 3 / C 0 Enter
  TButton* keys[] = {&key7, &key8, &key9, &key4, &key5, &key6, &key1, &key2, &key3, &keyC, &key0, &keyEnter};
  const char* captions[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "C", "0", "Enter"};
  // Index to cell: "0" is i = 10, so column 1 and row 3, at x 496 and y 332.
  for (int i = 0; i < 12; ++i) {
    kit::place(*keys[i], 390 + (i % 3) * 106, 44 + (i / 3) * 96, 100, 90).Caption = captions[i];
    keys[i]->OnClick = std::bind_front(&TProductInsertForm::keyClick, this);
    // The keys leave the focus (and the selection) in the boxes.
    keys[i]->TabStop = false;
  }

  kit::bindAction(saveAction, "儲存 F2", "F2", std::bind_front(&TProductInsertForm::saveActionExecute, this));
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&TProductInsertForm::cancelActionExecute, this));
  kit::bindAction(helpAction, "說明 F1", "F1", std::bind_front(&TProductInsertForm::helpActionExecute, this));
  kit::Row(*this, 390, 440, 60).add(saveButton, 100).add(cancelButton, 100).add(helpButton, 100);
  saveButton.setAction(&saveAction);
  cancelButton.setAction(&cancelAction);
  helpButton.setAction(&helpAction);
  OnClose = std::bind_front(&TProductInsertForm::FormClose, this);

  const Remembered& r = remembered();
  purchaseCost.setText(r.cost);
  quantity.setText(r.quantity);
  price.setText(r.price);
  // Stays "1" when the local database is closed or holds no ReceiptSetting row.
  rate.setText("1");
  if (localDatabase().isOpen()) {
    dbCursor<ReceiptSetting> setting;
    if (setting.selectAll() > 0) rate.setText(shortestText(setting.current()->saleRate));
    localDatabase().commit();
  }
}

// A dialog already open keeps its texts; the next one constructed starts from the defaults.
void TProductInsertForm::forgetRememberedEntries() { remembered() = Remembered(); }

void TProductInsertForm::boxClick(TObject* sender) {
  if (auto* box = dynamic_cast<TEdit*>(sender)) target_ = box;
}

// Selecting the whole text makes the next keypad digit replace it, through the selection test in
// keyClick.
void TProductInsertForm::moveTarget(TEdit& box) {
  target_ = &box;
  box.SetFocus();
  box.SelectAll();
}

void TProductInsertForm::keyClick(TObject* sender) {
  auto* key = dynamic_cast<TButton*>(sender);
  if (key == nullptr) return;
  TEdit& box = *target_;
  const std::string& k = key->Caption;
  if (k == "C") {
    // "0" rather than an empty text, so the box still holds a number.
    box.setText("0");
    return;
  }
  if (k == "Enter") {
    // Enter walks from cost to quantity to price and then saves; with the keypad on another box it
    // does nothing.
    if (&box == &purchaseCost) moveTarget(quantity);
    else if (&box == &quantity) moveTarget(price);
    else if (&box == &price) saveActionExecute(this);
    return;
  }
  // A fully selected text is replaced: "120" selected and key 5 gives "5", as the emptied box
  // takes the append branch below.
  if (box.SelLength() > 0 && box.SelLength() == static_cast<int>(box.Text().size())) box.setText("");
  // Only the first digit of the dialog replaces a "0"; later ones append,
  // also to a box that "C" set back to "0".
  if (!firstKeyTaken_ && box.Text() == "0") {
    box.setText(k);
    firstKeyTaken_ = true;
  } else {
    box.setText(box.Text() + k);
  }
  box.setSelStart(static_cast<int>(box.Text().size()));
}

void TProductInsertForm::suggestPrice() {
  try {
    // Cost 50 at ratio 1 and rate 1.3 suggests 65. If one of the three texts does not convert, the
    // exception comes before setText and the old price stays.
    const double suggested = parseAmount(ratio.Text()) * parseAmount(purchaseCost.Text()) * parseAmount(rate.Text());
    price.setText(formatDecimals(suggested, 1));
  } catch (const EConvertError& e) {
    showConversionError(e);
  }
}

void TProductInsertForm::costKeyPress(TObject* sender, char& key) {
  if (key != '\r') return;
  // Zeroing the key marks Enter as handled. The focus moves on below even if the price could not
  // be worked out.
  key = 0;
  suggestPrice();
  // On to the next box: the quantity after the cost; after the mark-up,
  // round to the first box.
  if (sender == &purchaseCost) quantity.SetFocus();
  else barcode.SetFocus();
}

void TProductInsertForm::discountKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  try {
    // The discount is a percentage of the price; the cents are dropped.
    // Dividing by 100 keeps whole products exact (85 on 120 is 102, never
    // 101.999...).
    const double value = parseAmount(discount.Text()) * parseAmount(price.Text()) / 100.0;
    discountPrice.setText(formatAmount(std::floor(value + 1e-9), true));
  } catch (const EConvertError& e) {
    showConversionError(e);
  }
  discountPrice.SetFocus();
}

bool TProductInsertForm::formToRecord(Product& record) {
  // Both numbers are converted before the record is touched, so an answer of false leaves it as it
  // was.
  double cost = 0;
  int count = 0;
  try {
    cost = parseAmount(purchaseCost.Text());
    count = parseIntText(quantity.Text());
  } catch (const EConvertError& e) {
    showConversionError(e);
    return false;
  }
  // This ends the life of the texts given out by an earlier call, so a record filled then must no
  // longer be used. A deque keeps its elements in place as it grows at the end; in a vector,
  // growth could invalidate the pointers already stored.
  texts_.clear();
  auto keep = [this](std::string text) { return texts_.emplace_back(std::move(text)).c_str(); };
  record.barcode = keep(barcode.Text());
  record.id = keep(id.Text());
  record.name = keep(name.Text());
  // An empty discount box means no discount, whatever discountPrice holds. Price "120" with
  // discount "85" is kept as "120 -- 85".
  if (discount.Text().empty()) {
    record.description1 = "";
    record.description2 = "";
  } else {
    record.description1 = keep(price.Text() + " -- " + discount.Text());
    record.description2 = keep(discountPrice.Text());
  }
  record.purchaseCost = static_cast<float>(cost);
  record.averageCost = cost;
  record.quantity = count;
  record.commission = 0;
  record.noStock = false;
  record.canSale = true;
  record.version = 1;
  record.employee = dbReference<Employee>(static_cast<oid_t>(currentEmployeeOid));
  record.lastUpdate = dbDateTime::current();
  return true;
}

void TProductInsertForm::saveActionExecute(TObject*) {
  // The cost, the quantity and the price are read before the dialog
  // closes: a text that is no number is said here, and the dialog stays to
  // be mended.
  Product probe;
  if (!formToRecord(probe)) return;
  double typed = 0;
  std::string message;
  // formToRecord does not convert the price, so it gets its own check here.
  if (!readTypedAmount(price.Text(), typed, message, this, true)) {
    showConversionError(EConvertError(message));
    price.SetFocus();
    return;
  }
  // Reached only after all checks, so a refused entry never becomes the next dialog's start.
  Remembered& r = remembered();
  r.cost = purchaseCost.Text();
  r.quantity = quantity.Text();
  r.price = price.Text();
  ModalResult = mrOk;
}

void TProductInsertForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }

void TProductInsertForm::helpActionExecute(TObject*) {
  openDocumentIfExists(clientStartDirectory + "/client_help/setting.htm");
}

void TProductInsertForm::FormClose(TObject*, TCloseAction&) {
  if (!localDatabase().isOpen()) return;
  float saleRate = 0;
  // Converted before the cursor is opened, so a bad text touches nothing in the database.
  try {
    saleRate = static_cast<float>(parseAmount(rate.Text()));
  } catch (const EConvertError&) {
    // A mark-up that is no number leaves the stored one.
    return;
  }
  dbCursor<ReceiptSetting> setting(dbCursorForUpdate);
  // Only an existing row is updated; without one the rate is not kept.
  if (setting.selectAll() > 0) {
    setting.current()->saleRate = saleRate;
    setting.update();
  }
  localDatabase().commit();
}
