// The allocator's word-at-a-time searches of a bitmap page choose the same
// places as the byte-by-byte rule they replace: the file's layout and size
// depend on it. The byte rule is kept here, and only here, as the model;
// both run on random and on adversarial bitmaps, with quanta held back for
// readers and with reservations in the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/space_scan.h"

namespace {

using dbSpaceScan::byteRuns;

struct Reserved {
  std::size_t at, quanta;
};

// A place of objBits quanta from quantum q clashes with a reservation as
// the allocator's rule has it (unsigned differences).
bool clashes(const std::vector<Reserved>& reservations, std::size_t q, std::size_t objBits) {
  for (const Reserved& r : reservations) {
    if (std::uint32_t(q - r.at) < r.quanta || std::uint32_t(r.at - q) < objBits) return true;
  }
  return false;
}

std::uint8_t usedByte(const std::uint8_t* map, const std::uint8_t* held, std::size_t i) {
  return held == nullptr ? map[i] : static_cast<std::uint8_t>(map[i] | held[i]);
}

// ---- the byte-by-byte rule (the model) -----------------------------------------------

std::size_t modelFindRun(const std::uint8_t* map, const std::uint8_t* held, std::size_t pageQuanta, std::size_t objBits,
                         bool pageKind, dbSpaceScan::PageScan& scan, const std::vector<Reserved>& reservations) {
  std::size_t offs = scan.offs, hole = scan.hole;
  while (offs < dbPageSize) {
    std::size_t candidate = 0;
    const std::uint8_t b = usedByte(map, held, offs);
    if (pageKind) {
      if (b != 0) {
        hole = 0;
        offs = (offs + 1 + 31) / 32 * 32;
        continue;
      }
      hole += 8;
      if (hole == objBits) candidate = pageQuanta + offs * 8 + 8 - hole + 1;
    } else if (b == 0xFF && offs % 8 == 0 && dbSpaceScan::usedWord(map, held, offs) == ~std::uint64_t(0)) {
      hole = 0;
      offs += 8;
      continue;
    } else if (hole + byteRuns.first[b] >= objBits) {
      candidate = pageQuanta + offs * 8 - hole + 1;
    } else if (byteRuns.longest[b] >= objBits) {
      candidate = pageQuanta + offs * 8 + byteRuns.longestAt[b] + 1;
    } else {
      hole = byteRuns.last[b] == 8 ? hole + 8 : byteRuns.last[b];
    }
    if (candidate != 0) {
      if (!clashes(reservations, candidate - 1, objBits)) {
        scan.offs = offs;
        scan.hole = hole;
        return candidate;
      }
      hole = 0;
      scan.skipped = true;
    }
    offs += 1;
  }
  scan.offs = offs;
  scan.hole = hole;
  return 0;
}

std::size_t modelLongestFreeRun(const std::uint8_t* map, const std::uint8_t* held) {
  std::size_t best = 0, run = 0;
  for (std::size_t q = 0; q < dbBitsPerPage; q++) {
    if ((usedByte(map, held, q / 8) >> (q % 8)) & 1) {
      run = 0;
    } else {
      best = std::max(best, ++run);
    }
  }
  return best;
}

std::size_t modelFreeRunFrom(const std::uint8_t* map, const std::uint8_t* held, std::size_t from, std::size_t cap) {
  std::size_t n = 0;
  for (std::size_t bit = from; n < cap; bit++, n++) {
    if (bit >= dbBitsPerPage) return cap;
    if ((usedByte(map, held, bit / 8) >> (bit % 8)) & 1) break;
  }
  return std::min(n, cap);
}

std::size_t modelTighterRunNearby(const std::uint8_t* map, const std::uint8_t* held, std::size_t firstBit,
                                  std::size_t objBits, std::size_t window, std::size_t pageQuanta,
                                  const std::vector<Reserved>& reservations) {
  const std::size_t windowEnd = std::min(dbBitsPerPage, firstBit + window);
  std::size_t bestLen = modelFreeRunFrom(map, held, firstBit, windowEnd - firstBit);
  if (bestLen == objBits || firstBit + bestLen >= windowEnd) return firstBit;
  std::size_t bestBit = firstBit;
  for (std::size_t bit = firstBit + bestLen; bit < windowEnd && bestLen != objBits;) {
    if ((usedByte(map, held, bit / 8) >> (bit % 8)) & 1) {
      bit++;
      continue;
    }
    const std::size_t len = modelFreeRunFrom(map, held, bit, windowEnd - bit);
    if (len >= objBits && len < bestLen && bit + len < windowEnd &&
        !clashes(reservations, pageQuanta + bit, objBits)) {
      bestBit = bit;
      bestLen = len;
    }
    bit += len;
  }
  return bestBit;
}

// ---- pages to search -------------------------------------------------------------------

using Page = std::vector<std::uint8_t>;

void setRun(Page& page, std::size_t from, std::size_t n, bool used) {
  for (std::size_t q = from; q < std::min(from + n, dbBitsPerPage); q++) {
    if (used) {
      page[q / 8] |= static_cast<std::uint8_t>(1u << (q % 8));
    } else {
      page[q / 8] &= static_cast<std::uint8_t>(~(1u << (q % 8)));
    }
  }
}

// Alternating used and free runs, each length drawn from its own range, so
// that pages of slivers, of runs around the requested size and of long
// free stretches all occur.
Page randomPage(std::mt19937& rng, std::size_t maxUsed, std::size_t maxFree) {
  Page page(dbPageSize, 0);
  std::size_t q = std::uniform_int_distribution<std::size_t>(0, 70)(rng);
  while (q < dbBitsPerPage) {
    const std::size_t used = std::uniform_int_distribution<std::size_t>(1, maxUsed)(rng);
    setRun(page, q, used, true);
    q += used + std::uniform_int_distribution<std::size_t>(0, maxFree)(rng);
  }
  return page;
}

// Every way the searches could part from the byte rule: runs one short of,
// exactly and one past the request, at every bit of a word and across word
// and page edges; free bytes in the 32-byte groups of page requests.
std::vector<std::pair<std::string, Page>> adversarialPages() {
  std::vector<std::pair<std::string, Page>> pages;
  pages.emplace_back("all free", Page(dbPageSize, 0));
  pages.emplace_back("all used", Page(dbPageSize, 0xFF));
  pages.emplace_back("every other quantum", Page(dbPageSize, 0x55));
  pages.emplace_back("low nibbles free", Page(dbPageSize, 0xF0));
  pages.emplace_back("high nibbles free", Page(dbPageSize, 0x0F));
  for (std::size_t len : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 62u, 63u, 64u, 65u, 255u, 256u, 257u}) {
    for (std::size_t gap : {1u, 2u, 9u}) {
      Page page(dbPageSize, 0xFF);
      // A run of len starting at each bit of a word in turn, gap used quanta between.
      for (std::size_t q = 0, k = 0; q < dbBitsPerPage; q += len + gap + (k++ % 64)) setRun(page, q, len, false);
      pages.emplace_back("runs of " + std::to_string(len) + ", gaps from " + std::to_string(gap), page);
    }
    Page edges(dbPageSize, 0xFF);
    for (std::size_t w = 64; w < dbBitsPerPage; w += 64 * 3) setRun(edges, w - len / 2 - 1, len, false);
    setRun(edges, dbBitsPerPage - len, len, false);
    setRun(edges, 0, len, false);
    pages.emplace_back("runs of " + std::to_string(len) + " across word and page edges", edges);
  }
  Page growing(dbPageSize, 0xFF);
  // Inside each word a run one longer than the word before's.
  for (std::size_t w = 0; w < dbBitsPerPage / 64; w++) setRun(growing, w * 64 + 1 + w % 3, w % 61 + 1, false);
  pages.emplace_back("runs growing by one quantum word after word", growing);
  for (std::size_t len : {2u, 9u, 33u, 62u}) {
    // The longest run, inside a word, one longer than the longest before it.
    Page page(dbPageSize, 0xFF);
    setRun(page, 3 * 64 + 1, len - 1, false);
    setRun(page, 7 * 64 + 1, len, false);
    pages.emplace_back("a run of " + std::to_string(len) + " after one of " + std::to_string(len - 1), page);
  }
  for (std::size_t zeros = 1; zeros <= 32; zeros++) {
    Page groups(dbPageSize, 0xFF);
    for (std::size_t g = 0; g < dbPageSize; g += 32) std::fill_n(groups.begin() + g, zeros, 0);
    // Some whole free groups, one and two and three in a row.
    for (std::size_t g : {256u, 512u, 544u, 1024u, 1056u, 1088u, 4064u}) std::fill_n(groups.begin() + g, 32, 0);
    pages.emplace_back(std::to_string(zeros) + " free bytes opening each group of 32", groups);
    Page unaligned(dbPageSize, 0xFF);
    for (std::size_t g = 0; g + 64 <= dbPageSize; g += 96) std::fill_n(unaligned.begin() + g + zeros, 32, 0);
    pages.emplace_back("32 free bytes " + std::to_string(zeros) + " past each group's start", unaligned);
  }
  return pages;
}

struct Request {
  std::size_t objBits;
  bool pageKind;
};

std::vector<Request> requests() {
  std::vector<Request> r;
  for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 16u, 17u, 24u, 31u, 32u, 33u, 40u, 63u, 64u, 65u, 100u,
                        250u, 255u, 256u, 257u, 600u, 2000u})
    r.push_back({n, false});
  for (std::size_t pages : {1u, 2u, 3u, 10u}) r.push_back({pages * 256, true});
  return r;
}

// One search from every kind of starting point on a page, word and byte
// scans set side by side with every field of where they stop; a place
// found small enough is also set against the tighter fit nearby.
void compareOnPage(const std::string& what, const Page& page, const Page* heldPage, std::mt19937& rng) {
  const std::uint8_t* map = page.data();
  const std::uint8_t* held = heldPage == nullptr ? nullptr : heldPage->data();
  const std::size_t pageQuanta = 5 * dbBitsPerPage;
  ASSERT_EQ(dbSpaceScan::longestFreeRun(map, held), modelLongestFreeRun(map, held)) << what;
  for (const Request& r : requests()) {
    for (int start = 0; start < 4; start++) {
      dbSpaceScan::PageScan from;
      std::uniform_int_distribution<std::size_t> anyByte(0, dbPageSize - 1);
      if (start == 1) from.offs = r.pageKind ? anyByte(rng) / 32 * 32 : anyByte(rng);
      if (start == 2) from.offs = r.pageKind ? dbPageSize - 32 : anyByte(rng) / 8 * 8 + 7;
      if (start >= 2) {
        // Free quanta carried over from the page before.
        const std::size_t hole = std::uniform_int_distribution<std::size_t>(0, r.objBits - 1)(rng);
        from.hole = r.pageKind ? hole / 8 * 8 : hole;
      }
      std::vector<Reserved> reservations;
      if (start == 3) {
        // The first place the model finds is reserved, and some others at random.
        dbSpaceScan::PageScan probe = from;
        const std::size_t first = modelFindRun(map, held, pageQuanta, r.objBits, r.pageKind, probe, {});
        if (first != 0) reservations.push_back({first - 1, 1});
        for (int k = 0; k < 3; k++) {
          reservations.push_back({pageQuanta + std::uniform_int_distribution<std::size_t>(0, dbBitsPerPage)(rng),
                                  std::uniform_int_distribution<std::size_t>(1, 600)(rng)});
        }
      }
      SCOPED_TRACE(testing::Message() << what << ": " << r.objBits << " quanta" << (r.pageKind ? " (pages)" : "")
                                      << " from byte " << from.offs << " with a hole of " << from.hole << ", "
                                      << reservations.size() << " reservations");
      dbSpaceScan::PageScan expected = from, got = from;
      const std::size_t want = modelFindRun(map, held, pageQuanta, r.objBits, r.pageKind, expected, reservations);
      const std::size_t place =
          dbSpaceScan::findRun(map, held, pageQuanta, r.objBits, r.pageKind, got, [&](std::size_t q) {
            return !clashes(reservations, q, r.objBits);
          });
      ASSERT_EQ(place, want);
      ASSERT_EQ(got.offs, expected.offs);
      ASSERT_EQ(got.hole, expected.hole);
      ASSERT_EQ(got.skipped, expected.skipped);
      if (place == 0 || r.pageKind || r.objBits > 32 || place - 1 < pageQuanta) continue;
      const std::size_t firstBit = place - 1 - pageQuanta;
      for (std::size_t window : {std::size_t(512), std::size_t(70)}) {
        ASSERT_EQ(dbSpaceScan::tighterRunNearby(map, held, firstBit, r.objBits, window,
                                                [&](std::size_t bit) {
                                                  return !clashes(reservations, pageQuanta + bit, r.objBits);
                                                }),
                  modelTighterRunNearby(map, held, firstBit, r.objBits, window, pageQuanta, reservations))
            << "window " << window;
      }
    }
  }
}

TEST(SpaceScan, WordSearchesChooseTheByteRulesPlacesOnRandomPages) {
  std::mt19937 rng(20261228);
  // (most used run, most free run) of the pages: slivers among long used
  // stretches, runs about a record's size, wide open pages.
  const std::pair<std::size_t, std::size_t> shapes[] = {{600, 3}, {40, 12}, {8, 40}, {300, 300}, {3, 3000}, {64, 64}};
  for (int round = 0; round < 40; round++) {
    for (const auto& [maxUsed, maxFree] : shapes) {
      const Page page = randomPage(rng, maxUsed, maxFree);
      const std::string what = "round " + std::to_string(round) + ", runs up to " + std::to_string(maxUsed) +
                               " used / " + std::to_string(maxFree) + " free";
      compareOnPage(what, page, nullptr, rng);
      if (round % 4 == 0) {
        // Quanta held back for readers: sparse, so that they cut runs.
        const Page held = randomPage(rng, 4, 900);
        compareOnPage(what + ", with held quanta", page, &held, rng);
      }
      if (HasFatalFailure()) return;
    }
  }
}

TEST(SpaceScan, WordSearchesChooseTheByteRulesPlacesOnAdversarialPages) {
  std::mt19937 rng(7);
  const Page heldSparse = [] {
    Page held(dbPageSize, 0);
    for (std::size_t q = 2; q < dbBitsPerPage; q += 97) setRun(held, q, 1, true);
    return held;
  }();
  for (const auto& [what, page] : adversarialPages()) {
    compareOnPage(what, page, nullptr, rng);
    compareOnPage(what + ", with held quanta", page, &heldSparse, rng);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
