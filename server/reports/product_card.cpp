// One product in one branch over a period: B_PRODUCT (its stock card:
// every sale, goods-in, correction and transfer, then the stock at the end
// of the period) and its documents kind by kind, oldest first
// (B_PRODUCT_SO, B_PRODUCT_PO, B_PRODUCT_STOCK).
//
// Request of all four: [int32 product][int32 branch][int32 from][int32 to].
// Entries start with their int32 stamp; the end is an int32 0 in the place
// of the next stamp and one more int32 (the closing stock, 0 for the
// lists). An unknown product or branch gives the end alone, [0][0].
#include <cstdint>
#include <string>
#include <vector>

#include "schema/customer.h"
#include "schema/goods_received.h"
#include "schema/stock.h"
#include "link/message/message.h"
#include "server/reports/report_builders.h"
#include "server/reports/stock_kit.h"

namespace {

// Each report reads the same request first, checks that product and branch exist, writes its
// entries straight to the connection and finishes through endCard. The stock card takes the
// current quantity of the branch, reverses the movements dated after the period to get the closing
// stock, and then walks the period's own movements. The three lists skip the stock arithmetic and
// write the documents of one kind. Sales, goods-in notes and transfers are selected by branch and
// then searched line by line for the product, while a correction names its product itself and is
// selected by it.
struct CardRequest {
  std::int32_t product, branch;
  dbDateTime from, to;
  // The requested branch's number prefixes; empty when the product or the
  // branch does not exist.
  bool known = false;
  std::string so, po, shift;
};

// Takes the four values off the request in their fixed order before looking anything up, so the
// request is consumed even when the product or branch turns out not to exist.
CardRequest readCardRequest(Report& report) {
  CardRequest r;
  r.product = report.readInt();
  r.branch = report.readBranch();
  r.from = report.readDate();
  r.to = report.readDate();
  ostixCursor<Product> products;
  ostixCursor<Branch> branches;
  const Branch* b = branches.at(dbReference<Branch>(static_cast<oid_t>(r.branch)));
  // Both records must exist before known is set. The prefixes are copied into the result because b
  // is reached through a cursor that ends with this function.
  if (b != nullptr && products.at(dbReference<Product>(static_cast<oid_t>(r.product))) != nullptr) {
    r.known = true;
    r.so = b->so;
    r.po = b->po;
    r.shift = b->shift;
  }
  return r;
}

// Closes the reply of all four reports, on the unknown path as well. The zero stands where a
// further entry would have its stamp, so it has to be written before the closing stock.
void endCard(WWWconnection& con, std::int32_t closing) {
  putValue<std::int32_t>(con, 0);
  putValue<std::int32_t>(con, closing);
}

// Each line of the requested product.
template <class Line, class Fn>
void eachLineOf(HeldRecords<Line>& cursor, const dbArray<dbReference<Line>>& lines, oid_t product, Fn&& fn) {
  eachNoteLine(cursor, lines, [&](const Line& line) {
    // The test is made per line, so a document holding the product on two lines yields two calls,
    // and one without it yields none.
    if (line.product.getOid() == product) fn(line);
  });
}

// The party of a sale: the customer's name, "街客" without one.
class SaleParties {
 public:
  const std::string& of(const SO& order) {
    // Static because the function returns a reference, which must stay valid after the call.
    static const std::string walkIn = "街客";
    return order.customer.isNull() ? walkIn : names_.of(order.customer);
  }

 private:
  Names<Customer> names_;
};

// The conditions of the card's five kinds of movement, with the dates
// added by the caller.
struct CardConditions {
  // References, not copies: the conditions bind the caller's own variables, so the request they
  // come from must outlive the queries built here. Each condition starts with " and" and therefore
  // needs a date condition in front of it.
  std::int32_t& product;
  std::int32_t& branch;
  // Also used for goods-in notes, which are filtered on the same cancel and branch fields.
  void sales(dbQuery& q) const { q.add(" and cancel=false and branch=").bind(branch); }
  // The product can be tested in the query here because a correction carries it directly, with no
  // lines to search.
  void corrections(dbQuery& q) const {
    q.add(" and cancel=false and product=").bind(product).add(" and branch=").bind(branch);
  }
  // A transfer has two branches, so leaving and arriving goods need separate conditions. A note
  // with the requested branch on both sides would match both, and its two effects on the stock
  // cancel out.
  void out(dbQuery& q) const { q.add(" and cancel=false and from=").bind(branch); }
  void in(dbQuery& q) const { q.add(" and cancel=false and to=").bind(branch); }
};

}  // namespace

void productCardReport(Report& report) {
  CardRequest r = readCardRequest(report);
  WWWconnection& con = report.con();
  if (!r.known) {
    endCard(con, 0);
    return;
  }
  SlicedRead& read = report.read();
  const oid_t product = static_cast<oid_t>(r.product);
  const CardConditions c{r.product, r.branch};
  // The stock now and the movements after the period, of one state.
  std::int64_t closing = 0;
  // Tells a branch without a stock line from one whose line holds 0. Without it, a later sale of 2
  // would turn a missing line into a closing stock of 2; with it the reply says 0.
  bool stocked = false;
  read.inOneHold([&] {
    ostixCursor<Product> products;
    HeldRecords<BranchInfo> lines;
    const Product* p = products.at(dbReference<Product>(product));
    // The product is looked up again inside the hold; if it is gone by now, stocked stays false
    // and the closing stock is sent as 0.
    if (p == nullptr) return;
    if (const BranchInfo* line = firstBranchLine(lines, *p, static_cast<oid_t>(r.branch))) {
      stocked = true;
      closing = line->quantity;
    }
  });
  // The position in this list is the index used on the result: later[0] sales, [1] goods-in, [2]
  // corrections, [3] transfers out, [4] transfers in. Reordering the list means changing the walks
  // below, where the sign depends on the kind.
  const auto later = fixLater(read, r.to,
                              {{SO::dbDescriptor, [&](dbQuery& q) { c.sales(q); }},
                               {PO::dbDescriptor, [&](dbQuery& q) { c.sales(q); }},
                               {Stock::dbDescriptor, [&](dbQuery& q) { c.corrections(q); }},
                               {Shift::dbDescriptor, [&](dbQuery& q) { c.out(q); }},
                               {Shift::dbDescriptor, [&](dbQuery& q) { c.in(q); }}});
  dbQuery sales, notes, corrections, out, in;
  // The date condition goes into all five queries first, since the conditions appended next begin
  // with " and".
  for (dbQuery* q : {&sales, &notes, &corrections, &out, &in}) q->appendSubexpression(read.inPiece("transDate"));
  c.sales(sales);
  c.sales(notes);
  c.corrections(corrections);
  c.out(out);
  c.in(in);
  // Same order of kinds as in the later list, so period[0] to period[4] are read in the same way.
  const auto period = read.fixPeriod(r.from, r.to,
                                     {{SO::dbDescriptor, sales},
                                      {PO::dbDescriptor, notes},
                                      {Stock::dbDescriptor, corrections},
                                      {Shift::dbDescriptor, out},
                                      {Shift::dbDescriptor, in}});

  HeldRecords<SItem> soldLines;
  HeldRecords<PItem> receivedLines;
  HeldRecords<ShItem> movedLines;
  // Undo what came after the period.
  walkFixed<SO>(read, later[0], [&](SO& order) {
    // A sale took goods out, so going back in time adds them again. With 10 in stock now, 3 sold
    // and 5 received after the period, closing becomes 10 + 3 - 5 = 8.
    eachLineOf(soldLines, order.items, product, [&](const SItem& line) { closing += line.quantity; });
  });
  read.walk<PO>(later[1], [&](PO& note) {
    eachLineOf(receivedLines, note.pItems, product, [&](const PItem& line) { closing -= line.quantity; });
  });
  // The correction's quantity is a signed change, so subtracting it reverses corrections in both
  // directions.
  read.walk<Stock>(later[2], [&](Stock& correction) { closing -= correction.quantity; });
  read.walk<Shift>(later[3], [&](Shift& note) {
    // Goods sent away after the period were still here at its end, so they are added back; the
    // next walk takes off those that arrived since.
    eachLineOf(movedLines, note.items, product, [&](const ShItem& line) { closing += line.quantity; });
  });
  read.walk<Shift>(later[4], [&](Shift& note) {
    eachLineOf(movedLines, note.items, product, [&](const ShItem& line) { closing -= line.quantity; });
  });

  // The entries of the period, kind by kind.
  SaleParties parties;
  Names<Supplier> suppliers;
  Names<Branch> branches;
  // An entry has seven values: stamp, kind, number, party, price, signed quantity and document.
  // The kinds follow one another, so the stamps do not run in one date order over the whole card.
  walkFixed<SO>(read, period[0], [&](SO& order, oid_t oid) {
    eachLineOf(soldLines, order.items, product, [&](const SItem& line) {
      putValue<std::int32_t>(con, order.transDate.stamp);
      putText(con, "銷售");
      putText(con, r.so + std::to_string(order.id));
      putText(con, parties.of(order));
      putCompactAmount(con, line.price);
      // Negative because the goods leave the branch; goods-in and arriving transfers are written
      // with a plain quantity.
      putValue<std::int32_t>(con, -line.quantity);
      putOidText(con, oid);
    });
  });
  read.walk<PO>(period[1], [&](PO& note, oid_t oid) {
    eachLineOf(receivedLines, note.pItems, product, [&](const PItem& line) {
      putValue<std::int32_t>(con, note.transDate.stamp);
      putText(con, "入貨");
      putText(con, r.po + std::to_string(note.id));
      putText(con, suppliers.of(note.supplier));
      // A purchase price is a cost and passes through report.cost, unlike the selling price in the
      // sales entries.
      putCompactAmount(con, report.cost(line.price));
      putValue<std::int32_t>(con, line.quantity);
      putOidText(con, oid);
    });
  });
  read.walk<Stock>(period[2], [&](Stock& correction, oid_t oid) {
    putValue<std::int32_t>(con, correction.transDate.stamp);
    putText(con, "存貨更正");
    // Corrections have no number or party here; the empty texts keep the later values in their
    // places.
    putText(con, "");
    putText(con, "");
    putCompactAmount(con, report.cost(correction.cost));
    putValue<std::int32_t>(con, correction.quantity);
    putOidText(con, oid);
  });
  read.walk<Shift>(period[3], [&](Shift& note, oid_t oid) {
    eachLineOf(movedLines, note.items, product, [&](const ShItem& line) {
      putValue<std::int32_t>(con, note.transDate.stamp);
      // The other branch appears in the kind text, so party and price are left empty.
      putText(con, "調貨出到" + branches.of(note.to));
      putText(con, r.shift + std::to_string(note.id));
      putText(con, "");
      putText(con, "");
      putValue<std::int32_t>(con, -line.quantity);
      putOidText(con, oid);
    });
  });
  read.walk<Shift>(period[4], [&](Shift& note, oid_t oid) {
    eachLineOf(movedLines, note.items, product, [&](const ShItem& line) {
      putValue<std::int32_t>(con, note.transDate.stamp);
      putText(con, "由" + branches.of(note.from) + "調貨入");
      putText(con, r.shift + std::to_string(note.id));
      putText(con, "");
      putText(con, "");
      putValue<std::int32_t>(con, line.quantity);
      putOidText(con, oid);
    });
  });
  // The sum is kept in 64 bits and narrowed only here, so intermediate steps may exceed the 32-bit
  // range but the result must fit it.
  endCard(con, stocked ? static_cast<std::int32_t>(closing) : 0);
}

namespace {

// One entry of the sales or goods-in list.
template <class Line>
// A goods-received line's price is what the goods cost (purchasePrice):
// masked as every cost is.
void putDocumentLine(Report& report, bool purchasePrice, const dbDateTime& date, const std::string& number,
                     const std::string& party, const char* remark, const Line& line, oid_t document) {
  WWWconnection& con = report.con();
  auto shown = [&](double x) { return purchasePrice ? report.cost(x) : x; };
  putValue<std::int32_t>(con, date.stamp);
  putText(con, number);
  putText(con, party);
  putText(con, remark);
  putCompactAmount(con, shown(line.price));
  putCompactAmount(con, line.quantity);
  // Widened to double before multiplying, and masked only after it, so the amount is worked out
  // from the real price: 3 at 12.5 gives 37.5. The quantity is not negated for sales, unlike on
  // the card.
  putCompactAmount(con, shown(static_cast<double>(line.quantity) * line.price));
  putOidText(con, document);
}

// The documents of the period oldest first: each day's piece ordered by
// its stamp.
template <class T, class AddRest>
std::vector<oid_t> documentsByDate(SlicedRead& read, const CardRequest& r, AddRest&& addRest) {
  return read.fixPeriod<T>("transDate", r.from, r.to, [&](dbQuery& q) {
    // The caller's conditions must be in the query before the ordering is appended.
    addRest(q);
    dbDateTime::stampOrder(q.add(" order by "), "transDate");
  });
}

}  // namespace

void productSalesLinesReport(Report& report) {
  CardRequest r = readCardRequest(report);
  WWWconnection& con = report.con();
  if (r.known) {
    SlicedRead& read = report.read();
    const auto orders = documentsByDate<SO>(read, r, [&](dbQuery& q) { CardConditions{r.product, r.branch}.sales(q); });
    HeldRecords<SItem> lines;
    SaleParties parties;
    walkFixed<SO>(read, orders, [&](SO& order, oid_t oid) {
      eachLineOf(lines, order.items, static_cast<oid_t>(r.product), [&](const SItem& line) {
        putDocumentLine(report, false, order.transDate, r.so + std::to_string(order.id), parties.of(order), order.remark, line, oid);
      });
    });
  }
  // Outside the test, so a known request ends its list and an unknown one sends just the end.
  endCard(con, 0);
}

void productGoodsInReport(Report& report) {
  CardRequest r = readCardRequest(report);
  WWWconnection& con = report.con();
  if (r.known) {
    SlicedRead& read = report.read();
    // The sales condition again, applied to goods-in notes.
    const auto notes = documentsByDate<PO>(read, r, [&](dbQuery& q) { CardConditions{r.product, r.branch}.sales(q); });
    HeldRecords<PItem> lines;
    Names<Supplier> suppliers;
    read.walk<PO>(notes, [&](PO& note, oid_t oid) {
      eachLineOf(lines, note.pItems, static_cast<oid_t>(r.product), [&](const PItem& line) {
        putDocumentLine(report, true, note.transDate, r.po + std::to_string(note.id), suppliers.of(note.supplier), note.remark,
                        line, oid);
      });
    });
  }
  endCard(con, 0);
}

void productCorrectionsReport(Report& report) {
  CardRequest r = readCardRequest(report);
  WWWconnection& con = report.con();
  if (r.known) {
    SlicedRead& read = report.read();
    const auto corrections =
        documentsByDate<Stock>(read, r, [&](dbQuery& q) { CardConditions{r.product, r.branch}.corrections(q); });
    // A correction has no lines, so it gives exactly one entry, in a shorter form than the other
    // lists: stamp, cost, quantity, value and document.
    read.walk<Stock>(corrections, [&](Stock& correction, oid_t oid) {
      putValue<std::int32_t>(con, correction.transDate.stamp);
      putCompactAmount(con, report.cost(correction.cost));
      putCompactAmount(con, correction.quantity);
      // The product of quantity and cost reveals the cost too, so it is masked as well.
      putCompactAmount(con, report.cost(correction.quantity * correction.cost));
      putOidText(con, oid);
    });
  }
  endCard(con, 0);
}
