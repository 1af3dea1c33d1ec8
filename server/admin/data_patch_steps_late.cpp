// Data patch levels 144 to 196.
#include "server/admin/data_patch.h"

std::span<const DataPatchStep> laterDataPatchSteps() { return {}; }
