// Every key the till reads from "client.ini" (its [Client] and
// [SerialPorts] sections) is named in the settings reference, and the
// reference names none the till no longer reads.
#include <gtest/gtest.h>

#include "client/session/client_settings.h"
#include "testing/settings_reference.h"
#include "testing/temp_dir.h"

namespace {

TEST(SettingsReference, NamesEveryClientIniKeyTheTillReadsAndNoOther) {
  testing_support::TempDir folder;
  const auto c = testing_support::compareWithReference(ZORVANTA_SETTINGS_REFERENCE, "client.ini",
                                                       [&] { readClientSettings(folder.path()); });
  ASSERT_TRUE(c.readAny);
  EXPECT_EQ(c.unnamed, "") << "read by the till but not in docs/settings.md: add a row for each";
  EXPECT_EQ(c.stale, "") << "in docs/settings.md but no longer read by the till";
}

}  // namespace
