// The night market's end of a sale beside the order screen's checkout: its
// own paper invoice roll at checkout, no offline e-invoice numbers, and the
// plain save ("儲存 F2"). The checks, the payment pad, the store that never
// loses or doubles a sale, the receipt and tickets are the order core's
// checkout under this face's rules.
#include <functional>

#include "client/invoice/invoice_issue.h"
#include "client/invoice/paper_roll.h"
#include "client/orders/face_common.h"
#include "client/orders/night/sos_form.h"
#include "client/session/session.h"
#include "schema/system_option.h"
#include "ui/form_kit.h"

using namespace ui;

namespace {

// The paper roll for the order the screen just stored: the sale's texts as
// the screen shows them, the invoice back into the order and its boxes.
class NightPaperRoll final : public orders::InvoiceIssuer {
 public:
  explicit NightPaperRoll(TSOSForm& screen) : screen_(screen) {}
  void issueInvoice(orders::OrderCore& core, orders::CheckoutFace&) override {
    orders::Order& o = core.order;
    InvoiceSale sale = invoiceSaleOf(core);
    sale.payment = screen_.payment.Text();
    sale.customer = screen_.customer.Text();
    sale.change = screen_.change.Text();
    // A fee prints as an item of its own; none prints no row.
    if (o.totalFee.isZero()) sale.totalFee = "0";
    issueNightInvoice(
        &screen_, core.session().link(), sale, [&core] { return core.session().reconnect(); },
        [&core](const char* key, const char* def) { return core.prompts().text(key, def); });
    o.uid = sale.uid;
    o.init = sale.init;
    o.count = std::stoi(sale.count);
    screen_.uid.setText(o.uid);
    screen_.init.setText(o.init);
    screen_.count.setText(sale.count);
  }

 private:
  TSOSForm& screen_;
};

}  // namespace

void TSOSForm::bindCheckout() {
  paperRoll_ = std::make_unique<NightPaperRoll>(*this);
  kit::bindAction(saveAction, "儲存", "F2", std::bind_front(&TSOSForm::saveActionExecute, this));
}

orders::InvoiceIssuer* TSOSForm::invoicing() { return invoiceWanted ? paperRoll_.get() : nullptr; }

bool TSOSForm::invoiceNumbers(orders::InvoiceNumbers&) { return false; }

void TSOSForm::saveActionExecute(TObject*) {
  if (!saveButton.Visible) return;
  takeHeader();
  if (!validateOrder()) return;
  orders::Order& o = order();
  if (o.orderOid == 0 && currentSystemOption->needInputEmployee) {
    orders::OrderRights rights;
    if (!orders::askServingEmployee(*this, link, false, o, rights, employee)) return;
    lineDeletePermission = rights.remove;
    lineUpdatePermission = rights.update;
  }
  // Stored before the screen ends, and as not settled: the shell then
  // removes the held orders it replaces.
  const bool settledWas = o.completed;
  o.completed = false;
  saveButton.Enabled = false;
  const orders::SaveOutcome saved = core().storeOrder(false);
  saveButton.Enabled = true;
  showLines();
  showFigures();
  if (saved != orders::SaveOutcome::stored) {
    o.completed = settledWas;
    return;
  }
  id.setText(o.id);
  ModalResult = so_result::saved;
}
