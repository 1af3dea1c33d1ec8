#pragma once
// Whether two amounts count as equal.

// True when a - b lies strictly between -1e-7 and 1e-6 (the band is not
// symmetric); a value that is not a number equals anything.
bool amountsEqual(double a, double b);
