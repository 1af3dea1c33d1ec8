#pragma once
// A sale kept by the till from the moment its request is built until the
// server's answer is known, so that a checkout is never lost and never
// stored twice. The request is stored with the number the till fixed for
// the order, its branch, employee and start time before it is sent; the
// row goes once the server stored or refused the order. A row whose
// request left the till without an answer is "in doubt": before anything
// is sent again the till asks the server whether the order is there
// (SELECT "SO_ID" [number][branch], then SELECT "SO" to see whether it is
// this till's order), and only then adopts it, sends the same request
// again, or gives the order a fresh number.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orders {

struct PendingSale {
  std::int64_t key = 0;         // the store's own key (0 before it is kept)
  bool update = false;          // an UPDATE of a stored order, else an INSERT
  std::int32_t number = 0;      // the order number fixed for an INSERT
  bool ownNumber = false;       // the till chose the number (it may take another)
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
