// Taking a sale back: the void's invoice number, the voided sale reopened
// as a new order, a supervisor's approval of a deletion.
#include "client/orders/core/void_delete.h"

#include <string.h>

#include <cctype>

#include "client/orders/core/link_exchange.h"
#include "schema/employee.h"
#include "link/message/message.h"
#include "link/records/setup_orders.h"

namespace orders {

std::optional<std::string> invoiceNumberOfEntry(const std::string& typed) {
  std::string number = typed;
  for (char& c : number) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (number.size() > 14) number = number.substr(5, 10);
  if (number.size() != 10) return std::nullopt;
  return number;
}

bool reopenAsNewOrder(OrderCore& core, std::int32_t soOid) {
  if (!core.openOrder(soOid)) return false;
  Order& o = core.order;
  // A new order: the next save inserts it under the branch's next number,
  // and checkout issues its invoice.
  o.orderOid = 0;
  o.orderVersion = 0;
  o.id.clear();
  o.init.clear();
  o.count = 0;
  o.savedStamp = dbDateTime();
  o.hasTicket = false;
  o.pendingKey = 0;
  o.heldOrderIds.clear();
  // Open, not settled: a plain save must not store it as paid.
  o.completed = false;
  return true;
}

std::string quotedLiteral(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

DeleteApproval approveDeletion(OrderCore& core, const std::string& id, std::string& password) {
  struct Wipe {
    std::string& text;
    ~Wipe() {
      explicit_bzero(text.data(), text.size());
      text.clear();
    }
  } wipePassword{password};

  DeleteApproval answer;
  WWWconnection& con = core.link();
  std::string condition = "id=" + quotedLiteral(id) + " and password=" + quotedLiteral(password);
  putString(con, "Employee");
  putString(con, condition.c_str());
  explicit_bzero(condition.data(), condition.size());
  OrderPrompts& prompts = core.prompts();
  // A check whose answer is lost is said, never taken for a wrong password
  // (the dialog would come back and ask again over a link that is gone).
  const auto lost = [&] {
    prompts.showMessage(prompts.text("NoConnection", "無法連線, 請從新連線."));
    answer.kind = DeleteApproval::linkLost;
    return answer;
  };
  std::int32_t supervisor = 0;
  try {
    if (!exchange(con, LISTRECORD)) return lost();
    if (getValue<std::int32_t>(con) != 1) return answer;
    supervisor = getValue<std::int32_t>(con);
  } catch (const LinkError&) {
    return lost();
  }

  Employee record;
  try {
    putString(con, "Employee");
    putValue<std::int32_t>(con, supervisor);
    if (!exchange(con, SELECT)) return lost();
    if (getValue<std::int32_t>(con) != STATUS_DONE) return answer;
    readRecord(record, con);
  } catch (const LinkError&) {
    return lost();
  }
  if ((record.deletePermission & deleteSalesRight) == 0) {
    prompts.showMessage(prompts.text("NoSalePermission", "員工沒有刪除銷售單權限."));
    answer.kind = DeleteApproval::noRight;
    return answer;
  }
  std::string refusal;
  answer.link = core.session().logInAs(id, password, refusal);
  if (!answer.link) {
    prompts.showMessage(refusal.empty() ? prompts.text("FailLogin", "無法登入") : refusal);
    answer.kind = DeleteApproval::loginRefused;
    return answer;
  }
  answer.kind = DeleteApproval::approved;
  return answer;
}

}  // namespace orders
