#pragma once
// Walks the map of changed index pages (one bit per page of 1024 ids) by
// its set bits: a commit at a million ids has about a thousand pages and
// changes a handful, and it walks the map several times.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Calls f(page) for every page below `pages` whose bit is set, in order,
// while f answers true; false when f stopped the walk.
template <class F>
bool forEachMarkedPage(const std::uint32_t* map, std::size_t pages, F f) {
  for (std::size_t w = 0; w * 32 < pages; w++) {
    for (std::uint32_t bits = map[w]; bits != 0; bits &= bits - 1) {
      const std::size_t p = w * 32 + static_cast<std::size_t>(std::countr_zero(bits));
      if (p >= pages) return true;
      if (!f(p)) return false;
    }
  }
  return true;
}

// The first i in [from, to) where the entries a[i] and b[i] differ, or to:
// two entries a step, as most entries of a changed chunk of an index page
// are alike in both indexes.
inline std::size_t firstDifferingEntry(const std::uint32_t* a, const std::uint32_t* b, std::size_t from,
                                       std::size_t to) {
  std::size_t i = from;
  for (; i + 2 <= to; i += 2) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    const std::uint64_t d = x ^ y;
    if (d != 0) return (d & 0xFFFFFFFFu) != 0 ? i : i + 1;  // the lower entry first (little-endian)
  }
  return i < to && a[i] != b[i] ? i : to;
}
