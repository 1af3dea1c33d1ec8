/*
 * Pins schemaLayout() to EXPECTED_LAYOUT, which is 604 unless the build defines it.
 */
#include "schema/layout.h"

#include <gtest/gtest.h>

#ifndef EXPECTED_LAYOUT
#define EXPECTED_LAYOUT 604
#endif

namespace {

TEST(SchemaLayout, IsTheOneTheProgramWasBuiltFor) { EXPECT_EQ(schemaLayout(), EXPECTED_LAYOUT); }

}  // namespace
