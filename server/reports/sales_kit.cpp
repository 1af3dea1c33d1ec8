/*
 * Turns stored records into what the sales reports add up and print: cash taken, drawer movements,
 * product facts, branch prices, slots in a list and order numbers. Rates, expense categories,
 * products and order prefixes are looked up through caches held by the objects here, so a report
 * keeps one object for its whole walk. Products get dense slot numbers that also index their
 * texts, and reports may index their own arrays by them. A record a report cannot do without ends
 * in an internal error, while a missing payment method or expense category just adds nothing.
 */
#include "server/reports/sales_kit.h"

#include <cstring>
#include <utility>

#include "engine/descriptor.h"
#include "engine/exception.h"
#include "engine/format.h"

// Slots are not filtered, even when a payment was not used, so callers test the looked-up rate for
// null before they multiply.
std::array<PaymentSlot, 3> paymentSlots(const SO& order) {
  return {PaymentSlot{order.payment, order.receive1}, PaymentSlot{order.payment2, order.receive2},
          PaymentSlot{order.payment3, order.receive3}};
}

const MethodRate* PaymentRates::of(const dbReference<PaymentMethod>& method) {
  return rates_.get(method, [](PaymentMethod& m) { return MethodRate{m.cash, m.rate}; });
}

// Adds received times rate over the slots whose method is cash: 10 received at rate 30 in cash and
// 50 by a card method give 300. It does not look at `cancel` or `completed`; the caller picks the
// orders.
double PaymentRates::cashTaken(const SO& order) {
  double sum = 0;
  for (const PaymentSlot& slot : paymentSlots(order)) {
    const MethodRate* m = of(slot.method);
    if (m != nullptr && m->cash) sum += m->rate * slot.received;
  }
  return sum;
}

// An expense whose category cannot be found counts as not paid from the drawer.
bool DrawerExpenses::fromDrawer(const Expense& expense) {
  const bool* cash = cash_.get(expense.category, [](ExpenseCategory& c) { return c.cash; });
  return cash != nullptr && *cash;
}

// Returns the branch's orders not cancelled, its expenses and its cash entries from `from` to
// `to`, and with `andLater` also those dated after `to`.
DrawerRecords fixDrawerRecords(SlicedRead& read, const dbDateTime& from, const dbDateTime& to, std::int32_t& branch,
                               bool andLater) {
  DrawerRecords later;
  // These are selected before the period is worked through, so they come from the hold in which
  // the caller read the branch's balance. Selected after it, they could include takings that
  // balance does not hold yet.
  if (andLater) {
    dbQuery orders, expenses, entries;
    orders.appendSubexpression(dbDateTime::afterCondition("transDate", to));
    orders.add(" and cancel=false and branch=").bind(branch);
    expenses.appendSubexpression(dbDateTime::afterCondition("transDate", to));
    expenses.add(" and branch=").bind(branch);
    entries.appendSubexpression(dbDateTime::afterCondition("transDate", to));
    entries.add(" and branch=").bind(branch);
    later = {read.fix<SO>(orders), read.fix<Expense>(expenses), read.fix<Cash>(entries)};
  }
  dbQuery orders, expenses, entries;
  orders.appendSubexpression(read.inPiece("transDate"));
  orders.add(" and cancel=false and branch=").bind(branch);
  expenses.appendSubexpression(read.inPiece("transDate"));
  expenses.add(" and branch=").bind(branch);
  entries.appendSubexpression(read.inPiece("transDate"));
  entries.add(" and branch=").bind(branch);
  // The lists come back in the order the tables are named here, which the moves below rely on.
  auto lists = read.fixPeriod(
      from, to, {{SO::dbDescriptor, orders}, {Expense::dbDescriptor, expenses}, {Cash::dbDescriptor, entries}});
  DrawerRecords r{std::move(lists[0]), std::move(lists[1]), std::move(lists[2])};
  r.orders.insert(r.orders.end(), later.orders.begin(), later.orders.end());
  r.expenses.insert(r.expenses.end(), later.expenses.begin(), later.expenses.end());
  r.entries.insert(r.entries.end(), later.entries.begin(), later.entries.end());
  return r;
}

// A reference that leads to no line is an internal error, so callers need no null test.
SItem& OrderLines::line(const dbReference<SItem>& ref) {
  SItem* line = lines_.at(ref);
  if (line == nullptr) dbThrowInternalError();
  return *line;
}

// Sums the lines alone, so 3 units at 12.5 give 37.5; the order's `totalFee` is left for the
// caller to add.
double OrderLines::total(const SO& order) {
  double sum = 0;
  each(order, [&](const SItem& line) { sum += static_cast<double>(line.quantity) * line.price; });
  return sum;
}

// The fields of a stored product a sales report shows: a month's report
// meets tens of thousands of products once each, and unpacking each whole
// (some fifty fields, a dozen texts and arrays checked) was much of it.
// Null when the build's layout has one of them of another type (the
// product is then unpacked whole).
struct SoldProductFields {
  const dbFieldDescriptor *category, *supplier, *commission, *purchaseCost, *id, *name, *barcode;

  // The lookup runs once per process, and its result is kept even when it is null.
  static const SoldProductFields* get() {
    static const SoldProductFields* fields = [] () -> const SoldProductFields* {
      dbTableDescriptor& t = Product::dbDescriptor;
      static SoldProductFields f{t.findFieldByName("category"), t.findFieldByName("supplier"),
                                 t.findFieldByName("commission"), t.findFieldByName("purchaseCost"),
                                 t.findFieldByName("id"),       t.findFieldByName("name"),
                                 t.findFieldByName("barcode")};
      auto is = [](const dbFieldDescriptor* fd, int type) { return fd != nullptr && fd->type == type; };
      using F = dbFieldDescriptor;
      // The types must match exactly because `fixedField` and `textField` copy raw bytes: a field
      // of another type would be read with the wrong size or meaning.
      const bool usable = is(f.category, F::tpReference) && is(f.supplier, F::tpReference) &&
                          is(f.commission, F::tpReal4) && is(f.purchaseCost, F::tpReal4) &&
                          is(f.id, F::tpString) && is(f.name, F::tpString) && is(f.barcode, F::tpString);
      return usable ? &f : nullptr;
    }();
    return fields;
  }
};

namespace {

template <class V>
V fixedField(const char* stored, const dbFieldDescriptor* fd) {
  // Copying the bytes avoids a cast that would need the stored field to be aligned for V.
  V v;
  std::memcpy(&v, stored + fd->storedOffset, sizeof v);
  return v;
}

// A text of the stored record, null when it does not lie inside it.
const char* textField(const char* stored, std::uint32_t size, const dbFieldDescriptor* fd) {
  dbStoredString s;
  std::memcpy(&s, stored + fd->storedOffset, sizeof s);
  // Added in 64 bits so that a huge offset cannot wrap round and pass the test. The size counts
  // the closing zero: a two-letter text at offset 40 has size 3, ends at 43 and needs the zero at
  // 42.
  const std::uint64_t end = static_cast<std::uint64_t>(s.offset) + s.size;
  if (s.size == 0 || end > size || stored[end - 1] != '\0') return nullptr;
  return stored + s.offset;
}

}  // namespace

// Gives the product's entry, reading the record only the first time its oid is met.
SoldProduct& SoldProducts::of(const dbReference<Product>& product) {
  const oid_t oid = product.getOid();
  if (const std::uint32_t slot = slots_.find(oid); slot != OidSlots::none) return products_[slot];
  // The quicker reads by stored oid serve only while `holds()` is 1; otherwise, or without a read,
  // `proved` looks the product up.
  if (read_ != nullptr && read_->holds() == 1) {
    if (const SoldProductFields* f = SoldProductFields::get()) return readStored(oid, *f);
  }
  ostixCursor<Product> proved;
  const Product* p = read_ != nullptr && read_->holds() == 1 ? stored_.at(product) : proved.at(product);
  if (p == nullptr) dbThrowInternalError();
  SoldProduct& sold = products_.emplace_back();
  sold.oid = oid;
  // Slots count up with `products_` and `texts_`, so the third new product gets slot 2 in all
  // three. Each new product must therefore add one entry to each.
  sold.slot = slots_.insert(oid).first;
  sold.category = p->category.getOid();
  sold.supplier = p->supplier.getOid();
  SoldProductTexts& texts = texts_.emplace_back();
  texts.id = p->id;
  texts.name = p->name;
  texts.barcode = p->barcode;
  sold.commission = p->commission;
  sold.purchaseCost = p->purchaseCost;
  return sold;
}

// Every check comes before the first `emplace_back`, so a throw leaves the entries, texts and
// slots in step.
SoldProduct& SoldProducts::readStored(oid_t oid, const SoldProductFields& f) {
  // A live product, long enough for its fixed part, its three texts inside it.
  dbDatabase* db = Product::dbDescriptor.getDatabase();
  const char* stored = db != nullptr ? reinterpret_cast<const char*>(db->liveRecord(oid)) : nullptr;
  if (stored == nullptr) dbThrowInternalError();
  const std::uint32_t size = reinterpret_cast<const dbRecord*>(stored)->size;
  // Must precede the field reads, which take the fixed part's offsets without a test of their own.
  if (size < Product::dbDescriptor.fixedSize) dbThrowInternalError();
  const char* id = textField(stored, size, f.id);
  const char* name = textField(stored, size, f.name);
  const char* barcode = textField(stored, size, f.barcode);
  if (id == nullptr || name == nullptr || barcode == nullptr) dbThrowInternalError();
  SoldProduct& sold = products_.emplace_back();
  sold.oid = oid;
  sold.slot = slots_.insert(oid).first;
  sold.category = fixedField<oid_t>(stored, f.category);
  sold.supplier = fixedField<oid_t>(stored, f.supplier);
  sold.commission = fixedField<float>(stored, f.commission);
  sold.purchaseCost = fixedField<float>(stored, f.purchaseCost);
  SoldProductTexts& texts = texts_.emplace_back();
  texts.id = id;
  texts.name = name;
  texts.barcode = barcode;
  return sold;
}

const std::string& SoldProducts::categoryName(const SoldProduct& product) {
  return categories_.of(dbReference<ProductCategory>(product.category));
}

// Reads the product's branch lines only as far as needed. With lines for branches 4, 7 and 9,
// asking for 7 reads and keeps two; 4 is then answered from the kept prices, and 9 reads on from
// the third. If a branch has two lines, the first one counts.
std::optional<float> SoldProducts::branchPrice(SoldProduct& sold, oid_t branch) {
  SoldProductTexts& product = texts_[sold.slot];
  for (const auto& [at, price] : product.branchPrices) {
    if (at == branch) return price;
  }
  if (product.allBranchLinesRead) return std::nullopt;
  // Read on from the last line read, with the product read again now: a
  // line's product, so read by its stored id without proving its table.
  StoredReader<Product> products;
  const Product* p = products.at(sold.oid);
  if (p != nullptr) {
    HeldRecords<BranchInfo> lines;
    while (product.branchLinesRead < p->branchInfos.length()) {
      // The count moves on before the null test, so a missing line is passed over once and not
      // tried again.
      const BranchInfo* line = lines.at(p->branchInfos[product.branchLinesRead++]);
      if (line == nullptr) continue;
      product.branchPrices.emplace_back(line->branch.getOid(), line->price);
      if (line->branch.getOid() == branch) return line->price;
    }
  }
  // Also set when the product is gone, so later calls for an unknown branch return at once.
  product.allBranchLinesRead = true;
  return std::nullopt;
}

void ListedRecords::add(oid_t oid, const char* name) {
  ids_.push_back(oid);
  names_.emplace_back(name);
}

// Has to run after the last `add` and before `slotOf`. For ids added as 30, 10, 20 the sorted
// order is 10, 20, 30 and `slotOfSorted_` becomes 1, 2, 0, so oid 30 leads back to slot 0.
void ListedRecords::index() {
  if (!sorted_.buildSortedOidIndex(ids_)) return;
  slotOfSorted_.assign(ids_.size(), -1);
  for (std::size_t slot = 0; slot < ids_.size(); slot++)
    slotOfSorted_[static_cast<std::size_t>(sorted_.findOidIndex(ids_[slot]))] = static_cast<int>(slot);
}

int ListedRecords::slotOf(oid_t oid) const {
  // Oid 0 is an empty reference and has no slot.
  if (oid == 0) return -1;
  const int at = sorted_.findOidIndex(oid);
  return at < 0 ? -1 : slotOfSorted_[static_cast<std::size_t>(at)];
}

// The number is appended without padding: prefix A and id 12 give A12.
std::string OrderNumbers::of(const dbReference<Branch>& branch, std::int32_t id) {
  const std::string* prefix = prefixes_.get(branch, [](Branch& b) { return std::string(b.so); });
  if (prefix == nullptr) dbThrowInternalError();
  return *prefix + std::to_string(id);
}

// The reads consume the request in order, so this fits only requests that send the branch before
// the two dates.
BranchPeriod readBranchPeriod(Report& report) {
  BranchPeriod p;
  p.branch = report.readBranch();
  p.from = report.readDate();
  p.to = report.readDate();
  return p;
}
