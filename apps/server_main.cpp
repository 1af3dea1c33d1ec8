// ZorvantaServer: the shop's server. One source for every record layout;
// the build links the layout it carries a database to.
#include "server/admin/server_main.h"
#include "server/web/web_server.h"

#ifdef ZORVANTA_HAVE_QT
#include "ui/qt/qt_backend.h"
#endif

int main(int argc, char** argv) {
#ifdef ZORVANTA_HAVE_QT
  ui::qt::registerBackend();
#endif
  registerWebServer();
  return runServer(argc, argv);
}
