// What the documents that move goods or money give back, over a real server
// on a loopback port: a sale withdrawn and restored, goods received, a
// transfer and a stock adjustment voided, an expense and a cash entry taken
// back; each leaves every stock count, on-order quantity, average cost,
// branch cash and customer figure exactly as it was before it. A voided
// document stays voided.
//
// The amounts are ones a double and a float hold exactly, and the averages
// they make too, so any difference is a fault, not a rounding.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/expense_category.h"
#include "schema/goods_received.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "server/protocol/commands/tests/link_fixture.h"

namespace {

using namespace staff_testing;

std::string done() { return status(STATUS_DONE); }
std::string refused() { return status(STATUS_REFUSED); }

// Request bytes in the server's own wire orders.
class Bytes {
 public:
  template <class T>
  Bytes& record(const T& r) {
    writeRecord(r, con_);
    return *this;
  }
  template <class T>
  Bytes& value(T v) {
    putValue(con_, v);
    return *this;
  }
  Bytes& string(const char* s) {
    putString(con_, s);
    return *this;
  }
  std::string str() const { return std::string(con_.sendBuffer.get(), con_.sendLength); }

 private:
  WWWconnection con_;
};

struct Sold {
  std::int32_t product;
  std::int32_t quantity;
  float price;
};

class RecordEffects : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    if (HasFatalFailure()) return;
    inDatabase([&] {
      SystemOption options;
      options.allowNegative = false;
      insert(options);
      shop = branchOid;
      dbCursor<Branch> branches(dbCursorForUpdate);
      branches.at(dbReference<Branch>(static_cast<oid_t>(shop)))->cash = 100.0;
      branches.update();
      Branch second;
      second.name = "分店";
      annex = insertRecord(db, second);
      PaymentMethod cash;
      cash.name = "現金";
      cash.cash = true;
      cashPay = insertRecord(db, cash);
      PaymentMethod card;
      card.name = "信用卡";
      cardPay = insertRecord(db, card);
      SOCategory dineIn;
      dineIn.name = "內用";
      insertRecord(db, dineIn);
      CustomerCategory members;
      members.name = "會員";
      Customer c;
      c.category = dbReference<CustomerCategory>(static_cast<oid_t>(insertRecord(db, members)));
      c.balance = 50.0f;
      c.markLeft = 7.0f;
      c.couponLeft = 100.0f;
      customer = insertRecord(db, c);
      ProductCoupon tier;  // a point for every 10 sold
      tier.price = 10.0f;
      tier.coupon = 1.0f;
      ProductCategory food;
      food.name = "食品";
      food.coupons.append(insert(tier));
      category = insertRecord(db, food);
      Supplier s;
      s.name = "供應商";
      supplier = insertRecord(db, s);
      ExpenseCategory petty;
      petty.name = "雜費";
      petty.cash = true;
      pettyCash = insertRecord(db, petty);
      ExpenseCategory invoiced;
      invoiced.name = "月結";
      onAccount = insertRecord(db, invoiced);

      flour = product("麵粉", 100, 0, 3.0);
      bread = product("麵包", 10, 0, 10.0);
      addComponent(bread, flour, 2);
      tea = product("奶茶", 20, 4, 4.0);
      set = product("套餐", 0, 0, 0.0, true);
      addComponent(set, flour, 1);
      fresh = product("新貨", 6, 0, 0.0);  // no average yet
      dbCursor<Product> products(dbCursorForUpdate);
      products.at(dbReference<Product>(static_cast<oid_t>(fresh)))->purchaseCost = 5.0f;
      products.update();
    });
  }

  // A product of the food category with a stock line in each branch.
  std::int32_t product(const char* name, std::int32_t atShop, std::int32_t atAnnex, double averageCost,
                       bool noStock = false) {
    Product p;
    p.name = name;
    p.barcode = name;
    p.category = dbReference<ProductCategory>(static_cast<oid_t>(category));
    p.averageCost = averageCost;
    p.noStock = noStock;
    p.quantity = atShop + atAnnex;
    for (auto [branch, quantity] : {std::pair{shop, atShop}, std::pair{annex, atAnnex}}) {
      BranchInfo line;
      line.branch = dbReference<Branch>(static_cast<oid_t>(branch));
      line.quantity = quantity;
      p.branchInfos.append(insert(line));
    }
    return insertRecord(db, p);
  }
  void addComponent(std::int32_t parent, std::int32_t component, std::int32_t units) {
    ProductDeduce d;
    d.product = dbReference<Product>(static_cast<oid_t>(component));
    d.quantity = units;
    const dbReference<ProductDeduce> line = insert(d);
    dbCursor<Product> products(dbCursorForUpdate);
    products.at(dbReference<Product>(static_cast<oid_t>(parent)))->deduces.append(line);
    products.update();
  }

  std::string remove(const char* name, std::int32_t oid) {
    return ask(bytesOf<std::int32_t>(REMOVE) + frame(text(name) + bytesOf(oid)));
  }
  std::string update(const char* name, std::int32_t oid, const std::string& rest) {
    return ask(updateRequest(name, oid, rest));
  }
  // INSERT whose reply begins with the new object id; 0 when refused.
  std::int32_t inserted(const char* name, const std::string& rest) {
    const std::int32_t id = askForInt(insertRequest(name, rest));
    EXPECT_GT(id, 0) << name;
    return id > 0 ? id : 0;
  }

  // A sale at the shop, paid in cash (and by card for a customer, who also
  // charges 30 to the account, pays 10 off it, redeems 2 points and spends
  // 5 of stored value for 20 more).
  std::int32_t sell(const std::vector<Sold>& lines, bool toCustomer = false) {
    SO order;
    order.transDate = dbDateTime::current();
    order.branch = dbReference<Branch>(shop);
    order.payment = dbReference<PaymentMethod>(cashPay);
    float total = 0;
    for (const Sold& l : lines) total += static_cast<float>(l.quantity) * l.price;
    order.receive1 = total;
    if (toCustomer) {
      order.customer = dbReference<Customer>(customer);
      order.payment2 = dbReference<PaymentMethod>(cardPay);
      order.receive1 = 8.0f;
      order.receive2 = 4.0f;
      order.ar = 30.0f;
      order.pay = 10.0f;
      order.markUse = 2.0f;
      order.couponUse = 5.0f;
      order.couponValue = 20.0f;
    }
    Bytes request;
    request.record(order).value(static_cast<std::int32_t>(lines.size()));
    for (const Sold& l : lines) {
      SItem item;
      item.product = dbReference<Product>(l.product);
      item.quantity = l.quantity;
      item.price = l.price;
      item.fee = l.price;
      request.record(item).value(std::int32_t{0});
    }
    if (toCustomer) request.string("常客");
    return inserted("SO", request.str());
  }
  std::int32_t receive(std::int32_t productOid, std::int32_t quantity, float price) {
    PO note;
    note.branch = dbReference<Branch>(shop);
    note.supplier = dbReference<Supplier>(supplier);
    PItem line;
    line.product = dbReference<Product>(productOid);
    line.quantity = quantity;
    line.price = price;
    return inserted("PO", Bytes().record(note).value(std::int32_t{1}).record(line).str());
  }
  std::int32_t transfer(std::int32_t productOid, std::int32_t quantity) {
    Shift note;
    note.from = dbReference<Branch>(shop);
    note.to = dbReference<Branch>(annex);
    ShItem line;
    line.product = dbReference<Product>(productOid);
    line.quantity = quantity;
    return inserted("Shift", Bytes().record(note).value(std::int32_t{1}).record(line).str());
  }
  std::int32_t adjust(std::int32_t productOid, std::int32_t quantity) {
    Stock s;
    s.branch = dbReference<Branch>(shop);
    s.product = dbReference<Product>(productOid);
    s.quantity = quantity;
    return inserted("Stock", Bytes().record(s).str());
  }
  std::int32_t spend(std::int32_t expenseCategory, float amount) {
    Expense e;
    e.branch = dbReference<Branch>(shop);
    e.category = dbReference<ExpenseCategory>(expenseCategory);
    e.amount = amount;
    return inserted("Expense", Bytes().record(e).str());
  }
  // The stored record as a terminal holds it, changed by `edit`, in the wire order.
  template <class T, class F>
  std::string copyOf(std::int32_t oid, F edit) {
    // The cursor's own copy of the record: nothing is written.
    return read<T>(oid, [&](T& copy) {
      edit(copy);
      return Bytes().record(copy).str();
    });
  }
  // Every figure the documents move: each product's stock, on-order
  // quantity and average cost with its stock lines and 30-day sales, each
  // branch's cash, each customer's account. Doubles in full.
  std::string figures() {
    return inDatabase([&] { return figuresNow(); });
  }
  std::string figuresNow() {
    std::ostringstream s;
    s.precision(17);
    dbCursor<Product> products;
    dbCursor<BranchInfo> lines;
    for (const Product* p = products.selectAll() != 0 ? products.current() : nullptr; p != nullptr;
         p = products.next()) {
      s << p->name << ": stock " << p->quantity << ", on order " << p->purchase << ", average " << p->averageCost;
      for (std::size_t i = 0; i < p->branchInfos.length(); i++) {
        const BranchInfo* l = lines.at(p->branchInfos[i]);
        s << " [" << l->quantity << " sold " << l->monthSale << "]";
      }
      s << "\n";
    }
    dbCursor<Branch> branches;
    for (const Branch* b = branches.selectAll() != 0 ? branches.current() : nullptr; b != nullptr;
         b = branches.next()) {
      s << b->name << ": cash " << b->cash << "\n";
    }
    dbCursor<Customer> customers;
    for (const Customer* c = customers.selectAll() != 0 ? customers.current() : nullptr; c != nullptr;
         c = customers.next()) {
      s << "customer: balance " << c->balance << ", points " << c->markLeft << ", stored " << c->couponLeft << "\n";
    }
    return s.str();
  }
  double averageOf(std::int32_t productOid) {
    return read<Product>(productOid, [](Product& p) { return p.averageCost; });
  }
  std::int32_t stockAtShop(std::int32_t productOid) {
    return read<Product>(productOid, [](Product& p) {
      dbCursor<BranchInfo> lines;
      return lines.at(p.branchInfos[0])->quantity;
    });
  }
  double cashAtShop() { return cashOf(shop); }

  std::int32_t shop = 0, annex = 0, cashPay = 0, cardPay = 0, customer = 0, category = 0, supplier = 0,
               pettyCash = 0, onAccount = 0, flour = 0, bread = 0, tea = 0, set = 0, fresh = 0;
};

// ---- the five sequences ------------------------------------------------------------------

// Bread (10 at 10.0) is made of 2 flour at 3.0: its line costs 16.0, of
// which 10.0 is the bread's own.
TEST_F(RecordEffects, WithdrawingAndRestoringASaleOfAProductMadeOfComponentsKeepsItsAverage) {
  const std::string before = figures();
  const std::int32_t order = sell({{bread, 1, 25.0f}});
  ASSERT_GT(order, 0);
  const std::string sold = figures();
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    ASSERT_EQ(remove("SO", order), done());
    EXPECT_EQ(averageOf(bread), 10.0);
    EXPECT_EQ(figures(), before);
    ASSERT_EQ(remove("SO_RESTORE", order), done());
    EXPECT_EQ(figures(), sold);
  }
}

// Receive 5 (stock 20 -> 25), void (20): neither the copy the terminal read
// before the void nor one read after it brings the note back, and the note
// is not voided a second time.
TEST_F(RecordEffects, AVoidedGoodsReceivedNoteStaysVoided) {
  const std::int32_t note = receive(tea, 5, 4.0f);
  ASSERT_GT(note, 0);
  ASSERT_EQ(stockAtShop(tea), 25);
  const std::string readBefore = copyOf<PO>(note, [](PO& n) { n.remark = "copy"; });
  ASSERT_EQ(remove("PO", note), done());
  EXPECT_EQ(stockAtShop(tea), 20);
  const std::string voided = figures();

  EXPECT_EQ(update("PO", note, readBefore), bytesOf<std::int32_t>(STATUS_CONFLICT));
  EXPECT_EQ(update("PO", note, copyOf<PO>(note, [](PO& n) { n.cancel = false; })), refused());
  EXPECT_TRUE(read<PO>(note, [](const PO& n) { return n.cancel; }));
  EXPECT_EQ(remove("PO", note), refused());
  EXPECT_EQ(stockAtShop(tea), 20);
  EXPECT_EQ(figures(), voided);
}

// Stock 10, sell 1, void: the withdrawn order takes no lines (their stock
// would be taken again by the restore); restored, it takes them: 7.
TEST_F(RecordEffects, AWithdrawnOrderTakesNoLinesUntilItIsRestored) {
  const std::int32_t juice = inDatabase([&] { return product("果汁", 10, 0, 4.0); });
  auto twoMore = [&] {
    SItem line;
    line.product = dbReference<Product>(juice);
    line.quantity = 2;
    line.price = 4.0f;
    return Bytes().value(std::int32_t{1}).record(line).value(std::int32_t{0}).str();
  };

  const std::int32_t order = sell({{juice, 1, 4.0f}});
  ASSERT_GT(order, 0);
  const std::string readBefore = copyOf<SO>(order, [](SO&) {});
  ASSERT_EQ(remove("SO", order), done());
  const std::string withdrawn = figures();
  EXPECT_EQ(update("SOItem", order, twoMore()), refused() + text("無法更改銷售單"));
  EXPECT_EQ(figures(), withdrawn);

  ASSERT_EQ(remove("SO_RESTORE", order), done());
  EXPECT_EQ(stockAtShop(juice), 9);
  EXPECT_EQ(update("SOItem", order, twoMore()), done());
  EXPECT_EQ(stockAtShop(juice), 7);
  // The copy read before the withdrawal is stale: the withdrawal and the
  // restore each raised the version.
  const std::string restored = figures();
  EXPECT_EQ(update("SO", order, readBefore + bytesOf<std::int32_t>(0)),
            refused() + text("此單已被更改了, 不能執行此功能."));
  EXPECT_EQ(figures(), restored);
}

TEST_F(RecordEffects, VoidingAReceiptPutsBackOnOrderOnlyWhatItTookOff) {
  struct Case {
    std::int32_t onOrder, received, afterReceipt;
  };
  for (const Case& c : {Case{0, 5, 0}, Case{3, 5, 0}, Case{12, 5, 7}}) {
    SCOPED_TRACE(c.onOrder);
    change<Product>(tea, [&](Product& p) { p.purchase = c.onOrder; });
    const std::int32_t note = receive(tea, c.received, 4.0f);
    ASSERT_GT(note, 0);
    EXPECT_EQ(read<Product>(tea, [](const Product& p) { return p.purchase; }), c.afterReceipt);
    ASSERT_EQ(remove("PO", note), done());
    EXPECT_EQ(read<Product>(tea, [](const Product& p) { return p.purchase; }), c.onOrder);
  }
}

// A 50 expense in a cash category (cash 100 -> 50), the category's cash
// switch turned off, the expense removed: 100. And the other way round.
TEST_F(RecordEffects, AnExpenseIsTakenBackAsItWasSpentWhateverItsCategorySaysNow) {
  struct Case {
    std::int32_t category;
    double afterSpending;
  };
  for (const Case& c : {Case{pettyCash, 50.0}, Case{onAccount, 100.0}}) {
    SCOPED_TRACE(c.category);
    const std::int32_t spent = spend(c.category, 50.0f);
    ASSERT_GT(spent, 0);
    EXPECT_EQ(cashAtShop(), c.afterSpending);
    EXPECT_EQ(update("ExpenseCategory", c.category,
                     copyOf<ExpenseCategory>(c.category, [](ExpenseCategory& x) { x.cash = !x.cash; })),
              done());
    EXPECT_EQ(remove("Expense", spent), done());
    EXPECT_EQ(cashAtShop(), 100.0);
  }
}

// ---- every document back to where it started ---------------------------------------------

TEST_F(RecordEffects, EveryDocumentTakenBackLeavesEveryFigureAsItWas) {
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  auto voided = [&](const char* name, std::int32_t oid) {
    ASSERT_GT(oid, 0);
    EXPECT_EQ(remove(name, oid), done());
  };
  auto soldAndTakenBack = [&](const std::vector<Sold>& lines, bool toCustomer) {
    const std::int32_t order = sell(lines, toCustomer);
    ASSERT_GT(order, 0);
    EXPECT_EQ(remove("SO", order), done());
    EXPECT_EQ(remove("SO_RESTORE", order), done());
    EXPECT_EQ(remove("SO", order), done());
  };
  const Case cases[] = {
      {"sale of a plain product", [&] { soldAndTakenBack({{tea, 3, 5.0f}}, false); }},
      {"sale of a product made of components", [&] { soldAndTakenBack({{bread, 2, 25.0f}}, false); }},
      {"sale of a set that keeps no stock, made of components", [&] { soldAndTakenBack({{set, 2, 30.0f}}, true); }},
      {"sale of all three to a customer",
       [&] { soldAndTakenBack({{tea, 1, 5.0f}, {bread, 1, 25.0f}, {set, 1, 30.0f}}, true); }},
      {"goods received of a plain product", [&] { voided("PO", receive(tea, 8, 10.0f)); }},
      {"goods received of a product made of components", [&] { voided("PO", receive(bread, 10, 4.0f)); }},
      {"transfer of a plain product", [&] { voided("Shift", transfer(tea, 6)); }},
      {"transfer of a product made of components", [&] { voided("Shift", transfer(bread, 3)); }},
      {"adjustment in", [&] { voided("Stock", adjust(tea, 5)); }},
      {"adjustment out of a product made of components", [&] { voided("Stock", adjust(bread, -3)); }},
      {"adjustments of a product without an average", [&] {
         voided("Stock", adjust(fresh, 4));
         voided("Stock", adjust(fresh, -2));
       }},
      {"expense paid in cash", [&] { voided("Expense", spend(pettyCash, 12.5f)); }},
      {"expense on account", [&] { voided("Expense", spend(onAccount, 12.5f)); }},
      {"cash entry put in, changed, removed",
       [&] {
         Cash entry;
         entry.branch = dbReference<Branch>(shop);
         entry.amount = 25.5f;
         const std::int32_t oid = inserted("Cash", Bytes().record(entry).str());
         ASSERT_GT(oid, 0);
         EXPECT_EQ(update("Cash", oid, copyOf<Cash>(oid, [](Cash& c) { c.amount = -12.25f; })), done());
         EXPECT_EQ(remove("Cash", oid), done());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = figures();
    c.run();
    EXPECT_EQ(figures(), before);
  }
}

}  // namespace
