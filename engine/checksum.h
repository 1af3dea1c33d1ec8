#pragma once
// A fast 64-bit checksum in four independent lanes. It is only asked to
// tell bytes that reached the disk from bytes that did not, never to
// resist a forger.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace db_checksum {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

inline std::uint64_t rotate(std::uint64_t v, int n) { return (v << n) | (v >> (64 - n)); }

inline std::uint64_t load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint64_t checksum(const unsigned char* p, std::size_t n) {
  std::uint64_t lane[4] = {kPrime1, kPrime2, ~kPrime1, ~kPrime2};
  const std::size_t blocks = n / 32;
  for (std::size_t b = 0; b < blocks; b++, p += 32) {
    for (int k = 0; k < 4; k++) lane[k] = rotate(lane[k] + load64(p + 8 * k) * kPrime2, 31) * kPrime1;
  }
  std::uint64_t h = rotate(lane[0], 1) + rotate(lane[1], 7) + rotate(lane[2], 12) + rotate(lane[3], 18) + n;
  for (std::size_t i = 0; i < n % 32; i++) h = rotate(h ^ (p[i] * kPrime1), 11) * kPrime2;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  return h;
}

}  // namespace db_checksum
