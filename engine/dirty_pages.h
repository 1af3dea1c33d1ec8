#pragma once
// Walks the map of changed index pages (one bit per page of 1024 ids) by
// its set bits: a commit at a million ids has about a thousand pages and
// changes a handful, and it walks the map several times.
#include <bit>
#include <cstddef>
#include <cstdint>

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
