/*
 * Describes regName and version as the stored fields of the AboutConfig table and defines its
 * descriptor from that list.
 */
#include "schema/about_config.h"

namespace {

dbFieldDescriptor* aboutConfigFields() {
  return dbChainFields({
      describeStringField(DB_FIELD(AboutConfig, regName, 0)),
      describeInt2Field(DB_FIELD(AboutConfig, version, 0)),
  });
}

}  // namespace

dbTableDescriptor AboutConfig::dbDescriptor("AboutConfig", nullptr, sizeof(AboutConfig), aboutConfigFields);
