/*
 * Runs one step of a database schema migration test, with layouts numbered 601 to 604 taken in
 * order on the same database file. runLayoutStep opens the file, compares the columns stored for
 * five tables with literal expected text, then either fills in a small fixture (601) or checks the
 * values the preceding layout left. Steps 602 and 603 also write new counts for their successor,
 * so skipping or repeating a step makes the value checks fail. Problems are gathered as text in
 * Step's errors_ stream, and an empty result means the step passed.
 */
#include "schema/tests/declarations_a_support.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "engine/cursor.h"
#include "engine/format.h"
#include "engine/ostix.h"
#include "schema/branch.h"
#include "schema/layout.h"
#include "schema/product.h"
#include "schema/supplier.h"

namespace decl_a {

namespace {

// The smallest record a table can be declared with here: one int4 column. It stands for tables
// that registered ones refer to but that have no descriptor of their own.
struct StandIn {
  std::int32_t oid = 0;
};
dbFieldDescriptor* standInFields() { return dbChainFields({describeInt4Field(DB_FIELD(StandIn, oid, 0))}); }

// Names scalar kinds only; storedLayout handles references, arrays and structures itself. Any
// other kind becomes "?", so it shows up as a layout mismatch instead of vanishing from the text.
const char* kindName(std::int32_t type) {
  switch (type) {
    case dbFieldDescriptor::tpBool:
      return "bool";
    case dbFieldDescriptor::tpInt1:
      return "int1";
    case dbFieldDescriptor::tpInt2:
      return "int2";
    case dbFieldDescriptor::tpInt4:
      return "int4";
    case dbFieldDescriptor::tpInt8:
      return "int8";
    case dbFieldDescriptor::tpReal4:
      return "real4";
    case dbFieldDescriptor::tpReal8:
      return "real8";
    case dbFieldDescriptor::tpString:
      return "string";
    default:
      return "?";
  }
}

}  // namespace

std::vector<std::unique_ptr<dbTableDescriptor>> standInsForMissingTables() {
  std::set<std::string> registered;
  for (dbTableDescriptor* t = dbTableDescriptor::firstRegistered(); t != nullptr; t = t->next) {
    registered.insert(t->name);
  }
  std::set<std::string> missing;
  for (dbTableDescriptor* t = dbTableDescriptor::firstRegistered(); t != nullptr; t = t->next) {
    for (dbFieldDescriptor* fd = t->allFields; fd != nullptr; fd = fd->nextInTable) {
      if (fd->refTableName != nullptr && registered.count(fd->refTableName) == 0) missing.insert(fd->refTableName);
    }
  }
  std::vector<std::unique_ptr<dbTableDescriptor>> standIns;
  for (const std::string& name : missing) {
    standIns.push_back(std::make_unique<dbTableDescriptor>(name.c_str(), nullptr, sizeof(StandIn), standInFields));
  }
  return standIns;
}

// Renders the columns as the database holds them, in stored order, as name:kind pairs separated by
// spaces. A trailing # marks a hash index and ^ a tree index, so an int4 column oid with a hash
// index reads "oid:int4#".
std::string storedLayout(dbDatabase& db, const dbTableDescriptor& table) {
  const dbTableRow* row = db.getTableRow(table.tableId);
  if (row == nullptr) return "(no table row)";
  const dbStoredField* fields = dbStoredFields(row);
  // Array elements and structure members are entries of their own, named like "discounts[]" or
  // "poDate.stamp". The map lets the parent column find them by name.
  std::map<std::string, const dbStoredField*> byName;
  for (std::uint32_t i = 0; i < row->fields.count; i++) {
    byName[dbStoredText(&fields[i], fields[i].name)] = &fields[i];
  }
  std::ostringstream out;
  for (std::uint32_t i = 0; i < row->fields.count; i++) {
    const dbStoredField& f = fields[i];
    std::string name = dbStoredText(&f, f.name);
    // Component entries are not printed; the parent's text already accounts for them.
    if (name.find_first_of(".[") != std::string::npos) continue;
    if (out.tellp() > 0) out << ' ';
    out << name << ':';
    bool tree = f.tTree != 0;
    if (f.type == dbFieldDescriptor::tpReference) {
      out << "ref(" << dbStoredText(&f, f.tableName) << ')';
    } else if (f.type == dbFieldDescriptor::tpArray) {
      // The element entry tells what the array holds: "discounts" looks up "discounts[]" and, if
      // that is a reference, prints refs(ProductDiscount).
      auto element = byName.find(name + "[]");
      if (element == byName.end()) {
        out << "array(?)";
      } else if (element->second->type == dbFieldDescriptor::tpReference) {
        out << "refs(" << dbStoredText(element->second, element->second->tableName) << ')';
      } else if (element->second->type == dbFieldDescriptor::tpInt1) {
        out << "bytes";
      } else {
        out << "array(" << kindName(element->second->type) << ')';
      }
    } else if (f.type == dbFieldDescriptor::tpStructure) {
      // A structure counts as a date when it has a member called stamp. A tree index on that
      // member is shown on the parent, since the member's own entry is skipped and the index would
      // otherwise be lost.
      auto stamp = byName.find(name + ".stamp");
      out << (stamp != byName.end() ? "date" : "struct");
      if (stamp != byName.end() && stamp->second->tTree != 0) tree = true;
    } else {
      out << kindName(f.type);
    }
    if (f.hashTable != 0) out << '#';
    if (tree) out << '^';
  }
  return out.str();
}

namespace {

// The stored layouts of the tables whose counts moved from int2 to int4.
std::string expectedLayout(const std::string& table, int layout) {
  std::string counts;
  if (table == "BranchInfo") {
    // The counts change type in four stages: 601 holds the int2 columns beside int4 ones with a 4
    // suffix, 602 has dropped the int2 ones, 603 adds int4 columns under the plain names, and the
    // last keeps only those. Added columns go to the end, so the order of the text matters.
    switch (layout) {
      case 601:
        return "branch:ref(Branch) bound:int2 quantity:int2 price:real4 monthSale:int2 bound4:int4 quantity4:int4 "
               "monthSale4:int4";
      case 602:
        return "branch:ref(Branch) price:real4 bound4:int4 quantity4:int4 monthSale4:int4";
      case 603:
        return "branch:ref(Branch) price:real4 bound4:int4 quantity4:int4 monthSale4:int4 bound:int4 quantity:int4 "
               "monthSale:int4";
      default:
        return "branch:ref(Branch) price:real4 bound:int4 quantity:int4 monthSale:int4";
    }
  }
  if (table == "PurchaseItem") {
    switch (layout) {
      case 601:
        return "price:real4 quantity:int2 product:ref(Product) remark:string quantity4:int4";
      case 602:
        return "price:real4 product:ref(Product) remark:string quantity4:int4";
      case 603:
        return "price:real4 product:ref(Product) remark:string quantity4:int4 quantity:int4";
      default:
        return "price:real4 product:ref(Product) remark:string quantity:int4";
    }
  }
  if (table == "ProductDiscount") {
    switch (layout) {
      case 601:
        return "quantity:int2 price:real4 quantity4:int4";
      case 602:
        return "price:real4 quantity4:int4";
      case 603:
        return "price:real4 quantity4:int4 quantity:int4";
      default:
        return "price:real4 quantity:int4";
    }
  }
  if (table == "ProductDeduce") {
    switch (layout) {
      case 601:
        return "quantity:int2 product:ref(Product) quantity4:int4";
      case 602:
        return "product:ref(Product) quantity4:int4";
      case 603:
        return "product:ref(Product) quantity4:int4 quantity:int4";
      default:
        return "product:ref(Product) quantity:int4";
    }
  }
  // Product: the int2 counts of 601 stood in the middle of the list.
  const bool int2 = layout == 601;
  // Reached for any table name not matched above, so Product needs no test of its own.
  std::string s =
      "barcode:string# category:ref(ProductCategory) id:string# name:string description1:string description2:string "
      "purchaseCost:real4 commission:real4 averageCost:real8";
  if (int2) s += " quantity:int2";
  s += " employee:ref(Employee) branchInfos:refs(BranchInfo) printBarcode:bool oid:int4# version:int1 lastUpdate:date "
       "noStock:bool canSale:bool";
  if (int2) s += " purchase:int2";
  s += " poEmployee:ref(Employee) poDate:date supplier:ref(Supplier)";
  if (int2) s += " miniOrder:int2";
  s += " lowestSupplier:ref(Supplier) lowestCost:real4 weight:real4 hasPhoto:bool brand:ref(ProductBrand) "
       "discounts:refs(ProductDiscount) printer:string printers:refs(ProductPrinter) printBar:bool "
       "packagePrice:real4 uniName:bytes deduces:refs(ProductDeduce) productColor:int4 noMobile:bool "
       "printReceipt:bool stopped:bool prices:refs(ProductCategoryOptionPrice) rName:string";
  switch (layout) {
    // 601 and 602 share this tail; they differ only in the int2 columns already placed in the
    // middle.
    case 601:
    case 602:
      return s + " quantity4:int4 purchase4:int4 miniOrder4:int4";
    case 603:
      return s + " quantity4:int4 purchase4:int4 miniOrder4:int4 quantity:int4 purchase:int4 miniOrder:int4";
    default:
      return s + " quantity:int4 purchase:int4 miniOrder:int4";
  }
}

// The counts each build leaves: negative, beyond int2, and so on. Each
// count of the fixture is base + its own offset.
std::int32_t countBase(int layout) {
  // With offsets 0 to 5, 601 writes -5 to 0, which fits its int2 columns. 40000 is above the int2
  // maximum of 32767 and -70000 is below the minimum of -32768, so a count narrowed on the way
  // would not compare equal.
  switch (layout) {
    case 601:
      return -5;
    case 602:
      return 40000;
    case 603:
      return -70000;
    default:
      return 0;
  }
}

// Carries the layout number and the error text through one step. It opens no transaction itself;
// both create() and checkAndMove() work inside the one runLayoutStep has begun.
class Step {
 public:
  explicit Step(int layout) : layout_(layout) {}

  // Inserts referenced rows before the rows that point to them, because the reference comes from
  // insert(). It does not look for existing rows, so the file must start without the fixture.
  void create() {
    Branch north;
    north.name = "North";
    north.id = "101";
    dbReference<Branch> branch = insert(north);

    // A second product, so that the deduce row has something to refer to other than the product
    // that owns it.
    Product flour;
    flour.barcode = "F-1";
    flour.name = "Flour";
    dbReference<Product> flourRef = insert(flour);

    BranchInfo info;
    info.branch = branch;
    info.price = 12.5f;
    ProductDiscount discount;
    discount.price = 11.0f;
    ProductDeduce deduce;
    deduce.product = flourRef;
    const std::int32_t base = countBase(layout_);
    setCounts(info, discount, deduce, base);

    Product bread;
    bread.barcode = "B-1";
    bread.id = "1001";
    bread.name = "Bread";
    bread.averageCost = 2.5;
    bread.branchInfos.append(insert(info));
    bread.discounts.append(insert(discount));
    bread.deduces.append(insert(deduce));
    bread.quantity = base;
    bread.purchase = base + 1;
    bread.miniOrder = base + 2;
    dbReference<Product> breadRef = insert(bread);

    PurchaseItem item;
    item.price = 9.5f;
    item.product = breadRef;
    item.remark = "rush";
    item.quantity = base + 5;
    Purchase order;
    order.id = 10000;
    order.items.append(insert(item));
    insert(order);
  }

  // Finds what the previous build left and, unless this is the last build,
  // leaves counts of this one.
  void checkAndMove() {
    // Layout 603, for example, expects the 40000 series from 602 and leaves the -70000 series for
    // 604.
    const std::int32_t was = countBase(layout_ - 1);
    const std::int32_t next = countBase(layout_);
    // 604 is the end of the chain and only reads.
    const bool move = layout_ != 604;

    dbCursor<Product> products(dbCursorForUpdate);
    Product* bread = nullptr;
    dbReference<Product> flourRef;
    for (Product* p = products.selectAll() ? products.current() : nullptr; p != nullptr; p = products.next()) {
      if (std::strcmp(p->barcode, "F-1") == 0) flourRef = products.currentRef();
    }
    // A second pass over the same cursor, stopped at the match so that the cursor stays on bread.
    // currentRef() and update() below act on the current row, so finding flour has to come first.
    for (Product* p = products.selectAll() ? products.current() : nullptr; p != nullptr; p = products.next()) {
      if (std::strcmp(p->barcode, "B-1") == 0) {
        bread = p;
        break;
      }
    }
    if (bread == nullptr || flourRef.isNull()) {
      errors_ << "the products are gone\n";
      return;
    }
    expect("Product.quantity", bread->quantity, was);
    expect("Product.purchase", bread->purchase, was + 1);
    expect("Product.miniOrder", bread->miniOrder, was + 2);
    expect("Product.averageCost", bread->averageCost == 2.5, true);
    expect("Product.id", std::strcmp(bread->id, "1001") == 0, true);
    expect("Product.name", std::strcmp(bread->name, "Bread") == 0, true);
    // create() sets neither productColor nor canSale, so these two checks rely on what a new
    // Product starts with. As a signed 32-bit number the constant is -2147483633.
    expect("Product.productColor", bread->productColor, static_cast<std::int32_t>(0x8000000Fu));
    expect("Product.canSale", bread->canSale, true);
    expect("Product.branchInfos", bread->branchInfos.length(), 1u);
    expect("Product.discounts", bread->discounts.length(), 1u);
    expect("Product.deduces", bread->deduces.length(), 1u);
    // Stops before indexing arrays whose length may not be 1. The stream also holds layout
    // mismatches from runLayoutStep, so one of those ends the step here too, before any row is
    // updated.
    if (errors_.tellp() > 0) return;
    dbReference<BranchInfo> infoRef = bread->branchInfos[0];
    dbReference<ProductDiscount> discountRef = bread->discounts[0];
    dbReference<ProductDeduce> deduceRef = bread->deduces[0];
    dbReference<Product> breadRef = products.currentRef();
    if (move) {
      bread->quantity = next;
      bread->purchase = next + 1;
      bread->miniOrder = next + 2;
      products.update();
    }

    dbCursor<BranchInfo> infos(dbCursorForUpdate);
    BranchInfo* info = infos.at(infoRef);
    dbCursor<Branch> branches;
    Branch* north = branches.at(info->branch);
    expect("BranchInfo.branch", std::strcmp(north->name, "North") == 0, true);
    expect("BranchInfo.price", info->price == 12.5f, true);
    dbCursor<ProductDiscount> discounts(dbCursorForUpdate);
    ProductDiscount* discount = discounts.at(discountRef);
    expect("ProductDiscount.price", discount->price == 11.0f, true);
    dbCursor<ProductDeduce> deduces(dbCursorForUpdate);
    ProductDeduce* deduce = deduces.at(deduceRef);
    expect("ProductDeduce.product", deduce->product == flourRef, true);
    // The offsets 0 to 4 mirror setCounts. These checks must come before the call below, which
    // overwrites the same records in place.
    expect("BranchInfo.quantity", info->quantity, was);
    expect("BranchInfo.bound", info->bound, was + 1);
    expect("BranchInfo.monthSale", info->monthSale, was + 2);
    expect("ProductDiscount.quantity", discount->quantity, was + 3);
    expect("ProductDeduce.quantity", deduce->quantity, was + 4);
    if (move) {
      setCounts(*info, *discount, *deduce, next);
      infos.update();
      discounts.update();
      deduces.update();
    }

    dbCursor<Purchase> orders;
    // Exactly one order with one item is expected, so a duplicated fixture is reported as well as
    // a lost one.
    Purchase* order = orders.selectAll() == 1 ? orders.current() : nullptr;
    if (order == nullptr || order->items.length() != 1) {
      errors_ << "the purchase order is gone\n";
      return;
    }
    expect("Purchase.id", order->id, 10000);
    dbCursor<PurchaseItem> items(dbCursorForUpdate);
    PurchaseItem* item = items.at(order->items[0]);
    expect("PurchaseItem.quantity", item->quantity, was + 5);
    expect("PurchaseItem.price", item->price == 9.5f, true);
    expect("PurchaseItem.product", item->product == breadRef, true);
    expect("PurchaseItem.remark", std::strcmp(item->remark, "rush") == 0, true);
    if (move) {
      // Offset 5 belongs to the purchase item, which setCounts does not cover; create() uses the
      // same offset.
      item->quantity = next + 5;
      items.update();
    }
  }

  // Converts the expected value to the type of the actual one before comparing. A mismatch is only
  // recorded, so the caller goes on and one run can report several.
  template <class T, class U>
  void expect(const char* what, T actual, U expected) {
    if (actual != static_cast<T>(expected)) {
      errors_ << "build " << layout_ << ": " << what << " is " << actual << ", expected " << expected << '\n';
    }
  }
  // Public because runLayoutStep adds layout mismatches to it and returns its text.
  std::ostringstream errors_;

 private:
  // Shared by create() and checkAndMove() so both write the same pattern. Base 40000 gives
  // quantity 40000, bound 40001, monthSale 40002, discount 40003 and deduce 40004; distinct values
  // reveal columns that were swapped.
  static void setCounts(BranchInfo& info, ProductDiscount& discount, ProductDeduce& deduce, std::int32_t base) {
    info.quantity = base;
    info.bound = base + 1;
    info.monthSale = base + 2;
    discount.quantity = base + 3;
    deduce.quantity = base + 4;
  }

  int layout_;
};

}  // namespace

std::string runLayoutStep(const std::string& folder, const std::string& file) {
  const int layout = schemaLayout();
  auto standIns = standInsForMissingTables();
  ostixDatabase db;
  db.directory = folder;
  if (!db.open("history", file.c_str())) return "build " + std::to_string(layout) + ": the database does not open\n";
  Step step(layout);
  db.beginTransaction(dbDatabase::dbExclusiveLock);
  // Compared before any fixture row is touched, so the text shows the columns as they stand right
  // after opening.
  for (const dbTableDescriptor* table : {&BranchInfo::dbDescriptor, &PurchaseItem::dbDescriptor, &Product::dbDescriptor,
                                         &ProductDiscount::dbDescriptor, &ProductDeduce::dbDescriptor}) {
    std::string stored = storedLayout(db, *table);
    std::string expected = expectedLayout(table->name, layout);
    if (stored != expected) {
      step.errors_ << "build " << layout << " stores " << table->name << " as\n  " << stored << "\nexpected\n  "
                   << expected << '\n';
    }
  }
  if (layout == 601) {
    step.create();
  } else {
    step.checkAndMove();
  }
  // Reached whether or not errors were collected, so updates made by checkAndMove() are kept even
  // when a later check failed.
  db.commit();
  db.close();
  return step.errors_.str();
}

}  // namespace decl_a
