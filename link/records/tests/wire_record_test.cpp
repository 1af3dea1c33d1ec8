// The record wire encoding: the bytes of each field kind, every table's
// order, reading back what was written, secrets, byte arrays, the unstored
// option field, child lists and malformed records.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "link/message/message.h"
#include "link/message/tests/raw_peer.h"
#include "link/records/catalogue_orders.h"
#include "link/records/sales_orders.h"
#include "link/records/setup_orders.h"
#include "link/records/stock_orders.h"
#include "link/records/wire_lists.h"

namespace {

using link_testing::bytesOf;

// The terminator is added as a character, since a NUL inside a plain literal would end the text
// when it is converted to std::string.
std::string text(const std::string& s) { return s + '\0'; }

// What was put into the connection, as bytes.
std::string sent(const WWWconnection& con) { return std::string(con.sendBuffer.get(), con.sendLength); }

// Makes the bytes the connection's received message, read from its start.
void receive(WWWconnection& con, const std::string& bytes) {
  con.receivePosition = 0;
  char* buffer = reserveIncoming(con, bytes.size());
  // An empty message is legal here and used by the truncation test, so the copy is skipped: memcpy
  // may not be given a null pointer even for 0 bytes.
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  // Reading starts at the first byte just copied, and receiveLength ends it after the last one, so
  // a connection can be reused for a shorter message without old bytes counting as part of it.
  con.receivePosition = 0;
  con.receiveLength = static_cast<std::uint32_t>(bytes.size());
}

// Writes one record to a connection of its own, so the result holds that record's bytes and
// nothing sent earlier.
template <class T>
std::string wireBytes(const T& record) {
  WWWconnection con;
  writeRecord(record, con);
  return sent(con);
}

// Joins the field names with single spaces and none at either end, the form the tables below are
// written in: PItem gives "remark product price quantity".
std::string names(const WireOrder& order) {
  std::string all;
  for (std::uint16_t i = 0; i < order.count; ++i) all += (i ? " " : "") + std::string(order.fields[i].name);
  return all;
}

// ---- the orders ---------------------------------------------------------------------

// Every field of the order gets a value of its own; texts and arrays live in
// `store`.
void fillDistinct(void* record, const WireOrder& order, std::deque<std::string>& store) {
  char* base = static_cast<char*>(record);
  for (std::uint16_t i = 0; i < order.count; ++i) {
    const WireField& f = order.fields[i];
    // An absent field has bytes on the wire but no member in the record, so there is nowhere to
    // store a value.
    if (f.flags & wireAbsent) continue;
    char* at = base + f.offset;
    // The step of 37 keeps neighbouring fields apart: field 0 gets 1000, field 1 gets 1037, field
    // 3 gets 1111. Two swapped fields of one kind therefore show up as different bytes.
    const std::int32_t n = 1000 + 37 * i;
    switch (f.kind) {
      case WireKind::boolean: *reinterpret_cast<bool*>(at) = i % 2 == 0; break;
      // Subtracting 60 gives both signs: field 10 gets -50 and field 70 gets 10. The result fits a
      // signed byte up to field 187.
      case WireKind::int1: *reinterpret_cast<std::int8_t*>(at) = static_cast<std::int8_t>(i - 60); break;
      case WireKind::int2: *reinterpret_cast<std::int16_t*>(at) = static_cast<std::int16_t>(-n); break;
      case WireKind::int4:
      case WireKind::reference:
      // References and dates are filled through their raw 4 bytes, which relies on both types
      // holding just a 4-byte integer in memory.
      case WireKind::date: std::memcpy(at, &n, 4); break;
      case WireKind::real4: *reinterpret_cast<float*>(at) = n + 0.25f; break;
      // A value such as 1000000000.125 needs the full 8-byte precision, so a real8 field that
      // passed through a 4-byte real would come back changed.
      case WireKind::real8: *reinterpret_cast<double*>(at) = n * 1e6 + 0.125; break;
      case WireKind::text: {
        // The record holds only a pointer, so the text must stay where it is. A deque keeps its
        // elements in place when it grows at the end, whereas a vector could move them and leave
        // earlier fields dangling.
        const char* text = store.emplace_back(std::string(f.name) + "值" + std::to_string(i)).c_str();
        std::memcpy(at, &text, sizeof text);
        break;
      }
      case WireKind::bytes: {
        // The length runs from 1 to 5 and is never 0: field 12 gets three bytes of value 12. An
        // empty array would not show whether the bytes after the count are read.
        const std::string& bytes = store.emplace_back(std::string(i % 5 + 1, static_cast<char>(i)));
        reinterpret_cast<dbArray<signed char>*>(at)->assign(reinterpret_cast<const signed char*>(bytes.data()),
                                                             bytes.size());
        break;
      }
    }
  }
}

// A record with every field of the order set, written, read back into a new
// record and written again gives the same bytes; the reader stops at the
// record's end.
template <class T>
void expectRoundTrip() {
  // Declared before the record because the record's texts point into it and must stay valid until
  // the record has been written.
  std::deque<std::string> store;
  T original;
  fillDistinct(&original, wireOrder<T>(), store);
  const std::string first = wireBytes(original);
  // wireRecordSize works the length out from the record and its order, so it has to agree with
  // what the writer really put out, texts and arrays included.
  EXPECT_EQ(first.size(), wireRecordSize(&original, wireOrder<T>()));

  WWWconnection con;
  // The four extra bytes stand for whatever follows the record in a message. A reader that took
  // one byte too many or too few would leave a number other than 4.
  receive(con, first + "tail");
  T copy;
  readRecord(copy, con);
  EXPECT_EQ(bytesLeft(con), 4u) << "the reader stops at the record's end";
  // Comparing bytes covers every field at once, but a secret is empty and an absent field zero on
  // both sides, so those have tests of their own. The copy's texts still point into con's message,
  // which must be alive here.
  EXPECT_EQ(wireBytes(copy), first);
}

// The kinds of an order, one letter a field: b bool, 1 2 4 integers, f real4,
// d real8, t text, r reference, s date, a byte array.
std::string kinds(const WireOrder& order) {
  std::string all;
  // The kind's numeric value picks the letter, so this string has to follow the order of the
  // WireKind enumerators. int4 has the value 3 and gives '4'; a kind inserted in the middle would
  // shift the letters after it.
  for (std::uint16_t i = 0; i < order.count; ++i) all += "b124fdtrsa"[static_cast<int>(order.fields[i].kind)];
  return all;
}

// One table's expectations. The two functions hide the record type, so tables of different types
// fit in one vector. The order is held by reference and has to outlive the case.
struct OrderCase {
  const WireOrder& order;
  std::function<std::string()> writeDefault;  // a new record with every text and array empty
  std::function<void()> roundTrip;
  std::size_t emptyBytes;
  const char* kinds;
  const char* fields;
};

template <class T>
OrderCase orderCase(std::size_t emptyBytes, const char* kinds, const char* fields) {
  // The values fill OrderCase by position, so they must stay in the order of its members.
  return {wireOrder<T>(), [] { return wireBytes(T{}); }, expectRoundTrip<T>, emptyBytes, kinds, fields};
}

// Every table that travels, as the terminals read and write it.
std::vector<OrderCase> orderCases() {
  // The empty size follows from the kinds: a text, a bool and an int1 take 1 byte, an int2 takes
  // 2, an int4, real4, reference, date or array count 4, and a real8 8. For PItem, "trf4" gives 1
  // + 4 + 4 + 4 = 13. When a field is added, its letter, its name and this size have to change
  // together.
  return {
      orderCase<SO>(124, "ttttttt4ssrrrrrrrffffffffffffffff41bbbf1",
                  "remark seatNo init uid tid visa heartNo id transDate startDate customer employee branch payment "
                  "payment2 payment3 soCategory ar couponUse couponDiscount markDiscount markUse couponBuy "
                  "couponValue pay mark receive1 receive2 receive3 totalFee feeRate ex2 ex3 count personCount "
                  "completed cancel hasTicket discountAmount version"),
      orderCase<SItem>(18, "trf4f1",
                  "remark product price quantity fee package"),
      orderCase<TO>(88, "ttt4srrrrrrrffffffffffffb",
                  "remark barcode seatNo id transDate customer employee branch payment payment2 payment3 soCategory "
                  "ar couponUse couponDiscount markDiscount markUse couponBuy couponValue pay mark receive1 "
                  "receive2 receive3 cancel"),
      orderCase<TItem>(18, "trf4f1",
                  "remark product price quantity fee package"),
      orderCase<SOProductDel>(20, "rrrf4",
                  "so product employee price quantity"),
      orderCase<DeskTicket>(28, "trsr122f42",
                  "idStr so startDate branch seat row col amount id floor"),
      orderCase<Desk>(7, "t222",
                  "name row col floor"),
      orderCase<FloorPlan>(39, "aass22bf122bb1bbf",
                  "menuFont tableNoFont feeFrom feeTo row col hasServiceCharge serviceCharge ratio minuteLimit "
                  "minuteWarning changeServiceCharge showInvoice serviceChargeMethod serviceChargeOutNo "
                  "showQuantity minSale"),
      orderCase<FloorSize>(4, "22",
                  "row col"),
      orderCase<Booking>(12, "tts141",
                  "remark name transDate type id version"),
      orderCase<PaymentMethod>(21, "ttb4ff1bf",
                  "id name cash oid fee rate version octopus octopusMax"),
      orderCase<SOCategory>(17, "tta4bb41",
                  "id name uniName oid serviceCharge printBar minute version"),
      orderCase<SORemark>(8, "tt411",
                  "id name oid type version"),
      orderCase<OptionCategory>(7, "tt41",
                  "id name oid version"),
      orderCase<SearchWord>(7, "tt41",
                  "id name oid version"),
      orderCase<CouponBuy>(9, "ff1",
                  "price value version"),
      orderCase<MarkUse>(9, "ff1",
                  "mark discount version"),
      orderCase<OutMsg>(9, "t44",
                  "description quantity version"),
      orderCase<Product>(95, "rrrrrrsstttttttaffd4bbb44ffbf41bbb",
                  "category brand employee poEmployee supplier lowestSupplier lastUpdate poDate barcode id name "
                  "description1 description2 printer rName uniName purchaseCost commission averageCost quantity "
                  "printBarcode noStock canSale purchase miniOrder lowestCost weight printBar packagePrice "
                  "productColor version noMobile printReceipt stopped"),
      orderCase<BranchInfo>(20, "r44f4",
                  "branch bound quantity price monthSale"),
      orderCase<ProductDeduce>(8, "r4",
                  "product quantity"),
      orderCase<ProductDiscount>(8, "4f",
                  "quantity price"),
      orderCase<ProductCategoryOptionPrice>(8, "rf",
                  "option price"),
      orderCase<ProductCategory>(24, "tttss44bbbb1",
                  "id name init startTime endTime oid count needPO noDiscount hidden quickSelect version"),
      orderCase<ProductCoupon>(8, "ff",
                  "price coupon"),
      orderCase<ProductCategoryOption>(15, "taf41b",
                  "name uniName price spare category show"),
      orderCase<ProductBrand>(9, "tt4111",
                  "id name oid minQty maxQty version"),
      orderCase<Package>(14, "trr41",
                  "name employee category id version"),
      orderCase<PackageItem>(13, "rf4b",
                  "product price quantity hide"),
      orderCase<PackageCategory>(14, "tss41",
                  "name startTime endTime id week"),
      orderCase<Discount>(23, "trrrb4f1",
                  "name employee category product stop quantity amount version"),
      orderCase<DiscountItem>(12, "rf4",
                  "product price quantity"),
      orderCase<PriceCode>(12, "ttttttttttb1",
                  "c0 c1 c2 c3 c4 c5 c6 c7 c8 c9 print ranNum"),
      orderCase<BarcodeSetup>(391, "tttttttttttt4a21bdddd4add4add4add4add4add4add4add4add4add4add4a1dd2dddddd22bbbd1b21",
                  "barcode string1 string2 string3 string4 string5 string6 string7 string8 id price cost "
                  "barcodeColor barcodeFont height code display horizontal vertical string1H string1V string1Color "
                  "string1Font string2H string2V string2Color string2Font string3H string3V string3Color "
                  "string3Font string4H string4V string4Color string4Font string5H string5V string5Color "
                  "string5Font string6H string6V string6Color string6Font string7H string7V string7Color "
                  "string7Font string8H string8V string8Color string8Font idH idV idColor idFont priceH priceV "
                  "priceColor priceFont costH costV costColor costFont pageSize pageHeight pageWidth pageNo top "
                  "left right bottom cellHeight cellWidth col row printBarcode printString printPrice space3 "
                  "barcodeAlign printBarcodeValue len version"),
      orderCase<PO>(36, "tt4ssrrrbd1",
                  "remark remark2 id transDate payDate supplier employee branch cancel ratio version"),
      orderCase<PItem>(13, "trf4",
                  "remark product price quantity"),
      orderCase<TPO>(35, "tt4ssrrrbd",
                  "barcode remark id transDate payDate supplier employee branch cancel ratio"),
      orderCase<TPItem>(13, "trf4",
                  "remark product price quantity"),
      orderCase<Purchase>(31, "tt4ssrrbd",
                  "remark remark2 id transDate deliveryDate supplier employee cancel ratio"),
      orderCase<PurchaseItem>(13, "trf4",
                  "remark product price quantity"),
      orderCase<Shift>(21, "4srrrb",
                  "id transDate employee from to cancel"),
      orderCase<ShItem>(8, "r4",
                  "product quantity"),
      orderCase<Stock>(22, "tsrrr4b",
                  "remark transDate employee branch product quantity cancel"),
      orderCase<SaleIn>(25, "rrsss1f",
                  "branch employee fromTime toTime transDate period amount"),
      orderCase<Supplier>(21, "srttttttttttt11",
                  "lastUpdate employee id name email remark telephone fax address1 address2 address3 address4 "
                  "person payDay version"),
      orderCase<Expense>(22, "rrrstf1",
                  "branch category employee transDate description amount version"),
      orderCase<ExpenseCategory>(8, "ttb41",
                  "id name cash oid version"),
      orderCase<AExpense>(22, "rrrstf1",
                  "category employee branch transDate description amount version"),
      orderCase<AExpenseCategory>(7, "tt41",
                  "id name oid version"),
      orderCase<Cash>(18, "rrstf1",
                  "branch employee transDate description amount version"),
      orderCase<Customer>(38, "trtsrttttttttttfffb1",
                  "id category name lastUpdate employee email remark telephone fax address1 address2 address3 "
                  "address4 person password markLeft couponLeft balance blackList version"),
      orderCase<CustomerCategory>(11, "tt41f",
                  "id name oid version discountRate"),
      orderCase<Employee>(41, "ttttttr444444bbbbbb1",
                  "id name password remark email telephone branch permission insertPermission updatePermission "
                  "deletePermission eoPermission hdsn productCost toOnly isQuit morningLeave webLogin quickSave "
                  "version"),
      orderCase<EmpMsg>(14, "tsrr1",
                  "message transDate from to version"),
      orderCase<Branch>(52, "ttttttrr4444d41b44",
                  "id name po so sr shift soSetup srSetup poId soId srId shiftId cash oid version warehouse wBranch "
                  "srBranch"),
      orderCase<ReceiptSetup>(129, "tttttttff224a224a224a224a224a224a224a1222abbb22222411",
                  "id name chinese english address foot title pageHeight pageWidth chineseLeft chineseTop "
                  "chineseColor chineseFont englishLeft englishTop englishColor englishFont addressLeft addressTop "
                  "addressColor addressFont footLeft footTop footColor footFont remarkLeft remarkTop remarkColor "
                  "remarkFont titleLeft titleTop titleColor titleFont tableLeft tableTop tableColor tableFont row "
                  "tableHeight imageLeft imageTop image printMethod printEmployee background col0 col1 col2 col3 "
                  "col4 oid printCount version"),
      orderCase<SystemOption>(107, "ttttttttttssbbbbbbbbbbbbbbbbbbbbbbbbfbbbb1bbbbbbbbbbbbbbbbbbbbbbbbbbb4bbbbbbbbb1bbbbbbbbbbbbbbb",
                  "id password ip port tel address description officeHour mobile name startTime endTime sameBarcode "
                  "sameProductId barcodeInsert updatePrice allowNegative updatePurchaseCost quickShow "
                  "needInputEmployee barcodeEqualProductId showProductTouch toAppend sellSameLine keepTO ar toShow "
                  "printButton poPrintCost inputRemark poDateChange changeShift importUniqueBarcode loginOne "
                  "showPhoto soTouch serviceCharge noPrintZero enterQuantity savePrint noProductPrint ratio "
                  "listPackage poMain hasServiceCharge bom firstPackage noChangePrint barcode9 barcode947 "
                  "useAdvanceSetting enterPerson resetInvoice changeDiscount orginalPriceDiscount drinkMode "
                  "inputSeatNo employeeWork combinePrint packageInputQ packageCanDiscount zeroNoShow deleteWarning "
                  "cashReset enterPrice octopus needLoginOpenDrawer holdSeat booking takeawayCount split clearTO "
                  "showTax noShowOption createCustomer reset100 updateSOID discountMax0 productCommReport resetDay "
                  "profitReportEmployee po4Decimal optionFeeAdd poLogin saleIn packagePop packageSort webReport "
                  "hidePrint roundTotal roundAll printPackage allowSameId hideSave insertTail"),
      orderCase<MenuOption>(35, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                  "productCategory productBrand expenseCategory soCategory product package expense so floor payment "
                  "employee branch branchReport cash empMsg receipt advance po purchase barcode markUse shift "
                  "customer customerCategory supplier outMsg stock discount couponBuy aExpenseCat aExpenseCat "
                  "aExpense address surname report"),
      orderCase<Surname>(3, "tt1",
                  "name id version"),
      orderCase<AddressCourt>(3, "tt1",
                  "name id version"),
      orderCase<AddressBuilding>(7, "ttr1",
                  "name id court version"),
      orderCase<AddressBlock>(3, "tt1",
                  "name id version"),
      orderCase<AddressFloor>(3, "tt1",
                  "name id version"),
      orderCase<AddressRoom>(3, "tt1",
                  "name id version"),
  };
}

TEST(WireOrders, EachTableSendsItsFieldsInItsOwnOrderKindsAndLength) {
  for (const OrderCase& c : orderCases()) {
    SCOPED_TRACE(c.order.table);
    EXPECT_EQ(names(c.order), c.fields);
    EXPECT_EQ(kinds(c.order), c.kinds);
    // minimumSize is the least a record can occupy. getRecordCount depends on it when it judges
    // whether an announced number of records can fit in a message.
    EXPECT_EQ(c.order.minimumSize, c.emptyBytes);
    // Numbers and switches take their full width whatever their value, so defaults such as a
    // switch that starts as true do not change the size.
    EXPECT_EQ(c.writeDefault().size(), c.emptyBytes) << "a new record has every text and array empty";
  }
}

TEST(WireOrders, EveryTableReadsBackWhatItsWriterSent) {
  for (const OrderCase& c : orderCases()) {
    SCOPED_TRACE(c.order.table);
    // The checks run inside a template that does not name its table, so the trace set above is
    // what tells which one failed.
    c.roundTrip();
  }
}

TEST(WireOrders, OnlyTheTablesThatNeedThemKeepFontsSecretsOrUnheldFields) {
  std::string flagged;
  for (const OrderCase& c : orderCases()) {
    for (std::uint16_t i = 0; i < c.order.count; ++i) {
      const WireField& f = c.order.fields[i];
      // Collects each flagged field as table, name and flag value, so one comparison catches a
      // flag that is missing as well as one that was added by mistake.
      if (f.flags != 0) flagged += std::string(c.order.table) + "." + f.name + ":" + std::to_string(f.flags) + " ";
    }
  }
  // The value 1 marks a secret, 2 an array kept when its count is 0, and 4 a field the record does
  // not hold. ReceiptSetup's fonts are not listed, which is why a count of 0 does empty them.
  EXPECT_EQ(flagged,
            "FloorPlan.menuFont:2 FloorPlan.tableNoFont:2 ProductCategoryOption.spare:4 "
            "BarcodeSetup.barcodeFont:2 BarcodeSetup.string1Font:2 BarcodeSetup.string2Font:2 "
            "BarcodeSetup.string3Font:2 BarcodeSetup.string4Font:2 BarcodeSetup.string5Font:2 "
            "BarcodeSetup.string6Font:2 BarcodeSetup.string7Font:2 BarcodeSetup.string8Font:2 "
            "BarcodeSetup.idFont:2 BarcodeSetup.priceFont:2 BarcodeSetup.costFont:2 Customer.password:1 "
            "Employee.password:1 SystemOption.id:1 SystemOption.password:1 SystemOption.webReport:4 ");
}

TEST(WireOrders, AnOptionCarriesFourUnstoredBytesThatTheCategoryListFillsWithItsObjectId) {
  ProductCategoryOption option;
  option.name = "辣";
  option.price = 2.5f;
  option.category = 3;
  option.show = true;
  // The head is the name, an empty uniName sent as its count of 0, and the price. The four spare
  // bytes come next, then category 3 and show as one byte each.
  const std::string head = text("辣") + bytesOf<std::int32_t>(0) + bytesOf(2.5f);
  const std::string tail = std::string("\3\1", 2);
  EXPECT_EQ(wireBytes(option), head + bytesOf<std::int32_t>(0) + tail);

  WWWconnection con;
  // Only the category list's writer puts a number into the spare bytes; the plain record writer
  // above leaves them 0.
  writeCategoryOption(option, 8321, con);
  EXPECT_EQ(sent(con), head + bytesOf<std::int32_t>(8321) + tail);

  WWWconnection in;
  receive(in, sent(con));
  ProductCategoryOption read;
  readRecord(read, in);
  EXPECT_EQ(bytesLeft(in), 0u);
  // Writing the copy again gives 0 and not 8321, so the number was neither stored nor allowed to
  // push category and show out of place.
  EXPECT_EQ(wireBytes(read), wireBytes(option)) << "the four bytes are passed over";
}

TEST(WireOrders, AnEmployeeTravelsFieldByFieldWithoutItsPassword) {
  Employee e;
  e.id = "A1";
  e.name = "陳";
  // Set to a real value so that its absence from the expected bytes means something; an unset
  // password would look the same on the wire.
  e.password = "$y$secret";
  e.remark = "";
  e.email = "e@x";
  e.telephone = "9";
  e.branch = dbReference<Branch>(8195);
  e.permission = 1;
  e.insertPermission = 2;
  e.updatePermission = 3;
  e.deletePermission = 4;
  e.eoPermission = 5;
  e.hdsn = 12345;
  e.productCost = true;
  e.isQuit = true;
  e.quickSave = true;
  e.version = -7;
  e.oid = 99;  // not on the wire
  e.messageDate = dbDateTime::fromTime(1700000000);  // not on the wire

  // After the name come three NULs in a row: the name's own terminator, the withheld password and
  // the empty remark.
  const std::string texts = std::string("A1") + '\0' + "陳" + '\0' + '\0' + '\0' + "e@x" + '\0' + "9" + '\0';
  // The six switches follow hdsn in the order productCost, toOnly, isQuit, morningLeave, webLogin,
  // quickSave, giving 1 0 1 0 0 1. The version -7 is one byte in two's complement, 256 - 7 = 249,
  // or F9.
  const std::string expected = texts + bytesOf<std::int32_t>(8195) +
                               bytesOf<std::int32_t>(1) + bytesOf<std::int32_t>(2) + bytesOf<std::int32_t>(3) +
                               bytesOf<std::int32_t>(4) + bytesOf<std::int32_t>(5) +
                               bytesOf<std::int32_t>(12345) + std::string("\1\0\1\0\0\1", 6) + "\xF9";
  EXPECT_EQ(wireBytes(e), expected);
}

TEST(WireOrders, MenuOptionSendsItsDuplicatedSwitchTwiceAndKeepsTheSecondCopy) {
  MenuOption m;
  // Only this switch is turned off. Its neighbours couponBuy and aExpense stay at their default of
  // true, so the two zero bytes stand out between ones.
  m.aExpenseCat = false;
  const std::string bytes = wireBytes(m);
  ASSERT_EQ(bytes.size(), 35u);
  EXPECT_EQ(bytes.substr(28, 4), std::string("\1\0\0\1", 4)) << "couponBuy, aExpenseCat twice, aExpense";

  // Both mixed pairs are needed. A reader that combined the copies with "or" would pass on 0 then
  // 1 but turn 1 then 0 into true, and one that kept the first copy would get both wrong.
  for (const auto& [first, second] : {std::pair{'\1', '\0'}, std::pair{'\0', '\1'}}) {
    std::string request(35, '\1');
    request[29] = first;
    request[30] = second;
    WWWconnection con;
    receive(con, request);
    MenuOption read;
    readRecord(read, con);
    EXPECT_EQ(read.aExpenseCat, second == '\1');
    EXPECT_EQ(bytesLeft(con), 0u);
  }
}

// ---- field kinds -----------------------------------------------------------------------

TEST(WireKinds, EmptyValuesHaveTheirOwnBytes) {
  // Two texts of one NUL, a 4-byte null reference and a 1-byte version make the 7 zero bytes.
  AddressBuilding b;  // name, id, court, version
  EXPECT_EQ(wireBytes(b), std::string("\0\0\0\0\0\0\0", 7)) << "empty texts are one NUL, a null reference 0";
  EmpMsg m;  // message, transDate, from, to, version
  // The nine zero bytes at the end are the two null references, 4 bytes each, and the version. The
  // date cannot use 0 for "unset" in the same way, so its four bytes are all FF.
  EXPECT_EQ(wireBytes(m), std::string("\0", 1) + bytesOf<std::int32_t>(-1) + std::string(9, '\0'))
      << "an unset date is -1";
}

TEST(WireKinds, ByteArraysTravelAsACountAndTheirBytes) {
  ReceiptSetup r;
  const signed char font[3] = {1, 2, 3};
  r.chineseFont.assign(font, 3);
  const std::string bytes = wireBytes(r);
  // The empty record already counts 4 bytes for each array's length, so three font bytes add
  // exactly 3.
  EXPECT_EQ(bytes.size(), 129u + 3);
  // Seven empty texts, two real4, two int2, one int4: the count comes at 23.
  EXPECT_EQ(bytes.substr(23, 7), bytesOf<std::int32_t>(3) + "\1\2\3");
  // The first font ends at byte 30. englishLeft and englishTop take 2 bytes each and englishColor
  // 4, so the next count starts at 38.
  EXPECT_EQ(bytes.substr(30 + 8, 4), bytesOf<std::int32_t>(0)) << "an empty array is its count alone";
}

// A small record with one flagged and one plain array, so both rules for a count of 0 can be seen
// in a single read.
struct KeptLayout {
  dbArray<signed char> font;
  dbArray<signed char> other;
};
// Having an order is all a type needs to be written and read, so a layout made for a test goes
// through the same code as the real tables.
WIRE_ORDER(KeptLayout, WIRE_FLAGS(font, wireKeepWhenEmpty), WIRE(other))

TEST(WireKinds, ACountOfZeroEmptiesAnArrayUnlessTheOrderKeepsIt) {
  const signed char stored[2] = {7, 8};
  ReceiptSetup r;
  r.titleFont.assign(stored, 2);
  r.image.assign(stored, 2);
  WWWconnection con;
  // A new ReceiptSetup sends a count of 0 for each of its arrays, so the arrays filled above meet
  // an explicit "empty" and not a missing field.
  receive(con, wireBytes(ReceiptSetup{}));
  readRecord(r, con);
  EXPECT_EQ(r.titleFont.length(), 0u);
  EXPECT_EQ(r.image.length(), 0u);

  KeptLayout k;
  k.font.assign(stored, 2);
  k.other.assign(stored, 2);
  // Two counts of 0 are the whole message. The flag alone decides that font survives while other
  // is emptied.
  receive(con, bytesOf<std::int32_t>(0) + bytesOf<std::int32_t>(0));
  readRecord(k, con);
  EXPECT_EQ(k.font.length(), 2u) << "kept as stored";
  EXPECT_EQ(k.other.length(), 0u);

  // The flag protects only against a count of 0. A count of 1 replaces the two stored bytes,
  // leaving length 1 and not a mix of old and new.
  receive(con, bytesOf<std::int32_t>(1) + "\x09" + bytesOf<std::int32_t>(0));
  readRecord(k, con);
  ASSERT_EQ(k.font.length(), 1u);
  EXPECT_EQ(k.font[0], 9);
}

TEST(WireKinds, AnyByteButZeroReadsAsTrue) {
  WWWconnection con;
  std::string request(35, '\0');
  request[0] = '\x02';
  request[1] = '\xFF';
  receive(con, request);
  MenuOption m;
  readRecord(m, con);
  EXPECT_TRUE(m.productCategory);
  EXPECT_TRUE(m.productBrand);
  EXPECT_FALSE(m.expenseCategory);
  // The 2 and the FF come back as 1, so a bool in a record is normalised on reading and other
  // terminals never see the odd byte.
  EXPECT_EQ(wireBytes(m).substr(0, 3), std::string("\1\1\0", 3));
}

TEST(WireKinds, ReadTextsPointIntoTheIncomingMessage) {
  WWWconnection con;
  // The explicit length 9 keeps the inner NULs: "Frank" and its NUL take 6 bytes, "F1" and its NUL
  // 3. The name comes first, as the address book tables send it.
  receive(con, std::string("Frank\0F1\0", 9) + bytesOf<std::int8_t>(4));
  Surname s;
  readRecord(s, con);
  EXPECT_STREQ(s.name, "Frank");
  EXPECT_STREQ(s.id, "F1");
  EXPECT_EQ(s.version, 4);
  // The name has the very address of the message's first byte, so reading makes no copy. A
  // record's texts are good only while the connection still holds that message; anything that must
  // last longer has to copy them.
  EXPECT_EQ(s.name, con.receiveBuffer.get());
}

// ---- secrets ----------------------------------------------------------------------------

TEST(WireSecrets, PasswordsAndServiceCredentialsLeaveAsEmptyTexts) {
  Customer c;
  c.password = "$y$stored";
  c.person = "P";
  std::string bytes = wireBytes(c);
  EXPECT_EQ(bytes.find("stored"), std::string::npos);
  // The extra byte is the "P" of person. The password's lone NUL is already part of the 38.
  EXPECT_EQ(bytes.size(), 38u + 1);

  SystemOption o;
  o.id = "sms-account";
  o.password = "sms-password";
  o.ip = "10.0.0.1";
  bytes = wireBytes(o);
  // id and password come first and leave one NUL each, then ip follows in clear. The literal is
  // split because a digit directly after \0 would be read as part of the octal escape and change
  // the bytes.
  EXPECT_EQ(bytes.substr(0, 11), std::string("\0\0" "10.0.0.1\0", 11));
}

TEST(WireSecrets, AnEmptyTextKeepsTheHeldValueAndAnotherReplacesIt) {
  Employee held;
  held.password = "$y$stored";
  Employee sent;
  sent.name = "N";
  WWWconnection con;
  // The sender never knew the password, so its message holds an empty text there, just as when a
  // terminal returns a record it was shown.
  receive(con, wireBytes(sent));
  readRecord(held, con);
  // The name beside it was replaced, so only the secret is kept and the rest of the record is
  // updated as usual.
  EXPECT_STREQ(held.password, "$y$stored");
  EXPECT_STREQ(held.name, "N");

  std::string request = wireBytes(sent);
  // The empty id is byte 0, "N" and its NUL are bytes 1 and 2, so the password's single NUL is
  // byte 3 and gives way to the four bytes of the new text.
  request.replace(3, 1, std::string("new\0", 4));  // id "", name "N", then the password
  receive(con, request);
  readRecord(held, con);
  EXPECT_STREQ(held.password, "new");
}

TEST(WireSecrets, TheAbsentSwitchTravelsAsFalseAndIsPassedOver) {
  SystemOption o;
  const std::string bytes = wireBytes(o);
  ASSERT_EQ(bytes.size(), 107u);
  // Seven switches follow webReport, a byte of 0.
  EXPECT_EQ(bytes[107 - 8], '\0');
  std::string request = bytes;
  // Byte 99 is webReport, the eighth from the end. Setting it checks that a peer which sends true
  // there does no harm to the fields behind it.
  request[107 - 8] = '\1';
  request[107 - 1] = '\0';  // insertTail
  WWWconnection con;
  receive(con, request);
  readRecord(o, con);
  EXPECT_EQ(bytesLeft(con), 0u);
  // insertTail is the last byte. If the absent byte were not passed over, insertTail would get
  // hideSave's byte and one byte would be left unread.
  EXPECT_FALSE(o.insertTail);
}

// ---- malformed records ---------------------------------------------------------------------

TEST(WireMalformed, AReaderNeverReadsPastTheMessage) {
  Employee e;
  e.id = "id";
  e.name = "name";
  // The record is 41 bytes when empty plus 2 for "id" and 4 for "name", 47 in all, so the loop
  // cuts it at each length from 0 to 46: inside texts, inside numbers and between fields.
  const std::string whole = wireBytes(e);
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    WWWconnection con;
    receive(con, whole.substr(0, n));
    Employee read;
    // Each cut must end in a LinkError and not in a record filled with whatever lies behind the
    // message, as callers tell a malformed message by the exception.
    EXPECT_THROW(readRecord(read, con), LinkError);
  }

  // Each entry is the start of a KeptLayout, so the bad count is the one of font. The second is
  // off by a single byte: it announces 5 and has 4.
  const std::string badArrays[] = {
      bytesOf<std::int32_t>(-1),                 // negative count
      bytesOf<std::int32_t>(5) + "abcd",         // more than is left
      bytesOf<std::int32_t>(0x7FFFFFFF) + "ab",  // never allocated
  };
  for (const std::string& tail : badArrays) {
    WWWconnection con;
    receive(con, tail);
    KeptLayout k;
    EXPECT_THROW(readRecord(k, con), LinkError);
    // A refused count leaves the array as it was, here empty, instead of sized for bytes that
    // never came.
    EXPECT_EQ(k.font.length(), 0u);
  }
}

// ---- child lists ------------------------------------------------------------------------------

TEST(WireLists, EachFormReadsBackWhatItsWriterSent) {
  WWWconnection con;
  // The empty text in the middle tells the two text forms apart: a counted list can carry it,
  // since its length is known beforehand.
  const char* cards[] = {"C1", "", "C3"};
  putCountedTexts(con, cards);
  const char* printers[] = {"Kitchen", "", "Bar"};
  // This form has no count and ends at the first empty text, so the writer skips the empty
  // printer; sending it would cut off "Bar".
  putTextsUntilEmpty(con, printers);
  const std::int32_t options[] = {8200, 8201};
  putIdsWithTerminator(con, options);
  putCountedIds(con, options);
  // The 20 bytes are C1 with its NUL (3), the empty card (1), C3 (3), Kitchen (8), Bar (4) and the
  // closing empty text (1). After them the same two ids go out twice, once closed by a 0 and once
  // led by their count.
  EXPECT_EQ(sent(con), bytesOf<std::int32_t>(3) + std::string("C1\0\0C3\0Kitchen\0Bar\0\0", 20) +
                           bytesOf<std::int32_t>(8200) + bytesOf<std::int32_t>(8201) + bytesOf<std::int32_t>(0) +
                           bytesOf<std::int32_t>(2) + bytesOf<std::int32_t>(8200) + bytesOf<std::int32_t>(8201));

  WWWconnection in;
  receive(in, sent(con));
  // Nothing in the message says which form comes next, so the lists have to be read in the order
  // they were written and with the matching reader.
  auto texts = getCountedTexts(in);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_STREQ(texts[2], "C3");
  auto names = getTextsUntilEmpty(in);
  ASSERT_EQ(names.size(), 2u) << "an empty name would end the list, so it is left out";
  EXPECT_STREQ(names[1], "Bar");
  EXPECT_EQ(getIdsUntilTerminator(in), std::vector<std::int32_t>({8200, 8201}));
  EXPECT_EQ(getCountedIds(in), std::vector<std::int32_t>({8200, 8201}));
  EXPECT_EQ(bytesLeft(in), 0u);

  // Any value of 0 or below closes the list and is not returned, so an id list can never yield an
  // id that is not positive.
  receive(in, bytesOf<std::int32_t>(8200) + bytesOf<std::int32_t>(-5) + "rest");
  EXPECT_EQ(getIdsUntilTerminator(in), std::vector<std::int32_t>({8200})) << "a negative id ends the list too";
}

TEST(WireLists, ACountBeyondWhatTheMessageCanHoldIsRefused) {
  struct Case {
    std::string bytes;
    std::function<void(WWWconnection&)> read;
  };
  // In turn: a negative count; three texts announced and two sent; two ids announced with 4 of the
  // 8 bytes; a count needing 4000000000 bytes; two employees, at least 82 bytes, in 40; an id list
  // without its terminator; and a text without its NUL.
  const Case cases[] = {
      {bytesOf<std::int32_t>(-1), [](WWWconnection& c) { getCountedTexts(c); }},
      {bytesOf<std::int32_t>(3) + std::string("a\0b\0", 4), [](WWWconnection& c) { getCountedTexts(c); }},
      {bytesOf<std::int32_t>(2) + bytesOf<std::int32_t>(1), [](WWWconnection& c) { getCountedIds(c); }},
      {bytesOf<std::int32_t>(1000000000), [](WWWconnection& c) { getCountedIds(c); }},
      {bytesOf<std::int32_t>(2) + std::string(40, 'x'), [](WWWconnection& c) { getRecordCount<Employee>(c); }},
      {bytesOf<std::int32_t>(7), [](WWWconnection& c) { getIdsUntilTerminator(c); }},
      {std::string("abc", 3), [](WWWconnection& c) { getTextsUntilEmpty(c); }},
  };
  for (const Case& c : cases) {
    WWWconnection con;
    receive(con, c.bytes);
    EXPECT_THROW(c.read(con), LinkError);
  }
  WWWconnection con;
  // The limit itself is accepted: 2 employees of at least 41 bytes are 82. Only the count is read
  // and compared with the space left, so the filler need not form valid records, and reading each
  // one can still fail later.
  receive(con, bytesOf<std::int32_t>(2) + std::string(82, 'x'));
  EXPECT_EQ(getRecordCount<Employee>(con), 2);
}

}  // namespace
