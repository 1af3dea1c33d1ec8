#include "schema/layout.h"

// The record layout of this build.
extern const int zvSchemaLayout = 603;
