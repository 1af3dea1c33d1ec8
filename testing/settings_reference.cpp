/*
 * Collects setting keys from two sides so that they can be compared: those named in the tables of
 * a Markdown page, and those an ini reader asks for while a recorder lives. The reader reports
 * through a plain function, so the recorder's set is kept in a file-wide pointer guarded by a
 * mutex.
 */
#include "testing/settings_reference.h"

#include <fstream>
#include <mutex>
#include <stdexcept>

#include "ui/ini_file.h"

namespace testing_support {

namespace {

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::mutex recordedMutex;
std::set<SettingKey>* recorded = nullptr;

void record(const std::string& file, const std::string& section, const std::string& key) {
  std::lock_guard<std::mutex> lock(recordedMutex);
  // A read reported while no recorder lives is dropped.
  if (!recorded) return;
  std::size_t slash = file.find_last_of('/');
  // Only the name after the last slash is kept, so "/tmp/x/server.ini" matches the page's
  // "server.ini".
  recorded->insert({slash == std::string::npos ? file : file.substr(slash + 1), section, key});
}

}  // namespace

std::set<SettingKey> documentedSettings(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::set<SettingKey> keys;
  std::string file, section, line;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      file = trim(line.substr(3));
      // Table rows under a new file heading are ignored until a section heading follows.
      section.clear();
    } else if (line.rfind("### [", 0) == 0) {
      std::size_t close = line.find(']');
      // In "### [Server]" the name starts at 5 and the bracket closes at 11, giving 6 characters.
      section = line.substr(5, close == std::string::npos ? std::string::npos : close - 5);
    } else if (!section.empty() && line.rfind("| `", 0) == 0) {
      // The first cell names one key or several, each in backticks.
      std::string cell = line.substr(1, line.find('|', 1) - 1);
      for (std::size_t at = cell.find('`'); at != std::string::npos;) {
        std::size_t end = cell.find('`', at + 1);
        if (end == std::string::npos) break;
        keys.insert({file, section, cell.substr(at + 1, end - at - 1)});
        at = cell.find('`', end + 1);
      }
    }
  }
  return keys;
}

SettingsReadRecorder::SettingsReadRecorder() {
  std::lock_guard<std::mutex> lock(recordedMutex);
  recorded = new std::set<SettingKey>();
  ui::TIniFile::setReadObserver(&record);
}

SettingsReadRecorder::~SettingsReadRecorder() {
  // The observer goes first, so that new reads stop being reported before the set is deleted.
  ui::TIniFile::setReadObserver(nullptr);
  std::lock_guard<std::mutex> lock(recordedMutex);
  delete recorded;
  recorded = nullptr;
}

std::set<SettingKey> SettingsReadRecorder::keys() const {
  std::lock_guard<std::mutex> lock(recordedMutex);
  return recorded ? *recorded : std::set<SettingKey>();
}

std::string keysMissingFrom(const std::set<SettingKey>& have, const std::set<SettingKey>& other) {
  std::string out;
  for (const auto& k : have)
    if (!other.count(k)) out += "  " + std::get<0>(k) + " [" + std::get<1>(k) + "] " + std::get<2>(k) + "\n";
  return out;
}

}  // namespace testing_support
