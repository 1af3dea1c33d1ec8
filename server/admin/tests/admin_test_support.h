#pragma once
// What the server window's tests share: a working folder named after a free
// port (the folder's name is the new database's port), and the fixture that
// points the server's process values at it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/lang_form.h"
#include "server/admin/host_info.h"
#include "server/admin/server_state.h"
#include "testing/temp_dir.h"
#include "testing/free_port.h"
#include "ui/testing/ui_test.h"

namespace admin_test {

// A port nobody listens on right now (the system's choice for port 0).
inline int freePort() { return testing_support::freeTestPort(); }

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A shop folder named after a free port, the server's working folder; help
// pages are recorded instead of opened.
class ServerFolderTest : public ui::testing::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    port = freePort();
    folder = dir.path() + "/" + std::to_string(port);
    std::filesystem::create_directory(folder);
    setWorkingFolder(folder);
    TLForm::setWorkingFolder(folder);
    documentOpener() = [this](const std::string& path) { opened.push_back(path); };
  }
  void TearDown() override {
    if (theDatabase.isOpen()) theDatabase.close();
    theDatabase.directory.clear();
    TLForm::setWorkingFolder("");
    HeadlessTest::TearDown();
  }
  std::string file(const std::string& name) const { return folder + "/" + name; }

  testing_support::TempDir dir;
  int port = 0;
  std::string folder;
  std::vector<std::string> opened;
};

}  // namespace admin_test
