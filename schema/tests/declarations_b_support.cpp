#include "schema/tests/declarations_b_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "engine/cursor.h"
#include "engine/database.h"
#include "schema/address_book.h"
#include "schema/advanced_category.h"
#include "schema/category_code.h"
#include "schema/floor_plan.h"
#include "schema/goods_received.h"
#include "schema/held_order.h"
#include "schema/layout.h"
#include "schema/menu_option.h"
#include "schema/order_option.h"
#include "schema/payment_method.h"
#include "schema/promotion.h"
#include "schema/queue_ticket.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/set_meal.h"
#include "schema/stock.h"
#include "schema/terminal_setup.h"

namespace decl_b {

namespace {

template <class T>
TableCase tableCase() {
  // The two lambdas remember T after the pointer has become void*. A record must be destroyed
  // through the same TableCase that made it, because deleting a void* would not run T's
  // destructor.
  return {&T::dbDescriptor, []() -> void* { return new T; }, [](void* p) { delete static_cast<T*>(p); }};
}

// ---- expected stored fields -------------------------------------------------------------

// The fields of the drinks-bar ticket: each printed element has a left,
// top, colour and font, in the element order of the stored form.
std::string barReceiptFields() {
  // Each name in the loop yields four fields: "seat" gives "seatLeft:int2 seatTop:int2
  // seatColor:int4 seatFont:bytes". The order of the names is the stored order.
  std::string s = "pageWidth:real4 pageHeight:real4 title:string";
  for (const char* e : {"title", "id", "seat", "product", "productCategory", "option", "remark", "soCategory", "item",
                        "itemTotal", "price", "amount"}) {
    s += std::string(" ") + e + "Left:int2 " + e + "Top:int2 " + e + "Color:int4 " + e + "Font:bytes";
  }
  // The foot is not in the loop because its text and position are stored last, after the printer
  // and image fields.
  return s + " printer:int4 imageTop:int2 imageLeft:int2 image:bytes printCount:int1 foot:string footLeft:int2" +
         " footTop:int2 footColor:int4 footFont:bytes";
}

// All the switches are bool, so only the names and their order are listed. The order is part of
// the check, since the result is compared as one text.
std::string menuOptionFields() {
  std::string s;
  for (const char* f :
       {"productCategory", "productBrand", "expenseCategory", "soCategory", "product",   "package",
        "expense",         "so",           "floor",           "payment",    "employee",  "branch",
        "branchReport",    "cash",         "empMsg",          "receipt",    "advance",   "po",
        "purchase",        "barcode",      "markUse",         "shift",      "customer",  "customerCategory",
        "supplier",        "outMsg",       "stock",           "discount",   "couponBuy", "aExpenseCat",
        "aExpenseCat",     "aExpense",     "address",         "surname",    "report"}) {
    s += std::string(s.empty() ? "" : " ") + f + ":bool";
  }
  return s;
}

// Also serves as the beginning of longer lists: AddressBuilding is this text followed by "
// court:ref(AddressCourt)". A change here alters the expected form of each table that uses it.
const std::string codeEntry = "name:string id:string oid:int4!hash version:int1";
// The count has to stay last, because expectedFields cuts " quantity:int4" off the end to build
// the 602 and 603 forms.
const std::string itemLine = "price:real4 product:ref(Product) remark:string quantity:int4";
// Stored from 604 on, after the count.
const std::string notOnOrder = " notOnOrder:int4";
// Stored from 604 on, after the version.
const std::string noteTotals = " lineQuantity:int8 lineAmount:real8 linesSummed:bool";
// Shared by SItem and TItem. As in itemLine, the count must remain at the end for the older forms
// to be derived.
const std::string saleLine =
    "price:real4 product:ref(Product) cost:real8 fee:real4 remark:string options:refs(ProductCategoryOption) "
    "package:int1 quantity:int4";

// The current (604) stored form of every table.
const std::map<std::string, std::string>& currentFields() {
  // Built once, on the first call. The keys are table names, and a table without an entry gets ""
  // from expectedFields, which shows up as a mismatch. A table that is also in fields601 must end
  // in " quantity:int4" here, apart from PItem, whose extra field is cut off first.
  static const std::map<std::string, std::string> fields = {
      {"PO",
       "transDate:date!tree id:int4 supplier:ref(Supplier) pItems:refs(PItem) employee:ref(Employee) "
       "branch:ref(Branch) oid:int4!hash cancel:bool remark:string payDate:date ratio:real8 remark2:string version:int1" +
           noteTotals},
      {"PItem", itemLine + notOnOrder},
      {"TPO",
       "transDate:date!tree id:int4 barcode:string supplier:ref(Supplier) items:refs(TPItem) employee:ref(Employee) "
       "branch:ref(Branch) oid:int4!hash cancel:bool remark:string payDate:date ratio:real8"},
      {"TPItem", itemLine},
      {"SItem", saleLine},
      {"TItem", saleLine},
      {"SaleIn",
       "fromTime:date toTime:date transDate:date branch:ref(Branch) period:int1 amount:real4 employee:ref(Employee)"},
      {"Stock",
       "transDate:date!tree product:ref(Product) cost:real8 employee:ref(Employee) branch:ref(Branch) oid:int4!hash "
       "cancel:bool remark:string quantity:int4"},
      {"Shift",
       "transDate:date!tree id:int4 items:refs(ShItem) employee:ref(Employee) from:ref(Branch) to:ref(Branch) "
       "oid:int4!hash cancel:bool"},
      {"ShItem", "product:ref(Product) quantity:int4"},
      {"Discount",
       "name:string items:refs(DiscountItem) employee:ref(Employee) oid:int4!hash version:int1 stop:bool "
       "category:ref(ProductCategory) amount:real4 product:ref(Product) quantity:int4"},
      {"DiscountItem", "price:real4 product:ref(Product) quantity:int4"},
      {"PriceCode",
       "c0:string c1:string c2:string c3:string c4:string c5:string c6:string c7:string c8:string c9:string "
       "print:bool ranNum:int1"},
      {"PaymentMethod",
       "name:string id:string cash:bool oid:int4!hash version:int1 fee:real4 rate:real4 octopus:bool octopusMax:real4"},
      {"OutMsg", "quantity:int4 description:string oid:int4!hash version:int4"},
      {"AddressCourt", codeEntry},
      {"AddressBuilding", codeEntry + " court:ref(AddressCourt)"},
      {"AddressBlock", codeEntry},
      {"AddressFloor", codeEntry},
      {"AddressRoom", codeEntry},
      {"Surname", codeEntry},
      {"ReceiptSetting",
       "cashier_port:int1 display_port:int1 receiptType:int1 cashPrinter:int4 pageHeight:int4 fixedFooter:bool "
       "printCount:int1 saleRate:real4 printPreOrder:bool printPickOrder:bool useSOS:bool useNewSetting:bool "
       "onePrint:bool printerName:string enterPOAmount:bool sleepCount:int1 sleepSecond:real4 noReceiptPrint:bool "
       "useDualMon:bool width:int4 height:int4 top:int4 left:int4 decLen:int1 barType:int1 octopusId:string "
       "packagePrint:bool printOne:bool completeOrder:bool accuPrint:bool savePassword:bool deletePrint:int1 "
       "useHypen:bool createMobileOrder:bool useSOL:bool oneNoPrint:bool invoiceComplete:bool"},
      {"BarReceiptSetup", barReceiptFields()},
      {"FieldRecord",
       "formName:string fieldName:string Top:int4 Left:int4 Width:int4 Height:int4 Font:bytes FontColor:int4 "
       "Color:int4 value:string Visible:bool"},
      {"ScannerSetup", "scanner:string used:bool size:int4"},
      {"AExpenseCategory", codeEntry},
      {"PackageCategory", "name:string startTime:date endTime:date id:int4 week:int1"},
      {"SO",
       "transDate:date!tree id:int4!hash customer:ref(Customer) items:refs(SItem) employee:ref(Employee) "
       "branch:ref(Branch) oid:int4!hash cancel:bool payment:ref(PaymentMethod) remark:string ar:real4 couponUse:real4 "
       "couponDiscount:real4 markDiscount:real4 markUse:real4 couponBuy:real4 couponValue:real4 pay:real4 "
       "mark:real4 soCategory:ref(SOCategory) payment2:ref(PaymentMethod) receive1:real4 receive2:real4 "
       "receive3:real4 payment3:ref(PaymentMethod) totalFee:real4 feeRate:real4 posted:bool ex2:real4 ex3:real4 "
       "arReceive:real4 seatNo:string init:string count:int4 personCount:int1 completed:bool startDate:date "
       "version:int1 uid:string hasTicket:bool tid:string discountAmount:real4 visa:string heartNo:string"},
      {"TO",
       "transDate:date!tree barcode:string id:int4 customer:ref(Customer) items:refs(TItem) employee:ref(Employee) "
       "branch:ref(Branch) oid:int4!hash cancel:bool payment:ref(PaymentMethod) remark:string ar:real4 couponUse:real4 "
       "couponDiscount:real4 markDiscount:real4 markUse:real4 couponBuy:real4 couponValue:real4 pay:real4 "
       "mark:real4 soCategory:ref(SOCategory) payment2:ref(PaymentMethod) receive1:real4 receive2:real4 "
       "payment3:ref(PaymentMethod) receive3:real4 seatNo:string"},
      {"OutOrder",
       "name:string mobile:string items:refs(OutOrderItem) transDate:date status:int4 address:string id:int4 "
       "remark:string"},
      {"OutOrderItem", "product:ref(Product) price:real4 option:string remark:string quantity:int4"},
      {"SOProductDel", "so:ref(SO)!tree product:ref(Product) employee:ref(Employee) price:real4 quantity:int4"},
      {"CompleteOrder", "transDate:date id:string"},
      {"FloorPlan",
       "row:int2 col:int2 hasServiceCharge:bool serviceCharge:real4 ratio:int1 minuteLimit:int2 minuteWarning:int2 "
       "changeServiceCharge:bool showInvoice:bool serviceChargeMethod:int1 serviceChargeOutNo:bool menuFont:bytes "
       "showQuantity:bool feeFrom:date feeTo:date tableNoFont:bytes minSale:real4"},
      {"FloorSize", "row:int2 col:int2"},
      {"Desk", "name:string row:int2 col:int2 floor:int2"},
      {"DeskTicket",
       "col:int2 row:int2 so:ref(SO) seat:int1 amount:real4 startDate:date branch:ref(Branch) id:int4 "
       "backupServer:bool floor:int2 idStr:string"},
      {"Package",
       "name:string items:refs(PackageItem) employee:ref(Employee) oid:int4!hash version:int1 "
       "category:ref(PackageCategory) id:int4"},
      {"PackageItem", "price:real4 product:ref(Product) hide:bool quantity:int4"},
      {"ProductCategoryOption", "name:string price:real4 category:int1 show:bool uniName:bytes"},
      {"ProductCategoryOptionPrice", "option:ref(ProductCategoryOption) price:real4"},
      {"SOCategory", codeEntry + " serviceCharge:bool printBar:bool minute:int4 uniName:bytes"},
      {"CustomerCategory", codeEntry + " discountRate:real4"},
      {"OptionCategory", codeEntry},
      {"Booking", "transDate:date name:string remark:string type:int1 id:int4 oid:int4!hash completed:bool version:int1"},
      {"MarkUse", "mark:real4 discount:real4 oid:int4!hash version:int1"},
      {"MenuOption", menuOptionFields()},
      {"POSReceiptSetup",
       "chinese:string english:string foot:string pageWidth:real4 chineseLeft:int2 chineseTop:int2 "
       "chineseColor:int4 chineseFont:bytes englishLeft:int2 englishTop:int2 englishColor:int4 englishFont:bytes "
       "footColor:int4 footFont:bytes tableColor:int4 tableFont:bytes idWidth:int2 productWidth:int2 "
       "quantityWidth:int2 priceWidth:int2 tableLeft:int4 tableTop:int2 title:string titleLeft:int2 titleTop:int2 "
       "titleColor:int4 titleFont:bytes tableHeight:int2 footLeft:int2 charCount:int1 printer:int4 printLine:bool "
       "unitPriceWidth:int2 imageTop:int2 imageLeft:int2 image:bytes printRemark:bool printCount:int1 used:bool "
       "image2:bytes isEnglish:bool type:int1 image2Top:int2 image2Left:int2"},
  };
  return fields;
}

// The 601 stored form of the tables whose count was widened: the int2
// "quantity" in its member place and the int4 "quantity4" last.
const std::map<std::string, std::string>& fields601() {
  // The keys do a second job: checkCarriedRecords demands a carried record for each table named
  // here. Adding a table therefore also needs a fill function and a line in carriedRecords.
  static const std::map<std::string, std::string> fields = {
      {"PItem", "price:real4 quantity:int2 product:ref(Product) remark:string quantity4:int4"},
      {"TPItem", "price:real4 quantity:int2 product:ref(Product) remark:string quantity4:int4"},
      {"SItem",
       "price:real4 quantity:int2 product:ref(Product) cost:real8 fee:real4 remark:string "
       "options:refs(ProductCategoryOption) package:int1 quantity4:int4"},
      {"TItem",
       "price:real4 quantity:int2 product:ref(Product) cost:real8 fee:real4 remark:string "
       "options:refs(ProductCategoryOption) package:int1 quantity4:int4"},
      {"Stock",
       "transDate:date!tree product:ref(Product) cost:real8 employee:ref(Employee) branch:ref(Branch) "
       "quantity:int2 oid:int4!hash cancel:bool remark:string quantity4:int4"},
      {"ShItem", "quantity:int2 product:ref(Product) quantity4:int4"},
      {"Discount",
       "name:string items:refs(DiscountItem) employee:ref(Employee) oid:int4!hash version:int1 stop:bool "
       "category:ref(ProductCategory) quantity:int2 amount:real4 product:ref(Product) quantity4:int4"},
      {"DiscountItem", "price:real4 quantity:int2 product:ref(Product) quantity4:int4"},
      {"OutOrderItem", "product:ref(Product) price:real4 quantity:int2 option:string remark:string quantity4:int4"},
      {"SOProductDel",
       "so:ref(SO)!tree product:ref(Product) employee:ref(Employee) price:real4 quantity:int2 quantity4:int4"},
      {"PackageItem", "price:real4 quantity:int2 product:ref(Product) hide:bool quantity4:int4"},
  };
  return fields;
}

// ---- field values ---------------------------------------------------------------------------

const char* kindOf(int type) {
  // Handles the plain kinds only; storedFields deals with dates, references and the known arrays
  // before it calls this. Anything else becomes "?", which matches no expected list and so is
  // reported.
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

bool isDate(const dbFieldDescriptor& fd) {
  // A date is described as a structure whose first component is called "stamp". The null test has
  // to come before the name is read.
  return fd.type == dbFieldDescriptor::tpStructure && fd.components != nullptr &&
         std::strcmp(fd.components->name, "stamp") == 0;
}

template <class T>
T read(const void* record, const dbFieldDescriptor& fd) {
  // The bytes are copied, so neither alignment nor the member's declared type matters. T must have
  // the size of the field: sizeof T bytes are read whatever the descriptor says.
  T v;
  std::memcpy(&v, static_cast<const char*>(record) + fd.appOffset, sizeof v);
  return v;
}

template <class T>
void write(void* record, const dbFieldDescriptor& fd, T v) {
  // The counterpart of read, with the same condition: a T wider than the field would overwrite the
  // member next to it.
  std::memcpy(static_cast<char*>(record) + fd.appOffset, &v, sizeof v);
}

std::string number(double v) {
  // %g keeps six significant digits. The float -0.1f is about -0.1000000015 as a double and still
  // prints as -0.1, but two values that agree in six digits also give the same text.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

template <class F>
void eachField(const dbTableDescriptor& table, F f) {
  // The fields are linked in a ring, so the walk ends on returning to the start. The first field
  // is used before any test, which means a table must have at least one.
  dbFieldDescriptor* first = table.topFields;
  dbFieldDescriptor* fd = first;
  do {
    f(*fd);
  } while ((fd = fd->next) != first);
}

// The only record of a table (its id; 0 when the table does not hold
// exactly one), fetched into `buffer`.
oid_t onlyRecord(dbTableDescriptor& table, void* buffer) {
  // The cursor unpacks into the caller's buffer, so the buffer must be a constructed record of
  // this table's own type.
  dbAnyCursor cursor(table, dbCursorViewOnly, buffer);
  // An empty table and one with two records both give 0, and the buffer is then left without a
  // fetch.
  if (cursor.selectAll() != 1) return 0;
  cursor.fetch();
  return cursor.currentId();
}

std::string valuesByMember(const dbTableDescriptor& table, const void* record) {
  // Keyed by the member, so that the builds' different field names compare.
  std::map<std::size_t, std::string> byOffset;
  // The map sorts by offset, so the order in which a build stores its fields does not affect the
  // text. If two stored fields describe the same member, the later one replaces the earlier entry
  // and the value appears once.
  eachField(table, [&](const dbFieldDescriptor& fd) { byOffset[fd.appOffset] = fieldValue(fd, record); });
  std::string s;
  // Each entry ends in a space, as in "8=40001 ", and the text that checkCarriedRecords puts
  // together relies on that.
  for (const auto& [offset, value] : byOffset) s += std::to_string(offset) + "=" + value + " ";
  return s;
}

// ---- the records carried through the layouts --------------------------------------------

struct Carried {
  // The record type is known only inside the functions below, which is what lets one list hold
  // records of different tables. All of them must belong to the same type.
  dbTableDescriptor* table;
  // The caller owns the new record and has to hand it to destroy of the same entry; Record does
  // both.
  void* (*make)();
  void (*destroy)(void*);
  // Fills the record; `line` is the id of the one line record it holds.
  std::function<void(void* record, oid_t line)> fill;
  dbTableDescriptor* lineTable;  // null: holds no line
  bool widened;                  // its count went from int2 to int4
  // The int4 count and the int2 count of 601 of a filled record.
  std::function<std::pair<std::int32_t, std::int16_t>(const void* record)> counts;
};

template <class T>
Carried carried(void (*fill)(T&, oid_t), dbTableDescriptor* lineTable = nullptr) {
  // T is deduced from the parameter of the fill function, so carried(fillPItem) is enough to pick
  // the table and to build matching make, destroy and counts functions.
  Carried c;
  c.table = &T::dbDescriptor;
  c.make = []() -> void* { return new T; };
  c.destroy = [](void* p) { delete static_cast<T*>(p); };
  // This lambda captures the fill function, so it cannot become a plain function pointer like make
  // and destroy. That is why the member is a std::function.
  c.fill = [fill](void* record, oid_t line) { fill(*static_cast<T*>(record), line); };
  c.lineTable = lineTable;
  // Decided at compile time from the type itself: true for a record with a quantity601 member such
  // as PItem, false for one without it such as PO. No separate flag has to be kept in step.
  c.widened = requires(T r) { r.quantity601; };
  c.counts = [](const void* record) {
    const T& r = *static_cast<const T*>(record);
    // The same test under if constexpr keeps r.quantity601 from being compiled for types that lack
    // it. Those return two zeros, which the check does not use because widened is false for them.
    if constexpr (requires { r.quantity601; }) return std::make_pair(r.quantity, r.quantity601);
    return std::make_pair(std::int32_t{0}, std::int16_t{0});
  };
  return c;
}

// Counts no int2 holds, and different int2 counts beside them for 601.
void fillPItem(PItem& r, oid_t) {
  r.price = 2.5f;
  // An int2 ends at 32767. If 40001 were cut to 16 bits anywhere on the way, it would come back as
  // 40001 - 65536 = -25535 and the comparison would fail.
  r.quantity = 40001;
  // The reference is a bare id, and no product is written along with it. The check compares the id
  // alone and never follows it, as with the other such ids in these functions.
  r.product = 11;
  r.remark = "p-line";
  // Set in each build, but compared only where the layout stores it: valuesByMember visits
  // described fields, so a member outside the descriptor plays no part.
  r.quantity601 = 7;
}

void fillTPItem(TPItem& r, oid_t) {
  r.price = 1.5f;
  // Each table has its own pair of counts, here 40002 and 8, so a problem text shows by the number
  // which record a value came from.
  r.quantity = 40002;
  r.product = 12;
  r.remark = "tp-line";
  r.quantity601 = 8;
}

void fillSItem(SItem& r, oid_t) {
  r.price = 3.5f;
  r.quantity = 40003;
  r.product = 13;
  r.cost = 1.25;
  r.fee = 4.0f;
  r.remark = "s-line";
  // Two entries test both the length and the order of the array; the expected text is "[#21,#22]".
  r.options.append(21);
  r.options.append(22);
  r.package = 1;
  r.quantity601 = 9;
}

void fillTItem(TItem& r, oid_t) {
  r.price = 4.5f;
  r.quantity = 40004;
  r.product = 14;
  r.cost = 0.75;
  r.fee = 5.0f;
  r.remark = "t-line";
  // One entry here, against two in SItem, so arrays of different lengths are carried.
  r.options.append(23);
  r.quantity601 = 10;
}

void fillStock(Stock& r, oid_t) {
  // A constant moment and not the current time, because a later program run fills this record
  // again and must arrive at the same value.
  r.transDate = dbDateTime::fromTime(1700000000);
  r.product = 15;
  r.employee = 31;
  r.branch = 41;
  r.cost = 2.0;
  r.oid = 5;
  // Tests the negative side, as stock can be corrected downwards. An int2 ends at -32768, and a
  // cut -40005 would read back as 25531.
  r.quantity = -40005;
  r.remark = "count";
  r.quantity601 = -11;
}

void fillShItem(ShItem& r, oid_t) {
  // This record has no text or array, so only its two counts and one reference are compared.
  r.quantity = 40006;
  r.product = 16;
  r.quantity601 = 12;
}

void fillDiscountItem(DiscountItem& r, oid_t) {
  // A price that binary floats cannot hold exactly. It still compares well, since both sides carry
  // the same float and number prints each of them as -0.1.
  r.price = -0.1f;
  r.quantity = 40008;
  r.product = 18;
  r.quantity601 = 14;
}

void fillDiscount(Discount& r, oid_t line) {
  r.name = "half price";
  // The id comes from the DiscountItem record in the same file, so the array holds a reference to
  // a record that exists.
  r.items.append(line);
  r.employee = 32;
  r.stop = true;
  r.oid = 6;
  // The lowest value an int1 can hold. Read back as unsigned it would become 128 and no longer
  // match.
  r.version = -128;
  r.category = 51;
  r.quantity = 40007;
  r.amount = 9.5f;
  r.product = 17;
  r.quantity601 = 13;
}

void fillOutOrderItem(OutOrderItem& r, oid_t) {
  r.product = 19;
  r.price = 6.5f;
  r.quantity = 40009;
  // In this table the option is a text, where SItem and TItem hold references to option records.
  r.option = "no ice";
  r.remark = "o-line";
  r.quantity601 = 15;
}

void fillSOProductDel(SOProductDel& r, oid_t) {
  // This reference carries a tree index, so inserting the record also covers an index on a
  // reference field.
  r.so = 61;
  r.product = 20;
  r.employee = 33;
  r.price = 7.5f;
  r.quantity = 40010;
  r.quantity601 = 16;
}

void fillPackageItem(PackageItem& r, oid_t) {
  r.price = 8.5f;
  r.quantity = 40011;
  r.product = 21;
  // Set to true so that a lost flag would show, which a false value might hide.
  r.hide = true;
  r.quantity601 = 17;
}

void fillPO(PO& r, oid_t line) {
  r.id = 5;
  // Fields not set in these functions are compared too, with the defaults of a freshly built
  // record. A date that defaults to the current time therefore has to be set by hand, or it would
  // differ from one run to the next.
  r.transDate = dbDateTime::fromTime(1700000100);
  r.supplier = 71;
  r.pItems.append(line);
  r.branch = 41;
  r.oid = 7;
  r.ratio = 1.5;
  r.remark2 = "DN-9";
}

void fillSO(SO& r, oid_t line) {
  r.id = 77;
  // Both dates of the order are set, here and below, and they are 50 seconds apart, so swapping
  // the two would be noticed.
  r.transDate = dbDateTime::fromTime(1700000200);
  r.items.append(line);
  r.branch = 41;
  r.oid = 8;
  r.ar = 12.5f;
  r.seatNo = "A3";
  r.personCount = 4;
  r.startDate = dbDateTime::fromTime(1700000150);
}

void fillShift(Shift& r, oid_t line) {
  r.id = 3;
  r.transDate = dbDateTime::fromTime(1700000300);
  r.items.append(line);
  // The two branches get different ids, 41 and 42, so an exchange of source and target would fail
  // the comparison.
  r.from = 41;
  r.to = 42;
  r.oid = 9;
}

// Lines before the records that hold them.
const std::vector<Carried>& carriedRecords() {
  // Built once and never changed afterwards, so Record can hold a reference to an entry. A table
  // that holds a line names the line's table as second argument, and that table needs its own
  // entry higher up.
  static const std::vector<Carried> records = {
      carried(fillPItem),
      carried(fillTPItem),
      carried(fillSItem),
      carried(fillTItem),
      carried(fillStock),
      carried(fillShItem),
      carried(fillDiscountItem),
      carried(fillDiscount, &DiscountItem::dbDescriptor),
      carried(fillOutOrderItem),
      carried(fillSOProductDel),
      carried(fillPackageItem),
      carried(fillPO, &PItem::dbDescriptor),
      carried(fillSO, &SItem::dbDescriptor),
      carried(fillShift, &ShItem::dbDescriptor),
  };
  return records;
}

struct Record {
  // Only a reference is kept, so the entry must outlive the Record. Those from carriedRecords live
  // until the program ends.
  const Carried& c;
  void* p;
  // Inside the initialisers c means the parameter, so the record is made by the entry that was
  // passed in.
  explicit Record(const Carried& c) : c(c), p(c.make()) {}
  ~Record() { c.destroy(p); }
  // A copy would hold the same pointer, and the record would then be destroyed twice.
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
};

// How many records hold the count under the names this build stores it by.
std::uint32_t countByStoredNames(dbTableDescriptor& table, std::int32_t quantity, std::int16_t narrow) {
  // Both numbers go into int4 variables, so the query gets the same type of operand for the narrow
  // count as for the wide one.
  std::int32_t wide = quantity;
  std::int32_t small = narrow;
  dbQuery q;
  // For PItem, 601 asks for quantity4=40001 and quantity=7, 602 for quantity4=40001, 603 for 40001
  // under both names, and 604 for quantity=40001. The assignment starts the query, and the commas
  // after it add the values and further text.
  switch (schemaLayout()) {
    case 601:
      q = "quantity4=", wide, " and quantity=", small;
      break;
    case 602:
      q = "quantity4=", wide;
      break;
    case 603:
      q = "quantity4=", wide, " and quantity=", wide;
      break;
    default:
      q = "quantity=", wide;
      break;
  }
  // Only the number of matches is wanted, so no record buffer is given and nothing is fetched.
  dbAnyCursor cursor(table, dbCursorViewOnly, nullptr);
  return cursor.select(q);
}

}  // namespace

const std::vector<TableCase>& tables() {
  // Each type listed needs an entry in currentFields under its table name, or checkFieldLists
  // reports it. The order has no effect on the checks.
  static const std::vector<TableCase> all = {
      tableCase<PO>(),
      tableCase<PItem>(),
      tableCase<TPO>(),
      tableCase<TPItem>(),
      tableCase<SItem>(),
      tableCase<TItem>(),
      tableCase<SaleIn>(),
      tableCase<Stock>(),
      tableCase<Shift>(),
      tableCase<ShItem>(),
      tableCase<Discount>(),
      tableCase<DiscountItem>(),
      tableCase<PriceCode>(),
      tableCase<PaymentMethod>(),
      tableCase<OutMsg>(),
      tableCase<AddressCourt>(),
      tableCase<AddressBuilding>(),
      tableCase<AddressBlock>(),
      tableCase<AddressFloor>(),
      tableCase<AddressRoom>(),
      tableCase<Surname>(),
      tableCase<ReceiptSetting>(),
      tableCase<BarReceiptSetup>(),
      tableCase<FieldRecord>(),
      tableCase<ScannerSetup>(),
      tableCase<AExpenseCategory>(),
      tableCase<PackageCategory>(),
      tableCase<SO>(),
      tableCase<TO>(),
      tableCase<OutOrder>(),
      tableCase<OutOrderItem>(),
      tableCase<SOProductDel>(),
      tableCase<CompleteOrder>(),
      tableCase<FloorPlan>(),
      tableCase<FloorSize>(),
      tableCase<Desk>(),
      tableCase<DeskTicket>(),
      tableCase<Package>(),
      tableCase<PackageItem>(),
      tableCase<ProductCategoryOption>(),
      tableCase<ProductCategoryOptionPrice>(),
      tableCase<SOCategory>(),
      tableCase<CustomerCategory>(),
      tableCase<OptionCategory>(),
      tableCase<Booking>(),
      tableCase<MarkUse>(),
      tableCase<MenuOption>(),
      tableCase<POSReceiptSetup>(),
  };
  return all;
}

namespace {
struct StandIn {
  std::int32_t oid;
};
dbFieldDescriptor* standInFields() { return dbChainFields({describeInt4Field(DB_FIELD(StandIn, oid, 0))}); }
}  // namespace

void registerMissingReferencedTables() {
  // Static, so the descriptors outlive this call and are still there while the caller has its
  // database open.
  static std::vector<std::unique_ptr<dbTableDescriptor>> standIns;
  // These sets compare pointers, not characters. That works because names are interned: the same
  // name always has the same address.
  std::set<const char*> registered;
  std::set<const char*> referenced;  // interned names
  for (dbTableDescriptor* t = dbTableDescriptor::firstRegistered(); t != nullptr; t = t->next) {
    registered.insert(t->name);
    for (dbFieldDescriptor* fd = t->allFields; fd != nullptr; fd = fd->nextInTable) {
      if (fd->refTableName != nullptr) referenced.insert(fd->refTableName);
    }
  }
  for (const char* name : referenced) {
    if (registered.count(name) == 0) {
      standIns.push_back(std::make_unique<dbTableDescriptor>(name, nullptr, sizeof(StandIn), standInFields));
    }
  }
}

std::string storedFields(const dbTableDescriptor& table) {
  // Fields come out in stored order, separated by single spaces, because checkFieldLists compares
  // the text with expectedFields character for character.
  std::string s;
  eachField(table, [&](const dbFieldDescriptor& fd) {
    std::string kind;
    std::uint32_t flags = fd.indexFlags;
    if (isDate(fd)) {
      kind = "date";
      // The index of a date sits on its stamp component and not on the structure around it, so the
      // flags are taken from there. With the outer flags "transDate:date!tree" would lose its
      // mark.
      flags = fd.components->indexFlags;
    } else if (fd.type == dbFieldDescriptor::tpReference) {
      kind = std::string("ref(") + fd.refTableName + ")";
    } else if (fd.type == dbFieldDescriptor::tpArray && fd.components->type == dbFieldDescriptor::tpReference) {
      kind = std::string("refs(") + fd.components->refTableName + ")";
    } else if (fd.type == dbFieldDescriptor::tpArray && fd.components->type == dbFieldDescriptor::tpInt1) {
      // Fonts, images and similar data are arrays of int1. An array of any other element falls
      // through to kindOf and becomes "?".
      kind = "bytes";
    } else {
      kind = kindOf(fd.type);
    }
    // The two marks are independent; a field with both indexes would read "!tree!hash", in that
    // order.
    if (flags & dbFieldDescriptor::INDEXED) kind += "!tree";
    if (flags & dbFieldDescriptor::HASHED) kind += "!hash";
    s += std::string(s.empty() ? "" : " ") + fd.name + ":" + kind;
  });
  return s;
}

std::string expectedFields(const std::string& table, int layout) {
  auto current = currentFields().find(table);
  // An unknown table gives an empty text and not an error. Since a table has at least one field,
  // the comparison with it then fails and names the table.
  if (current == currentFields().end()) return "";
  // PO did not have its count widened, so it is not in fields601 and the next test would return
  // the full 604 list. Its three totals are cut off by length here, which requires noteTotals to
  // be the end of the entry.
  if (table == "PO" && layout < 604) return current->second.substr(0, current->second.size() - noteTotals.size());
  auto old = fields601().find(table);
  // Tables that were never widened look the same in each layout, and from 604 on the current list
  // applies to all.
  if (old == fields601().end() || layout >= 604) return current->second;
  if (layout == 601) return old->second;
  std::string fields = current->second;
  // With notOnOrder removed, PItem ends in its count like the other widened tables, which the cut
  // below takes for granted.
  if (table == "PItem") fields.resize(fields.size() - notOnOrder.size());
  // 602 stores the int4 count as "quantity4", last; 603 adds "quantity" after it.
  const std::string tail = " quantity:int4";
  // For ShItem, "product:ref(Product) quantity:int4" becomes "product:ref(Product) quantity4:int4"
  // in 602, and 603 appends " quantity:int4" to that. The tail is cut by length, not searched for.
  std::string s = fields.substr(0, fields.size() - tail.size()) + " quantity4:int4";
  return layout == 603 ? s + tail : s;
}

std::string fieldValue(const dbFieldDescriptor& fd, const void* record) {
  switch (fd.type) {
    case dbFieldDescriptor::tpBool:
      return read<bool>(record, fd) ? "1" : "0";
    case dbFieldDescriptor::tpInt1:
      // An int1 is converted as a number; to_string takes it as an int, so it does not come out as
      // a character.
      return std::to_string(read<std::int8_t>(record, fd));
    case dbFieldDescriptor::tpInt2:
      return std::to_string(read<std::int16_t>(record, fd));
    case dbFieldDescriptor::tpInt4:
      return std::to_string(read<std::int32_t>(record, fd));
    case dbFieldDescriptor::tpInt8:
      return std::to_string(read<std::int64_t>(record, fd));
    case dbFieldDescriptor::tpReal4:
      return number(read<float>(record, fd));
    case dbFieldDescriptor::tpReal8:
      return number(read<double>(record, fd));
    case dbFieldDescriptor::tpString: {
      const char* text = read<const char*>(record, fd);
      // A null pointer gives null without quotes and an empty text gives a pair of quotes, so the
      // two are told apart.
      return text == nullptr ? "null" : "\"" + std::string(text) + "\"";
    }
    case dbFieldDescriptor::tpReference:
      return "#" + std::to_string(read<std::uint32_t>(record, fd));
    case dbFieldDescriptor::tpArray: {
      // An array is used in place through its base type, since its elements cannot be reached by
      // copying a value out as for the other kinds.
      const auto* array = reinterpret_cast<const dbAnyArray*>(static_cast<const char*>(record) + fd.appOffset);
      std::string s = "[";
      for (std::size_t i = 0; i < array->length(); ++i) {
        if (i != 0) s += ",";
        // References print as ids and the rest as signed bytes, giving "[#21,#22]" or
        // "[5,-1,0,60]". An empty array gives "[]". Arrays with other elements must not come here,
        // as they would be read as bytes.
        if (fd.components->type == dbFieldDescriptor::tpReference) {
          s += "#" + std::to_string(static_cast<const dbAnyReference*>(array->rawBase())[i].getOid());
        } else {
          s += std::to_string(static_cast<const signed char*>(array->rawBase())[i]);
        }
      }
      return s + "]";
    }
    default:
      // The stamp is read at the offset of the date itself, which relies on its being the first
      // member of the structure.
      if (isDate(fd)) return "@" + std::to_string(read<std::int32_t>(record, fd));
      return "?";
  }
}

void fillDistinct(const dbTableDescriptor& table, void* record, std::deque<std::string>& texts) {
  // Counts each field, including one whose kind is skipped below, so a value depends only on the
  // field's position. The caller must keep texts alive as long as the record, which only points
  // into them.
  int i = 0;
  eachField(table, [&](const dbFieldDescriptor& fd) {
    ++i;
    switch (fd.type) {
      case dbFieldDescriptor::tpBool:
        // Neighbouring fields get opposite values, so two adjacent flags that were swapped would
        // show.
        write<bool>(record, fd, i % 2 == 0);
        break;
      case dbFieldDescriptor::tpInt1:
        write<std::int8_t>(record, fd, static_cast<std::int8_t>(i));
        break;
      case dbFieldDescriptor::tpInt2:
        // Negative, so that sign handling is covered too: the third field gets -1003.
        write<std::int16_t>(record, fd, static_cast<std::int16_t>(-1000 - i));
        break;
      case dbFieldDescriptor::tpInt4:
        write<std::int32_t>(record, fd, 100000 + i);
        break;
      case dbFieldDescriptor::tpInt8:
        // Larger than an int4 can hold, so a value cut to 32 bits would not match.
        write<std::int64_t>(record, fd, 5000000000 + i);
        break;
      case dbFieldDescriptor::tpReal4:
        // Halves, like the quarters used for real8, are exact in binary, so no rounding enters the
        // comparison.
        write<float>(record, fd, i + 0.5f);
        break;
      case dbFieldDescriptor::tpReal8:
        write<double>(record, fd, i + 0.25);
        break;
      case dbFieldDescriptor::tpString:
        // A deque does not move its elements when it grows at the end, so pointers handed out
        // earlier stay valid. In a vector, growth would move short strings and leave those
        // pointers dangling.
        texts.push_back("text " + std::to_string(i));
        write<const char*>(record, fd, texts.back().c_str());
        break;
      case dbFieldDescriptor::tpReference:
        write<std::uint32_t>(record, fd, 1000 + i);
        break;
      case dbFieldDescriptor::tpArray: {
        char* at = static_cast<char*>(record) + fd.appOffset;
        if (fd.components->type == dbFieldDescriptor::tpReference) {
          // Two different ids per array, for example 2004 and 3004 for the fourth field, so that
          // the order of the elements is tested as well.
          const dbAnyReference refs[] = {dbAnyReference(2000 + i), dbAnyReference(3000 + i)};
          reinterpret_cast<dbArray<dbAnyReference>*>(at)->assign(refs, 2);
        } else {
          // The zero in the middle would end the data early if it were treated as text, and -1
          // tests the sign of a byte.
          const signed char bytes[] = {static_cast<signed char>(i), -1, 0, 60};
          reinterpret_cast<dbArray<signed char>*>(at)->assign(bytes, 4);
        }
        break;
      }
      default:
        // A structure that is not a date is left as it was.
        if (isDate(fd)) write<std::int32_t>(record, fd, 1700000000 + i);
        break;
    }
  });
}

void writeCarriedRecords() {
  // Remembers the id each table's record received, so that a later record can refer to its line.
  // The function must run only once on a file: a second run would add a second record to each
  // table, and the check accepts exactly one. The commit is left to the caller.
  std::map<const dbTableDescriptor*, oid_t> written;
  for (const Carried& c : carriedRecords()) {
    Record r(c);
    // at throws if the line's table has not been written yet, so a wrong order in carriedRecords
    // stops the run instead of storing a reference to nothing.
    c.fill(r.p, c.lineTable == nullptr ? 0 : written.at(c.lineTable));
    dbAnyReference ref;
    dbInsertRecord(*c.table, ref, r.p);
    written[c.table] = ref.getOid();
  }
}

std::vector<std::string> checkCarriedRecords() {
  std::vector<std::string> problems;
  // First makes sure the test data itself is complete: each table with a 601 form of its own needs
  // a widened record in the list. Otherwise its count would go unchecked without notice.
  for (const auto& [name, fields] : fields601()) {
    if (std::none_of(carriedRecords().begin(), carriedRecords().end(),
                     [&](const Carried& c) { return c.widened && name == c.table->name; })) {
      problems.push_back(name + ": its count is not carried through the layouts here");
    }
  }
  for (const Carried& c : carriedRecords()) {
    const std::string name = c.table->name;
    // Built with the type's own constructor, because the fetch needs a valid record to unpack
    // into.
    Record stored(c);
    if (onlyRecord(*c.table, stored.p) == 0) {
      problems.push_back(name + ": not exactly one record");
      // Without a single record there is nothing to compare, but the remaining tables are still
      // checked.
      continue;
    }
    oid_t line = 0;
    if (c.lineTable != nullptr) {
      // The buffer is needed only because fetching wants a record of the line's type; just the id
      // is used. The result of find_if is not tested, so a line table must have its own entry in
      // the list.
      Record lineBuffer(*std::find_if(carriedRecords().begin(), carriedRecords().end(),
                                      [&](const Carried& x) { return x.table == c.lineTable; }));
      line = onlyRecord(*c.lineTable, lineBuffer.p);
    }
    Record expected(c);
    // The same function that filled the record for writing fills the expected one, now with the
    // line id found in the file. If the line was not found the id is 0 and the holder is reported
    // as different.
    c.fill(expected.p, line);
    const std::string want = valuesByMember(*c.table, expected.p);
    const std::string got = valuesByMember(*c.table, stored.p);
    // No separator is needed before "expected", as the text in got already ends in a space.
    if (got != want) problems.push_back(name + ": stored " + got + "expected " + want);
    // The counts come from the expected record and are searched for in the file. The comparison
    // above goes by member and would not notice a count kept under the wrong stored name; this
    // query does.
    const auto [quantity, narrow] = c.counts(expected.p);
    if (c.widened && countByStoredNames(*c.table, quantity, narrow) != 1) {
      problems.push_back(name + ": the count is not stored under this layout's names");
    }
  }
  return problems;
}

std::vector<std::string> checkFieldLists() {
  std::vector<std::string> problems;
  // Works from the descriptors alone, so it can run before a database is open. All mismatches are
  // collected, not just the first, and an empty result means that each list agrees.
  for (const TableCase& t : tables()) {
    const std::string want = expectedFields(t.table->name, schemaLayout());
    const std::string got = storedFields(*t.table);
    if (got != want) problems.push_back(std::string(t.table->name) + ": stores " + got + ", expected " + want);
  }
  return problems;
}

}  // namespace decl_b
