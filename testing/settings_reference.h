#pragma once
// The settings reference (docs/settings.md) read back as the keys it names,
// and a recorder of the keys a program's settings reader really reads: the
// tests of both programs compare the two, so the page stays true.
#include <set>
#include <string>
#include <tuple>

namespace testing_support {

// One key of one section of one file ("server.ini", "Server", "listenHost").
using SettingKey = std::tuple<std::string, std::string, std::string>;

// Every key named in the first cell of a table row under a "## <file>"
// and "### [<section>]" heading of the page at `path`.
std::set<SettingKey> documentedSettings(const std::string& path);

// Records every ini read between construction and destruction, as keys of
// the file's own name (its folder left off). One at a time.
class SettingsReadRecorder {
 public:
  SettingsReadRecorder();
  ~SettingsReadRecorder();
  SettingsReadRecorder(const SettingsReadRecorder&) = delete;
  SettingsReadRecorder& operator=(const SettingsReadRecorder&) = delete;
  std::set<SettingKey> keys() const;
};

// "a, b" for the keys of `have` that `other` lacks, one per line.
std::string keysMissingFrom(const std::set<SettingKey>& have, const std::set<SettingKey>& other);

// Runs `read` (a program's settings reader) with every read recorded and
// compares what it read with what the page names for `file`: `unnamed` the
// keys read but not on the page, `stale` the keys on the page no longer read.
struct SettingsComparison {
  bool readAny = false;
  std::string unnamed, stale;
};
template <class Read>
SettingsComparison compareWithReference(const std::string& page, const std::string& file, Read read) {
  std::set<SettingKey> readKeys;
  {
    SettingsReadRecorder recorder;
    read();
    readKeys = recorder.keys();
  }
  std::set<SettingKey> documented;
  for (const auto& k : documentedSettings(page))
    if (std::get<0>(k) == file) documented.insert(k);
  return {!readKeys.empty(), keysMissingFrom(readKeys, documented), keysMissingFrom(documented, readKeys)};
}

}  // namespace testing_support
