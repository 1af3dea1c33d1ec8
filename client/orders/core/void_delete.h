#pragma once
// Taking a sale back: the invoice number a void looks for, the voided sale
// reopened as a new order, and the approval of a supervisor for deleting an
// order when the logged-in employee may not. The dialogs are the screen's;
// what is asked of the server and decided on its answer is here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/orders/core/order.h"

class WWWconnection;

namespace orders {

// How far back a void looks for the invoiced sale: 366 days.
inline constexpr std::int32_t voidLookBackSeconds = 31622400;
// Delete permission bit 0: the employee may delete sales.
inline constexpr std::int32_t deleteSalesRight = 1;

// The invoice number of what the cashier typed or scanned for a void:
// upper case; a scanned code (more than 14 characters) carries it in its
// characters 6 to 15. None unless exactly ten characters remain.
std::optional<std::string> invoiceNumberOfEntry(const std::string& typed);

// The voided sale as a new order to sell again: its header, customer,
// payments and lines, with no object id, no order number and no invoice
// (`init` empty, `count` 0), open, so that the next save stores a new order
// and checkout gives it a new invoice. False after "無法檢視." when it
// cannot be read.
bool reopenAsNewOrder(OrderCore& core, std::int32_t soOid);

// A text of the query language: quoted, its quotes doubled, so a typed
// value can never end the literal and add to the condition.
std::string quotedLiteral(const std::string& value);

// A supervisor's answer in the approval dialog.
struct DeleteApproval {
  enum Kind {
    approved,      // the supervisor may delete sales and is logged in on `link`
    askAgain,      // no single employee has that id and password (not told)
    noRight,       // the employee may not delete sales ("員工沒有刪除銷售單權限." shown)
    loginRefused,  // the server refused the supervisor's login (its text shown)
    linkLost,      // the check's answer was lost ("無法連線, 請從新連線." shown)
  } kind = askAgain;
  // The supervisor's own connection: the deletion is sent on it, so the
  // server checks the supervisor's right and records the supervisor.
  std::shared_ptr<WWWconnection> link;
};
// Checks the typed id and password with the server (the password is
// compared there, never here) and logs the supervisor in on a connection of
// their own. The password text is wiped before this returns.
DeleteApproval approveDeletion(OrderCore& core, const std::string& id, std::string& password);

}  // namespace orders
