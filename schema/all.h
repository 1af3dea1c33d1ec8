#pragma once
// Every table of the shop database that both programs register, for the
// layers above the schema. The server's own tables are in
// schema/server/service_tables.h (library zorvanta_schema_server).
#include "schema/about_config.h"
#include "schema/print_preview_setup.h"
#include "schema/record.h"
#include "schema/system_option.h"
