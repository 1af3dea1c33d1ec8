#include "server/admin/new_database.h"

#include "engine/cursor.h"
#include "schema/defaults.h"
#include "schema/password.h"

namespace {

// Stores the record and then its own object id in its `oid`.
template <class T>
std::int32_t insertWithOid(T& rec) {
  dbReference<T> ref = insert(rec);
  dbCursor<T> cursor(dbCursorForUpdate);
  T* stored = cursor.at(ref);
  stored->oid = static_cast<std::int32_t>(ref.getOid());
  cursor.update();
  rec.oid = stored->oid;
  return rec.oid;
}

}  // namespace

NewDatabaseRecords storeNewDatabaseRecords(const std::string& workingFolder, const std::string& adminPassword) {
  NewDatabaseRecords out;

  std::string hash = hashPassword(adminPassword);
  Employee admin = newAdministrator(hash.c_str());
  out.administrator = insertWithOid(admin);

  out.setup = newServerSetup(workingFolder);
  // Nothing suggests a main server yet: this server is not a backup server.
  out.setup.backupServerPort = 0;
  insert(out.setup);

  PaymentMethod cash = newCashPayment();
  out.cashPayment = insertWithOid(cash);

  ReceiptSetup layout;
  layout.name = newReceiptSetupName;
  fillInitialReceiptSetup(layout);
  out.receiptSetup = insertWithOid(layout);

  Branch branch;
  fillInitialBranch(branch);
  branch.soSetup = dbReference<ReceiptSetup>(out.receiptSetup);
  branch.srSetup = dbReference<ReceiptSetup>(out.receiptSetup);
  branch.id = newBranchName;
  branch.name = newBranchName;
  out.branch = insertWithOid(branch);
  return out;
}
