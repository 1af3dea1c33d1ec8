#pragma once
// TSOLForm as the seat map's opener prepares it on a logged-in test till:
// the main window's connection and branch list, the first branch, the
// logged-in employee; shown.
#include <gtest/gtest.h>

#include <memory>

#include "client/orders/alt/sol_form.h"
#include "client/shell/main_form.h"
#include "client/session/session.h"

namespace sol_test {

inline std::unique_ptr<TSOLForm> openSolForm(TMainForm& main, bool listMode = false) {
  auto f = std::make_unique<TSOLForm>(&main);
  f->link = &main.connection;
  f->branch.Items = main.branch.Items;
  f->branchIds = branchOids;
  f->branch.setItemIndex(0);
  f->branchId = branchOids.front();
  f->order().branch = f->branchId;
  f->order().employee = currentEmployeeOid;
  f->singleCopyReceipt = listMode;
  return f;
}

// The prepared screen after its employee question, shown.
inline std::unique_ptr<TSOLForm> showSolForm(std::unique_ptr<TSOLForm> f) {
  EXPECT_TRUE(f->askEmployee());
  f->Show();
  return f;
}

}  // namespace sol_test
