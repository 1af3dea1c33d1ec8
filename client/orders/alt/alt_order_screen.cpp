// TSOLForm as the seat map opens it: each call of the seam lands on the
// screen's own control or the order core's field.
#include "client/orders/alt/alt_order_screen.h"

#include "client/orders/alt/sol_form.h"
#include "client/orders/order_screen.h"
#include "client/shell/session.h"
#include "schema/held_order.h"

namespace {

// Adapter that owns one TSOLForm. Where a value has both a box and a field in the order, the
// setters write both, since the form copies between the two at its own times and a value set on
// one side could be lost.
class AlternateOrderScreen : public OrderScreen {
 public:
  explicit AlternateOrderScreen(ui::TComponent* owner) : form_(std::make_unique<TSOLForm>(owner)) {
    // The seat map opened it, not the sales order list.
    form_->listMode = false;
  }

  OrderScreenKind kind() const override { return OrderScreenKind::alternate; }
  ui::TForm& form() override { return *form_; }

  void setConnection(WWWconnection* connection) override { form_->link = connection; }
  void setEmployee(std::int32_t employeeOid, const std::string& label) override {
    form_->order().employee = employeeOid;
    form_->order().employeeName = label;
    form_->employee.setText(label);
  }
  ui::TComboBox& branchList() override { return form_->branch; }
  // TSOLForm::takeHeader picks the order's branch from branchIds by the index chosen in the box,
  // so these ids must stand in the same order as the entries put into branchList().
  void setBranch(std::int32_t branchOid) override {
    form_->branchIds = branchOids;
    form_->branchOid = branchOid;
    form_->order().branch = branchOid;
  }
  // Shares listMode with the constructor, which starts it as false; a later call here overrides
  // that.
  void setSinglePrint(bool on) override { form_->listMode = on; }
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
  ui::TControl& saveButton() override { return form_->saveButton; }
  ui::TControl& printButton() override { return form_->printButton; }

  // Zero as long as the order has not been stored: FormShow takes the same value as the mark of a
  // new order.
  std::int32_t result() const override { return form_->order().orderOid; }
  std::int32_t employee() const override { return form_->order().employee; }
  std::vector<std::int32_t>& heldOrderIds() override { return form_->order().heldOrderIds; }
  // The seat is written after the form has filled the record, so the order's seat number wins over
  // whatever fillTO put there.
  void fillTO(TO& record) override {
    form_->fillTO(record);
    record.seatNo = form_->order().seatNo.c_str();
  }
  void putHeldLines(WWWconnection& con) override { form_->core().putLineBlocks(con, true); }
  std::string customerRemark() const override { return form_->customerRemark.Text(); }
  void setPreOrder(const std::string& caption) override { form_->preOrder.Caption = caption; }
  void setOrderNumber(const std::string& text) override { form_->id.setText(text); }
  // The mode is set first because printOrderReceipt takes no argument for it. It stays set on the
  // form afterwards.
  void print(int mode) override {
    form_->printMode = mode;
    form_->printOrderReceipt();
  }
  std::shared_ptr<WWWconnection> deletingLink() override { return form_->approvedLink; }

 private:
  std::unique_ptr<TSOLForm> form_;
};

}  // namespace

std::unique_ptr<OrderScreen> makeAlternateOrderScreen(ui::TComponent* owner) {
  return std::make_unique<AlternateOrderScreen>(owner);
}

// Until this has run, this file's factory is not known for the alternate kind, so it must be
// called before such a screen is opened.
void registerAlternateOrderScreen() { registerOrderScreen(OrderScreenKind::alternate, makeAlternateOrderScreen); }
