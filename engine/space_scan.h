#pragma once
// The allocator's searches of one bitmap page, pure functions of the page's
// bytes (and of the quanta held back for readers, counted as used).
//
// They look at the bitmap eight bytes at a time where the rule allows it,
// and fall back to the byte rule only in the word where a place can be:
// the place each search chooses is the one the byte-by-byte rule chooses
// (the file's layout depends on it), only found with fewer steps. A sale's
// commit makes some fifteen requests, most of them on pages whose free runs
// are slivers too short for them, and the byte rule spent over half of a
// committed insert's instructions crossing those.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/format.h"

namespace dbSpaceScan {

// Per byte value, least significant bit first: the run of zero bits from
// bit 0, the run of zero bits at the top, the longest run of zero bits and
// the bit where the first longest run starts.
struct ByteRuns {
  std::uint8_t first[256] = {};
  std::uint8_t last[256] = {};
  std::uint8_t longest[256] = {};
  std::uint8_t longestAt[256] = {};
  constexpr ByteRuns() {
    for (int b = 0; b < 256; b++) {
      int f = 0;
      while (f < 8 && ((b >> f) & 1) == 0) f++;
      int l = 0;
      while (l < 8 && ((b >> (7 - l)) & 1) == 0) l++;
      int best = 0, bestAt = 0, run = 0;
      for (int bit = 0; bit < 8; bit++) {
        if ((b >> bit) & 1) {
          run = 0;
        } else if (++run > best) {
          best = run;
          bestAt = bit - run + 1;
        }
      }
      first[b] = static_cast<std::uint8_t>(f);
      last[b] = static_cast<std::uint8_t>(l);
      longest[b] = static_cast<std::uint8_t>(best);
      longestAt[b] = static_cast<std::uint8_t>(bestAt);
    }
  }
};
inline constexpr ByteRuns byteRuns{};

// Eight bitmap bytes from byte i as one word, least significant bit first
// (the file is little-endian).
inline std::uint64_t usedWord(const std::uint8_t* map, const std::uint8_t* held, std::size_t i) {
  std::uint64_t w;
  std::memcpy(&w, map + i, sizeof w);
  if (held != nullptr) {
    std::uint64_t h;
    std::memcpy(&h, held + i, sizeof h);
    w |= h;
  }
  return w;
}

// The page's bytes and words with the held quanta, if any, counted as
// used: the searches are made once for each, so that a page without held
// quanta (no reader pinned) costs no look at a mask.
template <bool Held>
struct UsedBits {
  const std::uint8_t* map;
  const std::uint8_t* held;
  std::uint8_t byte(std::size_t i) const {
    if constexpr (Held) {
      return static_cast<std::uint8_t>(map[i] | held[i]);
    } else {
      return map[i];
    }
  }
  std::uint64_t word(std::size_t i) const { return usedWord(map, Held ? held : nullptr, i); }
};

// Which bits j of a word of free quanta start k free quanta (1 to 64), bits
// past the word's top counting as used: shifts worked out once for k.
class RunStarts {
 public:
  explicit RunStarts(std::size_t k) : span_(static_cast<unsigned>(k - 1)) {
    std::size_t have = 1;
    while (have * 2 <= k) {
      shifts_[steps_++] = static_cast<std::uint8_t>(have);
      have *= 2;
    }
    if (have < k) shifts_[steps_++] = static_cast<std::uint8_t>(k - have);
  }
  std::uint64_t operator()(std::uint64_t free) const {
    // Most words of a busy page have no two free quanta k - 1 apart, the
    // ends of such a run: they are told in one step.
    if ((free & (free >> span_)) == 0) return 0;
    for (unsigned i = 0; i < steps_; i++) free &= free >> shifts_[i];
    return free;
  }

 private:
  std::uint8_t shifts_[8] = {};
  unsigned steps_ = 0;
  unsigned span_ = 0;
};

// Where a scan of a bitmap page stands: the byte it is at and the free
// quanta open right before it (carried over from earlier pages too).
struct PageScan {
  std::size_t offs = 0;
  std::size_t hole = 0;
  bool skipped = false;  // a place was passed over for a reservation
};

template <class Bits, class Unreserved>
std::size_t findRunIn(const Bits& bits, std::size_t pageQuanta, std::size_t objBits, bool pageKind, PageScan& scan,
                      Unreserved& unreserved) {
  std::size_t offs = scan.offs;
  std::size_t hole = scan.hole;
  auto found = [&](std::size_t candidate) {
    if (unreserved(candidate - 1)) {
      scan = PageScan{offs, hole, scan.skipped};
      return true;
    }
    hole = 0;
    scan.skipped = true;
    return false;
  };
  const RunStarts runsOfObjBits(std::min<std::size_t>(objBits, 64));
  while (offs < dbPageSize) {
    if (pageKind) {
      if (offs % 32 == 0 && bits.byte(offs) != 0) {
        // A group of 32 whose first byte is used holds no place: most
        // groups of a busy page, crossed a byte's look each.
        hole = 0;
        offs += 32;
        while (offs < dbPageSize && bits.byte(offs) != 0) offs += 32;
        continue;
      }
      if (offs % 32 == 0) {
        // The zero bytes that open this group of 32: a place ends in them
        // only when they bring the hole to objBits.
        std::size_t zeroBytes = 32;
        for (std::size_t k = 0; k < 32; k += 8) {
          const std::uint64_t used = bits.word(offs + k);
          if (used != 0) {
            zeroBytes = k + static_cast<std::size_t>(std::countr_zero(used)) / 8;
            break;
          }
        }
        if (objBits - hole > 8 * zeroBytes) {
          hole = zeroBytes == 32 ? hole + 8 * zeroBytes : 0;
          offs += 32;
          continue;
        }
      }
      const std::uint8_t b = bits.byte(offs);
      if (b != 0) {
        hole = 0;
        offs = (offs + 32) / 32 * 32;
        continue;
      }
      hole += 8;
      if (hole == objBits && found(pageQuanta + offs * 8 + 8 - hole + 1)) return pageQuanta + offs * 8 + 8 - objBits + 1;
      offs += 1;
      continue;
    }
    if (offs % 8 == 0) {
      // A word where no run of objBits ends (counting the hole before it)
      // is crossed in one step; the hole becomes its free run at the top.
      const std::uint64_t used = bits.word(offs);
      bool fits;
      if (used == 0) {
        fits = hole + 64 >= objBits;
      } else {
        fits = hole + static_cast<std::size_t>(std::countr_zero(used)) >= objBits ||
               (objBits < 64 && runsOfObjBits(~used) != 0);
      }
      if (!fits) {
        hole = used == 0 ? hole + 64 : static_cast<std::size_t>(std::countl_zero(used));
        offs += 8;
        continue;
      }
    }
    const std::uint8_t b = bits.byte(offs);
    std::size_t candidate = 0;
    if (hole + byteRuns.first[b] >= objBits) {
      candidate = pageQuanta + offs * 8 - hole + 1;
    } else if (byteRuns.longest[b] >= objBits) {
      candidate = pageQuanta + offs * 8 + byteRuns.longestAt[b] + 1;
    } else {
      hole = byteRuns.last[b] == 8 ? hole + 8 : byteRuns.last[b];
    }
    if (candidate != 0 && found(candidate)) return candidate;
    offs += 1;
  }
  scan = PageScan{offs, hole, scan.skipped};
  return 0;
}

// Looks from scan.offs on for objBits free quanta, the rule of the
// allocator's byte scan:
// - page-sized requests (objBits a multiple of a page's 256 quanta): a
//   used byte ends the run and the scan goes on at the next 32-byte
//   boundary; zero bytes add 8 to the hole; the place is found at the
//   byte where the hole reaches objBits and starts hole quanta before the
//   end of that byte;
// - others: the place starts hole quanta before a byte whose run from bit
//   0 makes the hole long enough, else at the first longest run of a byte
//   that is long enough, else the hole becomes the byte's run at its top
//   (plus the hole when the byte is free).
// `unreserved(quantum)` says whether a place from that quantum is free of
// the reservations; one that is not is passed over (the hole starts anew
// at the next byte). Returns the place's quantum number + 1, counted from
// pageQuanta at bit 0 of the page (0: none on this page, scan.offs is then
// the page's end); scan.offs is then the byte where it was found.
template <class Unreserved>
std::size_t findRun(const std::uint8_t* map, const std::uint8_t* held, std::size_t pageQuanta, std::size_t objBits,
                    bool pageKind, PageScan& scan, Unreserved&& unreserved) {
  if (held == nullptr) return findRunIn(UsedBits<false>{map, held}, pageQuanta, objBits, pageKind, scan, unreserved);
  return findRunIn(UsedBits<true>{map, held}, pageQuanta, objBits, pageKind, scan, unreserved);
}

// The longest run of free quanta of a bitmap page.
template <class Bits>
std::size_t longestFreeRunIn(const Bits& bits) {
  std::size_t best = 0, run = 0;
  RunStarts longer(1);  // runs longer than best
  for (std::size_t i = 0; i < dbPageSize; i += 8) {
    const std::uint64_t used = bits.word(i);
    if (used == 0) {
      run += 64;
      continue;
    }
    const unsigned low = static_cast<unsigned>(std::countr_zero(used));
    const unsigned top = static_cast<unsigned>(std::countl_zero(used));
    if (run + low > best) {
      best = run + low;
      if (best < 63) longer = RunStarts(best + 1);
    }
    // The runs between the word's first and last used quanta, looked at
    // one by one only while one of them may be longer than the best (most
    // words have no run that long at all).
    if (best < 63 && longer(~used) != 0) {
      std::uint64_t inner = ~used & (~std::uint64_t(0) << low) & (~std::uint64_t(0) >> top);
      while (inner != 0 && best < 63 && longer(inner) != 0) {
        const unsigned at = static_cast<unsigned>(std::countr_zero(inner));
        const unsigned len = static_cast<unsigned>(std::countr_one(inner >> at));
        if (len > best) {
          best = len;
          longer = RunStarts(best + 1);
        }
        inner &= ~(((std::uint64_t(1) << len) - 1) << at);  // len < 64: the word has a used quantum
      }
    }
    run = top;
  }
  return std::max(best, run);
}

inline std::size_t longestFreeRun(const std::uint8_t* map, const std::uint8_t* held) {
  return held == nullptr ? longestFreeRunIn(UsedBits<false>{map, held}) : longestFreeRunIn(UsedBits<true>{map, held});
}

// For a small request whose first fitting run starts at firstBit: a run of
// exactly objBits quanta in the window of windowQuanta from there, else the
// tightest run that fits it, each lying wholly inside the window and
// `unreserved`; the earliest of the tightest. Returns its first quantum, or
// firstBit when the first run is taken (it fits exactly, or reaches past
// the window, or nothing tighter lies in it). A window is at most
// maxWindowQuanta long.
inline constexpr std::size_t maxWindowQuanta = 512;
template <class Unreserved>
std::size_t tighterRunNearby(const std::uint8_t* map, const std::uint8_t* held, std::size_t firstBit, std::size_t objBits,
                             std::size_t windowQuanta, Unreserved&& unreserved) {
  const std::size_t windowEnd = std::min(dbBitsPerPage, firstBit + std::min(windowQuanta, maxWindowQuanta));
  // The window's words, read once, from the one that holds firstBit
  // (quanta counted from its bit 0); a run is cut at the window's end.
  const std::size_t from = firstBit / 64 * 64;
  const std::size_t words = (windowEnd - from + 63) / 64;
  std::uint64_t used[(maxWindowQuanta + 63) / 64 + 1] = {};
  for (std::size_t k = 0; k < words; k++) used[k] = usedWord(map, held, from / 8 + k * 8);
  const std::size_t end = windowEnd - from;
  auto next = [&](std::size_t at, bool wantUsed) {  // the first such quantum from at, at most end
    std::size_t k = at / 64;
    std::uint64_t w = (wantUsed ? used[k] : ~used[k]) & (~std::uint64_t(0) << (at % 64));
    while (w == 0) {
      if (++k == words) return end;
      w = wantUsed ? used[k] : ~used[k];
    }
    return std::min(end, k * 64 + static_cast<std::size_t>(std::countr_zero(w)));
  };
  const std::size_t first = firstBit - from;
  std::size_t bestLen = next(first, true) - first;
  if (bestLen == objBits || first + bestLen >= end) return firstBit;
  std::size_t best = first;
  for (std::size_t bit = first + bestLen; bit < end && bestLen != objBits;) {
    const std::size_t start = next(bit, false);
    if (start >= end) break;
    const std::size_t len = next(start, true) - start;
    if (len >= objBits && len < bestLen && start + len < end && unreserved(from + start)) {
      best = start;
      bestLen = len;
    }
    bit = start + len;
  }
  return from + best;
}

}  // namespace dbSpaceScan
