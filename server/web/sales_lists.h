#pragma once
// The sales orders of a time range as the order lists and the sales per
// day, hour and item read them: one walk with the reports' sliced read
// (server/reports/sliced_read.h), so a month or a year of orders never
// holds back a checkout, and the figures of each order taken in one go.
//
//   SalesListQuery q{from, to, branch};
//   q.completedOnly = true;
//   for (const ListedOrder& o : listSales(q, SalesOrder::byTime)) ...
//
// A line whose record is gone counts in no figure (the order is listed);
// an item whose product is gone has an empty product name.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/datetime.h"

struct SoldItem {
  std::string product;  // the product's name; empty when the product is gone
  std::int32_t quantity = 0;
  double amount = 0;  // quantity x price
};

struct ListedOrder {
  std::int32_t oid = 0;
  std::int32_t id = 0;  // the order number
  dbDateTime transDate;
  std::int32_t quantity = 0;  // over the lines
  double lineAmount = 0;      // quantity x price over the lines, without the service fee
  double fee = 0;             // the service fee
  std::string invoice;        // "AB00001234", "-AB00001234" (voided invoice) or ""
  bool invoiced = false;      // an invoice counter other than 0
  bool cancel = false;        // void
  std::string uid;            // the buyer's business number
  std::vector<SoldItem> items;  // only with SalesListQuery::withItems
};

struct SalesListQuery {
  dbDateTime from;
  dbDateTime to;              // included
  std::int32_t branch = 0;    // Branch object id; 0: every branch
  bool completedOnly = false; // only completed orders (void ones included)
  bool withItems = false;     // each line with its product's name
};

enum class SalesOrder {
  byId,    // the order number (then time, then record)
  byTime,  // the time (then order number, then record)
};

// Reads in the caller's worker transaction; the walk ends and takes holds
// of its own.
std::vector<ListedOrder> listSales(const SalesListQuery& query, SalesOrder order);

// The 5% tax in an order's amount, in whole units cut toward zero (105 ->
// 5, 100 -> 5, 10 -> 0).
std::int64_t wholeIncludedTax(double amount);
