#pragma once
// A sale kept by the till from the moment its request is built until the
// server's answer is known, so that a checkout is never lost and never
// stored twice. The request is stored with its branch, employee and start
// time before it is sent; the row goes once the server stored or refused
// the order. A row whose request left the till without an answer is "in
// doubt": before anything is sent again the till asks the server for the
// orders of that branch this employee opened at that moment (SELECT
// "SO_Start"), compares each with the request (SELECT "SO"), and only then
// adopts one or sends the same request again. The number plays no part in
// finding it: the server numbers an order sent without one, and a number
// the till sent may be refused as taken and given up for the server's.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orders {

struct PendingSale {
  std::int64_t key = 0;         // the store's own key (0 before it is kept)
  bool update = false;          // an UPDATE of a stored order, else an INSERT
  // An INSERT carrying a number (the screen's): that number. One without:
  // the branch's next number before the send, the lowest the server can
  // give it.
  std::int32_t number = 0;
  bool ownNumber = false;       // the request carries `number`
  std::int32_t branch = 0;
  std::int32_t employee = 0;
  std::int32_t startStamp = -1; // SO.startDate as sent
  std::int32_t orderOid = 0;    // the stored order of an UPDATE
  std::int8_t version = 0;      // the version an UPDATE sent
  bool checkout = false;        // the order is being settled
  bool sent = false;            // the request may have left the till
  std::string request;          // the request's bytes after the command code
};

// Where the pending sales live: the terminal's local database for the
// client (they survive a restart); memory for a core without one.
class PendingSales {
 public:
  virtual ~PendingSales() = default;
  // Keeps a new row (committed before it returns); its key.
  virtual std::int64_t keep(const PendingSale& sale) = 0;
  // Replaces the row of sale.key (committed).
  virtual void change(const PendingSale& sale) = 0;
  virtual void drop(std::int64_t key) = 0;
  virtual std::vector<PendingSale> all() = 0;
};

class MemoryPendingSales final : public PendingSales {
 public:
  std::int64_t keep(const PendingSale& sale) override {
    PendingSale kept = sale;
    kept.key = ++last_;
    rows_[kept.key] = kept;
    return kept.key;
  }
  void change(const PendingSale& sale) override { rows_[sale.key] = sale; }
  void drop(std::int64_t key) override { rows_.erase(key); }
  std::vector<PendingSale> all() override {
    std::vector<PendingSale> out;
    for (const auto& [key, sale] : rows_) out.push_back(sale);
    return out;
  }

 private:
  std::map<std::int64_t, PendingSale> rows_;
  std::int64_t last_ = 0;
};

}  // namespace orders
