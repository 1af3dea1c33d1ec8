#pragma once
// How the generated shop names its things, shared by zorvanta-gen (which
// stores them) and zorvanta-load (which scans and logs in with them): the
// load tool needs no list from the server to know what to ask for.
//
// Products 0 .. materials-1 are ingredients (not sold, used in bills of
// materials); the rest are sold. Product n has the bar code
// "471" + 9 digits of n + an EAN-13 check digit and the number
// firstProductNumber + n. Employee (till) t of branch b (both from 1) logs
// in as "T" + two digits of b + two digits of t.
#include <cstdint>
#include <cstdio>
#include <string>

namespace shop_scheme {

inline constexpr std::int32_t firstProductNumber = 100001;
inline constexpr std::int32_t firstCustomerNumber = 500001;

// One product in fifty is an ingredient (at least one when there are any).
inline int materialCount(int products) { return products < 2 ? 0 : (products + 49) / 50; }

inline std::string barcodeOf(int product) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "471%09d", product);
  int sum = 0;
  for (int i = 0; i < 12; i++) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
  const int check = (10 - sum % 10) % 10;
  return std::string(digits) + static_cast<char>('0' + check);
}

inline std::string tillLogin(int branch, int till) {
  char text[16];
  std::snprintf(text, sizeof text, "T%02d%02d", branch % 100, till % 100);
  return text;
}

}  // namespace shop_scheme
