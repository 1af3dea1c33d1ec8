// The sales-order browser's lists: "SO" (one page of a date range's orders,
// newest first, with a summary over all of them) and "SItem" (every line of
// one order with its list price).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/order_option.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/system_option.h"
#include "server/protocol/lists/list_kit.h"
#include "server/protocol/record_commands.h"

namespace {

// What the browser's search boxes may ask of an order.
const FilterField soFields[] = {
    {"id", "id", FieldKind::integer},
    {"branch", "branch", FieldKind::reference},
    {"customer", "customer", FieldKind::reference},
    {"customer.name", "customer.name", FieldKind::text, "customer"},
    {"customer.id", "customer.id", FieldKind::text, "customer"},
    {"remark", "remark", FieldKind::text},
    {"init", "init", FieldKind::text},
    {"count", "count", FieldKind::integer},
    {"items[].product.name", "items[i].product.name", FieldKind::text, "items[i].product"},
    {"items[].product.barcode", "items[i].product.barcode", FieldKind::text, "items[i].product"},
    {"receive1", "receive1", FieldKind::real},
    {"receive2", "receive2", FieldKind::real},
    {"receive3", "receive3", FieldKind::real},
    {"payment", "payment", FieldKind::reference},
    {"payment2", "payment2", FieldKind::reference},
    {"payment3", "payment3", FieldKind::reference},
    {"soCategory", "soCategory", FieldKind::reference},
    {"cancel", "cancel", FieldKind::boolean},
    {"couponUse", "couponUse", FieldKind::real},
};
const FilterVocabulary soFilter{soFields};

struct LineSums {
  double quantity = 0;
  double amount = 0;  // quantity x price over the lines
};

LineSums lineSums(const SO& order, dbCursor<SItem>& lines) {
  LineSums s;
  for (std::size_t i = 0; i < order.items.length(); ++i) {
    const SItem* line = lines.at(order.items[i]);
    s.quantity += line->quantity;
    s.amount += static_cast<double>(line->quantity) * line->price;
  }
  return s;
}

bool isZero(float amount) { return amountsEqual(amount, 0); }

// The integer a whole-number text reads as; anything else is an error of
// the request.
std::int64_t wholeNumber(const std::string& text) {
  std::int64_t n = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    throw std::runtime_error("'" + text + "' is not a valid integer value");
  }
  return n;
}

// The track letters and the number as 8 digits; "-" first for a credit note.
std::string invoiceNumberText(const char* init, std::int32_t count) {
  std::int64_t n = count;
  std::string text;
  if (n < 0) {
    text = "-";
    n = -n;
  }
  std::string digits = std::to_string(n);
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
  return text + init + digits;
}

void listSalesOrders(WWWconnection& con) {
  const DatedPage page = readDatedPage(con);
  // An order number asked for on its own ignores the date range.
  const bool byNumber = page.filter.substr(0, 3) == "id=";
  ListFilter filter(page.filter, soFilter, byNumber ? FilterPlace::whole : FilterPlace::appended);
  dbQuery q;
  if (!byNumber) q.appendSubexpression(dbDateTime::betweenCondition("transDate", page.from, page.to));
  filter.addCondition(q);
  if (!byNumber) {
    q.add(" order by ");
    dbDateTime::descOrder(q, "transDate");
    q.add(",id desc");
  }
  ostixCursor<SO> orders;
  const std::int32_t count = selectListed(orders, q, filter);
  putValue(con, count);
  if (count <= std::max(page.start, 0)) return;

  dbCursor<SItem> lines;
  double totalQuantity = 0;
  double totalAmount = 0;
  forEachSelected(orders, [&](SO& o) {
    const LineSums s = lineSums(o, lines);
    totalQuantity += s.quantity;
    totalAmount += s.amount + o.pay + o.totalFee + o.couponBuy;
  });
  putText(con, "總數量: " + formatAmount(totalQuantity, true) + "   總金額: " + formatAmount(totalAmount, false));

  ostixCursor<Branch> branches;
  ostixCursor<Customer> customers;
  ostixCursor<Employee> employees;
  dbCursor<PaymentMethod> payments;
  dbCursor<SOCategory> categories;
  writePage(orders, page.start, [&](SO& o) {
    putOidText(con, orders.currentId());
    putValue(con, o.transDate.stamp);
    const Branch* branch = branches.at(o.branch);
    putText(con, std::string(branch != nullptr ? branch->so : "") + std::to_string(o.id));
    const Customer* customer = o.customer.isNull() ? nullptr : customers.at(o.customer);
    putString(con, customer != nullptr ? customer->name : "街客");
    putFlagText(con, o.cancel);
    const Employee* employee = o.employee.isNull() ? nullptr : employees.at(o.employee);
    putString(con, employee != nullptr ? employee->name : "NA");
    const dbReference<PaymentMethod>* paidWith = !isZero(o.receive1)   ? &o.payment
                                                 : !isZero(o.receive2) ? &o.payment2
                                                 : !isZero(o.receive3) ? &o.payment3
                                                                       : nullptr;
    putString(con, paidWith != nullptr ? payments.at(*paidWith)->name : "其他付款");
    putString(con, categories.at(o.soCategory)->name);
    putString(con, o.seatNo);
    putString(con, o.remark);

    const LineSums s = lineSums(o, lines);
    const double amount = s.amount + o.totalFee - o.discountAmount;
    double tax = 0;
    if (o.count != 0) {
      // Prices include 5% tax: the whole amount before tax, the rest is tax.
      const std::int64_t beforeTax = wholeNumber(formatDecimals(amount * 20 / 21, 0));
      tax = std::trunc(amount - static_cast<double>(beforeTax));
    }
    putCompactAmount(con, s.quantity);
    putFullAmount(con, tax);
    putFullAmount(con, amount - tax);
    putFullAmount(con, amount + o.pay + o.couponBuy);
    putText(con, o.count == 0 ? std::string("無") : invoiceNumberText(o.init, o.count));
    putString(con, o.tid);
    putFlagText(con, o.completed);
  });
}

void listSalesOrderLines(WWWconnection& con) {
  std::int32_t oid = getValue<std::int32_t>(con);
  dbQuery byOid;
  byOid = "oid=", oid;
  dbCursor<SO> orders;
  if (orders.select(byOid) == 0) return;
  const SO& order = *orders.current();
  SystemOption options;
  loadSystemOption(options);

  dbCursor<SItem> lines;
  dbCursor<Product> products;
  dbCursor<ProductCategory> categories;
  dbCursor<BranchInfo> branchInfos;
  dbCursor<ProductCategoryOption> lineOptions;
  for (std::size_t i = 0; i < order.items.length(); ++i) {
    const SItem& line = *lines.at(order.items[i]);
    const Product& product = *products.at(line.product);
    const ProductCategory& category = *categories.at(product.category);
    putOidText(con, line.product.getOid());
    putNumberText(con, static_cast<std::int64_t>(i) + 1);
    putString(con, product.name);
    putCompactAmount(con, line.quantity);
    putCompactAmount(con, line.price);
    putText(con, category.noDiscount ? "-" + std::to_string(product.category.getOid()) : std::string("0"));
    putCompactAmount(con, line.fee);
    std::string optionIds;
    for (std::size_t k = 0; k < line.options.length(); ++k) {
      if (k > 0) optionIds += ';';
      optionIds += std::to_string(line.options[k].getOid());
    }

    // The list price: the product's price at the order's branch, with the
    // line's options applied when the shop adds option prices.
    bool found = false;
    double listPrice = 0;
    for (std::size_t k = 0; k < product.branchInfos.length() && !found; ++k) {
      const BranchInfo& info = *branchInfos.at(product.branchInfos[k]);
      if (info.branch == order.branch) {
        found = true;
        listPrice = info.price;
      }
    }
    if (found) {
      if (options.optionFeeAdd) {
        for (std::size_t k = 0; k < line.options.length(); ++k) {
          const double p = lineOptions.at(line.options[k])->price;
          if (p <= -1 || p >= 1) {
            listPrice += p;  // a surcharge
          } else if (amountsEqual(p, -0.01)) {
            listPrice = 0;  // free
          } else if (!amountsEqual(p, 0)) {
            listPrice *= p;  // a rate
          }
        }
      }
      if (listPrice > -1 && listPrice < 0) {
        putText(con, "0");
      } else {
        putCompactAmount(con, line.package > 0 ? line.fee : listPrice);
      }
      putText(con, listPrice > 0 ? formatDecimals(line.price * 100.0 / listPrice, 0) : std::string("NA"));
    } else {
      putCompactAmount(con, line.price);
      putText(con, "100");
    }
    putString(con, product.barcode);
    putString(con, line.remark);
    putText(con, optionIds);
    putNumberText(con, line.package);
  }
}

}  // namespace

void registerSalesOrderLists() {
  registerList("SO", listSalesOrders);
  registerList("SItem", listSalesOrderLines);
}
