// The order screen's discounts: the whole-order discount box and its keys,
// the actual amount, the deals offered and applied, the amount off, the
// hand-typed fee, points, stored value and the other payments. Each handler
// hands the figures to the order core and shows what it left.
#include <algorithm>
#include <charconv>

#include "client/dialogs/number_pads.h"
#include "client/dialogs/touch_tiles.h"
#include "client/orders/so_form.h"
#include "client/records/code_table_lists.h"
#include "client/records/customer_form.h"
#include "client/shell/session.h"
#include "common/dialogs.h"
#include "schema/employee.h"
#include "schema/floor_plan.h"

using namespace ui;

namespace {

orders::Money amountOf(const std::string& text) { return orders::amountOrZero(text); }
int percentOf(const std::string& text) { return orders::leadingCount(text); }

// The tender pad with only its number keys (no discount keys); the number
// typed, none when cancelled.
std::optional<std::string> typedAmount(TComponent* owner, const std::string& start) {
  TNumPadPForm pad(owner);
  pad.dPanel.Visible = false;
  pad.num.setText(start);
  if (pad.ShowModal() != mrOk) return std::nullopt;
  return pad.num.Text();
}

}  // namespace

void TSOForm::bindDiscounts() {
  kit::place(markUseButton, customerSheet, 220, markUse.Top, 70, 24).Caption = "使用積分";
  kit::place(couponBuyButton, customerSheet, 220, couponBuy.Top, 70, 24).Caption = "購買儲值";
  discountRate.OnKeyPress = std::bind_front(&TSOForm::discountRateKeyPress, this);
  Label8.OnClick = std::bind_front(&TSOForm::Label8Click, this);
  noChangeButton.OnClick = realAmountButton.OnClick = std::bind_front(&TSOForm::noChangeButtonClick, this);
  discount.OnClick = std::bind_front(&TSOForm::discountClick, this);
  clearButton.OnClick = std::bind_front(&TSOForm::clearButtonClick, this);
  discountAmountLabel.OnClick = discountAmount.OnClick = std::bind_front(&TSOForm::discountAmountClick, this);
  totalFee.OnClick = std::bind_front(&TSOForm::totalFeeClick, this);
  feeLabel.OnClick = std::bind_front(&TSOForm::feeLabelClick, this);
  markUseButton.OnClick = std::bind_front(&TSOForm::markUseButtonClick, this);
  couponBuyButton.OnClick = std::bind_front(&TSOForm::couponBuyButtonClick, this);
  for (TEdit* box : {&pay, &markDiscount, &couponUse, &ar, &couponDiscount})
    box->OnKeyPress = std::bind_front(&TSOForm::arKeyPress, this);
  arLabel.OnClick = std::bind_front(&TSOForm::Label15Click, this);
  couponUseLabel.OnClick = std::bind_front(&TSOForm::Label21Click, this);
  for (TLabel* label : {&payLabel, &couponDiscountLabel, &markDiscountLabel})
    label->OnClick = std::bind_front(&TSOForm::payLabelClick, this);
  couponLeftLabel.OnClick = std::bind_front(&TSOForm::Label22Click, this);
  markLeftLabel.OnClick = std::bind_front(&TSOForm::Label14Click, this);
}

void TSOForm::loadDeals() {
  deals.clear();
  if (link == nullptr) return;
  if (auto rows = orders::readDeals(*link)) deals = std::move(*rows);
}

// ---- the whole-order discount ------------------------------------------------------------------

void TSOForm::discountRateKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  takeHeader();
  std::string text = discountRate.Text();
  core().applyOrderDiscount(text);
  discountRate.setText(text);
  showLines();
  showFigures();
  discountRate.SelectAll();
}

void TSOForm::applyDiscountRate(orders::Rate rate) {
  discountRate.setText(orders::formatNumber(rate, 2));
  char enter = '\r';
  discountRateKeyPress(&discountRate, enter);
}

void TSOForm::Label8Click(TObject*) {
  if (!discountRate.Enabled) return;
  TNumPadPForm pad(this);
  pad.Panel1.Visible = false;
  if (pad.ShowModal() != mrOk) return;
  discountRate.setText(orders::discountKeyRate(percentOf(pad.num.Text())));
  char enter = '\r';
  discountRateKeyPress(&discountRate, enter);
}

void TSOForm::noChangeButtonClick(TObject*) {
  takeHeader();
  const std::optional<std::string> typed = typedAmount(this, totalAmount.Text());
  if (!typed) return;
  const orders::Money adjustment = core().reshapeToAmount(amountOf(*typed));
  showLines();
  showFigures();
  if (!adjustment.isZero() && currentEmployee->productCost)
    stockLeft.Caption = "利潤: " + orders::formatMoney(adjustment, false, core().settings().decimals);
}

// ---- deals -------------------------------------------------------------------------------------

void TSOForm::findDiscounts() {
  discount.setRowCount(1);
  discount.Cells[0][0] = "";
  const std::vector<std::string> names = core().qualifyingDeals(deals);
  for (const std::string& name : names) {
    if (!discount.cell(0, discount.RowCount() - 1).empty()) discount.setRowCount(discount.RowCount() + 1);
    discount.Cells[0][discount.RowCount() - 1] = name;
  }
  if (names.size() == 1 && !dealOffering) {
    dealOffering = true;
    discount.setRow(0);
    discountClick(nullptr);
    dealOffering = false;
  }
}

void TSOForm::discountClick(TObject*) {
  const int row = discount.Row();
  const std::string chosen = row >= 0 && row < discount.RowCount() ? discount.cell(0, row) : std::string();
  const auto deal = std::find_if(deals.begin(), deals.end(), [&](const orders::DealRow& d) { return d.name == chosen; });
  if (deal != deals.end() && link != nullptr) {
    openDeal = *deal;
    dealItems.clear();
    if (auto items = orders::readDealItems(*link, deal->oid)) dealItems = std::move(*items);
    dealOpen = true;
    std::vector<std::string> cells;
    for (const orders::DealItem& item : dealItems) cells.push_back(item.name);
    touch_tiles::fillCells(product, cells);
    product.setCol(0);
    product.setRow(0);
    product.Invalidate();
  }
  if (Panel5.Visible && barcode.Visible && Visible && barcode.CanFocus()) barcode.SetFocus();
  if (deal != deals.end() && dealItems.size() == 1) productClick(nullptr);
}

void TSOForm::applyDealItem(const std::string& itemName) {
  core().applyDeal(openDeal, dealItems, itemName);
  dealOpen = false;
  dealItems.clear();
  showLines();
  recomputeTotals();
  categoryClick(nullptr);
  grid.Invalidate();
}

bool TSOForm::takeDealItem(const std::string& productName) {
  if (!dealOpen) return false;
  for (int r = 0; r < product.RowCount(); ++r)
    for (int c = 0; c < product.ColCount(); ++c)
      if (product.cell(c, r) == productName) {
        product.setCol(c);
        product.setRow(r);
        productClick(nullptr);
        return true;
      }
  return false;
}

void TSOForm::clearButtonClick(TObject*) {
  if (!askYesNo(getString("ClearAllDiscount", "是否清除所有優惠?"))) return;
  takeHeader();
  core().resetDeals();
  showLines();
  showFigures();
}

// ---- amount off, the fee -----------------------------------------------------------------------

void TSOForm::discountAmountClick(TObject*) {
  const std::optional<std::string> typed = typedAmount(this, discountAmount.Text());
  if (!typed) return;
  order().discountAmount = amountOf(*typed);
  recomputeTotals();
}

void TSOForm::totalFeeClick(TObject*) {
  if (!currentFloorPlan->changeServiceCharge) return;
  const std::optional<std::string> typed = typedAmount(this, totalFee.Text());
  if (!typed) return;
  order().totalFee = amountOf(*typed);
  order().totalFeeEnabled = false;
  totalFee.Enabled = false;
  recomputeTotals();
}

// Setting the box from code (opening, a sales category) clicks it too; the
// totals follow there anyway, so only the cashier's tick recomputes here.
void TSOForm::feeLabelClick(TObject*) {
  if (Visible) recomputeTotals();
}

// ---- points, stored value, other payments ------------------------------------------------------

void TSOForm::markUseButtonClick(TObject*) {
  takeHeader();
  TMarkUseListForm list(this);
  list.connection = link;
  list.actionPanel.Visible = false;
  if (list.ShowModal() == mrOk && list.grid.Row() >= 1 && list.grid.Row() < list.grid.RowCount()) {
    const int r = list.grid.Row();
    core().useMarks(amountOf(list.grid.cell(1, r)), amountOf(list.grid.cell(2, r)));
    showFigures();
    return;
  }
  std::string marks = markLeft.Text();
  if (!inputString("輸入使用積分:", marks, this, false)) return;
  std::string discountText = "0";
  if (!inputString("輸入積分折扣:", discountText, this, false)) discountText = "0";
  core().useMarks(amountOf(marks), amountOf(discountText));
  showFigures();
}

void TSOForm::couponBuyButtonClick(TObject*) {
  takeHeader();
  TCouponBuyListForm list(this);
  list.connection = link;
  list.actionPanel.Visible = false;
  list.amountPanel.Visible = true;
  if (list.ShowModal() != mrOk) return;
  core().buyStoredValue(amountOf(list.amount.Text()), amountOf(list.value.Text()));
  showFigures();
  // The stored value available as a plain number.
  couponLeft.setText(orders::formatNumber(order().couponLeft, core().settings().decimals));
}

void TSOForm::arKeyPress(TObject*, char& key) {
  if (key != '\r') return;
  key = 0;
  receive.setText("0");
  recomputeTotals();
}

void TSOForm::Label15Click(TObject*) {
  takeHeader();
  core().chargeRestToAccount();
  showFigures();
}

void TSOForm::Label21Click(TObject*) {
  takeHeader();
  core().payFromStoredValue();
  showFigures();
}

void TSOForm::Label22Click(TObject*) { customerHistory(true); }

void TSOForm::Label14Click(TObject*) { customerHistory(false); }

void TSOForm::customerHistory(bool storedValue) {
  if (order().customer == 0 || link == nullptr) return;
  // The customer form, never shown, runs the history from the value this
  // screen holds now, so the newest row matches the box clicked.
  TCustomerForm form(this);
  form.connection = link;
  form.customerOid = order().customer;
  form.decimals = core().settings().decimals;
  form.name_.setText(customer.Text());
  if (storedValue) {
    form.couponLeft.setText(couponLeft.Text());
    form.couponLeftButtonClick(&form);
  } else {
    form.markLeft.setText(markLeft.Text());
    form.markLeftButtonClick(&form);
  }
}

void TSOForm::payLabelClick(TObject* sender) {
  TEdit& box = sender == &couponDiscountLabel ? couponDiscount : sender == &markDiscountLabel ? markDiscount : pay;
  const std::optional<std::string> typed = typedAmount(this, box.Text());
  if (!typed) return;
  box.setText(*typed);
  char enter = '\r';
  arKeyPress(&box, enter);
}
