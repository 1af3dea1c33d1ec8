#include "server/protocol/record_commands.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/database.h"
#include "server/protocol/branch_rule.h"
#include "server/protocol/file_transfer.h"
#include "server/protocol/rights.h"
#include "server/protocol/write_refusal.h"
#include "server/protocol/session.h"
#include "server/protocol/session_commands.h"

namespace {

struct ListName {
  ListEntry entry;
  ListEnd end;
};

template <class Entry>
using Names = std::map<std::string, Entry, std::less<>>;

// Filled before serving starts, only read while serving.
struct Registry {
  Names<SelectEntry> select;
  Names<InsertEntry> insert;
  Names<UpdateEntry> update;
  Names<RemoveEntry> remove;
  Names<ListName> list;
  Names<InsertReadAhead> readAhead;
};

Registry& registry() {
  static Registry r;
  return r;
}

template <class Entry>
void add(Names<Entry>& names, const char* command, const char* name, Entry entry) {
  if (!names.emplace(name, entry).second) {
    throw std::logic_error(std::string(command) + " name registered twice: " + name);
  }
}

template <class Entry>
const Entry* find(const Names<Entry>& names, std::string_view name) {
  auto it = names.find(name);
  return it != names.end() ? &it->second : nullptr;
}

// ---- the lock of each entry --------------------------------------------------------
//
// A SELECT or LISTRECORD entry that only reads runs under the shared lock:
// the look-ups and lists of many tills run side by side, and while a
// checkout's commit waits for the disk. An entry that changes the database,
// or that may (a list that stamps the reader, a password stored anew), or
// that commits by itself to read a file without the lock, runs under the
// exclusive lock, as INSERT, UPDATE and REMOVE always do. Every registered
// name is on one of these lists (the command-table test checks it); a name
// on neither runs under the exclusive lock.

constexpr std::string_view selectWriters[] = {
    "SO_NextID", "EmpMsgCheck", "Product", "ProductPhoto", "SystemOption",
};
constexpr std::string_view selectReaders[] = {
    "AExpense", "AExpenseCategory", "BS", "BP", "BarcodeSetup", "Branch", "Cash", "Customer",
    "CustomerCategory", "Booking", "Desk", "SOCategory", "SORemark", "OptionCategory", "SearchWord",
    "Discount", "Employee", "EmployeeWorkOne", "EmpMsg", "Expense", "ExpenseCategory", "Package",
    "PackageCategory", "PaymentMethod", "PriceCode", "MarkUse", "OutMsg", "CouponBuy", "PO", "Purchase",
    "ProductBarcode", "ProductBrand", "ProductCategory", "ProductCategoryOption", "ProductCost",
    "ProductDiscount", "ProductPrice", "ProductPurchase", "ProductShift", "ProductWeight", "ReceiptSetup",
    "Shift", "SO", "SO_ID", "SO_Start", "TO", "TPO", "Stock", "Supplier", "Surname", "AddressCourt", "AddressBuilding",
    "AddressBlock", "AddressFloor", "AddressRoom", "MenuOption",
};
// A list that checks a password ("AccGL", the supervisor check of
// "Employee", the stored-value check of "Customer") reads under the shared
// lock, commits before the hash is checked and begins again after it; one
// that then stores a clear password as its hash takes the exclusive lock
// itself.
constexpr std::string_view listWriters[] = {
    "EmpMsg",  // stamps the time the employee read the messages
};
constexpr std::string_view listReaders[] = {
    "AccGL", "AExpense", "Expense", "Cash", "Branch", "AExpenseCategory", "ExpenseCategory", "Customer",
    "CustomerCategory", "Booking", "TO", "TPO", "TOCount", "TO_Barcode", "TO_B", "TPO_B", "Desk", "DeskFill",
    "FloorSize", "FloorPlan", "FastReport", "Employee", "SO", "SItem", "PO", "PItem", "PORatio", "Purchase",
    "PurchaseItem", "Shift", "ShItem", "ShiftAuto", "Stock", "Package", "PackageCategory", "PackageItem",
    "Discount", "DiscountItem", "OptionCategory", "SearchWord", "PaymentMethod", "MarkUse", "OutMsg",
    "CouponBuy", "ProductBrand", "ProductCategory", "PackageCategoryShow", "ProductCategoryShow",
    "ProductCategoryPO", "ReceiptSetup", "Product", "ProductCategoryOptionPrice", "ProductDeduce",
    "ProductDiscount", "ProductSale", "Supplier", "Surname", "AddressCourt", "AddressBuilding", "AddressBlock",
    "AddressFloor", "AddressRoom", "SOCategory", "SOInvoice", "SORemark", "SaleIn", "CompleteOrder",
};

// Lists that read the last committed state with no lock (a snapshot), so
// that no writer waits for them: a page of a day's orders walks every order
// of the day, tens of milliseconds on a busy day of a big chain, and under
// the shared lock every till's checkout waited behind each page. Where no
// snapshot can be had (another process has the file open) they read under
// the shared lock as before; also while another reader holds a snapshot (a
// backup, a report): a pin whose copy of the index is in progress holds
// back everything the commits free meanwhile, and with the pages' pins
// coming one after the other during a backup's half minute, the file grew
// five times as fast as the sales alone made it.
constexpr std::string_view committedStateLists[] = {"SO"};

// The snapshots these lists hold now (of every database: a test process
// may serve more than one, and the count only decides whether to pin).
std::atomic<std::size_t> listSnapshots{0};

// Pins the last committed state for a list, unless another reader than
// these lists holds one.
class ListSnapshot {
 public:
  explicit ListSnapshot(dbDatabase& db) : db_(db) {
    if (db.pinnedSnapshots() > listSnapshots.load()) return;
    listSnapshots += 1;
    pinned_ = db.beginSnapshot();
    if (!pinned_) listSnapshots -= 1;
  }
  ~ListSnapshot() {
    if (!pinned_) return;
    db_.endSnapshot();
    listSnapshots -= 1;
  }
  ListSnapshot(const ListSnapshot&) = delete;
  ListSnapshot& operator=(const ListSnapshot&) = delete;

 private:
  dbDatabase& db_;
  bool pinned_ = false;
};

template <std::size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// Begins the entry's transaction with the lock the lists above give it.
void beginEntryTransaction(WWWconnection& con, std::int32_t command, std::string_view name) {
  if (entryLock(command, name) == EntryLock::shared) {
    serverDatabase(con).beginTransaction(dbDatabase::dbSharedLock);
  } else {
    serverDatabase(con).beginExclusive();
  }
}

// Journals a write request that is about to change the shop's data. When
// the journal cannot take it, the request is refused through the serve
// loop's one path for writes that fail for a reason of the machine (the
// command's refusal and a text that says why; the session goes on),
// before anything changed.
void journal(WWWconnection& con, std::int32_t command) {
  if (!linkServices(con).journal->writeRequestJournal(command, con)) throw JournalUnwritable();
}

// The entry's read-ahead, if it has one, in a transaction of its own under
// the shared lock. A request it cannot read is left to the entry.
void readAhead(WWWconnection& con, std::string_view name) {
  const InsertReadAhead* ahead = find(registry().readAhead, name);
  if (ahead == nullptr) return;
  const std::uint32_t position = con.receivePosition;
  dbDatabase& db = serverDatabase(con);
  db.beginTransaction(dbDatabase::dbSharedLock);
  try {
    (*ahead)(con);
  } catch (const std::exception&) {
  }
  db.commit();
  con.receivePosition = position;
}

}  // namespace

EntryLock entryLock(std::int32_t command, std::string_view name) {
  switch (command) {
    case SELECT:
      if (listed(selectReaders, name)) return EntryLock::shared;
      return listed(selectWriters, name) ? EntryLock::exclusive : EntryLock::unmarked;
    case LISTRECORD:
      if (listed(listReaders, name)) return EntryLock::shared;
      return listed(listWriters, name) ? EntryLock::exclusive : EntryLock::unmarked;
    default:
      return EntryLock::exclusive;
  }
}

void registerSelect(const char* name, SelectEntry entry) { add(registry().select, "SELECT", name, entry); }
void registerInsert(const char* name, InsertEntry entry) { add(registry().insert, "INSERT", name, entry); }
void registerUpdate(const char* name, UpdateEntry entry) { add(registry().update, "UPDATE", name, entry); }
void registerRemove(const char* name, RemoveEntry entry) { add(registry().remove, "REMOVE", name, entry); }
void registerInsertReadAhead(const char* name, InsertReadAhead readAhead) {
  add(registry().readAhead, "INSERT", name, readAhead);
}
void registerList(const char* name, ListEntry entry, ListEnd end) {
  add(registry().list, "LISTRECORD", name, ListName{entry, end});
}

// A write request that could not be received (a broken link, or a message
// over the link's limit) ends the session at once: nothing of it reaches the
// write journal. The other commands do not examine the result: after a
// broken link the buffer holds a refusal whose bytes name no entry, and the
// serve loop's next read ends the session.

// SELECT reads the key of every request, whatever the name: a request too
// short to hold one is broken and ends the session. A frame that could not be
// received ends it at once, without a failure record for a request that never
// arrived.
std::int32_t handleSelect(WWWconnection& con) {
  if (!receiveMessage(con)) return 0;
  const char* name = getString(con);
  beginEntryTransaction(con, SELECT, name);
  const std::int32_t key = getValue<std::int32_t>(con);
  const SelectEntry* entry = find(registry().select, name);
  if (entry == nullptr) return 1;
  if (!checkSessionRight(con, SELECT, name) || !checkSessionBranch(con, SELECT, name, key)) return 1;
  return (*entry)(con, key);
}

// The journal keeps the write requests that may change the shop's data:
// a name no entry has, or a request the session's rights refuse, changes
// nothing and costs the disk nothing.
std::int32_t handleInsert(WWWconnection& con) {
  if (!receiveMessage(con)) return 0;
  const char* name = getString(con);
  readAhead(con, name);
  serverDatabase(con).beginExclusive();
  const InsertEntry* entry = find(registry().insert, name);
  if (entry == nullptr || !checkSessionRight(con, INSERT, name)) return 1;
  journal(con, INSERT);
  (*entry)(con);
  return 1;
}

std::int32_t handleUpdate(WWWconnection& con) {
  if (!receiveMessage(con)) return 0;
  const char* name = getString(con);
  serverDatabase(con).beginExclusive();
  const UpdateEntry* entry = find(registry().update, name);
  if (entry == nullptr) return 1;
  const std::int32_t oid = getValue<std::int32_t>(con);
  if (!checkSessionRight(con, UPDATE, name) || !checkSessionBranch(con, UPDATE, name, oid)) return 1;
  journal(con, UPDATE);
  return (*entry)(con, oid);
}

std::int32_t handleRemove(WWWconnection& con) {
  if (!receiveMessage(con)) return 0;
  const char* name = getString(con);
  const RemoveEntry* entry = find(registry().remove, name);
  // Unknown names carry no oid that must be there.
  const std::int32_t oid = entry != nullptr ? getValue<std::int32_t>(con) : 0;
  serverDatabase(con).beginExclusive();
  if (entry == nullptr || !checkSessionRight(con, REMOVE, name) || !checkSessionBranch(con, REMOVE, name, oid)) {
    return 1;
  }
  journal(con, REMOVE);
  (*entry)(con, oid);
  return 1;
}

std::int32_t handleListRecord(WWWconnection& con) {
  receiveMessage(con);
  const char* name = getString(con);
  const ListName* list = find(registry().list, name);
  std::optional<ListSnapshot> committedState;
  if (listed(committedStateLists, name)) committedState.emplace(serverDatabase(con));
  beginEntryTransaction(con, LISTRECORD, name);
  // A list the employee may not read answers as an empty one would: the
  // end text alone.
  if (list != nullptr && !checkSessionRight(con, LISTRECORD, name)) list = nullptr;
  if (list != nullptr) list->entry(con);
  if (list == nullptr || list->end == ListEnd::endText) putString(con, "");
  return 1;
}

bool hasEntry(std::int32_t command, std::string_view name) {
  const Registry& r = registry();
  switch (command) {
    case SELECT: return find(r.select, name) != nullptr;
    case INSERT: return find(r.insert, name) != nullptr;
    case UPDATE: return find(r.update, name) != nullptr;
    case REMOVE: return find(r.remove, name) != nullptr;
    case LISTRECORD: return find(r.list, name) != nullptr;
    default: return false;
  }
}

namespace {
template <class Entry>
std::vector<std::string> namesOf(const Names<Entry>& names) {
  std::vector<std::string> all;
  for (const auto& [name, entry] : names) all.push_back(name);
  return all;
}
}  // namespace

std::vector<std::string> registeredNames(std::int32_t command) {
  const Registry& r = registry();
  switch (command) {
    case SELECT: return namesOf(r.select);
    case INSERT: return namesOf(r.insert);
    case UPDATE: return namesOf(r.update);
    case REMOVE: return namesOf(r.remove);
    case LISTRECORD: return namesOf(r.list);
    default: return {};
  }
}

void installRecordCommands(CommandTable& table) {
  static std::once_flag registered;
  std::call_once(registered, registerCommandNames);
  table.set(SELECT, handleSelect);
  table.set(INSERT, handleInsert);
  table.set(UPDATE, handleUpdate);
  table.set(REMOVE, handleRemove);
  table.set(LISTRECORD, handleListRecord);
}

namespace {
struct AddedCommands {
  std::mutex mutex;
  std::vector<void (*)(CommandTable&)> installers;
};
AddedCommands& addedCommands() {
  static AddedCommands added;
  return added;
}
}  // namespace

void addClientLinkCommands(void (*install)(CommandTable& table)) {
  AddedCommands& added = addedCommands();
  std::lock_guard<std::mutex> lock(added.mutex);
  added.installers.push_back(install);
}

void installClientLinkCommands(CommandTable& table) {
  installSessionCommands(table);
  installFileTransferCommands(table);
  installRecordCommands(table);
  AddedCommands& added = addedCommands();
  std::lock_guard<std::mutex> lock(added.mutex);
  for (auto install : added.installers) install(table);
}
