#pragma once
// The records a new shop database is set up with, stored in the calling
// thread's transaction (not committed): the administrator, the server
// settings, the cash payment method, the receipt layout "收據", the
// branch "OSTIX" that prints with it, and the shop's name with data patch
// level 0 (AboutConfig), so the same start runs every data patch step once.
// Each record that has an `oid` gets its own object id there.
#include <string>

#include "schema/server/service_tables.h"

struct NewDatabaseRecords {
  ServerSetup setup;  // as stored
  std::int32_t administrator = 0;
  std::int32_t cashPayment = 0;
  std::int32_t receiptSetup = 0;
  std::int32_t branch = 0;
};

// `adminPassword` is the clear text of the installation setting; only its
// hash is stored. An empty `shopName` stores the sample company's name.
NewDatabaseRecords storeNewDatabaseRecords(const std::string& workingFolder, const std::string& adminPassword,
                                           const std::string& shopName = "");
