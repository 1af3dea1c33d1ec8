#pragma once
// Goods received from a supplier (PO with its lines PItem) and the held
// form a till keeps before it becomes a note (TPO with its lines TPItem).
#include <cstdint>

#include "engine/datetime.h"
#include "schema/fields.h"
#include "schema/record.h"
#include "schema/stock.h"

struct Branch;
struct Employee;
struct Product;
struct Supplier;

// A goods-received line. The count is int4 in every build; `quantity601`
// holds the int2 count the 601 layout stores beside it.
struct PItem {
  float price = 0.0f;  // in the supplier's currency
  std::int32_t quantity = 0;
  dbReference<Product> product;
  const char* remark = "";
  std::int16_t quantity601 = 0;
  // Units of the line that were not on order when it was received: the
  // receipt took only the rest off the product's on-order quantity, which
  // never goes below 0, so the cancellation gives back only the rest.
  // Set by receiveGoodsLine, never sent on the wire. Stored from the 604
  // layout on; a line stored before (or by an older layout) reads 0: all of
  // it counted as on order, as those builds assumed.
  std::int32_t notOnOrder = 0;

  static dbTableDescriptor dbDescriptor;
};

// What a goods-received note's lines come to, summed line by line.
struct NoteLineTotals {
  std::int64_t quantity = 0;
  double amount = 0;  // quantity x price, in the supplier's currency

  void add(const PItem& line) {
    quantity += line.quantity;
    amount += static_cast<double>(line.quantity) * line.price;
  }
};

struct PO {
  std::int32_t id = 0;  // number within the branch, from the branch's poId
  dbDateTime transDate = dbDateTime::current();
  dbReference<Supplier> supplier;
  dbArray<dbReference<PItem>> pItems;
  dbReference<Employee> employee;  // after cancellation: who cancelled
  dbReference<Branch> branch;
  std::int32_t oid = 0;
  bool cancel = false;
  const char* remark = "";
  dbDateTime payDate = dbDateTime::fromTime(0);  // stamp 0: unpaid
  double ratio = 1.0;                            // supplier's currency to the shop's
  const char* remark2 = "";                      // the supplier's delivery-note number
  std::int8_t version = 0;
  // The totals of the lines, kept on the note when it is stored (its lines
  // never change afterwards), so that listing notes reads no line. Stored
  // from the 604 layout on and never on the wire; a note stored before, or
  // by an older layout, has `linesSummed` false until the server's start
  // sums its lines (keepGoodsReceivedTotals); read them with lineTotals.
  std::int64_t lineQuantity = 0;
  double lineAmount = 0;  // quantity x price over the lines, in the supplier's currency
  bool linesSummed = false;

  static dbTableDescriptor dbDescriptor;

  // The kept totals; false when the note has none (then sum its lines).
  bool lineTotals(NoteLineTotals& totals) const;
  void keepLineTotals(const NoteLineTotals& totals);

  // Numbering: the supplier and the branch must exist; `id` is the
  // branch's `poId`, which goes up by one with the branch's version. The
  // lines take effect through receiveGoodsLine.
  static bool onInsert(PO& rec);
  // A cancelled note is never changed again (updateGoodsReceivedNote has
  // put the stored `cancel` back by then).
  static bool onUpdate(PO& rec) { return !rec.cancel; }
  // The cancellation undoes every line (refused once cancelled, or when the
  // branch no longer holds a line's quantity): the branch's stock line and
  // the product's total lose the quantity, the average cost takes the line
  // back out (0 when no stock remains), and what the receipt took off the
  // on-order quantity counts as on order again (the quantity less
  // `notOnOrder`). The purchase cost and usual supplier stay as they are.
  static bool onRemove(PO& rec);
};

// The update step of PO, as updateRecord<PO> (schema/record.h), but what
// the note's cancellation will give back stays as the receipt applied it:
// whatever the request says, the note keeps its stored `cancel`, `branch`
// and `ratio` (its lines are not on the wire). A stale copy answers
// recordStale, a cancelled note recordRefused. Callers change notes only
// through this step.
namespace goods_received_detail {
std::int32_t updateGoodsReceivedNote(dbDatabase& db, oid_t oid, RecordFill fill);
}  // namespace goods_received_detail

template <class Fill>
std::int32_t updateGoodsReceivedNote(dbDatabase& db, oid_t oid, Fill&& fill) {
  return goods_received_detail::updateGoodsReceivedNote(db, oid, record_detail::fillOf<PO>(fill));
}

// A goods-received line takes effect (after PO::onInsert numbered the
// note), with q the line's quantity, p its price and r the note's ratio:
// the product (a stock item) re-averages its cost over q more at r x p
// (r x p outright from no stock; unchanged when the stock comes to 0), its
// total stock and the note branch's stock line gain q, its on-order
// quantity loses q (not below 0; the units it could not take are kept in
// the line's `notOnOrder` for the cancellation), its purchase cost becomes
// p when the options say so, its usual supplier becomes the note's (when
// it has none, or always with NoteSupplier::always) and its version goes
// up by one. The caller stores the line afterwards.
enum class NoteSupplier : std::uint8_t {
  whenNone,  // a product keeps the usual supplier it has
  always,    // goods booked in at the till: the note's supplier is the usual one from now on
};
StockLineResult receiveGoodsLine(const PO& note, PItem& line, NoteSupplier supplier = NoteSupplier::whenNone);

// A held goods-received line: the fields of PItem.
struct TPItem {
  float price = 0.0f;
  std::int32_t quantity = 0;
  dbReference<Product> product;
  const char* remark = "";
  std::int16_t quantity601 = 0;

  static dbTableDescriptor dbDescriptor;
};

struct TPO {
  std::int32_t id = 0;       // from 10000
  const char* barcode = "";  // "TP" and the id
  dbDateTime transDate;
  dbReference<Supplier> supplier;
  dbArray<dbReference<TPItem>> items;
  dbReference<Employee> employee;
  dbReference<Branch> branch;
  std::int32_t oid = 0;
  bool cancel = false;
  const char* remark = "";
  dbDateTime payDate;
  double ratio = 0.0;

  static dbTableDescriptor dbDescriptor;

  // Numbering: the supplier and the branch must exist; `id` follows the
  // highest held note (10000 for the first) and `barcode` is "TP" and the
  // id. A held note moves no stock.
  static bool onInsert(TPO& rec);
  // Deletes the held note's lines, before the note is removed and before
  // its update stores new ones; always accepts.
  static bool onRemove(TPO& rec);
};
