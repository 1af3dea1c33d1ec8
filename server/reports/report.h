#pragma once
// What a report builder works with: one REPORT request (its parameters
// after the report code, its reply), the database read in slices, the cells
// of the replies and the accumulators.
//
// A builder is `void build(Report& report)`: it reads its parameters, fixes
// and walks its selections, writes its whole reply and returns. It never
// commits, rolls back or sends (the serve loop does); a database failure or
// a request shorter than its parameters is not caught: the session ends
// without a reply. Reply conventions:
//
//   rows of texts   one NUL-terminated text per cell (cells.h, putInvoiceNumber),
//                   the list ended by one empty text (endList)
//   fixed totals    raw int32 / double values, no separators (putValue)
//   mixed           texts and raw values as the report's layout says
//
// Ids and names a request carries are bound query parameters, never text of
// a condition. Cost cells that the branch screens hide go through cost():
// a session without the costs right gets 0 there ("0" in a text cell).
#include <cstdint>
#include <optional>
#include <string>

#include "engine/datetime.h"
#include "link/message/message.h"
#include "server/protocol/lists/cells.h"
#include "server/reports/report_rows.h"
#include "server/reports/sliced_read.h"
#include "server/reports/sorted_oid_index.h"

class WWWconnection;

class Report {
 public:
  // The connection's request is read up to the end of the report code; the
  // caller holds the shared lock.
  Report(WWWconnection& con, dbDatabase& db) : con_(con), read_(db) {}
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  WWWconnection& con() { return con_; }
  SlicedRead& read() { return read_; }

  // Parameters, in the order of the report's request.
  std::int32_t readInt() { return getValue<std::int32_t>(con_); }
  std::int8_t readByte() { return getValue<std::int8_t>(con_); }
  // A date travels as its stamp.
  dbDateTime readDate();
  // A view into the request, valid while the builder runs.
  const char* readText() { return getString(con_); }

  // The report's branch parameter, under the branch rule: for an employee
  // bound to a branch, 0 or below (every branch) and his own branch read
  // as his own, and another branch ends the report as one he may not have
  // (OtherBranchAsked, answered by handleReport with one empty text before
  // anything of the report is written). An employee of every branch gets
  // what he asked. narrowBranch applies the same to a branch the request
  // named in another way (by name).
  std::int32_t readBranch() { return narrowBranch(readInt()); }
  std::int32_t narrowBranch(std::int32_t asked);
  struct OtherBranchAsked {};

  // Whether the session's employee may see what products cost: the costs
  // right or the general reports' right. The one rule of every report:
  // each cost, profit, purchase-price cell and every figure made from one
  // goes through cost() (or asks seesCosts() for a cell that is not a number).
  bool seesCosts();
  // The cost as the session may see it: 0 without the right.
  double cost(double x) { return seesCosts() ? x : 0.0; }

  // The end of a list of text rows: one empty text.
  void endList() { putString(con_, ""); }

 private:
  WWWconnection& con_;
  SlicedRead read_;
  std::optional<bool> seesCosts_;
  std::optional<std::int32_t> ownBranch_;
};

// The invoice number of an order: "" while its counter is 0, the track and
// the counter as eight digits ("AB00001234"), a minus sign first for a
// voided invoice (negative counter).
void putInvoiceNumber(WWWconnection& con, const char* track, std::int32_t count);
std::string invoiceNumberText(const char* track, std::int32_t count);

using ReportBuilder = void (*)(Report& report);
