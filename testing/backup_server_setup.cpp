// Makes the shop in a server's folder a backup server of a main server:
//   shop_backup_setup <shop folder> <main host> <main port> <login id> <password>
// The folder's database must exist (the server made it at its first start)
// and the server must be stopped. Sets ServerSetup's backup fields and
// commits; exit code 0 when done.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/cursor.h"
#include "engine/ostix.h"
#include "schema/server/service_tables.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s folder host port id password\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string name = folder.filename().string();
  const std::string host = argv[2], id = argv[4], password = argv[5];
  const int port = std::atoi(argv[3]);
  ostixDatabase db;
  db.setAllowDroppedFields(true);
  db.directory = folder.string();
  if (!db.open(name.c_str(), (folder / (name + ".jov")).string().c_str())) {
    std::fprintf(stderr, "cannot open the shop database in %s\n", argv[1]);
    return 1;
  }
  int result = 1;
  {
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    if (setups.selectAll() > 0) {
      ServerSetup* s = setups.current();
      s->backupServer = true;
      s->autoUpdate = false;
      s->backupServerIP = host.c_str();
      s->backupServerPort = port;
      s->id = id.c_str();
      s->password = password.c_str();
      setups.update();
      result = 0;
    }
  }
  db.commit();
  db.close();
  return result;
}
