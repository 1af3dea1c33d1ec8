#pragma once
// The night-market order screen ("銷售單"): the compact sales order screen
// of a till whose ReceiptSetting.useSOS is set, opened by the seat map in
// place of the sales order screen. It is a face of the sales order screen
// on the same order core (orders::FaceRules::nightMarket()): the same
// construction, showing, payment and category lists, boards, entry chain,
// held orders, hold, save and checkout, under the night market's rules —
// 15 line columns without a set column, fixed Chinese texts, compact line
// figures beside totals with decimals, a service fee on every line, its own
// way of joining a scan to a line, a removal that asks each time and keeps
// the grid's rows, the layout stored under ColWidth type 13 (Panel3 under
// -3) without a question.
#include "client/orders/so_form.h"
#include "ui/actions.h"

#include <memory>

class TSOSForm : public TSOForm {
  UI_CLASS(TSOSForm, TSOForm)
  explicit TSOSForm(ui::TComponent* owner);

  // "刪除" of the boards' bar (and "刪除 (&D)" of the line grid's menu).
  ui::TButton XiButton5{this, "XiButton5"};

  void removeLineClick(ui::TObject* sender);
  // Enter in the line grid: a product id typed on a line (one product:
  // taken; else the sale line dialog), a quantity (its quantity price),
  // a price or a surcharge; the caret goes on as the cashier types.
  void gridKeyDown(ui::TObject* sender, ui::Word& key, ui::TShiftState shift);
  // A press on the line grid: the current line; its surcharge on the
  // amount column; every surcharge off on column 7's title.
  void gridMouseDown(ui::TObject* sender, ui::TMouseButton button, ui::TShiftState shift, int x, int y);
  // The pointer over a line's name: its cost as the hint, for an employee
  // who may see costs; asked once each time the pointer enters a line.
  void gridMouseMove(ui::TObject* sender, ui::TShiftState shift, int x, int y);
  // Ctrl+A: on a touch till the touch chooser's product; otherwise the
  // sale line dialog on the first free line (one appended when none).
  void insertItemActionExecute(ui::TObject* sender);
  // Enter in the name box: the order screen's name search onto the entry
  // line, then the caret on that line's quantity when a product was taken.
  void nameKeyPress(ui::TObject* sender, char& key);
  // The caret onto a cell of the line grid (its editor on).
  void moveCaret(int col, int row);

  // ---- payments, fees, customers, delete (sos_form_payments.cpp) ----
  // A payment method chosen: the first one's fee becomes every line's
  // surcharge (column 7) and the fee rate shown; then the payment box.
  void paymentChange(ui::TObject* sender);
  // Enter in the fee-rate box: the handling fee on the amounts paid with
  // methods that carry a fee (none while the lines carry a surcharge).
  void feeRateKeyPress(ui::TObject* sender, char& key);
  // "顯示客戶": the order's customer in the customer form; the server
  // decides whether a change may be stored.
  void showCustomerButtonClick(ui::TObject* sender);
  // "刪除" is the layer's: "刪除此單嗎?", the delete right (or another
  // employee's approval), then result 3.

  // ---- checkout and saving (sos_form_checkout.cpp) ----
  // "儲存 F2": the checks, the serving employee of a new order when the
  // shop asks for one, the order stored (not settled), then result 1; a
  // refused save keeps the screen.
  void saveActionExecute(ui::TObject* sender);

  // ---- paper (sos_print.cpp) ----
  // What the receipts read of the screen: TSOForm's, with the amount boxes' texts.
  orders::ReceiptScreen receiptScreen() override;
  // "單貼全不印" / "單貼全印": both print columns of every line at once.
  void noPrintButtonClick(ui::TObject* sender);
  void bindPrinting();

 private:
  void bindPayments();
  void bindCheckout();
  // The paper invoice roll of a stored checkout (client/invoice/paper_roll.h),
  // when the terminal issues invoices.
  orders::InvoiceIssuer* invoicing() override;
  // No offline e-invoice numbers are checked on this screen.
  bool invoiceNumbers(orders::InvoiceNumbers& numbers) override;
  std::unique_ptr<orders::InvoiceIssuer> paperRoll_;
  // The line whose cost the hint shows (-1: the pointer is elsewhere).
  int hintRow_ = -1;
  // Line `i` from what was typed into its id cell.
  void enterTypedProduct(int i, const std::string& typed);
  // The layout reset: the grid's widths and the two panel heights back.
  void resetActionExecute(ui::TObject* sender);
};
