/*
 * Slices the upload into views of the receive buffer without copying, checks the session's right,
 * then replaces the files in two passes, write and install.
 */
#include "server/protocol/report_templates.h"

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "server/protocol/file_transfer.h"
#include "link/message/message.h"
#include "link/message/www_connection.h"
#include "server/protocol/server_files.h"

static_assert(std::size(reportTemplateFiles) == reportTemplateCount);

void storeReportTemplates(WWWconnection& con) {
  // Each template as a view into the request; empty: leave the file alone.
  std::array<std::string_view, reportTemplateCount> templates;
  for (std::string_view& bytes : templates) {
    const std::int32_t n = getValue<std::int32_t>(con);
    if (n <= 0) continue;
    // A length past the bytes left throws here, before the view is made, so no view reaches
    // outside the request.
    if (n > reportTemplateLimit || static_cast<std::size_t>(n) > bytesLeft(con)) throw LinkError();
    bytes = std::string_view(con.receiveBuffer.get() + con.receivePosition, static_cast<std::size_t>(n));
    con.receivePosition += static_cast<std::uint32_t>(n);
  }
  if (!sessionHasSettingsRight(con)) return;

  const std::string folder = workingFolder(con);
  std::array<std::unique_ptr<FileReplacement>, reportTemplateCount> written;
  for (int i = 0; i < reportTemplateCount; ++i) {
    if (templates[i].empty()) continue;
    written[i] = std::make_unique<FileReplacement>(fileInFolder(folder, reportTemplateFiles[i]), templates[i]);
  }
  // Installing waits for its own loop: if writing the fourth file throws, none of the first three
  // has been installed.
  for (auto& file : written) {
    if (file) file->install();
  }
}
