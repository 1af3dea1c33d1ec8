// Data patch levels 2 to 143: the setups a database needs (label layout,
// options, sales categories, price code), values that fields added in
// those releases need in old records, and the product photos' small
// copies.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "schema/category_code.h"
#include "schema/defaults.h"
#include "schema/employee.h"
#include "schema/goods_received.h"
#include "schema/label_layout.h"
#include "schema/payment_method.h"
#include "schema/photo.h"
#include "schema/product.h"
#include "schema/promotion.h"
#include "schema/receipt_setup.h"
#include "schema/sales_line.h"
#include "schema/sales_order.h"
#include "schema/stock.h"
#include "schema/system_option.h"
#include "schema/server/service_tables.h"
#include "server/admin/daily_job.h"
#include "server/admin/data_patch.h"
#include "server/admin/data_patch_support.h"
#include "server/protocol/server_files.h"

using namespace data_patch;

namespace {

// A new database starts at level 0, so its label setup comes from here. There is no check for an
// existing record: the step relies on its level being stored once, so that it cannot insert a
// second one.
void level2(const DataPatchSettings&) {
  BarcodeSetup labels;
  fillInitialBarcodeSetup(labels);
  insertWithOwnOid(labels);
}

// setInEvery deduces its value type from the field and from the value, and both must agree. The
// literal therefore has to have exactly the field's type: 1.0 here, 1.0f in level 138.
void level101(const DataPatchSettings&) { setInEvery(&PO::ratio, 1.0); }

// Deletes stock lines whose product no longer exists. A null product reference counts as gone too,
// because contains answers false for object id 0. The ids are collected first and removed after
// the walk, so the cursor never steps on from a record that was just deleted.
void level102(const DataPatchSettings&) {
  LiveRecords products = LiveRecords::of<Product>();
  std::vector<oid_t> orphans;
  dbCursor<Stock> stock;
  if (stock.selectAll() != 0) {
    do {
      if (!products.contains(stock.current()->product.getOid())) orphans.push_back(stock.currentId());
    } while (stock.next() != nullptr);
  }
  removeRecords<Stock>(orphans);
}

void level104(const DataPatchSettings&) { setInEvery(&Product::canSale, true); }

void level105(const DataPatchSettings&) {
  changeFirst<ServerSetup>([](ServerSetup& s) { s.remainDay = 30; });
}

// Later steps such as level 136 change the first SystemOption record and do nothing when there is
// none, so this step has to come before them. A record that exists is left as it is.
void level109(const DataPatchSettings&) {
  if (!tableEmpty<SystemOption>()) return;
  insert(SystemOption());
}

// Whoever holds bit 9 (512) also gets bits 11 and 12 (2048 + 4096): a permission of 512 becomes
// 6656. Employees without bit 9 are not stored.
void level112(const DataPatchSettings&) {
  changeEvery<Employee>([](Employee& e) {
    if ((e.permission & bit(9)) == 0) return false;
    e.permission |= bit(11) | bit(12);
    return true;
  });
}

// Remarks start out with the colour and font of the foot. Nothing is compared first, so every
// receipt setup is written again.
void level114(const DataPatchSettings&) {
  changeEvery<ReceiptSetup>([](ReceiptSetup& r) {
    r.remarkColor = r.footColor;
    r.remarkFont.assign(r.footFont.base(), r.footFont.length());
    return true;
  });
}

void level117(const DataPatchSettings&) { setInEvery(&Employee::productCost, true); }

// Works out the purchase price and sales figures during the start, so they need not wait for the
// daily timer.
void level119(const DataPatchSettings&) { runDailyStatistics(); }

// After the loop, last refers to the fourth category, "104", and every order is given that one.
// Changing the order of the list would change which category old orders receive.
void level120(const DataPatchSettings&) {
  struct Category {
    const char* id;
    const char* name;
  };
  dbReference<SOCategory> last;
  for (const Category& c : {Category{"101", "內用"}, Category{"102", "外帶"}, Category{"103", "外送"},
                            Category{"104", "自取"}}) {
    SOCategory category;
    category.id = c.id;
    category.name = c.name;
    last = insertWithOwnOid(category);
  }
  // Old orders were all taken away by the customer.
  setInEvery(&SO::soCategory, last);
}

void level124(const DataPatchSettings&) { setInEvery(&ReceiptSetup::printCount, std::int8_t{1}); }

// Rebuilds the first received amount from the order's lines: 2 at 45 and 1 at 30 give 120. The sum
// is kept in double and narrowed to float once, at the end. The second payment gets the same
// method as the first, with an amount of 0.
void level126(const DataPatchSettings&) {
  LiveRecords lines = LiveRecords::of<SItem>();
  dbCursor<SItem> line;
  changeEvery<SO>([&](SO& order) {
    double total = 0;
    for (std::size_t i = 0; i < order.items.length(); ++i) {
      // A line that is gone adds nothing.
      if (!lines.contains(order.items[i].getOid())) continue;
      const SItem* l = line.at(order.items[i]);
      total += double(l->quantity) * l->price;
    }
    order.receive1 = static_cast<float>(total);
    order.receive2 = 0;
    order.payment2 = order.payment;
    return true;
  });
}

void level128(const DataPatchSettings&) {
  if (!tableEmpty<PriceCode>()) return;
  PriceCode code;
  fillInitialPriceCode(code);
  insert(code);
}

// The third payment is filled like the second in level 126: the order's own method and an amount
// of 0.
void level129(const DataPatchSettings&) {
  changeEvery<SO>([](SO& order) {
    order.receive3 = 0;
    order.payment3 = order.payment;
    return true;
  });
}

void level133(const DataPatchSettings&) { grantEvery(&Employee::updatePermission, bit(7)); }

// Runs for one installation profile only. Products without a supplier take that of a
// goods-received note that lists them. Notes are read in stored order and a supplier already set
// is kept, so the first note with a supplier wins: if notes 1 and 2 both list a product, note 1
// decides.
void level134(const DataPatchSettings& settings) {
  if (settings.presetProfile != "Brimley Services Co. Ltd.") return;
  LiveRecords lines = LiveRecords::of<PItem>();
  LiveRecords products = LiveRecords::of<Product>();
  dbCursor<PO> notes;
  dbCursor<PItem> line;
  dbCursor<Product> product(dbCursorForUpdate);
  if (notes.selectAll() == 0) return;
  do {
    const PO& note = *notes.current();
    for (std::size_t i = 0; i < note.pItems.length(); ++i) {
      // Both the line and its product are looked up among the live ids before a cursor is placed
      // on them, since either reference may name a record that is gone.
      if (!lines.contains(note.pItems[i].getOid())) continue;
      dbReference<Product> named = line.at(note.pItems[i])->product;
      if (!products.contains(named.getOid())) continue;
      Product* p = product.at(named);
      if (!p->supplier.isNull()) continue;
      p->supplier = note.supplier;
      product.update();
    }
  } while (notes.next() != nullptr);
}

void level135(const DataPatchSettings&) { setInEvery(&Employee::toOnly, false); }

void level136(const DataPatchSettings&) {
  changeFirst<SystemOption>([](SystemOption& o) { o.keepTO = true; });
}

void level137(const DataPatchSettings&) { setInEvery(&SO::posted, false); }

void level138(const DataPatchSettings&) { setInEvery(&PaymentMethod::rate, 1.0f); }

// Copies the second and third received amounts. When levels 126 and 129 ran in the same start,
// both copies are 0; a database that was already past them copies the amounts its orders hold.
void level139(const DataPatchSettings&) {
  changeEvery<SO>([](SO& order) {
    order.ex2 = order.receive2;
    order.ex3 = order.receive3;
    return true;
  });
}

// Changes nothing, but the entry must have a function to call, because runDataPatches calls every
// step's change without testing it.
void level141(const DataPatchSettings&) {}

// A file that cannot be opened leaves the stream failed but not at its end, so ok becomes false
// and the text is empty.
std::string readWholeFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ok = in.good() || in.eof();
  return bytes;
}

// Sets hasPhoto from whether "<oid>.jpg" exists in the photo folder, then makes the small copy
// "<oid>S.jpg" from it. The files are outside the database transaction: a start that is rolled
// back keeps the copies, and the next run makes them again from the full photo.
void level143(const DataPatchSettings& settings) {
  const std::string folder = fileInFolder(settings.workingFolder, "photo");
  changeEvery<Product>([&](Product& p) {
    const std::string photo = fileInFolder(folder, std::to_string(p.oid) + ".jpg");
    std::error_code ec;
    // With the error code argument a path that cannot be examined answers false instead of
    // throwing, and the product counts as having no photo.
    p.hasPhoto = std::filesystem::is_regular_file(photo, ec);
    if (!p.hasPhoto) return true;
    bool read = false;
    std::string small = readWholeFile(photo, read);
    // A photo that cannot be read or scaled keeps the small copy it has: a
    // damaged picture must not stop the server from starting.
    if (!read || !resizeJpegToWidth(productThumbnailWidth, small)) return true;
    try {
      FileReplacement copy(fileInFolder(folder, std::to_string(p.oid) + "S.jpg"), small);
      copy.install();
    } catch (const std::system_error&) {
      // The same: the list shows the old small copy, or none.
    }
    return true;
  });
}

// The order must be ascending. Each step raises the stored level, and a step at or below it is
// skipped: with 138 listed before 137, level 137 would never run. Gaps between the numbers do no
// harm.
constexpr DataPatchStep steps[] = {
    {2, level2},     {101, level101}, {102, level102}, {104, level104}, {105, level105}, {109, level109},
    {112, level112}, {114, level114}, {117, level117}, {119, level119}, {120, level120}, {124, level124},
    {126, level126}, {128, level128}, {129, level129}, {133, level133}, {134, level134}, {135, level135},
    {136, level136}, {137, level137}, {138, level138}, {139, level139}, {141, level141}, {143, level143},
};

}  // namespace

std::span<const DataPatchStep> earlyDataPatchSteps() { return steps; }
