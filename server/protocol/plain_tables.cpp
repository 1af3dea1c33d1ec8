// The plain table names of SELECT, UPDATE and INSERT: each runs the table's
// instance (record_instances.h) and nothing else. Names that do more (a
// record with its child lists, photos, balances kept, whole operations) are
// registered by the files of those operations.
#include "server/protocol/record_commands.h"
#include "server/protocol/record_instances.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"

namespace {

// The type picks the instance and the text is the name a request carries; nothing ties the two
// together, so each line must pair them correctly. A name already registered for SELECT makes the
// registry throw std::logic_error.
template <class T>
void select(const char* name) {
  registerSelect(name, selectEntry<T>);
}
// Each command has its own name map, so the same name may stand under SELECT, UPDATE and INSERT,
// but only once under each.
template <class T>
void update(const char* name) {
  registerUpdate(name, updateEntry<T>);
}
template <class T>
void insert(const char* name) {
  registerInsert(name, insertEntry<T>);
}

}  // namespace

// Must run before serving starts, because the registry is then read without a lock. The order of
// the lines has no effect, since entries are found by name.
void registerPlainTableEntries() {
  // A name added here also belongs in selectReaders or selectWriters in record_commands.cpp; on
  // neither, its requests take the exclusive lock. The names below are all readers, so their
  // entries must not write.
  select<AExpense>("AExpense");
  select<AExpenseCategory>("AExpenseCategory");
  select<Branch>("Branch");
  select<Cash>("Cash");
  select<CustomerCategory>("CustomerCategory");
  select<Booking>("Booking");
  select<SOCategory>("SOCategory");
  select<SORemark>("SORemark");
  select<OptionCategory>("OptionCategory");
  select<SearchWord>("SearchWord");
  select<Discount>("Discount");
  select<Employee>("Employee");  // the password goes as ""
  // Reading one message stamps nothing; the LISTRECORD name "EmpMsg" does that and therefore runs
  // under the exclusive lock.
  select<EmpMsg>("EmpMsg");
  select<Expense>("Expense");
  select<ExpenseCategory>("ExpenseCategory");
  select<Package>("Package");
  select<PackageCategory>("PackageCategory");
  select<PaymentMethod>("PaymentMethod");
  select<MarkUse>("MarkUse");
  select<OutMsg>("OutMsg");
  select<CouponBuy>("CouponBuy");
  select<Purchase>("Purchase");
  select<ProductBrand>("ProductBrand");
  select<ReceiptSetup>("ReceiptSetup");
  select<Stock>("Stock");
  select<Supplier>("Supplier");
  select<Surname>("Surname");
  select<AddressCourt>("AddressCourt");
  select<AddressBuilding>("AddressBuilding");
  select<AddressBlock>("AddressBlock");
  select<AddressFloor>("AddressFloor");
  select<AddressRoom>("AddressRoom");

  // handleUpdate reads the object id, checks right and branch and journals the request before one
  // of these entries runs, all under the exclusive lock.
  update<AExpense>("AExpense");
  update<AExpenseCategory>("AExpenseCategory");
  update<CustomerCategory>("CustomerCategory");
  update<Booking>("Booking");
  update<SOCategory>("SOCategory");
  update<SORemark>("SORemark");
  update<OptionCategory>("OptionCategory");
  update<SearchWord>("SearchWord");
  // "EmpMsg": staff_message_update.cpp (only the sender changes a message).
  update<ExpenseCategory>("ExpenseCategory");
  update<PaymentMethod>("PaymentMethod");
  update<OutMsg>("OutMsg");
  update<MarkUse>("MarkUse");
  update<CouponBuy>("CouponBuy");
  update<PackageCategory>("PackageCategory");
  // The one name updated here that has neither a plain SELECT nor a plain INSERT in this function.
  update<PO>("PO");
  update<ProductBrand>("ProductBrand");
  update<ReceiptSetup>("ReceiptSetup");
  update<Supplier>("Supplier");
  update<Surname>("Surname");
  update<AddressCourt>("AddressCourt");
  update<AddressBuilding>("AddressBuilding");
  update<AddressBlock>("AddressBlock");
  update<AddressFloor>("AddressFloor");
  update<AddressRoom>("AddressRoom");

  // An insert entry gets no object id, and its result is not passed on: handleInsert returns 1
  // whatever happened.
  insert<AExpense>("AExpense");
  insert<AExpenseCategory>("AExpenseCategory");
  insert<CustomerCategory>("CustomerCategory");
  insert<ExpenseCategory>("ExpenseCategory");
  insert<PaymentMethod>("PaymentMethod");
  insert<MarkUse>("MarkUse");
  insert<OutMsg>("OutMsg");
  insert<CouponBuy>("CouponBuy");
  insert<PackageCategory>("PackageCategory");
  insert<ProductBrand>("ProductBrand");
  insert<ReceiptSetup>("ReceiptSetup");
  insert<SORemark>("SORemark");
  insert<SOCategory>("SOCategory");
  insert<OptionCategory>("OptionCategory");
  insert<SearchWord>("SearchWord");
  // Stock has a plain SELECT and INSERT here but no plain UPDATE; Booking is the reverse, with an
  // UPDATE and no INSERT.
  insert<Stock>("Stock");
  insert<Surname>("Surname");
  insert<AddressCourt>("AddressCourt");
  insert<AddressBuilding>("AddressBuilding");
  insert<AddressBlock>("AddressBlock");
  insert<AddressFloor>("AddressFloor");
  insert<AddressRoom>("AddressRoom");
  insert<Supplier>("Supplier");
}
