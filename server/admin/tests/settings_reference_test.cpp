// Every key the server reads from "server.ini" is named in the settings
// reference, and the reference names none the server no longer reads.
#include <gtest/gtest.h>

#include "server/admin/installation_settings.h"
#include "testing/settings_reference.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::SettingKey;

TEST(SettingsReference, NamesEveryServerIniKeyTheServerReadsAndNoOther) {
  testing_support::TempDir folder;
  std::set<SettingKey> read;
  {
    testing_support::SettingsReadRecorder recorder;
    loadInstallationSettings(folder.path());
    read = recorder.keys();
  }
  ASSERT_FALSE(read.empty());
  std::set<SettingKey> documented;
  for (const auto& k : testing_support::documentedSettings(ZORVANTA_SETTINGS_REFERENCE))
    if (std::get<0>(k) == installationSettingsFile) documented.insert(k);
  EXPECT_EQ(testing_support::keysMissingFrom(read, documented), "")
      << "read by the server but not in docs/settings.md: add a row for each";
  EXPECT_EQ(testing_support::keysMissingFrom(documented, read), "")
      << "in docs/settings.md but no longer read by the server";
}

}  // namespace
