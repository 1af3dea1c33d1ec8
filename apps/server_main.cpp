// ZorvantaServer: the shop's server. One source for every record layout;
// the build links the layout it carries a database to.
#include <filesystem>
#include <system_error>

#include "server/admin/installation_settings.h"
#include "server/admin/server_heaps.h"
#include "server/admin/server_main.h"
#include "server/protocol/record_commands.h"
#include "server/reports/report_command.h"
#include "server/reports/sliced_read.h"
#include "server/web/web_server.h"

#ifdef ZORVANTA_HAVE_QT
#include "ui/qt/qt_backend.h"
#endif

int main(int argc, char** argv) {
  // Before anything else runs: the process may start again in place.
  startWithoutThreadCaches(argv);
#ifdef ZORVANTA_HAVE_QT
  ui::qt::registerBackend();
#endif
  // The layers below the protocol join the server's command table.
  addClientLinkCommands(installReportCommand);
  // The server serves the folder it starts in, whose server.ini says how
  // many threads a long report reads on.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  if (!ec) reportSlicing().readers = loadInstallationSettings(folder.string()).reportThreads;
  registerWebServer();
  return runServer(argc, argv);
}
