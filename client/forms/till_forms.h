#pragma once
// What the main window's seat actions and buttons need of the forms of
// other rooms: the floor plan as a seat picker, the queue-ticket list, the
// sales brief, touch goods-in, an expense entry, the sales record list, the
// invoice-number dialog, the cash drawer and the hidden order screen that
// turns pending held orders into seat orders. Each room sets the opener of
// the forms it offers (`tillForms()`); the main window fills the request,
// calls it and reads the answer. A form no room offers yet opens nothing
// (its button does nothing), and tests put stand-ins here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/forms/back_office_forms.h"

class WWWconnection;

namespace orders {
class SeatGrid;
}

namespace ui {
class TComponent;
}

// The floor plan in its seat-picker mode: the seat being worked on cannot
// be picked; with `order` not 0 only a seat holding exactly one open order
// other than that one can, and `order` then holds the picked order.
struct SeatPick {
  WWWconnection* connection = nullptr;
  std::string seatName;
  std::int32_t branch = 0;
  std::int16_t floor = 0;
  // True: the picker starts on its own floor choice rather than `floor`.
  bool ownFloor = false;
  std::int32_t order = 0;
  // The picker's title: what the pick is for.
  std::string caption = "選擇座位";
  // The answer on OK.
  int col = -1, row = -1;
  std::int16_t pickedFloor = 0;
  std::string pickedName;
};

// The sales brief: the branch shown and the report's mode (the floor
// plan's ratio, or -1 while invoices are shown).
struct SalesBrief {
  WWWconnection* connection = nullptr;
  std::string branchName;
  std::int32_t branch = 0;
  std::int32_t mode = 1;
};

// Touch goods-in and, when it closes with lines, the goods-received note
// made from them. The branch list has no "所有" for the touch form; the
// note's list adds it in front (`branches.index` + 1).
struct GoodsIn {
  WWWconnection* connection = nullptr;
  std::string employeeName;
  std::int32_t employee = 0;
  BranchChoice branches;
};

// One new expense of an employee, entered through the expense list's insert
// action without showing the list.
struct ExpenseEntry {
  WWWconnection* connection = nullptr;
  std::int32_t employee = 0;
  std::string employeeName;
  BranchChoice branches;
  bool canUpdate = false;
};

// The sales record list; result 7 when an unsettled order was chosen for a
// seat change, with that row's order, seat text and amount.
struct SalesRecordChoice {
  WWWconnection* connection = nullptr;
  BranchChoice branches;
  std::int32_t order = 0;
  std::string seatText;
  std::string amountText;
};

// The invoice form as an entry dialog for the next invoice number.
struct InvoiceNumberEntry {
  std::string message, yesCaption, noCaption;
  // The boxes after OK.
  std::string init, count;
};

// A hidden order screen after its show preparation, taking pending held
// orders one by one into seat orders.
class PendingOrderTaker {
 public:
  virtual ~PendingOrderTaker() = default;
  // Turns the next pending held order into a seat order; false when none.
  virtual bool takePendingOrder() = 0;
  // The held orders used; the caller removes them on the server and empties it.
  virtual std::vector<std::int32_t>& heldOrderIds() = 0;
};

struct PendingOrderTaking {
  WWWconnection* connection = nullptr;
  // The main window's seat map as the taker walks it.
  orders::SeatGrid* seats = nullptr;
  std::int32_t employee = 0;
  BranchChoice branches;
  std::int32_t branch = 0;
};

// The stock-transfer list's quick transfer (a sale refused for want of
// stock): the transfer form prefilled with the two branches and the
// product's barcode, sent until the server takes it or the user gives up.
struct QuickTransfer {
  WWWconnection* connection = nullptr;
  // The sales branches' names, in the order of the client's branch list.
  std::vector<std::string> branchNames;
  std::int32_t fromBranch = 0, toBranch = 0;
  std::string barcode;
};

struct TillForms {
  // True on OK with the answer filled in.
  std::function<bool(ui::TComponent* owner, SeatPick& pick)> pickSeat;
  // The chosen queue ticket's object id; 0 when none was chosen.
  std::function<std::int32_t(ui::TComponent* owner, WWWconnection* connection)> chooseBooking;
  std::function<void(ui::TComponent* owner, const SalesBrief& brief)> showSalesBrief;
  std::function<void(ui::TComponent* owner, GoodsIn& goodsIn)> takeGoodsIn;
  std::function<void(ui::TComponent* owner, ExpenseEntry& entry)> enterExpense;
  // The list's modal result.
  std::function<int(ui::TComponent* owner, SalesRecordChoice& choice)> showSalesRecords;
  // True on OK.
  std::function<bool(ui::TComponent* owner, InvoiceNumberEntry& entry)> enterInvoiceNumber;
  // The drawer of a port type; printerIndex is the printer of type 15.
  std::function<bool(int portType, std::int32_t printerIndex)> openCashDrawer;
  std::function<std::unique_ptr<PendingOrderTaker>(ui::TComponent* owner, const PendingOrderTaking& taking)>
      makePendingOrderTaker;
  std::function<void(ui::TComponent* owner, const QuickTransfer& transfer)> insertQuickTransfer;
};

// The employee login dialog as a sales screen asks with it, the shell's
// own dialog (client/shell/employee_login_form.cpp): its keypad, without
// the server button, one dialog for every ask of the prompt. Made
// `withPassword`, each ask clears the password box first and keeps the id
// typed before; made without, the password is not shown and each ask
// clears the id box.
class EmployeePrompt {
 public:
  virtual ~EmployeePrompt() = default;
  // Shows the dialog: false when it was cancelled, else the id typed and
  // the password (cleared in the dialog once read; empty without one).
  virtual bool ask(std::string& id, std::string& password) = 0;
};
std::unique_ptr<EmployeePrompt> employeePrompt(ui::TComponent* owner, bool withPassword);

// The openers the rooms set (empty members: nothing offered yet).
TillForms& tillForms();
