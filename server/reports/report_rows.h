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
#include <limits>
#include <utility>
#include <vector>

// A report key as 64 bits: integers as themselves, a pair of integers (a
// category and an option) as one value.
template <class T>
std::uint64_t reportKeyBits(const T& key) {
  return static_cast<std::uint64_t>(key);
}
template <class A, class B>
std::uint64_t reportKeyBits(const std::pair<A, B>& key) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.first)) << 32 | static_cast<std::uint32_t>(key.second);
}

template <class Key, class Row>
class KeyedRows {
 public:
  struct Entry {
    Key key;
    Row row;
  };

  // The row of the key; a value-initialised row at the end on first sight.
  Row& operator[](const Key& key) {
    std::uint32_t& first = firstOf(key);
    if (first == none) {
      first = static_cast<std::uint32_t>(entries_.size());
      return append(key);
    }
    return entries_[first].row;
  }

  // The first row of the key (in first-appearance order) that `same`
  // accepts; a new row at the end when none does.
  template <class Same>
  Row& find(const Key& key, Same&& same) {
    std::uint32_t& first = firstOf(key);
    if (first == none) {
      first = static_cast<std::uint32_t>(entries_.size());
      return append(key);
    }
    std::uint32_t i = first;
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
    if (buckets_.empty()) return nullptr;
    const std::uint64_t bits = reportKeyBits(key);
    for (std::size_t b = home(bits);; b = (b + 1) & (buckets_.size() - 1)) {
      if (buckets_[b].first == none) return nullptr;
      if (buckets_[b].bits == bits) return &entries_[buckets_[b].first].row;
    }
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

  // Keys are found through one flat table of (key bits, first row) probed
  // in line: a look-up touches one or two neighbouring buckets, where a
  // node-based map chases pointers, which a walk over millions of lines
  // pays for with a cache miss each.
  struct Bucket {
    std::uint64_t bits = 0;
    std::uint32_t first = none;  // none: an empty bucket
  };

  std::size_t home(std::uint64_t bits) const {
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  // The bucket's first-row slot of the key, `none` in a new bucket.
  std::uint32_t& firstOf(const Key& key) {
    if ((entries_.size() + 1) * 2 > buckets_.size()) grow();
    const std::uint64_t bits = reportKeyBits(key);
    for (std::size_t b = home(bits);; b = (b + 1) & (buckets_.size() - 1)) {
      Bucket& bucket = buckets_[b];
      if (bucket.first == none) {
        bucket.bits = bits;
        return bucket.first;
      }
      if (bucket.bits == bits) return bucket.first;
    }
  }

  // Twice the buckets (16 at first), the keys placed again.
  void grow() {
    std::vector<Bucket> old = std::move(buckets_);
    const std::size_t size = old.empty() ? 16 : old.size() * 2;
    buckets_.assign(size, Bucket{});
    shift_ = 64;
    for (std::size_t s = size; s > 1; s >>= 1) --shift_;
    for (const Bucket& o : old) {
      if (o.first == none) continue;
      std::size_t b = home(o.bits);
      while (buckets_[b].first != none) b = (b + 1) & (size - 1);
      buckets_[b] = o;
    }
  }

  Row& append(const Key& key) {
    entries_.push_back(Entry{key, Row{}});
    next_.push_back(none);
    return entries_.back().row;
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> next_;  // the next row of the same key, or none
  std::vector<Bucket> buckets_;
  unsigned shift_ = 64;
};

// Object ids numbered in the order first met (0, 1, 2 ...), found again
// through one flat table of (id, number) pairs probed in line, 8 bytes a
// pair: a report that looks a product up per line of a million orders
// meets its products in no order, and a table that small stays in the
// cache where a node-based map missed it at every step.
//
//   OidSlots slots;
//   auto [slot, added] = slots.insert(line.product.getOid());
//   if (added) rows.push_back({});          // rows[slot] from now on
class OidSlots {
 public:
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

  // The id's number, and whether it was met first now (its number is then
  // size() - 1).
  std::pair<std::uint32_t, bool> insert(std::uint32_t oid) {
    if (oid == 0) {
      if (zero_ != none) return {zero_, false};
      zero_ = count_++;
      return {zero_, true};
    }
    if ((count_ + 1) * 2 > pairs_.size()) grow();
    for (std::size_t b = home(oid);; b = (b + 1) & (pairs_.size() - 1)) {
      if (pairs_[b].oid == oid) return {pairs_[b].slot, false};
      if (pairs_[b].oid == 0) {
        pairs_[b] = Pair{oid, count_};
        return {count_++, true};
      }
    }
  }
  // The id's number, none when it was never met.
  std::uint32_t find(std::uint32_t oid) const {
    if (oid == 0) return zero_;
    if (pairs_.empty()) return none;
    for (std::size_t b = home(oid);; b = (b + 1) & (pairs_.size() - 1)) {
      if (pairs_[b].oid == oid) return pairs_[b].slot;
      if (pairs_[b].oid == 0) return none;
    }
  }
  std::size_t size() const { return count_; }
  // Asks for the place of the id before find() or insert() reads it, so
  // that the look-ups of a few ids overlap their cache misses.
  void prefetch(std::uint32_t oid) const {
    if (!pairs_.empty()) __builtin_prefetch(&pairs_[home(oid)]);
  }

 private:
  struct Pair {
    std::uint32_t oid = 0;  // 0: an empty place
    std::uint32_t slot = 0;
  };
  std::size_t home(std::uint32_t oid) const {
    return static_cast<std::size_t>((oid * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  // Twice the places (64 at first), the ids placed again.
  void grow() {
    std::vector<Pair> old = std::move(pairs_);
    const std::size_t size = old.empty() ? 64 : old.size() * 2;
    pairs_.assign(size, Pair{});
    shift_ = 64;
    for (std::size_t n = size; n > 1; n >>= 1) --shift_;
    for (const Pair& p : old) {
      if (p.oid == 0) continue;
      std::size_t b = home(p.oid);
      while (pairs_[b].oid != 0) b = (b + 1) & (size - 1);
      pairs_[b] = p;
    }
  }

  std::vector<Pair> pairs_;
  std::uint32_t count_ = 0;
  std::uint32_t zero_ = none;  // the number of id 0, kept apart
  unsigned shift_ = 64;
};

