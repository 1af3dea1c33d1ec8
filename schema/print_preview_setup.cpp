/*
 * Describes the print preview's paper record to the database engine: a one-byte paper index and
 * two eight-byte reals, so fractions of a millimetre can be stored.
 */
#include "schema/print_preview_setup.h"

namespace {

dbFieldDescriptor* printPreviewSetupFields() {
  return dbChainFields({
      describeInt1Field(DB_FIELD(PrintPreviewSetup, pageSize, 0)),
      describeReal8Field(DB_FIELD(PrintPreviewSetup, pageHeight, 0)),
      describeReal8Field(DB_FIELD(PrintPreviewSetup, pageWidth, 0)),
  });
}

}  // namespace

dbTableDescriptor PrintPreviewSetup::dbDescriptor("PrintPreviewSetup", nullptr, sizeof(PrintPreviewSetup),
                                                  printPreviewSetupFields);
