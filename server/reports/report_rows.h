#pragma once
// Accumulated report rows: one row per key (a product, an option, an
// employee...), kept in the order the keys were first met and found again
// through a hash map, so adding a line costs the same for the first key and
// for the ten-thousandth.
//
//   struct ProductSums { double amount = 0; std::int32_t quantity = 0; };
//   KeyedRows<std::int32_t, ProductSums> rows;
//   ProductSums& r = rows[productOid];         // a zeroed row on first sight
//   r.amount += line.quantity * line.price;
//   for (auto& [product, sums] : rows) ...     // first-appearance order
//
// Rows whose key holds a value compared with a tolerance (a product and its
// unit price, prices equal within amountsEqual) hash the exact part and let
// `find` pick among the rows of that key:
//
//   KeyedRows<std::int32_t, PricedSums> rows;
//   PricedSums& r = rows.find(product, [&](const PricedSums& s) { return amountsEqual(s.price, price); });
//
// Rows come out in the order of first appearance, never sorted; the report
// sorts when its layout says so.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

// Hash of a report key: integers as themselves, a pair of integers (a
// category and an option) as one 64-bit value.
struct ReportKeyHash {
  template <class T>
  std::size_t operator()(const T& key) const {
    return std::hash<T>{}(key);
  }
  template <class A, class B>
  std::size_t operator()(const std::pair<A, B>& key) const {
    const std::uint64_t a = static_cast<std::uint32_t>(key.first);
    const std::uint64_t b = static_cast<std::uint32_t>(key.second);
    return std::hash<std::uint64_t>{}(a << 32 | b);
  }
};

template <class Key, class Row, class Hash = ReportKeyHash>
class KeyedRows {
 public:
  struct Entry {
    Key key;
    Row row;
  };

  // The row of the key; a value-initialised row at the end on first sight.
  Row& operator[](const Key& key) {
    auto [at, made] = first_.try_emplace(key, static_cast<std::uint32_t>(entries_.size()));
    if (made) append(key);
    return entries_[at->second].row;
  }

  // The first row of the key (in first-appearance order) that `same`
  // accepts; a new row at the end when none does.
  template <class Same>
  Row& find(const Key& key, Same&& same) {
    auto [at, made] = first_.try_emplace(key, static_cast<std::uint32_t>(entries_.size()));
    if (made) return append(key);
    std::uint32_t i = at->second;
    for (;;) {
      if (same(static_cast<const Row&>(entries_[i].row))) return entries_[i].row;
      if (next_[i] == none) break;
      i = next_[i];
    }
    next_[i] = static_cast<std::uint32_t>(entries_.size());
    return append(key);
  }

  // The first row of the key, null when the key was never met.
  const Row* lookup(const Key& key) const {
    auto at = first_.find(key);
    return at == first_.end() ? nullptr : &entries_[at->second].row;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Entries in first-appearance order.
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  Entry& at(std::size_t i) { return entries_.at(i); }

 private:
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

  Row& append(const Key& key) {
    entries_.push_back(Entry{key, Row{}});
    next_.push_back(none);
    return entries_.back().row;
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> next_;  // the next row of the same key, or none
  std::unordered_map<Key, std::uint32_t, Hash> first_;
};
