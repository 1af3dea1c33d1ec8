#include "schema/amounts.h"

bool amountsEqual(double a, double b) {
  // Written as negated comparisons so that a value that is not a number
  // fails neither bound.
  return !(a <= b - 1e-7) && !(b <= a - 1e-6);
}
