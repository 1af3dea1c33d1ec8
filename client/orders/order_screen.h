#pragma once
// What the client shell needs of an order screen when it opens one for a
// seat: the main order screen (TSOForm), the alternate one (TSOLForm) and
// the night-market one (TSOSForm) all offer it. Each screen's room makes
// its screen behind this interface and registers a maker for its kind; the
// shell never includes a screen's own header, so the seat map and the
// screens are built and tested apart.
//
// The shell prepares the screen (link, employee, branch list, seat, ticket,
// booking remark, or a stored order), runs its start routine and shows it
// modally. The modal result says what the cashier did: 2 cancelled, 4 hold
// the order (the screen lets it through only after the order passed its
// checks), any other value after the order was saved or settled. A stored
// order's screen ends with 3 after its delete, 4 after "分座", 5 after
// "換座", 8 after "併單" and 9 after "結帳佔位". After a hold the shell
// sends the held order itself, built from the screen's header record and
// its line grid, and has the screen print it twice.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "schema/floor_plan.h"

struct TO;
class WWWconnection;

namespace ui {
class TComboBox;
class TComponent;
class TControl;
class TForm;
}  // namespace ui

enum class OrderScreenKind {
  sales,        // TSOForm
  alternate,    // TSOLForm
  nightMarket,  // TSOSForm: takes no seat ticket and no booking remark
};

class OrderScreen {
 public:
  virtual ~OrderScreen() = default;

  virtual OrderScreenKind kind() const = 0;
  // The window itself: coloured and shown modally by the opener.
  virtual ui::TForm& form() = 0;

  // ---- preparation ----
  // The main window's connection (never freed by the screen).
  virtual void setConnection(WWWconnection* connection) = 0;
  // The logged-in employee's object id and the text of the employee label.
  virtual void setEmployee(std::int32_t employeeOid, const std::string& label) = 0;
  // The screen's branch list: the opener fills it with the branch names in
  // the main window's order, selects one and disables it to lock it.
  virtual ui::TComboBox& branchList() = 0;
  // The branch the order is made for (the selected entry's object id).
  virtual void setBranch(std::int32_t branchOid) = 0;
  // Made on: receipts print once. A seat's order prints the configured copies.
  virtual void setSinglePrint(bool on) = 0;
  virtual void setSeatNo(const std::string& seatNo) = 0;
  virtual void setRemark(const std::string& remark) = 0;
  // The seat's ticket (col, row, so, seat, amount, startDate, branch, floor).
  virtual void setSeatTicket(const DeskTicket& ticket) = 0;
  // A stored order in place of a new one (the sales list's opening), with
  // whether it is settled; false when it cannot be read (the screen said
  // so and is not shown).
  virtual bool openStoredOrder(std::int32_t soOid, bool completed) = 0;
  // The start routine: asks for the serving employee when the shop wants
  // one; false when that was cancelled (the screen is not shown then).
  virtual bool start() = 0;
  virtual ui::TControl& saveButton() = 0;
  virtual ui::TControl& printButton() = 0;

  // ---- after a modal run ----
  // The object id of the order saved, negated when it was settled in the
  // screen, 0 when nothing was saved.
  virtual std::int32_t result() const = 0;
  // The employee the order is for (the start routine may have asked for
  // the serving one).
  virtual std::int32_t employee() const = 0;
  // Object ids of the held orders loaded into the order.
  virtual std::vector<std::int32_t>& heldOrderIds() = 0;
  // The held order's header from the screen (employee, branch and date are
  // the opener's).
  virtual void fillTO(TO& record) = 0;
  // The order's lines as a held order's line blocks (their count, then
  // each line with its option object ids and the end mark), written by the
  // order core the screen runs on.
  virtual void putHeldLines(WWWconnection& con) = 0;
  // The customer's remark box.
  virtual std::string customerRemark() const = 0;
  // The held-order label (`preOrder`) and the order number box (`id`).
  virtual void setPreOrder(const std::string& caption) = 0;
  virtual void setOrderNumber(const std::string& text) = 0;
  // The print action in a print mode: 0 normal; 1 and 2 the two prints of
  // a held order.
  virtual void print(int mode) = 0;
  // The rights the screen works with (Employee.updatePermission and
  // deletePermission), as the start routine would set them, for an opener
  // that shows a stored order without asking who serves.
  virtual void setRights(std::int32_t /*update*/, std::int32_t /*remove*/) {}
  // Whether the order is settled as the screen leaves it.
  virtual bool completed() const { return result() < 0; }
  // A stored order loaded as a new one (the sales list's copy): its lines
  // and figures, no object id, the logged-in employee's. False when it
  // cannot be read (the screen said so) or the screen cannot copy.
  virtual bool openStoredCopy(std::int32_t /*soOid*/) { return false; }
  // After result 3: the connection the deletion goes out on when another
  // employee approved it (logged in as that employee, so the server checks
  // and records them); null: the opener's own.
  virtual std::shared_ptr<WWWconnection> deletingLink() { return nullptr; }
};

using OrderScreenMaker = std::function<std::unique_ptr<OrderScreen>(ui::TComponent* owner)>;

// The makers the rooms registered, by kind (empty where none was).
inline OrderScreenMaker& orderScreenMaker(OrderScreenKind kind) {
  static OrderScreenMaker makers[3];
  return makers[static_cast<int>(kind)];
}

inline void registerOrderScreen(OrderScreenKind kind, OrderScreenMaker maker) {
  orderScreenMaker(kind) = std::move(maker);
}

// A screen of the kind asked for; a kind no room registered falls back to
// the main order screen, which offers the same. Null when there is none.
inline std::unique_ptr<OrderScreen> makeOrderScreen(OrderScreenKind kind, ui::TComponent* owner) {
  if (orderScreenMaker(kind)) return orderScreenMaker(kind)(owner);
  if (orderScreenMaker(OrderScreenKind::sales)) return orderScreenMaker(OrderScreenKind::sales)(owner);
  return nullptr;
}
