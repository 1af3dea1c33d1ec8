#pragma once
// Reads the barcodes and QR codes in a picture back to their texts (tests
// check that what was printed scans).
#include <string>
#include <vector>

#include "ui/graphics.h"

namespace ui::testing {

// The texts of every symbol found, in the scanner's order.
std::vector<std::string> readBarcodes(const TBitmap& picture);

}  // namespace ui::testing
