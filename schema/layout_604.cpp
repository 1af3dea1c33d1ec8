#include "schema/layout.h"

// The record layout of this build. Weak, so that a program for an older
// layout may link the whole schema library (every table registers) and its
// own definition (layout_601.cpp ... layout_603.cpp) still decides.
extern const int zvSchemaLayout __attribute__((weak)) = 604;
