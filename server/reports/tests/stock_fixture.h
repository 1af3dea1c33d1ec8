#pragma once
// The stock side of the report tests' shop: suppliers, products that keep
// stock with their branch lines, goods-received notes, transfers and stock
// corrections, each stored as its insert command stores it (the record
// rules move the stock).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "schema/goods_received.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "server/reports/tests/report_fixture.h"

namespace report_testing {

class StockFixture : public ReportFixture {
 protected:
  std::int32_t supplier(const char* name) {
    Supplier s;
    s.name = name;
    s.id = name;
    return store(s);
  }
  struct Stocked {
    std::int32_t branch;
    std::int32_t quantity;
    std::int32_t bound = 0;
    std::int32_t monthSale = 0;
  };
  struct StockProduct {
    const char* name;
    std::int32_t category;
    std::vector<Stocked> lines = {};
    std::int32_t supplier = 0;
    double averageCost = 0;
    std::int32_t purchase = 0;
    std::int32_t miniOrder = 0;
    std::int32_t poEmployee = 0;
    std::int64_t poDate = 0;
    const char* barcode = nullptr;  // null: the name
    bool keepsStock = true;         // false: sales leave the lines as they are
  };
  // A product that keeps stock; its total is the sum of its lines.
  std::int32_t stockProduct(const StockProduct& s) {
    return inDatabase([&] {
      Product p;
      p.name = s.name;
      p.id = s.name;
      p.barcode = s.barcode != nullptr ? s.barcode : s.name;
      p.description1 = "說明";
      p.category = dbReference<ProductCategory>(static_cast<oid_t>(s.category));
      p.noStock = !s.keepsStock;
      p.averageCost = s.averageCost;
      p.purchaseCost = static_cast<float>(s.averageCost);
      p.supplier = dbReference<Supplier>(static_cast<oid_t>(s.supplier));
      p.purchase = s.purchase;
      p.miniOrder = s.miniOrder;
      p.poEmployee = dbReference<Employee>(static_cast<oid_t>(s.poEmployee));
      p.poDate.stamp = static_cast<std::int32_t>(s.poDate);
      for (const Stocked& l : s.lines) {
        BranchInfo line;
        line.branch = dbReference<Branch>(static_cast<oid_t>(l.branch));
        line.quantity = l.quantity;
        line.bound = l.bound;
        line.monthSale = l.monthSale;
        p.quantity += l.quantity;
        p.branchInfos.append(insert(line));
      }
      return insertRecord(db, p);
    });
  }

  struct Moved {
    std::int32_t product;
    std::int32_t quantity;
    float price = 0;
  };
  // A goods-received note: numbered by its rule, then every line takes
  // effect.
  std::int32_t receive(std::int32_t shop, std::int32_t from, std::int64_t at, std::initializer_list<Moved> lines) {
    return inDatabase([&] {
      PO note;
      note.supplier = dbReference<Supplier>(static_cast<oid_t>(from));
      note.branch = dbReference<Branch>(static_cast<oid_t>(shop));
      note.transDate.stamp = static_cast<std::int32_t>(at);
      const std::int32_t oid = insertRecord(db, note);
      EXPECT_GT(oid, 0);
      dbCursor<PO> notes(dbCursorForUpdate);
      PO* stored = notes.at(dbReference<PO>(static_cast<oid_t>(oid)));
      for (const Moved& l : lines) {
        PItem item;
        item.product = dbReference<Product>(static_cast<oid_t>(l.product));
        item.quantity = l.quantity;
        item.price = l.price;
        EXPECT_TRUE(receiveGoodsLine(note, item).done());
        stored->pItems.append(insert(item));
      }
      notes.update();
      return oid;
    });
  }
  // A transfer between two branches.
  std::int32_t transfer(std::int32_t from, std::int32_t to, std::int64_t at, std::initializer_list<Moved> lines) {
    return inDatabase([&] {
      Shift note;
      note.from = dbReference<Branch>(static_cast<oid_t>(from));
      note.to = dbReference<Branch>(static_cast<oid_t>(to));
      note.transDate.stamp = static_cast<std::int32_t>(at);
      std::vector<ShItem> items;
      for (const Moved& l : lines) {
        ShItem item;
        item.product = dbReference<Product>(static_cast<oid_t>(l.product));
        item.quantity = l.quantity;
        items.push_back(item);
        note.items.append(insert(item));
      }
      const std::int32_t oid = insertRecord(db, note);
      EXPECT_GT(oid, 0);
      for (const ShItem& item : items) EXPECT_TRUE(transferStockLine(note, item).done());
      return oid;
    });
  }
  // The product's stock in the branch as stored now (its first line; 0
  // without one) and its average cost.
  std::int32_t stockAt(std::int32_t product, std::int32_t shop) {
    return inDatabase([&] {
      dbCursor<Product> products;
      dbCursor<BranchInfo> lines;
      const BranchInfo* line = findBranchLine(lines, *products.at(dbReference<Product>(static_cast<oid_t>(product))),
                                              static_cast<oid_t>(shop));
      return line != nullptr ? line->quantity : 0;
    });
  }
  double averageCostOf(std::int32_t product) {
    return read<Product>(product, [](Product& p) { return p.averageCost; });
  }
  std::int32_t totalStockOf(std::int32_t product) {
    return read<Product>(product, [](Product& p) { return p.quantity; });
  }
  std::string id(std::int32_t oid) { return std::to_string(oid); }
  std::string productId(std::int32_t product) {
    return read<Product>(product, [](Product& p) { return std::string(p.id); });
  }

  // The default client sees what products cost.
  void seeCosts() {
    change<Employee>(me, [](Employee& e) { e.productCost = true; });
    client = login();
  }

  // A stock correction of a branch.
  std::int32_t adjust(std::int32_t shop, std::int32_t product, std::int32_t quantity, std::int64_t at) {
    Stock s;
    s.product = dbReference<Product>(static_cast<oid_t>(product));
    s.branch = dbReference<Branch>(static_cast<oid_t>(shop));
    s.quantity = quantity;
    s.transDate.stamp = static_cast<std::int32_t>(at);
    return store(s);
  }
};

// A reply read field by field.
class ReplyReader {
 public:
  explicit ReplyReader(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string text() {
    const std::size_t end = bytes_.find('\0', at_);
    if (end == std::string::npos) {
      at_ = bytes_.size();
      return "(no NUL)";
    }
    std::string t = bytes_.substr(at_, end - at_);
    at_ = end + 1;
    return t;
  }
  template <class T>
  T value() {
    T v{};
    if (at_ + sizeof v <= bytes_.size()) std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  bool atEnd() const { return at_ >= bytes_.size(); }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

}  // namespace report_testing
