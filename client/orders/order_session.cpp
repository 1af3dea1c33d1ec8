#include "client/orders/order_session.h"

#include <stdexcept>

#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "engine/cursor.h"
#include "schema/client/local_tables.h"

namespace {

class ShellOrderSession final : public orders::OrderSession {
 public:
  WWWconnection& link() override {
    if (mainForm == nullptr) throw std::logic_error("the order screens need the main window's connection");
    return mainForm->connection;
  }
  std::int32_t insertPermission() const override { return currentEmployee->insertPermission; }
  std::int32_t warehouseBranch() const override { return currentBranchWBranch; }
  // The highest order number this terminal was given, in its one
  // EmployeeLogin row (made by the login when missing).
  void noteOrderNumber(std::int32_t number) override {
    if (!localDatabase().isOpen()) return;
    dbCursor<EmployeeLogin> saved(dbCursorForUpdate);
    if (saved.selectAll() == 0) return;
    if (saved.current()->soId >= number) return;
    saved.current()->soId = number;
    saved.update();
    localDatabase().commit();
  }
};

}  // namespace

orders::OrderSession& shellOrderSession() {
  static ShellOrderSession session;
  return session;
}
