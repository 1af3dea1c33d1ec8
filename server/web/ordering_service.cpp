// "json": what ordering devices and shop apps store. See device_services.h.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/amount_format.h"
#include "engine/cursor.h"
#include "engine/ostix.h"
#include "platform/big5.h"
#include "schema/branch.h"
#include "schema/category_code.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/held_order.h"
#include "schema/order_option.h"
#include "schema/payment_method.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/record.h"
#include "schema/sales_line.h"
#include "schema/search_word.h"
#include "schema/supplier.h"
#include "schema/system_option.h"
#include "server/admin/data_patch_support.h"
#include "server/admin/server_form.h"
#include "server/admin/sms_form.h"
#include "server/admin/server_state.h"
#include "link/message/www_connection.h"
#include "server/web/catalogue_kit.h"
#include "server/web/device_services.h"
#include "server/web/reply.h"
#include "server/web/web_devices.h"
#include "server/web/web_request.h"

using Json = nlohmann::json;

namespace {

// A request the page cannot read (`what` names the part): the page ends,
// its transaction is rolled back and the client is told its request was bad.
[[noreturn]] void unreadable([[maybe_unused]] const char* what) { throw WebRefusal(badRequestStatus); }

// The value of one hex digit in either case, or -1; orderingJsonText recognises a broken pair by
// the negative value.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ---- reading the device's object --------------------------------------------------------------

// A member as text (Big5): absent or null "", a number its decimal text.
std::string textOf(const Json& object, const char* key) {
  // Anything that is not an object reads like an object without the member, so a stray number
  // among the order lines gives "" here and the caller decides whether "" will do. A float keeps
  // its JSON form, 12.5 giving "12.5", and a boolean gives "true" or "false"; nested arrays and
  // objects give "".
  if (!object.is_object()) return "";
  auto it = object.find(key);
  if (it == object.end()) return "";
  switch (it->type()) {
    case Json::value_t::string: return platform::utf8ToBig5(it->get_ref<const std::string&>());
    case Json::value_t::number_integer: return std::to_string(it->get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(it->get<std::uint64_t>());
    case Json::value_t::number_float:
    case Json::value_t::boolean: return it->dump();
    default: return "";
  }
}

const Json& arrayOf(const Json& object, const char* key) {
  // The empty array is static because a reference to it is returned and used after the call.
  // Callers can loop over the result without a check: a missing member just gives no turns.
  static const Json none = Json::array();
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it != object.end() && it->is_array() ? *it : none;
}

// An object id or other whole number the page cannot do without.
std::int32_t wholeNumber(const std::string& text, const char* what) {
  std::int32_t value = 0;
  if (!strictInt(text.c_str(), value)) unreadable(what);
  return value;
}

// An amount as the tills type it (parseAmount); one that is none is a bad request.
double amountOf(const std::string& text, const char* what) {
  // The conversion error becomes a bad-request refusal here, so a mistyped price ends the page
  // like any other unreadable member.
  try {
    return parseAmount(text);
  } catch (const EConvertError&) {
    unreadable(what);
  }
}

// The whole text must be the number: "12.5" passes, while "", "12.5x" and a value too large for a
// double are refused. from_chars ignores the locale, so the decimal sign is the point everywhere.
double decimalNumber(const std::string& text, const char* what) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto r = std::from_chars(text.data(), end, value);
  if (text.empty() || r.ec != std::errc() || r.ptr != end) unreadable(what);
  return value;
}

// The leading digits of a text as a number; none give 0.
std::int32_t leadingNumber(const std::string& text) {
  // from_chars leaves the value untouched when it finds no digits or the number overflows, so both
  // cases give 0. "12A" gives 12 and "-5" gives 0.
  std::int32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value < 0 ? 0 : value;
}

// "qty": a number (or a text holding one) cut toward zero.
std::int32_t quantityOf(const Json& line) {
  auto it = line.is_object() ? line.find("qty") : line.end();
  double q = 0;
  if (it == line.end() || it->is_null()) return 0;
  if (it->is_number()) {
    q = it->get<double>();
  } else if (it->is_string()) {
    q = decimalNumber(it->get_ref<const std::string&>(), "qty");
  } else {
    unreadable("qty");
  }
  q = std::trunc(q);
  // Written as a negated "within range" so that NaN, which from_chars accepts as the text "nan",
  // fails as well; every comparison with NaN is false. The check must come before the cast, which
  // is undefined for values outside the range. 2.9 becomes 2, -2.9 becomes -2, and 2147483648 is
  // refused.
  if (!(q >= std::numeric_limits<std::int32_t>::min() && q <= std::numeric_limits<std::int32_t>::max())) {
    unreadable("qty");
  }
  return static_cast<std::int32_t>(q);
}

// Turns each "+" into a blank, since orderingJsonText undoes only the "%" pairs. Going byte by
// byte keeps Big5 characters whole, because no second byte of one has the value of "+".
// insertOrder leaves the mobile number out of this, so a "+" there stays.
std::string blanksForPlus(std::string text) {
  for (char& c : text) {
    if (c == '+') c = ' ';
  }
  return text;
}

// Zero and negative ids give the reference 0; a negative number never reaches the cast.
template <class T>
dbReference<T> refOf(std::int32_t oid) {
  return dbReference<T>(oid > 0 ? static_cast<oid_t>(oid) : 0);
}

// The record of that object id in its own table, or null.
template <class T>
T* recordOf(ostixCursor<T>& cursor, std::int32_t oid) {
  // Ids of zero or below are not looked up at all, so "0" from a device reads as a record that was
  // not found.
  return oid > 0 ? cursor.at(refOf<T>(oid)) : nullptr;
}

void writeBody(WWWconnection& con, const std::string& body) { con.appendBytes(body.data(), body.size()); }

// An ordinary reply with oid "0", for requests that could be read but not carried out. Unlike
// unreadable it does not throw, so the caller has to return right after it.
void refuse(WWWconnection& con) { writeBody(con, "{\"oid\":\"0\"}"); }

void replyOid(WWWconnection& con, std::int32_t oid) { writeBody(con, "{\"oid\":\"" + std::to_string(oid) + "\"}"); }

// ---- insertOrder --------------------------------------------------------------------------

struct OrderContact {
  std::string name, mobile, address, remark;
};

// The order's category and the order text that opens with the contact.
struct OrderCategory {
  // Stays a null reference when neither the request nor the remark leads to a category.
  dbReference<SOCategory> category;
  std::string name;  // the category's name, or the request's text when none was found
  std::string text;
};

// Looks for the category in two steps: first the object id in the request, then the names
// mentioned in the remark. A text that is no whole number ends the page, but an id without a
// record falls through to the second step, with the request's text kept as the name until a
// mention replaces it.
OrderCategory orderCategory(const std::string& requested, const OrderContact& c) {
  OrderCategory out;
  out.name = requested;
  ostixCursor<SOCategory> categories;
  if (!requested.empty()) {
    const std::int32_t oid = wholeNumber(requested, "category");
    if (const SOCategory* found = recordOf(categories, oid)) {
      out.category = refOf<SOCategory>(oid);
      out.name = found->name;
      std::string block;
      // The first match decides, so a name holding both 堂 and 送 takes the 堂 form. The 堂 and 取
      // forms leave the address out; the others put it on a line of its own.
      if (platform::big5Contains(out.name, "堂")) {
        block = "堂 " + c.mobile + " " + c.name;
      } else if (platform::big5Contains(out.name, "取")) {
        block = "取 " + c.mobile + " " + c.name;
      } else if (platform::big5Contains(out.name, "送")) {
        block = "送 " + c.mobile + " " + c.name + "\r\n" + c.address;
      } else {
        block = out.name + " " + c.mobile + " " + c.name + "\r\n" + c.address;
      }
      out.text = c.remark.empty() ? block : block + "\r\n" + c.remark;
      return out;
    }
  }
  // No category named: the last one whose name the remark mentions.
  for (bool on = categories.selectAll() > 0; on; on = categories.next()) {
    const SOCategory* category = categories.current();
    // A category with an empty name is skipped, as it gives nothing to look for in the remark. The
    // loop does not stop at a match, so a later category overwrites an earlier one.
    if (*category->name != '\0' && platform::big5Contains(c.remark, category->name)) {
      out.category = dbReference<SOCategory>(categories.currentId());
      out.name = category->name;
    }
  }
  out.text = c.remark + "\r\n" + c.name + " " + c.mobile + "\r\n" + c.address;
  return out;
}

// The ordering customer by telephone (bound, never pasted), found or made;
// may mark the order text. Null when the shop makes no customers or none
// could be made.
dbReference<Customer> orderingCustomer(const OrderContact& c, const OrderCategory& category, std::string& text) {
  // A known customer gets the new address if it differs, and an unknown one is created under the
  // first customer category by id. The text is changed in place, so insertOrder must copy it into
  // the order's remark after this call, not before.
  const char* telephone = c.mobile.c_str();
  dbQuery byTelephone;
  byTelephone = "telephone=", telephone;
  dbCursor<Customer> customers(dbCursorForUpdate);
  if (customers.select(byTelephone) > 0) {
    // Of several with that number, the one stored first (the index gives
    // them in no particular order).
    oid_t first = customers.currentId();
    while (customers.next() != nullptr) first = std::min(first, customers.currentId());
    // The loop above has moved the cursor past the wanted record, so it is placed there again; the
    // update below writes the record the cursor stands on.
    Customer* known = customers.at(dbReference<Customer>(first));
    if (known->blackList) text = "黑" + text;
    // A regular customer's address is mostly the one stored: rewriting it
    // would copy the record into the commit for nothing.
    if (std::strcmp(known->address1, c.address.c_str()) != 0) {
      known->address1 = c.address.c_str();
      customers.update();
    }
    return dbReference<Customer>(first);
  }
  dbCursor<CustomerCategory> categories;
  dbQuery byId("order by id");
  if (categories.select(byId) == 0) return {};
  // The mark is set before the customer is stored, so it stays on the order even when onInsert
  // turns the customer down. The comparison is with the whole name: only "堂食" itself goes
  // unmarked.
  if (category.name != "堂食") text = "新" + text;
  Customer fresh;
  fresh.name = "";
  fresh.person = c.name.c_str();
  fresh.telephone = telephone;
  fresh.address1 = c.address.c_str();
  fresh.category = dbReference<CustomerCategory>(categories.currentId());
  // A refusal here costs the order its customer link, not the order itself: the null reference is
  // stored and insertOrder goes on.
  if (!Customer::onInsert(fresh)) return {};
  return data_patch::insertWithOwnOid(fresh);
}

// What the text messages tell of a line.
struct AnnouncedLine {
  std::string name;
  float price;
  std::int32_t quantity;
};

// What storeOrderLines hands back: refs and announced hold the same lines in the same order, the
// first for the order record, the second for the text messages. The quantity is summed in 64 bits
// because each line may hold a full 32-bit number.
struct StoredLines {
  std::vector<dbReference<TItem>> refs;
  std::vector<AnnouncedLine> announced;
  std::int64_t quantity = 0;
  double amount = 0;
};

// Stores the order's lines in request order; a product that does not
// exist leaves its line out.
StoredLines storeOrderLines(const Json& items) {
  StoredLines out;
  ostixCursor<Product> products;
  ostixCursor<ProductCategoryOption> options;
  for (const Json& line : items) {
    const std::int32_t productOid = wholeNumber(textOf(line, "oid"), "line oid");
    const Product* product = recordOf(products, productOid);
    // The line is skipped before its quantity, options and price are read, so faulty values in it
    // do not end the request.
    if (product == nullptr) continue;
    const std::optional<BranchLine> first = firstBranchLine(*product);
    if (!first) throw std::runtime_error("product without branch line");
    float price = first->price;

    TItem item;
    item.quantity = quantityOf(line);
    std::string optionNames;
    for (const Json& option : arrayOf(line, "options")) {
      const std::string text = textOf(option, "oid");
      if (text.empty()) continue;
      const std::int32_t oid = wholeNumber(text, "option oid");
      if (const ProductCategoryOption* chosen = recordOf(options, oid)) {
        item.options.append(refOf<ProductCategoryOption>(oid));
        // Option prices add up on the branch price: 30 with options of 5 and 3 gives 38. An option
        // id without a record adds neither a price nor a name.
        price += chosen->price;
        if (!optionNames.empty()) optionNames += ' ';
        optionNames += chosen->name;
      }
    }
    const std::string priceText = textOf(line, "price");
    // A price in the request replaces the whole sum, options included. With 38 worked out above
    // and "35" sent, the line is stored at 35, and a quantity of 2 adds 70 to the amount.
    item.price = priceText.empty() ? price : static_cast<float>(amountOf(priceText, "line price"));
    const std::string remark = textOf(line, "remark");
    // The option names, joined by blanks, stand in for a remark only when the device sent none;
    // the chosen options are kept in the line either way.
    item.remark = remark.empty() ? optionNames.c_str() : remark.c_str();
    const std::string package = textOf(line, "package");
    item.package = package.empty() ? 0 : static_cast<std::int8_t>(wholeNumber(package, "package"));
    item.product = refOf<Product>(productOid);
    out.refs.push_back(insert(item));
    out.quantity += item.quantity;
    out.amount += static_cast<double>(item.quantity) * item.price;
    // The name is copied into a string, because the products cursor moves on to the next line's
    // product.
    out.announced.push_back({product->name, item.price, item.quantity});
  }
  return out;
}

// The waiting message for `count` held orders: the one of the greatest
// quantity not above it.
std::string waitingMessage(std::int32_t count) {
  dbQuery q;
  // Sorted downward, the first record is the wanted one: with messages for 0, 5 and 10 and a count
  // of 7, the one for 5 is taken. No record at or below the count gives an empty text.
  q = "quantity<=", count, " order by quantity desc";
  dbCursor<OutMsg> messages;
  return messages.select(q) > 0 ? std::string(messages.current()->description) : std::string();
}

// The order's text message. Every value from the request or the records
// goes in HTML-escaped: the service shows it as HTML.
std::string announcement(const OrderContact& c, const StoredLines& lines, const std::string& shopTel) {
  auto h = [](const std::string& text) { return markupEscaped(text); };
  std::string content = "<BR>地址: " + h(c.address) + "<BR>\r\n";
  content += "聯絡人: " + h(c.name) + "<BR>\r\n";
  content += "聯絡電話: " + h(c.mobile) + "<BR><BR>\r\n";
  for (const AnnouncedLine& line : lines.announced) {
    content += h(line.name) + " $" + formatAmount(line.price, false, -1) + "X" + std::to_string(line.quantity) +
               "<BR>\r\n";
  }
  content += "<BR>總數量: " + std::to_string(lines.quantity) + "<BR>\r\n";
  content += "總費用: " + formatAmount(lines.amount, false, -1) + "<BR>\r\n";
  content += "<BR>如有任何改動, 請盡快致電<a href='tel:" + h(shopTel) + "'>" + h(shopTel) + "</a>處理";
  return content;
}

// Stores an order with its lines, answers the device and then sends the text messages. One
// transaction spans everything from the employee check to groupCommit, so the takeaway number and
// the order are stored together or not at all. What the messages need is copied into strings
// before that commit.
void insertOrder(WWWconnection& con, const Json& request) {
  const Json& items = arrayOf(request, "Items");
  OrderContact contact{blanksForPlus(textOf(request, "name")), textOf(request, "mobile"),
                       blanksForPlus(textOf(request, "address")), blanksForPlus(textOf(request, "remark"))};
  RuleScope scope;
  theDatabase.beginExclusive();
  {
    // A shop without any employee record takes no orders. The check comes before the takeaway
    // number is drawn, so a refused order uses none up.
    dbCursor<Employee> employees;
    if (employees.selectAll() == 0) return refuse(con);
  }
  std::int32_t number = 0;
  if (!takeTakeawayNumber(number)) throw std::runtime_error("no shop options");
  std::string shopTel, shopMobile;
  bool createCustomer = false;
  {
    dbCursor<SystemOption> options;
    // The result is not checked because takeTakeawayNumber has just succeeded, and its failure is
    // what stands for missing options. The texts are copied out since they are used after this
    // cursor is gone.
    options.selectAll();
    shopTel = options.current()->tel;
    shopMobile = options.current()->mobile;
    createCustomer = options.current()->createCustomer;
  }

  TO order;
  {
    ostixCursor<Branch> branches;
    // The first branch found is the default. The request's branch replaces it only when its
    // leading digits name an existing record, so an unknown or unreadable branch does not fail the
    // order.
    if (branches.selectAll() > 0) order.branch = dbReference<Branch>(branches.currentId());
    const std::string branch = textOf(request, "branch");
    if (!branch.empty()) {
      const std::int32_t oid = leadingNumber(branch);
      if (recordOf(branches, oid) != nullptr) order.branch = refOf<Branch>(oid);
    }
  }
  order.transDate = dbDateTime::current();
  const OrderCategory category = orderCategory(textOf(request, "category"), contact);
  order.soCategory = category.category;
  std::string text = category.text;
  if (!contact.mobile.empty() && createCustomer) order.customer = orderingCustomer(contact, category, text);
  order.remark = text.c_str();
  const std::string seat = textOf(request, "desk");
  order.seatNo = seat.c_str();
  std::string numberText = std::to_string(number);
  // Pads to three digits: 7 becomes "007" and the barcode "T007". The length test also keeps the
  // subtraction from wrapping for longer numbers.
  if (numberText.size() < 3) numberText.insert(0, 3 - numberText.size(), '0');
  const std::string barcode = "T" + numberText;
  order.id = number;
  order.barcode = barcode.c_str();

  // The lines are stored first because the order holds references to them. An order whose products
  // are all unknown is still stored, with no lines.
  const StoredLines lines = storeOrderLines(items);
  order.items.assign(lines.refs.data(), lines.refs.size());
  data_patch::insertWithOwnOid(order);

  std::int32_t heldOrders = 0;
  {
    dbCursor<TO> all;
    // Counted after the insert, so the new order is included and the count is at least 1.
    heldOrders = static_cast<std::int32_t>(all.selectAll());
  }
  std::string reply = "{\"oid\":\"" + barcode + "\", \"message\":";
  // Records hold Big5 while the reply is UTF-8, so the message is converted before it is quoted.
  // The barcode needs no quoting, being "T" and digits.
  appendJsonString(reply, platform::big5ToUtf8(waitingMessage(heldOrders)));
  reply += "}";
  writeBody(con, reply);

  const auto& smsHook = webServerHook().smsForm;
  TJovSMSForm* sms = smsHook ? smsHook() : nullptr;
  // Without a form to send through, the work ends here and the commit is left to the code that
  // called the page.
  if (sms == nullptr) return;
  // No lock is held while the messages travel, and the order is on the
  // disk before they go (with whatever other requests share its flush).
  theDatabase.groupCommit();
  // The padding above guarantees at least three characters, so this subtraction cannot wrap.
  const std::string n3 = numberText.substr(numberText.size() - 3);
  const std::string content = announcement(contact, lines, shopTel);
  sms->sendMessage(contact.mobile, "親愛的客戶, 您的訂單編號T" + n3 + "已經處理中:", content);
  // The shop gets its own copy only when its mobile number is exactly eight characters long; the
  // length alone is tested, not the digits.
  if (shopMobile.size() == 8) sms->sendMessage(shopMobile, "請注意, 新訂單編號: T" + n3, content);
}

// ---- insertProduct, insertPurchase ------------------------------------------------------------

void insertProduct(WWWconnection& con, const Json& request) {
  // Everything is read before the transaction begins, so an unreadable value ends the page without
  // having taken the database. The price is required here, as an empty text is no number to
  // decimalNumber.
  const std::int32_t category = wholeNumber(textOf(request, "category"), "category");
  const std::int32_t brand = wholeNumber(textOf(request, "brand"), "brand");
  const std::string id = textOf(request, "id");
  const std::string barcode = textOf(request, "barcode");
  const std::string name = textOf(request, "name");
  const float price = static_cast<float>(decimalNumber(textOf(request, "price"), "price"));
  RuleScope scope;
  theDatabase.beginExclusive();
  {
    ostixCursor<ProductCategory> categories;
    ostixCursor<ProductBrand> brands;
    if (recordOf(categories, category) == nullptr || recordOf(brands, brand) == nullptr) return refuse(con);
  }
  Product product;
  product.category = refOf<ProductCategory>(category);
  product.brand = refOf<ProductBrand>(brand);
  product.id = id.c_str();
  product.barcode = barcode.c_str();
  product.name = name.c_str();
  // The product goes in first, without branch lines, since insertRecord may still refuse it; in
  // that case no lines have been stored that belong to nothing.
  const std::int32_t oid = insertRecord(theDatabase, product);
  if (oid == recordRefused) return refuse(con);

  std::vector<dbReference<BranchInfo>> lines;
  dbCursor<Branch> branches;
  dbQuery byId("order by id");
  for (bool on = branches.select(byId) > 0; on; on = branches.next() != nullptr) {
    // Each branch gets its own line, all at the requested price. storeOrderLines later takes a
    // product's price from its first branch line and throws when there is none.
    BranchInfo line;
    line.branch = dbReference<Branch>(branches.currentId());
    line.price = price;
    lines.push_back(insert(line));
  }
  // The lines did not exist when the product was stored, so the record is opened again for update
  // to attach them.
  dbCursor<Product> stored(dbCursorForUpdate);
  stored.at(refOf<Product>(oid))->branchInfos.assign(lines.data(), lines.size());
  stored.update();
  replyOid(con, oid);
}

// Stores a purchase in the same steps as insertProduct: the record first, then its lines, then the
// record again to attach them. An unreadable line throws after the purchase is already stored and
// relies on the rollback to remove it.
void insertPurchase(WWWconnection& con, const Json& request) {
  const std::int32_t supplier = wholeNumber(textOf(request, "supplier"), "supplier");
  RuleScope scope;
  theDatabase.beginExclusive();
  {
    ostixCursor<Supplier> suppliers;
    if (recordOf(suppliers, supplier) == nullptr) return refuse(con);
  }
  Purchase order;
  order.supplier = refOf<Supplier>(supplier);
  const std::int32_t oid = insertRecord(theDatabase, order);
  if (oid == recordRefused) return refuse(con);

  std::vector<dbReference<PurchaseItem>> lines;
  ostixCursor<Product> products;
  for (const Json& item : arrayOf(request, "Items")) {
    const std::int32_t productOid = wholeNumber(textOf(item, "oid"), "line oid");
    // Quantity and price are read before the product is looked up, so a faulty value ends the
    // request even on a line whose product is unknown; storeOrderLines does it the other way
    // round.
    const std::int32_t quantity = quantityOf(item);
    const double price = amountOf(textOf(item, "price"), "purchase line price");
    if (recordOf(products, productOid) == nullptr) continue;
    PurchaseItem line;
    line.product = refOf<Product>(productOid);
    line.quantity = quantity;
    line.price = static_cast<float>(price);
    // As a till's order: a stock item's quantity goes on order, so that the
    // order's cancellation later takes back only what it put there.
    orderPurchaseLine(order, line);
    lines.push_back(insert(line));
  }
  dbCursor<Purchase> stored(dbCursorForUpdate);
  stored.at(refOf<Purchase>(oid))->items.assign(lines.data(), lines.size());
  stored.update();
  replyOid(con, oid);
}

}  // namespace

// Undoes the "%" pairs, drops whatever stands before the first "{" and cuts off text trailing the
// object. Without a "{" the result is empty, which jsonPage then refuses as no object.
std::string orderingJsonText(std::string_view body) {
  std::string decoded;
  decoded.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '%') {
      decoded += body[i];
      continue;
    }
    const int high = i + 1 < body.size() ? hexDigit(body[i + 1]) : -1;
    const int low = i + 2 < body.size() ? hexDigit(body[i + 2]) : -1;
    // A pair adds a byte only when both digits are valid and the byte is not zero: "%41" gives
    // "A", while "%00" and "%zz" vanish. A "%" near the end is covered by the bounds checks above,
    // which give -1 for a missing digit.
    if (high >= 0 && low >= 0 && (high | low) != 0) decoded += static_cast<char>(high * 16 + low);
    // The pair goes with its "%", read or not.
    i += 2;
  }
  const std::size_t open = decoded.find('{');
  if (open == std::string::npos) return "";
  std::string json = decoded.substr(open);
  const std::size_t close = json.find("]}");
  if (close != std::string::npos) {
    const std::size_t after = close + 2;
    // A "," or "]" after the first "]}" means it closed an order line with options, not the whole
    // request, so nothing is cut. For {"Items":[]} followed by "&x=1" the text ends after the
    // brace. The size test keeps the look at the next character inside the text.
    if (json.size() >= after + 2 && json[after] != ',' && json[after] != ']') json.resize(after);
  }
  return json;
}

bool jsonPage(WWWconnection& con) {
  requireWebDevice(con);
  writeOrderingHead(con);
  const char* body = requestBody(con);
  // With exceptions turned off, a text that does not parse gives a discarded value instead of
  // throwing. That is no object either, so the next line refuses both cases.
  const Json request = Json::parse(orderingJsonText(body != nullptr ? body : ""), nullptr, false);
  if (!request.is_object()) unreadable("not one JSON object");
  const std::string action = textOf(request, "action");
  if (action == "insertOrder") {
    insertOrder(con, request);
  } else if (action == "insertProduct") {
    insertProduct(con, request);
  } else if (action == "insertPurchase") {
    insertPurchase(con, request);
  } else {
    // An unknown or missing action gets the oid "0" reply, not a bad-request status, because the
    // object itself could be read.
    refuse(con);
  }
  return true;
}

// Stores nothing: it shows three members of the "json" parameter as a page. A missing parameter is
// parsed as an empty text and so refused as a bad request.
bool insertTOPage(WWWconnection& con) {
  requireWebDevice(con);
  writeHtmlHead(con);
  const char* text = con.get("json");
  const Json values = Json::parse(text != nullptr ? text : "", nullptr, false);
  if (!values.is_object()) unreadable("not one JSON object");
  // The values came from a link: shown as text, never as markup.
  std::string body;
  // The order is fixed by this list, not by the object. A missing member leaves an empty
  // paragraph, so the others keep their places.
  for (const char* key : {"status", "message", "time"}) body += markupEscaped(textOf(values, key)) + "<P>";
  writeBody(con, body);
  return true;
}
