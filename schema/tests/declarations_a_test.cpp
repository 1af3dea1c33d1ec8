// Branches, staff, customers, suppliers, cash, label layouts, short lists,
// products, categories, receipt layouts and expense categories: how a real
// database stores each table, what a new record holds, and the counts that
// the older server builds carry forward on one file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "engine/ostix.h"
#include "platform/clock.h"
#include "schema/branch.h"
#include "schema/cash.h"
#include "schema/customer.h"
#include "schema/employee.h"
#include "schema/expense_category.h"
#include "schema/label_layout.h"
#include "schema/product.h"
#include "schema/product_category.h"
#include "schema/receipt_setup.h"
#include "schema/search_word.h"
#include "schema/supplier.h"
#include "schema/tests/declarations_a_support.h"
#include "testing/temp_dir.h"

namespace {

class Declarations : public ::testing::Test {
 protected:
  // The clock is fixed before any record is built, so a date whose default is the current time has
  // the known stamp 1710032400. If the database does not open, ASSERT_TRUE leaves SetUp and
  // googletest skips the test body.
  void SetUp() override {
    platform::clock::setFixed(1710032400);  // 2024-03-10 01:00:00 UTC
    db.directory = dir.path();
    ASSERT_TRUE(db.open("decl", dir.file("decl.jov").c_str()));
    // The transaction stays open for the whole test body, because storedLayout needs one, and
    // TearDown commits it. A test here must not assume that it starts outside a transaction.
    db.beginTransaction(dbDatabase::dbExclusiveLock);
  }
  // The commit ends the transaction begun in SetUp before the file is closed. The clock is
  // process-wide, so it goes back to system time here; otherwise tests that run later in this
  // program would still see the fixed moment.
  void TearDown() override {
    db.commit();
    db.close();
    platform::clock::useSystem();
  }
  // Filled while the fixture is constructed, which is before SetUp runs, so the tables are there
  // when open is called.
  std::vector<std::unique_ptr<dbTableDescriptor>> standIns = decl_a::standInsForMissingTables();
  testing_support::TempDir dir;
  ostixDatabase db;
};

// The comparison is on the whole text, so a moved field, a changed kind or a lost index mark each
// fail it. For example, "transDate:date^" turning into "transDate:date" means that the tree index
// on the stamp is gone.
TEST_F(Declarations, EveryTableIsStoredWithItsFieldsInDeclaredOrder) {
  // Product, BranchInfo, PurchaseItem, ProductDiscount and ProductDeduce
  // changed between the server builds; the layout test checks them in each.
  struct Case {
    const dbTableDescriptor& table;
    const char* layout;
  };
  // Adjacent literals are joined without a separator, so a piece that is continued on the next
  // line has to end in a space. Without it two fields would run together, as in
  // "so:stringshiftId:int4".
  const Case cases[] = {
      {Branch::dbDescriptor,
       "name:string id:string oid:int4# version:int1 poId:int4 po:string soId:int4 so:string shiftId:int4 "
       "shift:string cash:real8 soSetup:ref(ReceiptSetup) warehouse:bool wBranch:int4 srId:int4 sr:string "
       "srSetup:ref(ReceiptSetup) srBranch:int4"},
      {Employee::dbDescriptor,
       "id:string name:string password:string permission:int4 oid:int4# version:int1 remark:string "
       "insertPermission:int4 updatePermission:int4 deletePermission:int4 email:string telephone:string "
       "branch:ref(Branch) messageDate:date hdsn:int4 productCost:bool eoPermission:int4 toOnly:bool isQuit:bool "
       "morningLeave:bool webLogin:bool quickSave:bool"},
      {EmployeeWork::dbDescriptor,
       "employee:ref(Employee) enterTime:date leaveTime:date lateEnter:int4 earlyLeave:int4 period:int1"},
      {EmployeeWorkUpdate::dbDescriptor,
       "transDate:date employee:ref(Employee) employeeUpdate:ref(Employee) remark:string"},
      {EmpMsg::dbDescriptor,
       "transDate:date^ from:ref(Employee) to:ref(Employee) message:string version:int1 oid:int4#"},
      {Customer::dbDescriptor,
       "id:string# name:string address1:string address2:string address3:string address4:string person:string "
       "telephone:string# fax:string email:string remark:string category:ref(CustomerCategory) lastUpdate:date "
       "employee:ref(Employee) version:int1 oid:int4# markLeft:real4 couponLeft:real4 balance:real4 "
       "cards:refs(CustomerCard) password:string blackList:bool"},
      {CustomerCard::dbDescriptor, "id:string"},
      {CouponBuy::dbDescriptor, "price:real4 value:real4 oid:int4# version:int1"},
      {Supplier::dbDescriptor,
       "id:string# name:string address1:string address2:string address3:string address4:string person:string "
       "telephone:string fax:string email:string remark:string lastUpdate:date employee:ref(Employee) version:int1 "
       "oid:int4# payDay:int1"},
      {Purchase::dbDescriptor,
       "transDate:date^ id:int4 supplier:ref(Supplier) items:refs(PurchaseItem) employee:ref(Employee) oid:int4# "
       "cancel:bool remark:string ratio:real8 remark2:string deliveryDate:date"},
      {Cash::dbDescriptor,
       "branch:ref(Branch) employee:ref(Employee) transDate:date description:string amount:real4 version:int1 "
       "oid:int4#"},
      {Expense::dbDescriptor,
       "branch:ref(Branch) category:ref(ExpenseCategory) employee:ref(Employee) transDate:date description:string "
       "amount:real4 version:int1 oid:int4# cashTaken:int1"},
      {AExpense::dbDescriptor,
       "category:ref(AExpenseCategory) employee:ref(Employee) transDate:date description:string amount:real4 "
       "version:int1 oid:int4# branch:ref(Branch)"},
      {BarcodeSetup::dbDescriptor,
       "barcode:string barcodeColor:int4 barcodeFont:bytes height:int2 code:int1 display:bool horizontal:real8 "
       "vertical:real8 string1H:real8 string1V:real8 string1Color:int4 string1Font:bytes string2H:real8 "
       "string2V:real8 string2Color:int4 string2Font:bytes string3H:real8 string3V:real8 string3Color:int4 "
       "string3Font:bytes pageSize:int1 pageHeight:real8 pageWidth:real8 pageNo:int2 top:real8 left:real8 "
       "right:real8 bottom:real8 cellHeight:real8 cellWidth:real8 col:int2 row:int2 printBarcode:bool "
       "printString:bool version:int1 oid:int4# printPrice:bool string1:string string2:string string3:string "
       "printer:int4 space3:real8 barcodeAlign:int1 type:int1 imageTop:int2 imageLeft:int2 image:bytes "
       "string4:string string4H:real8 string4V:real8 string4Color:int4 string4Font:bytes "
       "string5:string string5H:real8 string5V:real8 string5Color:int4 string5Font:bytes "
       "string6:string string6H:real8 string6V:real8 string6Color:int4 string6Font:bytes "
       "string7:string string7H:real8 string7V:real8 string7Color:int4 string7Font:bytes "
       "string8:string string8H:real8 string8V:real8 string8Color:int4 string8Font:bytes "
       "id:string idH:real8 idV:real8 idColor:int4 idFont:bytes "
       "price:string priceH:real8 priceV:real8 priceColor:int4 priceFont:bytes "
       "cost:string costH:real8 costV:real8 costColor:int4 costFont:bytes printBarcodeValue:bool len:int2"},
      {EnvelopeSetup::dbDescriptor,
       "pageWidth:real4 pageHeight:real4 title:string titleLeft:int2 titleTop:int2 titleColor:int4 titleFont:bytes "
       "companyNameLeft:int2 companyNameTop:int2 companyNameColor:int4 companyNameFont:bytes address1Left:int2 "
       "address1Top:int2 address1Color:int4 address1Font:bytes address2Left:int2 address2Top:int2 "
       "address3Left:int2 address3Top:int2 attentionLeft:int2 attentionTop:int2 attentionColor:int4 "
       "attentionFont:bytes imageLeft:int4 imageTop:int2 image2:bytes image2Left:int2 image2Top:int2 "
       "image1:bytes vertical:bool name:string head:string tail:string address4Left:int2 address4Top:int2 "
       "id:string oid:int4# version:int1"},
      {SearchWord::dbDescriptor, "name:string id:string oid:int4# version:int1"},
      {ProductBrand::dbDescriptor, "name:string id:string oid:int4# version:int1 minQty:int1 maxQty:int1"},
      {SORemark::dbDescriptor, "name:string id:string oid:int4# version:int1 type:int1"},
      {ProductPrinter::dbDescriptor, "printer:string"},
      {ProductColor::dbDescriptor, "color:string"},
      {ProductCategory::dbDescriptor,
       "name:string id:string oid:int4# version:int1 coupons:refs(ProductCoupon) init:string count:int4 "
       "options:refs(ProductCategoryOption) needPO:bool noDiscount:bool hidden:bool startTime:date endTime:date "
       "quickSelect:bool"},
      {ProductCoupon::dbDescriptor, "price:real4 coupon:real4"},
      {ReceiptSetup::dbDescriptor,
       "chinese:string english:string address:string foot:string pageWidth:real4 pageHeight:real4 "
       "chineseLeft:int2 chineseTop:int2 chineseColor:int4 chineseFont:bytes "
       "englishLeft:int2 englishTop:int2 englishColor:int4 englishFont:bytes "
       "addressLeft:int2 addressTop:int2 addressColor:int4 addressFont:bytes "
       "footLeft:int2 footTop:int2 footColor:int4 footFont:bytes "
       "titleLeft:int2 titleTop:int2 titleColor:int4 titleFont:bytes "
       "tableLeft:int2 tableTop:int2 tableColor:int4 tableFont:bytes row:int1 tableHeight:int2 image:bytes "
       "imageLeft:int2 imageTop:int2 title:string printMethod:bool printEmployee:bool col0:int2 col1:int2 "
       "col2:int2 col3:int2 col4:int2 oid:int4# version:int1 name:string id:string background:bool "
       "remarkLeft:int2 remarkTop:int2 remarkColor:int4 remarkFont:bytes printCount:int1"},
      {ExpenseCategory::dbDescriptor, "name:string id:string cash:bool oid:int4# version:int1"},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each table that differs, with its name.
  for (const Case& c : cases) {
    EXPECT_EQ(decl_a::storedLayout(db, c.table), c.layout) << c.table.name;
  }
}

// Every stored member is set by the constructor: a record built over
// garbage and one built over zeros agree on every described field.
template <class T>
void expectEveryFieldSet() {
  // Raw storage of the right size and alignment lets the bytes be chosen before the constructor
  // runs, which an ordinary local variable would not allow.
  alignas(T) unsigned char garbage[sizeof(T)];
  alignas(T) unsigned char zeros[sizeof(T)];
  std::memset(garbage, 0xA5, sizeof(T));
  std::memset(zeros, 0, sizeof(T));
  // There are deliberately no parentheses after T. With them, a type that has no constructor of
  // its own would be zeroed first, and a member nobody sets would look set in both records.
  T* a = new (garbage) T;
  T* b = new (zeros) T;
  // The top-level fields form a ring, so the walk ends on coming back to the first field and not
  // on null. The do-while handles that first field before the comparison is made.
  dbFieldDescriptor* first = T::dbDescriptor.topFields;
  dbFieldDescriptor* fd = first;
  do {
    // A field the constructor skips still holds A5 bytes in one record and zeros in the other, so
    // the two differ. Only the described ranges are compared, which keeps padding between members
    // out of it.
    EXPECT_EQ(std::memcmp(garbage + fd->appOffset, zeros + fd->appOffset, fd->appSize), 0)
        << T::dbDescriptor.name << '.' << fd->name << " is left as it was";
    // For a text the bytes compared above are a pointer, so equal bytes only show that both
    // records point to the same place. The characters are looked at here, to make sure the text is
    // empty.
    if (fd->type == dbFieldDescriptor::tpString) {
      EXPECT_STREQ(*reinterpret_cast<const char* const*>(zeros + fd->appOffset), "")
          << T::dbDescriptor.name << '.' << fd->name;
    }
  } while ((fd = fd->next) != first);
  // Objects built by placement new in local storage need their destructor called by hand; delete
  // would try to free memory that was never allocated.
  a->~T();
  b->~T();
}

// The fold over the comma operator runs the check for one type after another, from left to right.
template <class... T>
void expectEveryFieldSetOf() {
  (expectEveryFieldSet<T>(), ...);
}

// Two records of one type are built one after the other and must agree byte for byte. The fixed
// clock of the fixture makes defaults taken from the current time equal in both.
TEST_F(Declarations, NewRecordsSetEveryStoredFieldAndTextsAreEmpty) {
  // BranchInfo, PurchaseItem, Product, ProductDiscount and ProductDeduce are included here
  // although the layout comparison above leaves them out. A new table has to be added to this list
  // by hand to be checked.
  expectEveryFieldSetOf<Branch, BranchInfo, Employee, EmployeeWork, EmployeeWorkUpdate, EmpMsg, Customer, CustomerCard,
                        CouponBuy, Supplier, Purchase, PurchaseItem, Cash, Expense, AExpense, BarcodeSetup,
                        EnvelopeSetup, SearchWord, ProductBrand, SORemark, Product, ProductDiscount, ProductPrinter,
                        ProductDeduce, ProductColor, ProductCategory, ProductCoupon, ReceiptSetup, ExpenseCategory>();
}

TEST_F(Declarations, TheTablesOwnDefaults) {
  // Must equal the moment set in SetUp, since the date defaults below are compared with it.
  const std::int32_t now = 1710032400;

  Product p;
  // The constant is larger than the greatest int32, 2147483647, so the cast gives the negative
  // number -2147483633, which is what the signed member holds.
  EXPECT_EQ(p.productColor, static_cast<std::int32_t>(0x8000000F));
  EXPECT_TRUE(p.printBarcode && p.canSale && p.printBar && p.printReceipt);
  EXPECT_FALSE(p.noStock || p.hasPhoto || p.stopped);
  EXPECT_EQ(p.lastUpdate.stamp, now);
  EXPECT_EQ(p.poDate.stamp, now);
  EXPECT_EQ(p.quantity + p.purchase + p.miniOrder, 0);
  EXPECT_EQ(p.averageCost, 0.0);
  EXPECT_TRUE(p.category.isNull() && p.brand.isNull());
  // Lengths are unsigned and cannot cancel each other out, so a sum of zero means that each of
  // these arrays is empty.
  EXPECT_EQ(p.branchInfos.length() + p.discounts.length() + p.printers.length() + p.deduces.length() +
                p.prices.length() + p.uniName.length(),
            0u);

  Purchase order;
  EXPECT_EQ(order.transDate.stamp, now);
  EXPECT_EQ(order.deliveryDate.stamp, now);
  // The ratio starts at one and not at zero, so zero-filling the record would give the wrong
  // default.
  EXPECT_EQ(order.ratio, 1.0);
  EXPECT_FALSE(order.cancel);

  Customer c;
  for (const char* text : {c.id, c.name, c.address1, c.address2, c.address3, c.address4, c.person, c.telephone, c.fax,
                           c.email, c.remark, c.password}) {
    EXPECT_STREQ(text, "");
  }
  EXPECT_EQ(c.markLeft, 0.0f);
  EXPECT_EQ(c.couponLeft, 0.0f);
  EXPECT_EQ(c.balance, 0.0f);
  EXPECT_FALSE(c.blackList);
  // Unlike the product's lastUpdate above, which starts at the current time, the customer's starts
  // unset.
  EXPECT_FALSE(c.lastUpdate.isSet());

  Employee e;
  EXPECT_FALSE(e.toOnly || e.isQuit || e.morningLeave || e.webLogin || e.quickSave);
  EXPECT_FALSE(e.messageDate.isSet());
  EXPECT_TRUE(e.branch.isNull());

  ProductCategory category;
  // needPO is the one flag checked here that starts true; the flags in the next check start false.
  EXPECT_TRUE(category.needPO);
  EXPECT_FALSE(category.noDiscount || category.hidden || category.quickSelect);
  EXPECT_EQ(category.count, 0);
  EXPECT_FALSE(category.startTime.isSet() || category.endTime.isSet());

  ProductBrand brand;
  // Both quantities start at one, so a brand cannot be made by clearing its memory either.
  EXPECT_EQ(brand.minQty, 1);
  EXPECT_EQ(brand.maxQty, 1);

  BranchInfo info;
  EXPECT_EQ(info.quantity + info.bound + info.monthSale, 0);
  EXPECT_EQ(info.price, 0.0f);
}

TEST_F(Declarations, DefaultRecordsOfEveryTableAreStoredAndReadBack) {
  // A text left null or an array left undefined would not survive packing.
  Product p;
  // Setting one text gives the stored record something that differs from a default, so the check
  // below shows that this record was read back and not a fresh one.
  p.barcode = "4711";
  dbReference<Product> ref = insert(p);
  // These inserts have no check of their own. They exercise the packing of default texts and
  // arrays in four more tables, among them the font and image bytes of the label and receipt
  // layouts.
  insert(Branch());
  insert(Customer());
  insert(BarcodeSetup());
  insert(ReceiptSetup());
  dbCursor<Product> products;
  // The record is fetched by the reference that insert returned, so no search is involved.
  Product* back = products.at(ref);
  EXPECT_STREQ(back->barcode, "4711");
  EXPECT_STREQ(back->rName, "");
  EXPECT_EQ(back->productColor, static_cast<std::int32_t>(0x8000000F));
  EXPECT_EQ(back->lastUpdate.stamp, 1710032400);
  EXPECT_TRUE(back->canSale);
}

// Runs one of the older builds' helper programs; its output when it fails.
std::string runStep(const char* program, const std::string& folder, const std::string& file, int& status) {
  int out[2];
  // status is left untouched on this path. The caller set it to -1, which does not count as a
  // normal exit, so the test still fails.
  if (pipe(out) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    // Normal output and errors both go into the one pipe, so the returned text holds them in the
    // order written to it. The original descriptors can be closed once they are duplicated.
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    // The program path is passed twice because the second one becomes argv[0]. The terminator
    // needs its cast, since execl takes variable arguments and must receive a null of pointer
    // size.
    execl(program, program, folder.c_str(), file.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit ends the child without flushing output buffers copied
    // from the parent or running its exit handlers, and 127 is the usual shell status for a
    // command that could not be run.
    _exit(127);
  }
  // The parent has to give up its own write end. While any write end is open, read waits for more
  // data and never reports the end, so the loop below would hang.
  close(out[1]);
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  // Waiting comes after the pipe is drained. A child with more output than the pipe can hold would
  // block in its write, and a parent already waiting here would never empty the pipe.
  waitpid(child, &status, 0);
  return text;
}

// Runs without the fixture, so no other database is opened by this test and the clock is not
// fixed.
TEST(LayoutHistory, CountsSurviveEveryServerBuildOnOneFile) {
  testing_support::TempDir dir;
  const std::string file = dir.file("history.jov");
  // The order matters: each build checks the counts that the one before it left in the file, then
  // leaves its own.
  for (const char* program : {STEP_601, STEP_602, STEP_603}) {
    int status = -1;
    std::string output = runStep(program, dir.path(), file, status);
    // ASSERT stops the test at the first build that fails, because the later ones depend on the
    // counts it should have left.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program << ":\n" << output;
  }
  // The newest layout is the one this program is built with, so its step runs in this process and
  // reports through its result instead of an exit status.
  EXPECT_EQ(decl_a::runLayoutStep(dir.path(), file), "");
}

}  // namespace
