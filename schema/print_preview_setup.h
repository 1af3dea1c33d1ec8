#pragma once
// PrintPreviewSetup: the paper the print preview last used, one record in
// each program's own database (the server's and a terminal's local one).
#include <cstdint>

#include "schema/fields.h"

struct PrintPreviewSetup {
  // Index of the paper list "A3", "A4", "A5", "A6", "B5", "C5", "Letter",
  // "Legal", "自定" (the last a size of the user's own).
  std::int8_t pageSize = 1;
  double pageHeight = 297;  // mm
  double pageWidth = 210;   // mm

  static dbTableDescriptor dbDescriptor;
};
