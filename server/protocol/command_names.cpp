/*
 * Fills the registry of named entries by calling, once each, the registration functions that the
 * entry files define. They take no arguments and return nothing; what they add goes straight into
 * the registry. The declarations are written by hand, so a misspelt name still compiles and fails
 * only at linking, while a forgotten call builds cleanly and leaves its names unregistered.
 */
#include "server/protocol/record_commands.h"

// Each file of named entries declares its registration function here and
// adds one call below, in any order: a name is found by the registry, not by
// its place in this list.

void registerCatalogueEntries();
void registerProductLookups();
void registerPlainTableEntries();
void registerSalesOrderUpdates();
void registerTransferEntries();
void registerStaffMessageUpdate();
void registerDocumentSelects();
void registerHeldDocumentUpdates();
void registerHeldOrderLists();
void registerStaffEntries();
void registerCashEntries();
void registerSettingsEntries();
void registerAccountingLists();
void registerRemoveEntries();
void registerProductLists();
void registerSalesOrderLists();
void registerSeatEntries();
void registerSeatLists();
void registerCodeLists();
void registerCustomerLists();
void registerTillLists();
void registerDiscountLists();
void registerMessageLists();
void registerSetMealLists();
void registerSupplierLists();
void registerSalesOrderInserts();
void registerStockInserts();
void registerStockLists();

void registerCommandNames() {
  // Brings in the catalogue's INSERT and UPDATE names too: it ends by calling
  // registerCatalogueInserts and registerCatalogueUpdates, so neither is called here.
  registerCatalogueEntries();
  registerProductLookups();
  registerPlainTableEntries();
  registerSalesOrderUpdates();
  registerProductLists();
  registerSalesOrderLists();
  registerCodeLists();
  registerCustomerLists();
  registerTillLists();
  registerDiscountLists();
  registerMessageLists();
  registerSetMealLists();
  registerSupplierLists();
  registerTransferEntries();
  registerStaffMessageUpdate();
  registerDocumentSelects();
  registerHeldDocumentUpdates();
  registerHeldOrderLists();
  registerStaffEntries();
  // Includes UPDATE "Branch", which keeps the stored balance; INSERT "Branch" comes with the
  // catalogue call, as it adds stock lines to products.
  registerCashEntries();
  registerSettingsEntries();
  registerAccountingLists();
  registerRemoveEntries();
  registerSeatEntries();
  registerSeatLists();
  registerSalesOrderInserts();
  registerStockInserts();
  registerStockLists();
}
