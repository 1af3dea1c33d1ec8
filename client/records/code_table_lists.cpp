/*
 * Holds the record forms and list windows of the code tables used by the sales and money screens.
 * A list's makeRecordForm builds the matching form and hands it settings such as the decimals; the
 * form's getRecord and putRecord then move one record between the connection and the boxes. Coded
 * forms share fillCode and showCode, while the two-amount forms share a pair of templates. At the
 * end, offer registers an opener per list, which sets connection and rights and either loads the
 * rows itself or leaves that to the list's OnShow.
 */
#include "client/records/code_table_lists.h"

#include <climits>
#include <cstdlib>
#include <functional>

#include "client/forms/back_office_forms.h"
#include "common/amount_format.h"
#include "schema/advanced_category.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/expense_category.h"
#include "schema/payment_method.h"
#include "schema/queue_ticket.h"
#include "schema/search_word.h"
#include "link/message/message.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// A plain decimal number box read as typed (commas removed; empty = 0).
float amountIn(const TEdit& box) {
  // Text that is not a number also reads as 0 instead of raising an error, so a caller cannot tell
  // the two apart.
  try {
    return static_cast<float>(parseAmount(box.Text()));
  } catch (const EConvertError&) {
    return 0.0f;
  }
}

constexpr const char* clientHelp = "/client_help/setting.htm";
constexpr const char* shopHelp = "/help/setting.htm";

}  // namespace

// ---- record forms ----

TAExpenseCategoryForm::TAExpenseCategoryForm(TComponent* owner)
    : TCodeRecordForm(owner, "支出類別:", "支出類別編號:") {
  Name = "AExpenseCategoryForm";
  Caption = "進階支出類別資料";
  helpPage = clientHelp;
}

// The coded forms share this pattern: fillCode first takes the boxes of the base form, the form
// then adds its own fields, and writeRecord goes last because it sends what the record holds by
// then. getRecord runs the other way, with readRecord before showCode.
void TAExpenseCategoryForm::putRecord(WWWconnection& con) {
  AExpenseCategory r;
  fillCode(r);
  writeRecord(r, con);
}

void TAExpenseCategoryForm::getRecord(WWWconnection& con) {
  AExpenseCategory r;
  readRecord(r, con);
  showCode(r);
}

TExpenseCategoryForm::TExpenseCategoryForm(TComponent* owner) : TCodeRecordForm(owner, "支出類別:", "支出類別編號:") {
  Name = "ExpenseCategoryForm";
  Caption = "支出類別資料";
  kit::place(cash, 160, 104, 200, 24).Caption = "現金支付";
  helpPage = clientHelp;
}

void TExpenseCategoryForm::putRecord(WWWconnection& con) {
  ExpenseCategory r;
  fillCode(r);
  r.cash = cash.Checked();
  writeRecord(r, con);
}

void TExpenseCategoryForm::getRecord(WWWconnection& con) {
  ExpenseCategory r;
  readRecord(r, con);
  showCode(r);
  cash.setChecked(r.cash);
}

TCustomerCategoryForm::TCustomerCategoryForm(TComponent* owner)
    : TCodeRecordForm(owner, "客戶類別名稱:", "客戶類別編號:") {
  Name = "CustomerCategoryForm";
  Caption = "客戶類別資料";
  // One number carries three meanings, as the hint tells the user: 0 is no discount, 5 takes 5
  // dollars off, and 0.95 charges 95 percent. This form only stores the number and does not tell
  // the cases apart.
  field(rateLabel, "折扣比率:", discountRate, 104, 120);
  kit::label(rateHint, "(0代表沒有折扣, 5代表扣5元, 0.95代表95折)", 24, 140);
  discountRate.setText("0");
  decimalNumber(discountRate);
  helpPage = shopHelp;
}

void TCustomerCategoryForm::putRecord(WWWconnection& con) {
  CustomerCategory r;
  fillCode(r);
  r.discountRate = amountIn(discountRate);
  writeRecord(r, con);
}

void TCustomerCategoryForm::getRecord(WWWconnection& con) {
  CustomerCategory r;
  readRecord(r, con);
  showCode(r);
  discountRate.setText(formatDecimals(r.discountRate, decimals));
}

TPaymentMethodForm::TPaymentMethodForm(TComponent* owner) : TCodeRecordForm(owner, "付款方式:", "付款編號:") {
  Name = "PaymentMethodForm";
  Caption = "付款資料";
  setClientSize(460, 400);
  kit::place(cash, 160, 100, 120, 24).Caption = "現金";
  field(feeLabel, "服務費率 (0.05代表5%):", fee, 132, 120);
  field(rateLabel, "匯率:", rate, 168, 120);
  kit::place(octopus, 160, 204, 120, 24).Caption = "八達通";
  kit::place(octopusButton, 290, 200, 120, 28).Caption = "八達通設定";
  kit::place(octopusPanel, 0, 236, 460, 40);
  kit::label(octopusMaxLabel, octopusPanel, "八達通交易金額上限:", 24, 8);
  kit::place(octopusMax, octopusPanel, 200, 4, 120, 28);
  fee.setText("0");
  rate.setText("1");
  octopusMax.setText("1000");
  // A method made here is never a card payment; only an existing card
  // method shows its flag and limit.
  octopus.setChecked(false);
  octopus.Visible = false;
  octopusButton.Visible = false;
  octopusPanel.Visible = false;
  octopus.OnClick = std::bind_front(&TPaymentMethodForm::octopusClick, this);
  octopusButton.OnClick = std::bind_front(&TPaymentMethodForm::octopusButtonClick, this);
  decimalNumber(fee);
  decimalNumber(rate);
  // A rate of zero is refused, and so is text that does not parse; an empty box fails as well. The
  // exception is caught inside the rule so that bad text counts as a failed check with this
  // message.
  rule(rate, "匯率錯誤", [](const std::string& text) {
    try {
      return !amountsEqual(parseAmount(text), 0.0);
    } catch (const EConvertError&) {
      return false;
    }
  });
  decimalNumber(octopusMax);
  helpPage = clientHelp;
}

// Also called directly by getRecord, so it sets both controls from the flag's present state
// instead of toggling them.
void TPaymentMethodForm::octopusClick(TObject*) {
  octopusButton.Visible = octopus.Checked();
  octopusPanel.Visible = octopus.Checked();
}

void TPaymentMethodForm::putRecord(WWWconnection& con) {
  PaymentMethod r;
  fillCode(r);
  r.cash = cash.Checked();
  r.fee = amountIn(fee);
  r.rate = amountIn(rate);
  r.octopus = octopus.Checked();
  // The hidden controls are sent too: a new method goes out with the flag false and the limit of
  // 1000 set in the constructor.
  r.octopusMax = amountIn(octopusMax);
  writeRecord(r, con);
}

void TPaymentMethodForm::getRecord(WWWconnection& con) {
  PaymentMethod r;
  readRecord(r, con);
  showCode(r);
  cash.setChecked(r.cash);
  // Fee and rate get six decimals rather than the shop's setting. At two decimals a fee of 0.015
  // would lose its last digit, and saving the form would then write the shortened value back.
  fee.setText(formatDecimals(r.fee, 6));
  rate.setText(formatDecimals(r.rate, 6));
  octopusMax.setText(formatDecimals(r.octopusMax, decimals));
  octopus.setChecked(r.octopus);
  // An existing method shows its flag but does not let it be changed. The direct call to
  // octopusClick brings the button and the limit panel in line with the flag just loaded.
  octopus.Visible = true;
  octopus.Enabled = false;
  octopusClick(this);
}

TSORemarkForm::TSORemarkForm(TComponent* owner) : TCodeRecordForm(owner, "備註:", "編號:") {
  Name = "SORemarkForm";
  Caption = "備註資料";
  helpPage = shopHelp;
}

void TSORemarkForm::putRecord(WWWconnection& con) {
  SORemark r;
  fillCode(r);
  // No box shows the type. It comes from makeRecordForm for a new remark and from getRecord for an
  // existing one, so it has to be set here for the record to stay in its list.
  r.type = type;
  writeRecord(r, con);
}

void TSORemarkForm::getRecord(WWWconnection& con) {
  SORemark r;
  readRecord(r, con);
  showCode(r);
  type = r.type;
}

// The derived forms supply the captions and then add their own number rules. As code() and name()
// answer from these two boxes, such records can be handled like coded ones although they have no
// code.
TPairRecordForm::TPairRecordForm(TComponent* owner, const std::string& firstCaption, const std::string& secondCaption)
    : TRecordFormBase(owner) {
  field(firstLabel, firstCaption, first, 24, 140);
  field(secondLabel, secondCaption, second, 64);
  helpPage = clientHelp;
  ActiveControl = &first;
}

TOutMsgForm::TOutMsgForm(TComponent* owner) : TPairRecordForm(owner, "未完成單:", "等候信息:") {
  Name = "OutMsgForm";
  Caption = "外賣等候信息";
  first.setText("0");
  // The limits are those of the record's int32 quantity, so a number that passes this rule
  // survives the cast in putRecord. Negative numbers are allowed.
  wholeNumber(first, INT32_MIN, INT32_MAX);
}

void TOutMsgForm::putRecord(WWWconnection& con) {
  // Needed before keep, which puts the message text into the form's buffer.
  startFill();
  OutMsg r;
  r.quantity = static_cast<std::int32_t>(numberIn(first));
  r.description = keep(second.Text());
  r.version = version32;
  writeRecord(r, con);
}

void TOutMsgForm::getRecord(WWWconnection& con) {
  OutMsg r;
  readRecord(r, con);
  first.setText(std::to_string(r.quantity));
  second.setText(r.description);
  // Kept so that putRecord can return the version that was read along with the changed record.
  version32 = r.version;
}

TMarkUseForm::TMarkUseForm(TComponent* owner) : TPairRecordForm(owner, "積分:", "積分折扣:") {
  Name = "MarkUseForm";
  Caption = "積分使用";
  decimalNumber(first);
  decimalNumber(second);
}

namespace {

// The two amounts of a tier record in the two boxes, and back.
template <class R>
void sendAmounts(const TPairRecordForm& f, float R::*a, float R::*b, WWWconnection& con) {
  // The member pointers choose the fields, the first box going to `a` and the second to `b`: mark
  // and discount for TMarkUseForm, price and value for TCouponBuyForm. Swapping them at a call
  // would compile, as both are floats.
  R r;
  r.*a = amountIn(f.first);
  r.*b = amountIn(f.second);
  r.version = f.version;
  writeRecord(r, con);
}

template <class R>
void showAmounts(TPairRecordForm& f, float R::*a, float R::*b, int decimals, WWWconnection& con) {
  // The version is stored in the form because sendAmounts sends it back with the changed record. A
  // record type used here needs a version field besides its two floats.
  R r;
  readRecord(r, con);
  f.first.setText(formatDecimals(r.*a, decimals));
  f.second.setText(formatDecimals(r.*b, decimals));
  f.version = r.version;
}

}  // namespace

void TMarkUseForm::putRecord(WWWconnection& con) { sendAmounts(*this, &MarkUse::mark, &MarkUse::discount, con); }

void TMarkUseForm::getRecord(WWWconnection& con) {
  showAmounts(*this, &MarkUse::mark, &MarkUse::discount, decimals, con);
}

TCouponBuyForm::TCouponBuyForm(TComponent* owner) : TPairRecordForm(owner, "金額:", "儲值:") {
  Name = "CouponBuyForm";
  Caption = "儲值購買";
  first.setText("0");
  second.setText("0");
  decimalNumber(first);
  decimalNumber(second);
  kit::label(example, "例如金額$100購買110儲值", 24, 104);
}

void TCouponBuyForm::putRecord(WWWconnection& con) { sendAmounts(*this, &CouponBuy::price, &CouponBuy::value, con); }

void TCouponBuyForm::getRecord(WWWconnection& con) {
  showAmounts(*this, &CouponBuy::price, &CouponBuy::value, decimals, con);
}

// ---- lists ----

TCodeListForm::TCodeListForm(TComponent* owner) : TCodeTableListForm(owner) { helpPage = clientHelp; }

// The assignment replaces whatever OnShow held, so the column widths are restored here as well. A
// list that calls this should be offered with openerLoads false, or its rows would be read twice.
// The connection must be set before the window is shown.
void TCodeListForm::loadOnShow() {
  OnShow = [this](TObject*) {
    restoreColumnWidths();
    loadList();
  };
}

TAExpenseCategoryListForm::TAExpenseCategoryListForm(TComponent* owner) : TCodeListForm(owner) {
  Name = "AExpenseCategoryListForm";
  Caption = "進階支出類別列表";
  table = "AExpenseCategory";
}

std::unique_ptr<TRecordFormBase> TAExpenseCategoryListForm::makeRecordForm(bool forInsert) {
  return serverNumbered<TAExpenseCategoryForm>(this, forInsert);
}

TExpenseCategoryListForm::TExpenseCategoryListForm(TComponent* owner) : TCodeListForm(owner) {
  Name = "ExpenseCategoryListForm";
  Caption = "支出類別列表";
  table = "ExpenseCategory";
}

std::unique_ptr<TRecordFormBase> TExpenseCategoryListForm::makeRecordForm(bool forInsert) {
  auto form = serverNumbered<TExpenseCategoryForm>(this, forInsert);
  // The cash flag of a category in use is not changed here.
  form->cash.Enabled = forInsert;
  return form;
}

TSOCategoryListForm::TSOCategoryListForm(TComponent* owner) : TCodeListForm(owner) {
  Name = "SOCategoryListForm";
  Caption = "銷售類別列表";
  table = "SOCategory";
  helpPage = shopHelp;
  refusedCell = 1;
}

std::unique_ptr<TRecordFormBase> TSOCategoryListForm::makeRecordForm(bool forInsert) {
  return serverNumbered<TSOCategoryForm>(this, forInsert);
}

TCustomerCategoryListForm::TCustomerCategoryListForm(TComponent* owner) : TCodeListForm(owner) {
  Name = "CustomerCategoryListForm";
  Caption = "客戶類別列表";
  table = "CustomerCategory";
  helpPage = shopHelp;
  refusedCell = 1;
}

std::unique_ptr<TRecordFormBase> TCustomerCategoryListForm::makeRecordForm(bool forInsert) {
  auto form = serverNumbered<TCustomerCategoryForm>(this, forInsert);
  // Handed over before the form is returned, because its getRecord formats the amount with this
  // setting.
  form->decimals = decimals;
  return form;
}

TPaymentMethodListForm::TPaymentMethodListForm(TComponent* owner) : TCodeListForm(owner) {
  Name = "PaymentMethodListForm";
  Caption = "付款列表";
  table = "PaymentMethod";
}

std::unique_ptr<TRecordFormBase> TPaymentMethodListForm::makeRecordForm(bool forInsert) {
  auto form = serverNumbered<TPaymentMethodForm>(this, forInsert);
  form->decimals = decimals;
  // As with the expense categories, the cash flag can be chosen for a new method only.
  form->cash.Enabled = forInsert;
  return form;
}

TOutMsgListForm::TOutMsgListForm(TComponent* owner) : TCodeListForm(owner) {
  Name = "OutMsgListForm";
  Caption = "外賣等候信息列表";
  table = "OutMsg";
  columns({{"ID", 1}, {"未完成單", 100}, {"等候信息", 200}});
  // Cell 0 is the id, so cell 1 is the 未完成單 column.
  deleteCell = refusedCell = 1;
  loadOnShow();
}

// These records have no code to be numbered, so insert and change open the same form and the flag
// goes unused.
std::unique_ptr<TRecordFormBase> TOutMsgListForm::makeRecordForm(bool) { return std::make_unique<TOutMsgForm>(this); }

TSORemarkListForm::TSORemarkListForm(TComponent* owner) : TCodeListForm(owner) {
  Name = "SORemarkListForm";
  Caption = "銷售備註列表";
  table = "SORemark";
  helpPage = shopHelp;
  columns({{"ID", 1}, {"編號", 100}, {"備註", 300}});
  messages.insertRefused = "備註已存在.";
  messages.deletePrefix = "刪除備註 '";
  refusedCell = 1;
}

// Adds the type to the list request. makeRecordForm gives the same type to a new remark, so an
// added one belongs to the list on screen.
void TSORemarkListForm::putParameters(WWWconnection& con) { putValue<std::int8_t>(con, remarkType); }

std::unique_ptr<TRecordFormBase> TSORemarkListForm::makeRecordForm(bool forInsert) {
  auto form = serverNumbered<TSORemarkForm>(this, forInsert);
  form->type = remarkType;
  return form;
}

TMarkUseListForm::TMarkUseListForm(TComponent* owner) : TCodeListForm(owner) {
  Name = "MarkUseListForm";
  Caption = "積分使用列表";
  table = "MarkUse";
  columns({{"ID", 1}, {"積分", 100}, {"積分折扣", 100}});
  deleteCell = refusedCell = 1;
  loadOnShow();
}

std::unique_ptr<TRecordFormBase> TMarkUseListForm::makeRecordForm(bool) {
  auto form = std::make_unique<TMarkUseForm>(this);
  form->decimals = decimals;
  return form;
}

TCouponBuyListForm::TCouponBuyListForm(TComponent* owner) : TCodeListForm(owner) {
  Name = "CouponBuyListForm";
  Caption = "儲值購買列表";
  table = "CouponBuy";
  columns({{"ID", 1}, {"金額", 100}, {"所值", 100}});
  deleteCell = refusedCell = 1;
  kit::dock(amountPanel, TAlign::alBottom, 48);
  kit::label(amountLabel, amountPanel, "金額:", 8, 12);
  kit::place(amount, amountPanel, 56, 8, 100, 28);
  kit::label(valueLabel, amountPanel, "所值:", 168, 12);
  kit::place(value, amountPanel, 216, 8, 100, 28);
  kit::place(amountSaveButton, amountPanel, 332, 6, 100, 32).Caption = "儲存";
  amountSaveButton.Hint = "更改資料";
  // Pressing the button closes the modal window with mrOk; the caller then takes its answer from
  // `amount` and `value`.
  amountSaveButton.ModalResult = mrOk;
  amount.setText("0");
  value.setText("0");
  // Hidden by default, which makes this an ordinary maintenance list. A caller that wants the
  // picker shows the panel, and gridClick starts working with it.
  amountPanel.Visible = false;
  grid.OnClick = std::bind_front(&TCouponBuyListForm::gridClick, this);
  amount.OnKeyPress = std::bind_front(&TCouponBuyListForm::amountKeyPress, this);
  loadOnShow();
}

void TCouponBuyListForm::gridClick(TObject*) {
  const int row = grid.Row();
  // Row 0 is the heading, and the row may also lie outside the grid when nothing is listed;
  // neither may be copied into the boxes.
  if (!amountPanel.Visible || row < 1 || row >= grid.RowCount()) return;
  amount.setText(grid.cell(1, row));
  value.setText(grid.cell(2, row));
}

// Handles Enter only. With a step of price 100 and value 110, typing 100 gives 110, while 150
// matches no step and stays 150. The typed text is put into `value` first, so each way out without
// a match already has its answer.
void TCouponBuyListForm::amountKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  // Clearing the key keeps Enter from being handled further by the box.
  key = 0;
  value.setText(amount.Text());
  try {
    const double typed = parseAmount(amount.Text());
    for (int r = 1; r < grid.RowCount(); ++r) {
      double price = 0;
      // The inner try skips a row whose price cannot be read and goes on with the next; without it
      // one bad row would end the whole search in the outer catch.
      try {
        price = parseAmount(grid.cell(1, r));
      } catch (const EConvertError&) {
        continue;
      }
      if (amountsEqual(price, typed)) {
        // The first matching row wins. If its value does not parse, the outer catch leaves the
        // typed amount in place.
        value.setText(formatDecimals(parseAmount(grid.cell(2, r)), decimals));
        break;
      }
    }
  } catch (const EConvertError&) {
    // Not a number: the value is what was typed.
  }
  // Focus moves on with the text selected, so the next key typed replaces the suggested value.
  value.SetFocus();
  value.SelectAll();
}

std::unique_ptr<TRecordFormBase> TCouponBuyListForm::makeRecordForm(bool) {
  auto form = std::make_unique<TCouponBuyForm>(this);
  form->decimals = decimals;
  return form;
}

// ---- openers ----

namespace {

// Registers an opener that builds a fresh List each time it runs. openerLoads is captured by value
// because the opener runs after this function has returned.
template <class List>
void offer(BackOfficeForm which, bool openerLoads) {
  registerBackOfficeForm(which, [openerLoads](BackOfficeOpening& o) {
    List list(o.owner);
    list.connection = o.connection;
    list.insertAction.setEnabled(o.canInsert);
    list.updateAction.setEnabled(o.canUpdate);
    list.deleteAction.setEnabled(o.canDelete);
    // Comes after the connection is set, since loading uses it, and before ShowModal, which does
    // not return until the window closes.
    if (openerLoads) list.loadList();
    return static_cast<int>(list.ShowModal());
  });
}

}  // namespace

// The flag must agree with the list's constructor: false for the three that call loadOnShow, true
// for the others, which would otherwise open empty. TSORemarkListForm is not offered here; it
// needs its remarkType set before loading.
void registerRecordCodeTables() {
  offer<TAExpenseCategoryListForm>(BackOfficeForm::aExpenseCategories, true);
  offer<TExpenseCategoryListForm>(BackOfficeForm::expenseCategories, true);
  offer<TSOCategoryListForm>(BackOfficeForm::soCategories, true);
  offer<TCustomerCategoryListForm>(BackOfficeForm::customerCategories, true);
  offer<TPaymentMethodListForm>(BackOfficeForm::paymentMethods, true);
  offer<TOutMsgListForm>(BackOfficeForm::outMsg, false);
  offer<TMarkUseListForm>(BackOfficeForm::markUse, false);
  offer<TCouponBuyListForm>(BackOfficeForm::couponBuy, false);
}
