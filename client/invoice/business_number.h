#pragma once
// The buyer's unified business number (統一編號) of a Taiwan invoice.
#include <string>

// True for an 8-digit number whose check holds: each digit times its
// weight (1, 2, 1, 2, 1, 2, 4, 1), the digits of each product summed, the
// total divisible by 10; when the seventh digit is 7 its product 28 sums to
// 10 or to 1, and either total may be divisible by 10.
bool isValidBusinessNumber(const std::string& text);
