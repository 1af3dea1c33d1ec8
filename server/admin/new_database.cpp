/*
 * Stores the first records of an empty shop database and hands back their object ids, so the
 * caller need not search for them. The order matters in one place: the receipt layout goes in
 * before the branch, which refers to it by id.
 */
#include "server/admin/new_database.h"

#include "engine/cursor.h"
#include "schema/about_config.h"
#include "schema/defaults.h"
#include "schema/password.h"
#include "server/admin/data_patch_support.h"
#include "server/protocol/session_commands.h"

NewDatabaseRecords storeNewDatabaseRecords(const std::string& workingFolder, const std::string& adminPassword,
                                           const std::string& shopName) {
  NewDatabaseRecords out;
  auto insertOid = [](auto& rec) { return static_cast<std::int32_t>(data_patch::insertWithOwnOid(rec).getOid()); };

  std::string hash = hashPassword(adminPassword);
  Employee admin = newAdministrator(hash.c_str());
  out.administrator = insertOid(admin);

  // Built inside `out`, so the caller gets the settings with the port change below included.
  out.setup = newServerSetup(workingFolder);
  // Nothing suggests a main server yet: this server is not a backup server.
  out.setup.backupServerPort = 0;
  insert(out.setup);

  PaymentMethod cash = newCashPayment();
  out.cashPayment = insertOid(cash);

  ReceiptSetup layout;
  layout.name = newReceiptSetupName;
  fillInitialReceiptSetup(layout);
  out.receiptSetup = insertOid(layout);

  Branch branch;
  fillInitialBranch(branch);
  // Sales and return receipts start out sharing the one layout stored above.
  branch.soSetup = dbReference<ReceiptSetup>(out.receiptSetup);
  branch.srSetup = dbReference<ReceiptSetup>(out.receiptSetup);
  branch.id = newBranchName;
  branch.name = newBranchName;
  out.branch = insertOid(branch);

  AboutConfig about;
  // The pointer borrows from shopName, which outlives this statement.
  about.regName = shopName.empty() ? defaultShopName : shopName.c_str();
  about.version = 0;
  insert(about);
  return out;
}
