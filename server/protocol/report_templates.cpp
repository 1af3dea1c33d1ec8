#include "server/protocol/report_templates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "server/protocol/file_transfer.h"
#include "server/protocol/link/message.h"
#include "server/protocol/link/www_connection.h"
#include "server/protocol/server_files.h"

static_assert(std::size(reportTemplateFiles) == reportTemplateCount);

namespace {

[[noreturn]] void failWithErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A new file written beside the one it replaces; install() renames it over
// that one, otherwise it is removed.
class Replacement {
 public:
  Replacement(const std::string& folder, const char* name)
      : target_(fileInFolder(folder, name)), temporary_(target_ + ".XXXXXX") {
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) failWithErrno("making a file beside " + target_);
  }
  ~Replacement() {
    if (fd_ >= 0) ::close(fd_);
    if (!installed_) ::unlink(temporary_.c_str());
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  void write(std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) failWithErrno("writing " + target_);
      done += static_cast<std::size_t>(n);
    }
    // Readable like any file the server hands out; whole on the disk before
    // it takes the old one's place.
    if (::fchmod(fd_, 0644) != 0 || ::fsync(fd_) != 0) failWithErrno("writing " + target_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) failWithErrno("writing " + target_);
  }
  void install() {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) failWithErrno("replacing " + target_);
    installed_ = true;
  }

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
  bool installed_ = false;
};

}  // namespace

void storeReportTemplates(WWWconnection& con) {
  // Each template as a view into the request; empty: leave the file alone.
  std::array<std::string_view, reportTemplateCount> templates;
  for (std::string_view& bytes : templates) {
    const std::int32_t n = getValue<std::int32_t>(con);
    if (n <= 0) continue;
    if (n > reportTemplateLimit || static_cast<std::size_t>(n) > bytesLeft(con)) throw LinkError();
    bytes = std::string_view(con.receiveBuffer.get() + con.receivePosition, static_cast<std::size_t>(n));
    con.receivePosition += static_cast<std::uint32_t>(n);
  }
  if (!sessionHasSettingsRight(con)) return;

  const std::string folder = workingFolder(con);
  std::array<std::unique_ptr<Replacement>, reportTemplateCount> written;
  for (int i = 0; i < reportTemplateCount; ++i) {
    if (templates[i].empty()) continue;
    written[i] = std::make_unique<Replacement>(folder, reportTemplateFiles[i]);
    written[i]->write(templates[i]);
  }
  for (auto& file : written) {
    if (file) file->install();
  }
}
