// The sales screens as the seat map opens them: the shell prepares a screen
// through the seam and reads back what the seat opener needs; each call
// lands on the screen layer's own control or the order core's field.
#include "client/orders/order_screens.h"

#include "client/orders/alt/sol_form.h"
#include "client/orders/night/sos_form.h"
#include "client/orders/order_screen.h"
#include "client/orders/so_form.h"
#include "client/orders/order_session.h"
#include "client/orders/receipt_printing.h"
#include "client/session/session.h"
#include "client/forms/till_forms.h"
#include "common/dialogs.h"
#include "schema/held_order.h"

namespace {

class SalesScreenSeam : public OrderScreen {
 public:
  // Any sales screen: the order screen, its night-market face or the
  // alternate screen.
  SalesScreenSeam(std::unique_ptr<TSalesScreen> form, OrderScreenKind kind) : form_(std::move(form)), kind_(kind) {}

  OrderScreenKind kind() const override { return kind_; }
  ui::TForm& form() override { return *form_; }

  void setConnection(WWWconnection* connection) override { form_->link = connection; }
  void setEmployee(std::int32_t employeeOid, const std::string& label) override {
    form_->order().employee = employeeOid;
    form_->order().employeeName = label;
    form_->employee.setText(label);
  }
  ui::TComboBox& branchList() override { return form_->branch; }
  void setBranch(std::int32_t branchOid) override {
    // The branch box's entries are the main window's branches.
    form_->branchIds = branchOids;
    form_->branchId = branchOid;
    form_->order().branch = branchOid;
  }
  void setSinglePrint(bool on) override { form_->singleCopyReceipt = on; }
  void setSeatNo(const std::string& seatNo) override {
    form_->seatNo.setText(seatNo);
    form_->order().seatNo = seatNo;
  }
  void setRemark(const std::string& remark) override {
    form_->remark.setText(remark);
    form_->order().remark = remark;
  }
  void setSeatTicket(const DeskTicket& ticket) override { form_->order().seatTicket = ticket; }
  bool openStoredOrder(std::int32_t soOid, bool completed) override {
    return form_->openStoredOrder(soOid, completed);
  }
  bool start() override { return form_->askEmployee(); }
  void setRights(std::int32_t update, std::int32_t remove) override {
    form_->lineUpdatePermission = update;
    form_->lineDeletePermission = remove;
  }
  bool completed() const override { return form_->order().completed || form_->order().orderOid < 0; }
  // Only the order screen copies a stored order.
  bool openStoredCopy(std::int32_t soOid) override {
    auto* sales = dynamic_cast<TSOForm*>(form_.get());
    return sales != nullptr && sales->openCopyOf(soOid);
  }
  ui::TControl& saveButton() override { return form_->saveButton; }
  ui::TControl& printButton() override { return form_->printButton; }

  std::int32_t result() const override { return form_->order().orderOid; }
  std::int32_t employee() const override { return form_->order().employee; }
  std::vector<std::int32_t>& heldOrderIds() override { return form_->order().heldOrderIds; }
  void fillTO(TO& record) override {
    form_->takeHeader();
    form_->core().fillTO(record);
    record.seatNo = form_->order().seatNo.c_str();
  }
  void putHeldLines(WWWconnection& con) override { form_->core().putLineBlocks(con, true); }
  std::string customerRemark() const override { return form_->customerRemark.Text(); }
  void setPreOrder(const std::string& caption) override { form_->preOrder.Caption = caption; }
  void setOrderNumber(const std::string& text) override { form_->id.setText(text); }
  void print(int mode) override {
    form_->printKind = mode;
    form_->printActionExecute(nullptr);
  }
  std::shared_ptr<WWWconnection> deletingLink() override { return form_->approvedLink; }

 private:
  std::unique_ptr<TSalesScreen> form_;
  OrderScreenKind kind_;
};

// What settling the sales a previous run left needs of a screen: the
// cashier is told of a sale the server refused.
class StartPrompts final : public orders::OrderPrompts {
 public:
  void showMessage(const std::string& text) override { showMessageBox(text, sessionWindow()); }
  bool askYesNo(const std::string& text) override { return ::askYesNo(text, sessionWindow()); }
  std::int32_t chooseTransferSource(const std::vector<orders::StockRow>&) override { return 0; }
  void insertQuickTransfer(std::int32_t, std::int32_t, const std::string&) override {}
};
class NoDevices final : public orders::OrderDevices {
 public:
  void writePoleDisplay(int, const std::string&, int) override {}
};

// A sale whose answer a previous run never got is settled once the session
// is logged in (stored exactly once).
void settleLeftSales() {
  StartPrompts prompts;
  NoDevices devices;
  orders::OrderViews views;
  orders::OrderCore core(shellOrderSession(), orders::OrderSettings{}, prompts, devices, views);
  core.settlePendingSales();
}

// The hidden order screen the main window turns pending held orders into
// seat orders with, one screen per order.
class PendingOrderScreen final : public PendingOrderTaker {
 public:
  PendingOrderScreen(ui::TComponent* owner, const PendingOrderTaking& taking)
      : form_(std::make_unique<TSOForm>(owner)) {
    form_->link = taking.connection;
    form_->branch.Items = taking.branches.names;
    form_->branchIds = branchOids;
    form_->branch.setItemIndex(taking.branches.index);
    form_->branchId = taking.branch;
    form_->order().branch = taking.branch;
    form_->order().employee = taking.employee;
    form_->seatGrid = taking.seats;
    form_->FormShow(nullptr);
  }
  bool takePendingOrder() override { return form_->takePendingOrder(); }
  std::vector<std::int32_t>& heldOrderIds() override { return form_->order().heldOrderIds; }

 private:
  std::unique_ptr<TSOForm> form_;
};

std::unique_ptr<PendingOrderTaker> makePendingOrderScreen(ui::TComponent* owner, const PendingOrderTaking& taking) {
  if (taking.seats == nullptr) return nullptr;
  return std::make_unique<PendingOrderScreen>(owner, taking);
}

}  // namespace

std::unique_ptr<OrderScreen> makeSalesOrderScreen(ui::TComponent* owner) {
  return std::make_unique<SalesScreenSeam>(std::make_unique<TSOForm>(owner), OrderScreenKind::sales);
}

std::unique_ptr<OrderScreen> makeNightMarketOrderScreen(ui::TComponent* owner) {
  return std::make_unique<SalesScreenSeam>(std::make_unique<TSOSForm>(owner), OrderScreenKind::nightMarket);
}

std::unique_ptr<OrderScreen> makeAlternateOrderScreen(ui::TComponent* owner) {
  auto form = std::make_unique<TSOLForm>(owner);
  // The seat map opened it, not the sales order list.
  form->singleCopyReceipt = false;
  return std::make_unique<SalesScreenSeam>(std::move(form), OrderScreenKind::alternate);
}

void registerAlternateOrderScreen() { registerOrderScreen(OrderScreenKind::alternate, makeAlternateOrderScreen); }

void registerOrderScreens() {
  registerOrderScreen(OrderScreenKind::sales, makeSalesOrderScreen);
  registerOrderScreen(OrderScreenKind::nightMarket, makeNightMarketOrderScreen);
  orders::registerOrderPrinting(&tillPrinting());
  registerSessionStartTask(settleLeftSales);
  tillForms().makePendingOrderTaker = makePendingOrderScreen;
}
