/*
 * Checks a number by its length, digits and weighted digit sum.
 */
#include "client/invoice/business_number.h"

bool isValidBusinessNumber(const std::string& text) {
  if (text.size() != 8) return false;
  static const int weights[8] = {1, 2, 1, 2, 1, 2, 4, 1};
  int sum = 0;
  for (int i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    const int p = (text[i] - '0') * weights[i];
    sum += p / 10 + p % 10;
  }
  // 12345675 sums to 39: it fails here and passes below as 40.
  if (sum % 10 == 0) return true;
  // 7 x 4 = 28: 2 + 8 = 10 counts as 1 + 0 or as 1.
  return text[6] == '7' && (sum + 1) % 10 == 0;
}
