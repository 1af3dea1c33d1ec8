/*
 * Turns a price into a code of letters and edits the record that holds the ten letter texts. The
 * constructor fills the boxes from the initial record, and getRecord replaces that with the
 * server's. No record is kept between calls: codePrice reads the boxes directly, so
 * loadShopPriceCode has to succeed first if the shop's own letters are wanted. editShopPriceCode
 * runs the whole cycle of load, modal dialog and UPDATE on one connection.
 */
#include "client/catalogue/price_code_form.h"

#include <random>

#include "common/amount_format.h"
#include "common/dialogs.h"
#include "schema/defaults.h"
#include "schema/promotion.h"
#include "link/message/message.h"
#include "link/records/catalogue_orders.h"
#include "ui/form_kit.h"
#include "common/typed_number.h"

using namespace ui;

TPriceCodeForm::TPriceCodeForm(TComponent* owner) : TRecordFormBase(owner) {
  Name = "PriceCodeForm";
  Caption = "價錢代碼資料";
  helpPage = "/client_help/setting.htm";
  setClientSize(420, 360);
  TLabel* labels[] = {&c0Label, &c1Label, &c2Label, &c3Label, &c4Label,
                      &c5Label, &c6Label, &c7Label, &c8Label, &c9Label};
  for (int d = 0; d < 10; ++d) {
    const int left = d < 5 ? 24 : 220;
    const int top = 16 + (d % 5) * 34;
    kit::label(*labels[d], std::to_string(d) + ":", left, top + 4);
    kit::place(letterBox(d), left + 30, top, 120, 28);
  }
  kit::place(print, 24, 192, 100, 24).Caption = "列印";
  kit::label(ranNumLabel, "隨機字數:", 140, 196);
  kit::place(ranNum, 220, 192, 80, 28);
  wholeNumber(ranNum, -128, 127);
  PriceCode first;
  fillInitialPriceCode(first);
  recordToForm(first);
  // The generator sits behind a shared pointer so that the lambda, whose call is const, can still
  // advance it; copies of randomDigit go on drawing from the same sequence.
  randomDigit = [engine = std::make_shared<std::mt19937>(std::random_device{}())] {
    return std::uniform_int_distribution<int>(0, 9)(*engine);
  };
}

TEdit& TPriceCodeForm::letterBox(int digit) {
  TEdit* boxes[] = {&c0, &c1, &c2, &c3, &c4, &c5, &c6, &c7, &c8, &c9};
  return *boxes[digit];
}

void TPriceCodeForm::recordToForm(const PriceCode& r) {
  const char* const letters[] = {r.c0, r.c1, r.c2, r.c3, r.c4, r.c5, r.c6, r.c7, r.c8, r.c9};
  for (int d = 0; d < 10; ++d) letterBox(d).setText(letters[d]);
  print.setChecked(r.print);
  ranNum.setText(std::to_string(r.ranNum));
}

int TPriceCodeForm::randomCount() const {
  // A count the record's one byte cannot hold is refused as a text that
  // is no number is, not stored as what is left of it.
  return typedInteger(ranNum.Text(), this, -128, 127);
}

void TPriceCodeForm::formToRecord(PriceCode& r) {
  startFill();
  const char** letters[] = {&r.c0, &r.c1, &r.c2, &r.c3, &r.c4, &r.c5, &r.c6, &r.c7, &r.c8, &r.c9};
  for (int d = 0; d < 10; ++d) *letters[d] = keep(letterBox(d).Text());
  r.print = print.Checked();
  r.ranNum = static_cast<std::int8_t>(randomCount());
}

// With the letters A to J, a count of 2 and the price "75", two random letters are followed by
// "AAHF"; "12.5" is already four characters long and gives "BCXF" after them. The count is read
// before print is looked at, so a bad count raises even when the answer would be empty. A zero or
// negative count adds no random letters.
std::string TPriceCodeForm::codePrice(const std::string& price) {
  const int n = randomCount();
  std::string coded;
  for (int i = 0; i < n; ++i) coded += letterBox(randomDigit() % 10).Text();
  if (!print.Checked()) return {};
  std::string text = price;
  while (text.size() < 4) text.insert(0, "0");
  for (char ch : text) coded += ch >= '0' && ch <= '9' ? letterBox(ch - '0').Text() : std::string("X");
  return coded;
}

void TPriceCodeForm::putRecord(WWWconnection& con) {
  PriceCode r;
  formToRecord(r);
  writeRecord(r, con);
}

void TPriceCodeForm::getRecord(WWWconnection& con) {
  PriceCode r;
  readRecord(r, con);
  recordToForm(r);
}

bool TPriceCodeForm::loadShopPriceCode(WWWconnection& con) {
  putString(con, "PriceCode");
  putValue<std::int32_t>(con, 0);
  if (requestStatus(con, SELECT) != STATUS_DONE) return false;
  // getRecord fills the boxes only after the whole record is read, so a reply cut short leaves
  // them untouched.
  try {
    getRecord(con);
    return true;
  } catch (const LinkError&) {
    return false;
  }
}

void editShopPriceCode(TComponent* owner, WWWconnection& con) {
  TPriceCodeForm form(owner);
  if (!form.loadShopPriceCode(con) || form.ShowModal() != mrOk) return;
  putString(con, "PriceCode");
  putValue<std::int32_t>(con, 0);
  form.putRecord(con);
  if (requestStatus(con, UPDATE) != STATUS_DONE) showMessageBox("不能更改.", owner);
}
