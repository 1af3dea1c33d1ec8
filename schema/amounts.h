#pragma once
// Comparing money amounts: what the record rules and every layer above them
// count as the same amount.

// True when a - b lies strictly between -1e-7 and 1e-6 (the band is not
// symmetric); a value that is not a number equals anything.
inline bool amountsEqual(double a, double b) {
  // Written as negated comparisons so that a value that is not a number
  // fails neither bound.
  return !(a <= b - 1e-7) && !(b <= a - 1e-6);
}
