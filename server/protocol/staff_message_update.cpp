// UPDATE "EmpMsg": a staff message is changed only by its sender, and stays
// his: the session's employee, whatever sender the request names. (The
// record's own rule accepts every change; without this any till could put
// words in another employee's mouth.)
#include "schema/employee.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/record_instances.h"
#include "link/records/setup_orders.h"
#include "server/protocol/session.h"

namespace {

std::int32_t updateStaffMessage(WWWconnection& con, std::int32_t oid) {
  RuleScope scope;
  const dbReference<Employee> sender(static_cast<oid_t>(sessionEmployee(con)));
  dbCursor<EmpMsg> messages;
  // A message that is not there gets the instance's own answer (-4).
  if (instance_detail::selectByOid(messages, oid) && messages.current()->from.getOid() != sender.getOid()) {
    putValue(con, STATUS_REFUSED);
    return 1;
  }
  updateCommand<EmpMsg>(con, oid, [&](EmpMsg& message) { message.from = sender; });
  return 1;
}

}  // namespace

void registerStaffMessageUpdate() { registerUpdate("EmpMsg", updateStaffMessage); }
