// The error log is a table of every shop database, in both programs,
// whether or not the program writes to it. Its descriptor lives with the
// engine's error-log code, which a program links only when it uses it; this
// reference links it with the tables.
#include "engine/ostix_exception.h"

extern dbTableDescriptor* const zvErrorLogTable;
dbTableDescriptor* const zvErrorLogTable = &OstixException::dbDescriptor;
