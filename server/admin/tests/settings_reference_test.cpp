// Every key the server reads from "server.ini" is named in the settings
// reference, and the reference names none the server no longer reads.
#include <gtest/gtest.h>

#include "server/admin/installation_settings.h"
#include "testing/settings_reference.h"
#include "testing/temp_dir.h"

namespace {

TEST(SettingsReference, NamesEveryServerIniKeyTheServerReadsAndNoOther) {
  testing_support::TempDir folder;
  const auto c = testing_support::compareWithReference(ZORVANTA_SETTINGS_REFERENCE, installationSettingsFile,
                                                       [&] { loadInstallationSettings(folder.path()); });
  ASSERT_TRUE(c.readAny);
  EXPECT_EQ(c.unnamed, "") << "read by the server but not in docs/settings.md: add a row for each";
  EXPECT_EQ(c.stale, "") << "in docs/settings.md but no longer read by the server";
}

}  // namespace
