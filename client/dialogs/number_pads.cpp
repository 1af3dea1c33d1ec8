/*
 * Shows touch pads on which the user types an amount, a discount or a code, and gives the text
 * back through the edit box "num" and the modal result. TDiscountPadForm holds the keys, discount
 * arithmetic and checks that two pads share; those pads add their layout and override its
 * questions, such as which keys are banknotes. A key click edits the text, while Enter or the save
 * action checks it and sets mrOk, after which the caller reads the box. Callers set the starting
 * text and hide panels before ShowModal, because the show handlers size the form by what is
 * visible. The code pad is separate and does no arithmetic.
 */
#include "client/dialogs/number_pads.h"

#include <charconv>
#include <functional>
#include <limits>

#include "client/session/session.h"
#include "common/amount_format.h"
#include "common/dialogs.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"
#include "schema/terminal_setup.h"
#include "ui/dialogs.h"
#include "ui/form_kit.h"
#include "common/typed_number.h"

using namespace ui;

namespace {

// The conversion error the class library shows for a text that is no
// number; the entry stays as it was.
void showConversionError(const std::string& text) {
  MessageDlg(conversionMessage(NumberKind::fraction, text), MsgType::mtError, MsgButtons::mbOK);
}

// A ready-made discount key. The percentage is what remains to be paid, so 90 turns 200 into 180.
struct FixedKey {
  const char* caption;
  int percent;
};
// The order is that of Button14 to Button24 in the constructor; moving an entry moves it to
// another button.
constexpr FixedKey fixedKeys[] = {{"九折", 90},   {"八折", 80},   {"七折", 70},   {"五折", 50},
                                  {"六折", 60},   {"九五折", 95}, {"八五折", 85}, {"七五折", 75},
                                  {"六五折", 65}, {"五五折", 55}, {"原價", 100}};
constexpr const char* customCaptions[] = {"自訂一", "自訂二", "自訂三", "自訂"};

// A whole number that fits the stored 2-byte percentage.
bool percentOf(const std::string& text, int& value) {
  // Only blanks are trimmed. A text that is empty or all blanks must leave before the pointers are
  // formed, as there is no position to form them from.
  std::size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  // std::from_chars takes a minus sign but no plus, so a plus is stepped over first.
  if (*first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, value);
  // The number must fill the trimmed text and fit 16 bits: " 85 " gives 85, "8.5" stops at the
  // point and fails, and 40000 parses but is above 32767.
  return ec == std::errc() && end == last && value >= std::numeric_limits<std::int16_t>::min() &&
         value <= std::numeric_limits<std::int16_t>::max();
}

}  // namespace

// ---- what both discount pads share -------------------------------------------

TDiscountPadForm::TDiscountPadForm(TComponent* owner, const std::string& name, int width, int height)
    : TLForm(owner) {
  Name = name;
  Caption = "數目輸入";
  Position = TPosition::poScreenCenter;
  setClientSize(width, height);
  kit::dock(dPanel, TAlign::alTop, 233);
  kit::label(rateLabel, dPanel, "折扣率:", 12, 14);
  kit::place(rate, dPanel, 80, 8, 100, 28).setText("0");
  rate.OnKeyPress = std::bind_front(&TDiscountPadForm::rateKeyPress, this);
  TButton* discount[] = {&Button14, &Button15, &Button16, &Button17, &Button18, &Button19, &Button20, &Button21,
                         &Button22, &Button23, &Button24, &Button25, &Button26, &Button27, &Button28};
  // Eight keys and their gaps of 4 share the width less 24: a form 800 wide gives 776 / 8 - 4 = 93
  // for each key.
  const int keyWidth = (width - 24) / 8 - 4;
  for (int i = 0; i < 15; ++i) {
    TButton& b = *discount[i];
    kit::place(b, dPanel, 12 + (i % 8) * (keyWidth + 4), 44 + (i / 8) * 92, keyWidth, 86);
    b.Caption = i < 11 ? fixedKeys[i].caption : customCaptions[i - 11];
    // The tag carries the percentage that discountKeyClick reads. The last four keys start at 100,
    // which changes nothing, until loadCustomKeys or ImportButtonClick sets them.
    b.Tag = i < 11 ? fixedKeys[i].percent : 100;
    b.OnClick = std::bind_front(&TDiscountPadForm::discountKeyClick, this);
    b.TabStop = false;
  }
  // Fills the sixteenth place, the eighth column of the second row: the loop's last key is in the
  // seventh, and 136 is 44 + 92.
  kit::place(ImportButton, dPanel, 12 + 7 * (keyWidth + 4), 136, keyWidth, 86).Caption = "自訂設定";
  ImportButton.OnClick = std::bind_front(&TDiscountPadForm::ImportButtonClick, this);
  ImportButton.TabStop = false;

  kit::dock(Panel1, TAlign::alClient);
  kit::place(num, Panel1, 12, 8, 420, 40).setText("0");
  num.Font.Height = -28;
  num.OnKeyPress = std::bind_front(&TDiscountPadForm::numKeyPress, this);
  typingKey(Button13, "-");
  kit::bindAction(saveAction, "完成 F4", "F4", std::bind_front(&TDiscountPadForm::saveActionExecute, this));
  kit::bindAction(cancelAction, "取消 Esc", "Esc", std::bind_front(&TDiscountPadForm::cancelActionExecute, this));
  kit::bindAction(clearAction, "清除 F5", "F5", std::bind_front(&TDiscountPadForm::clearActionExecute, this));
  // These buttons get their parent and action here but no position; each derived pad places them.
  YesButton.setParent(&Panel1);
  NoButton.setParent(&Panel1);
  clearButton.setParent(&Panel1);
  YesButton.setAction(&saveAction);
  NoButton.setAction(&cancelAction);
  clearButton.setAction(&clearAction);
  for (TButton* b : {&YesButton, &NoButton, &clearButton}) b->TabStop = false;
  noProductPrint.setParent(&Panel1);
  noProductPrint.Caption = "不需要列印貨品";
  noProductPrint.Visible = false;
  // No fixed rows or columns, so every cell can be a choice. saveActionExecute refuses the
  // selected cell when it is empty.
  grid.setParent(&Panel1);
  grid.setFixedRows(0);
  grid.setFixedCols(0);
  grid.setColCount(4);
  grid.setRowCount(3);
  grid.setDefaultRowHeight(65);
}

void TDiscountPadForm::typingKey(TButton& b, const char* caption) {
  b.setParent(&Panel1);
  // The caption is also the text that keyClick types, so changing it changes what the key enters.
  b.Caption = caption;
  b.OnClick = std::bind_front(&TDiscountPadForm::keyClick, this);
  // The keys never take the focus from the number, so Enter always answers.
  b.TabStop = false;
}

// The caller's array must follow the caption order row by row, since position alone decides which
// button becomes which key.
void TDiscountPadForm::typingKeys(const std::array<TButton*, 16>& keys, int width, int height, int gap) {
  // 7 8 9 1000 / 4 5 6 500 / 1 2 3 100 / 0 00 . 50, from the pad's top left.
  static const char* const captions[] = {"7", "8", "9", "1000", "4", "5", "6", "500",
                                         "1", "2", "3", "100",  "0", "00", ".", "50"};
  for (int i = 0; i < 16; ++i) {
    typingKey(*keys[i], captions[i]);
    // With keys of 82 by 80 and a gap of 4, index 7 ("500") is in column 3 of row 1, at 12 + 3 *
    // 86 = 270 and 56 + 84 = 140.
    kit::place(*keys[i], 12 + (i % 4) * (width + gap), 56 + (i / 4) * (height + gap), width, height);
  }
}

// Finds a typing key by its caption, null when there is none. The parent test keeps out the
// discount keys, which lie on the other panel.
TButton* TDiscountPadForm::key(const std::string& caption) {
  for (TComponent* c : components())
    if (auto* b = dynamic_cast<TButton*>(c); b && b->Caption == caption && b->Parent() == &Panel1 && b->OnClick)
      return b;
  return nullptr;
}

// The search goes by the present caption, so a renamed custom key is found under its new name
// only.
TButton* TDiscountPadForm::discountKey(const std::string& caption) {
  for (TComponent* c : components())
    if (auto* b = dynamic_cast<TButton*>(c); b && b->Caption == caption && b->Parent() == &dPanel) return b;
  return nullptr;
}

// The same four buttons as places 11 to 14 of the constructor's array. The index must be 0 to 3;
// it is not checked.
TButton& TDiscountPadForm::customKey(int i) {
  TButton* keys[] = {&Button25, &Button26, &Button27, &Button28};
  return *keys[i];
}

void TDiscountPadForm::selectNumber() {
  // keyClick replaces a selected text, so selecting it lets the next digit start a new number.
  num.SelectAll();
}

void TDiscountPadForm::loadCustomKeys() {
  dbCursor<DiscountSetting> rows;
  for (DiscountSetting* r = rows.selectAll() > 0 ? rows.current() : nullptr; r != nullptr; r = rows.next()) {
    for (int i = 0; i < 4; ++i) {
      TButton& b = customKey(i);
      // Rows are matched by button name. A row that fits no button is ignored, and a button
      // without a row keeps its default caption and 100.
      if (b.Name == r->name) {
        b.Caption = r->caption;
        b.Tag = r->tag;
      }
    }
  }
}

void TDiscountPadForm::storeCustomKeys() {
  dbCursor<DiscountSetting> rows(dbCursorForUpdate);
  // The table is emptied and written anew with the four keys. The commit is left to the caller, so
  // the change can be kept together with others.
  rows.removeAll();
  for (int i = 0; i < 4; ++i) {
    TButton& b = customKey(i);
    DiscountSetting row;
    row.name = b.Name.c_str();
    row.caption = b.Caption.c_str();
    row.tag = static_cast<std::int16_t>(b.Tag);
    insert(row);
  }
}

// Each key either replaces the text or is added to its end. Starting from "0", the keys 7 and 00
// give "7" and then "700".
void TDiscountPadForm::keyClick(TObject* sender) {
  auto* b = dynamic_cast<TButton*>(sender);
  if (b == nullptr || !keysAllowed()) return;
  const std::string t = num.Text();
  const std::string& k = b->Caption;
  if (k == "." && t.find('.') != std::string::npos) return;
  // Minus switches the sign instead of typing: "5" becomes "-5" and back again. A plain "0" stays
  // without a sign.
  if (k == "-") {
    if (!t.empty() && t[0] == '-') num.setText(t.substr(1));
    else if (t != "0") num.setText("-" + t);
    return;
  }
  // A banknote key replaces whatever stands there. On a pad that starts empty the first test is
  // off, so a leading zero is kept: 0 and 7 give "07", as a code needs.
  if ((!startsEmpty() && (t == "0" || num.SelLength() > 0)) || isBanknote(*b)) {
    num.setText(k);
  } else {
    num.setText(t + k);
  }
  // The caret goes to the end and the selection is dropped, otherwise the next key would replace
  // the text instead of adding to it.
  num.setSelStart(static_cast<int>(num.Text().size()));
  num.setSelLength(0);
}

void TDiscountPadForm::discountKeyClick(TObject* sender) {
  auto* b = dynamic_cast<TButton*>(sender);
  if (b == nullptr || !discountAllowed()) return;
  const int percent = b->Tag;
  // With the number panel hidden the pad serves to pick a percentage: the bare figure, such as 90,
  // is the answer and the pad closes at once.
  if (!Panel1.Visible) {
    num.setText(std::to_string(percent));
    ModalResult = mrOk;
    return;
  }
  double typed = 0;
  try {
    typed = parseAmount(num.Text());
  } catch (const EConvertError&) {
    showConversionError(num.Text());
    return;
  }
  // A set base is used on every click, so with 200 the keys 90 and then 80 give 180 and 160.
  // Without one the second key works on the first result: 180, then 144.
  const double base = discountBase > 0 ? discountBase : typed;
  num.setText(formatDecimals(percent * base * 0.01, discountDecimals()));
  selectNumber();
  // The rate box shows the factor for the percentage, 90 as 0.9, the form in which rateKeyPress
  // reads it.
  rate.setText(formatDecimals(percent * 0.01, -1));
}

void TDiscountPadForm::rateKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  // Takes the Enter out of further handling, as this handler has answered it.
  key = 0;
  double r = 0, typed = 0;
  try {
    r = parseAmount(rate.Text());
  } catch (const EConvertError&) {
    showConversionError(rate.Text());
    return;
  }
  // The two texts are parsed apart so that the message can quote the one that failed.
  try {
    typed = parseAmount(num.Text());
  } catch (const EConvertError&) {
    showConversionError(num.Text());
    return;
  }
  // Above 1 the rate is an amount off; otherwise a factor.
  num.setText(formatDecimals(r > 1 ? typed - r : r * typed, 0));
  // For 200 a rate of 0.9 has given 180 and a rate of 30 has given 170; a rate of exactly 1 counts
  // as a factor and changes nothing but the rounding.
  rate.SelectAll();
}

void TDiscountPadForm::numKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  if (!numberTyped()) return;
  ModalResult = mrOk;
}

bool TDiscountPadForm::numberTyped() {
  // A pad started empty takes a digit string (a number of a document, a
  // code) that its caller reads as it needs.
  if (startsEmpty()) return true;
  double value = 0;
  std::string message;
  if (readTypedAmount(num.Text(), value, message, this)) return true;
  MessageDlg(message, MsgType::mtError, MsgButtons::mbOK);
  // The pad stays open after the message, with the focus back in the box to be corrected.
  num.SetFocus();
  return false;
}

void TDiscountPadForm::saveActionExecute(TObject*) {
  // A hidden grid asks for no payment method, which is how a pad without payment choices gets past
  // this test.
  if (grid.Visible && grid.Cells[grid.Col()][grid.Row()].empty()) {
    showMessageBox(getString("ChoosePayment", "必須選擇付款方式"), this);
    return;
  }
  // The number is checked first because paymentAccepted calculates with it; a failure in either
  // has already shown its message.
  if (!numberTyped() || !paymentAccepted()) return;
  ModalResult = mrOk;
}

void TDiscountPadForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }

void TDiscountPadForm::clearActionExecute(TObject*) { num.setText(startsEmpty() ? "" : "0"); }

// Goes through the four custom keys, asking for a name and a percentage each. A question not
// confirmed leaves that part as it was and moves on; a refused percentage ends the round, with the
// earlier changes kept.
void TDiscountPadForm::ImportButtonClick(TObject*) {
  for (int i = 0; i < 4; ++i) {
    TButton& b = customKey(i);
    std::string caption = b.Caption;
    if (inputString(getString("CustomName", "請輸入自訂名稱:"), caption, this, false)) b.Caption = caption;
    std::string percent = std::to_string(b.Tag);
    if (inputString(getString("CustomRate", "請輸入自訂折扣 (85代表85折):"), percent, this, false)) {
      // The percentage is stored in two bytes: a number that does not fit
      // is refused like one that is no whole number.
      int value = 0;
      if (!percentOf(percent, value)) {
        MessageDlg(conversionMessage(NumberKind::whole, percent, this), MsgType::mtError, MsgButtons::mbOK);
        return;
      }
      b.Tag = value;
    }
  }
}

// ---- the payment and price pad ------------------------------------------------

TNumPadPForm::TNumPadPForm(TComponent* owner) : TDiscountPadForm(owner, "NumPadPForm", 800, 659) {
  kit::label(decLabel, dPanel, "小數位:", 200, 14);
  kit::place(decLen, dPanel, 260, 8, 80, 28);
  decLen.Style = TComboBoxStyle::csDropDownList;
  // The position in this list equals the number of decimals. discountDecimals and the stored
  // setting both rely on that.
  decLen.Items = {"0", "1", "2"};
  decLen.setItemIndex(0);
  // "-" beside the number.
  typingKeys({&Button7, &Button8, &Button9, &Button1000, &Button4, &Button5, &Button6, &Button500, &Button1, &Button2,
              &Button3, &Button100, &Button0, &Button00, &ButtonD, &Button50},
             82, 80, 4);
  kit::place(Button13, 440, 8, 60, 40);
  kit::place(clearButton, 356, 56, 110, 80);
  kit::place(NoButton, 356, 140, 110, 80);
  kit::place(YesButton, 356, 224, 110, 164);
  kit::place(grid, 476, 56, 312, 198);
  grid.DefaultColWidth = 76;
  kit::place(noProductPrint, 476, 262, 200, 22);
  kit::place(noReceiptPrint, Panel1, 476, 286, 200, 22).Caption = "不需要列印收據";
  noReceiptPrint.Visible = false;
  kit::place(printOne, Panel1, 476, 310, 200, 22).Caption = "列印一張";
  printOne.Visible = false;
  // Hidden at first. While it is visible, paymentAccepted compares the two entered amounts with
  // amountDue.
  kit::place(couponPanel, Panel1, 476, 336, 312, 52).Visible = false;
  kit::label(Label21, couponPanel, "使用儲值:", 8, 16);
  Label21.OnClick = std::bind_front(&TNumPadPForm::Label21Click, this);
  kit::place(couponUse, couponPanel, 100, 10, 200, 30).setText("0");
  // Enter in this box runs the same handler as in the number box, so it checks the number and can
  // close the pad.
  couponUse.OnKeyPress = std::bind_front(&TDiscountPadForm::numKeyPress, this);
  OnShow = std::bind_front(&TNumPadPForm::FormShow, this);
  loadLanguageFile();

  // The terminal's keys and choices (after the language file: the stored
  // captions win).
  loadCustomKeys();
  dbCursor<ReceiptSetting> setting;
  // Without a stored row the controls keep the defaults set above.
  if (setting.selectAll() > 0) {
    const ReceiptSetting* r = setting.current();
    noReceiptPrint.setChecked(r->noReceiptPrint);
    // A stored value outside 0 to 2 has no entry in the list and is passed over.
    if (r->decLen >= 0 && r->decLen <= 2) decLen.setItemIndex(r->decLen);
    // Kept even while the box is hidden, so closing writes it back as it was.
    printOne.setChecked(r->printOne);
    printOne.Visible = r->printCount > 1;
  }
}

// Writes the custom keys and the receipt choices back under one commit. Nothing may leave a
// destructor as an exception, since that would end the program, hence the catch of everything.
TNumPadPForm::~TNumPadPForm() {
  try {
    storeCustomKeys();
    dbCursor<ReceiptSetting> setting(dbCursorForUpdate);
    // Only an existing row is updated; where there is none, the receipt choices are not stored.
    if (setting.selectAll() > 0) {
      ReceiptSetting* r = setting.current();
      r->noReceiptPrint = noReceiptPrint.Checked();
      // No selection is reported as a negative index and is stored as 0 decimals.
      r->decLen = static_cast<std::int8_t>(decLen.ItemIndex() < 0 ? 0 : decLen.ItemIndex());
      r->printOne = printOne.Checked();
      setting.update();
    }
    localDatabase().commit();
  } catch (...) {
    // A pad that cannot store the terminal's choices still closes.
  }
}

// Shrinks the form around the panel that is left and hides the grid, which also switches off the
// payment check on saving. With both panels hidden the second height, 300, holds.
void TNumPadPForm::FormShow(TObject*) {
  if (!dPanel.Visible) {
    grid.Visible = false;
    Height = 400;
  }
  if (!Panel1.Visible) {
    grid.Visible = false;
    Height = 300;
  }
  selectNumber();
  num.Enabled = allowKeys;
  clearButton.Enabled = allowKeys;
  rate.Enabled = allowDiscount;
}

bool TNumPadPForm::isBanknote(const TButton& key) const {
  // Compares the buttons themselves, so their captions play no part.
  return &key == &Button1000 || &key == &Button500 || &key == &Button100 || &key == &Button50;
}

int TNumPadPForm::discountDecimals() const {
  const int d = decLen.ItemIndex();
  // Any position other than 1 or 2, including no selection, means whole amounts.
  return d == 1 || d == 2 ? d : 0;
}

bool TNumPadPForm::paymentAccepted() {
  if (!couponPanel.Visible) return true;
  double paid = 0;
  try {
    paid = parseAmount(couponUse.Text()) + parseAmount(num.Text());
  } catch (const EConvertError&) {
    showConversionError(num.Text());
    return false;
  }
  // The stored value and the number must together reach the amount due: for 100, 30 and 70 pass
  // while 30 and 60 do not. amountsEqual lets through a sum that is below the amount by rounding
  // alone.
  if (paid < amountDue && !amountsEqual(paid, amountDue)) {
    showMessageBox(getString("ReceiveMore", "收取必須大過") + formatAmount(amountDue), this);
    return false;
  }
  return true;
}

// Asks for the stored value on a second pad of the same kind and puts the remainder into this
// pad's number: 30 of 100 due leaves 70. Cancelling changes neither box.
void TNumPadPForm::Label21Click(TObject*) {
  TNumPadPForm stored(this);
  // A pad that starts empty accepts any text as its answer, so the calculation below must be ready
  // for one that is no number.
  stored.startEmpty = true;
  stored.num.setText("");
  stored.dPanel.Visible = false;
  if (stored.ShowModal() != mrOk) return;
  couponUse.setText(stored.num.Text());
  try {
    num.setText(formatAmount(amountDue - parseAmount(couponUse.Text())));
  } catch (const EConvertError&) {
    showConversionError(couponUse.Text());
  }
}

// ---- the night-market pad -----------------------------------------------------

namespace {

// The night market's pad is 1280 x 800; a till whose screen is smaller
// gets the same keys closer together in 1024 x 715, so that its bottom row
// and its OK key stay on the screen.
bool compactNightPad() { return Screen().Width < 1280 || Screen().Height < 840; }

}  // namespace

TNumPadSForm::TNumPadSForm(TComponent* owner)
    : TDiscountPadForm(owner, "NumPadSForm", compactNightPad() ? 1024 : 1280, compactNightPad() ? 715 : 800) {
  // The base received the form's size by this same test; the places below must go with that size.
  const bool compact = compactNightPad();
  // The button numbers do not follow the digits here: Button10 becomes "7" and Button1 becomes
  // "0". Only the place in the array counts.
  typingKeys({&Button10, &Button11, &Button12, &Button29, &Button7, &Button8, &Button9, &Button30, &Button2, &Button4,
              &Button5, &Button31, &Button1, &Button3, &Button6, &Button32},
             compact ? 96 : 120, compact ? 100 : 116, compact ? 5 : 6);
  kit::place(Button13, 440, 8, 80, 40);
  if (compact) {
    kit::place(clearButton, 420, 56, 130, 100);
    kit::place(NoButton, 420, 162, 130, 100);
    kit::place(YesButton, 420, 268, 130, 206);
    kit::place(grid, 560, 56, 452, 226);
    grid.DefaultColWidth = 112;
    kit::place(noProductPrint, 560, 290, 240, 24);
  } else {
    kit::place(clearButton, 520, 56, 160, 116);
    kit::place(NoButton, 520, 178, 160, 116);
    kit::place(YesButton, 520, 300, 160, 238);
    kit::place(grid, 700, 56, 560, 226);
    grid.DefaultColWidth = 136;
    kit::place(noProductPrint, 700, 290, 240, 24);
  }
  // Replaces the shared three rows of 65 by two of 110, which together take 220 of the grid's 226.
  grid.setRowCount(2);
  grid.setDefaultRowHeight(110);
  grid.Visible = false;
  OnShow = std::bind_front(&TNumPadSForm::FormShow, this);
  loadLanguageFile();
  loadCustomKeys();
}

void TNumPadSForm::FormShow(TObject*) {
  // Its percentage keys apply to the amount the pad opened with.
  try {
    // Fixed once at opening, so pressing several percentage keys in turn does not pile up the
    // discounts.
    discountBase = parseAmount(num.Text());
  } catch (const EConvertError&) {
    // Zero makes discountKeyClick fall back to the number in the box.
    discountBase = 0;
  }
  if (!dPanel.Visible || !Panel1.Visible) {
    grid.Visible = false;
    Height = 350;
  }
  selectNumber();
}

bool TNumPadSForm::isBanknote(const TButton& key) const {
  // Goes by caption, because the names of this pad's buttons do not tell their value.
  return key.Caption == "50" || key.Caption == "100" || key.Caption == "500" || key.Caption == "1000";
}

// ---- the code pad -------------------------------------------------------------

TNumPadTForm::TNumPadTForm(TComponent* owner) : TLForm(owner) {
  Name = "NumPadTForm";
  Caption = "數目輸入";
  Position = TPosition::poScreenCenter;
  setClientSize(967, 671);
  kit::place(num, 16, 12, 935, 48).setText("0");
  num.Font.Height = -32;
  num.OnKeyPress = std::bind_front(&TNumPadTForm::numKeyPress, this);
  // Digits on the left as a telephone pad, the letters on the right.
  TButton* keys[] = {&Button7, &Button8, &Button9, &ButtonT, &ButtonA, &Button4, &Button5, &Button6, &ButtonB,
                     &ButtonC, &Button1, &Button2, &Button3, &ButtonD, &ButtonE, &Button0, &ButtonF, &ButtonG};
  const char* captions[] = {"7", "8", "9", "T", "A", "4", "5", "6", "B", "C",
                            "1", "2", "3", "D", "E", "0", "F", "G"};
  for (int i = 0; i < 18; ++i) {
    TButton& b = *keys[i];
    // Five keys to a row: index 15 ("0") is in row 3, at 76 + 3 * 146 = 514, and ends at 650,
    // level with the cancel button.
    kit::place(b, 16 + (i % 5) * 150, 76 + (i / 5) * 146, 140, 136).Caption = captions[i];
    b.OnClick = std::bind_front(&TNumPadTForm::keyClick, this);
    b.TabStop = false;
  }
  kit::bindAction(saveAction, "完成", "F4", std::bind_front(&TNumPadTForm::saveActionExecute, this));
  kit::bindAction(cancelAction, "取消", "Esc", std::bind_front(&TNumPadTForm::cancelActionExecute, this));
  // No button is given this action, so clearing is reached by its shortcut.
  kit::bindAction(clearAction, "", "F5", std::bind_front(&TNumPadTForm::clearActionExecute, this));
  kit::place(YesButton, 800, 76, 150, 282).setAction(&saveAction);
  kit::place(NoButton, 800, 368, 150, 282).setAction(&cancelAction);
  YesButton.TabStop = false;
  NoButton.TabStop = false;
  OnShow = std::bind_front(&TNumPadTForm::FormShow, this);
  loadLanguageFile();
}

TButton* TNumPadTForm::key(const std::string& caption) {
  for (TComponent* c : components())
    if (auto* b = dynamic_cast<TButton*>(c); b && b->Caption == caption && b->OnClick) return b;
  return nullptr;
}

void TNumPadTForm::FormShow(TObject*) { num.SelectAll(); }

void TNumPadTForm::keyClick(TObject* sender) {
  // The caption is added to the text as it stands. Nothing here reads the result as a number, so
  // letters and digits are treated alike.
  if (auto* b = dynamic_cast<TButton*>(sender)) num.setText(num.Text() + b->Caption);
}

void TNumPadTForm::numKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  ModalResult = mrOk;
}

void TNumPadTForm::saveActionExecute(TObject*) {
  // An empty box keeps the pad open.
  if (!num.Text().empty()) ModalResult = mrOk;
}

void TNumPadTForm::cancelActionExecute(TObject*) { ModalResult = mrCancel; }

void TNumPadTForm::clearActionExecute(TObject*) { num.setText("0"); }

// Lets the user edit a box's text on the number pad without the discount keys. The box is written
// only after mrOk, so cancelling leaves it as it was. The old text opens selected, and the first
// key replaces it.
bool typeOnPad(TComponent* owner, TCustomEdit& box) {
  TNumPadPForm pad(owner);
  pad.dPanel.Visible = false;
  pad.num.setText(box.Text());
  if (pad.ShowModal() != mrOk) return false;
  box.setText(pad.num.Text());
  return true;
}

bool typePasswordOnPad(TComponent* owner, std::string& text) {
  TNumPadPForm pad(owner);
  pad.Caption = "請輸入密碼";
  // Starting empty keeps leading zeros and skips the check for an amount, which a password need
  // not pass.
  pad.startEmpty = true;
  pad.num.setText("");
  pad.num.PasswordChar = '*';
  pad.dPanel.Visible = false;
  // On cancel the caller's text is left untouched.
  if (pad.ShowModal() != mrOk) return false;
  text = pad.num.Text();
  return true;
}
