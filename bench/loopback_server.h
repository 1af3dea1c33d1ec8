#pragma once
// What every client-link benchmark stands on: the server's command table on
// a loopback port over a database the benchmark has filled, and tills that
// log in to it with a raw client.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/cursor.h"
#include "engine/database.h"
#include "schema/layout.h"
#include "server/protocol/client_listener.h"
#include "server/protocol/engine_database.h"
#include "link/message/message.h"
#include "server/protocol/record_commands.h"
#include "server/protocol/server_api.h"
#include "link/message/tests/raw_peer.h"

namespace bench_support {

// A new record stored; a record with an `oid` field gets its object id there.
template <class T>
std::int32_t stored(T& record) {
  dbReference<T> ref = insert(record);
  const auto oid = static_cast<std::int32_t>(ref.getOid());
  if constexpr (requires { record.oid = oid; }) {
    dbCursor<T> c(dbCursorForUpdate);
    c.at(ref)->oid = oid;
    c.update();
  }
  return oid;
}

class LoopbackServer {
 public:
  // Serves `db` on 127.0.0.1 at `port` (0: a port of the system's
  // choice); the other settings as given. A server that cannot listen
  // ends the benchmark.
  explicit LoopbackServer(dbDatabase& db, ClientLinkSettings settings = {}, int port = 0) : requests_(db) {
    installClientLinkCommands(table_);
    api_ = std::make_unique<OstixServerApi>(requests_, table_, ClientLinkServices{});
    listener_ = std::make_unique<ClientListener>(*api_);
    settings.address = "127.0.0.1:" + std::to_string(port);
    if (!listener_->start(settings)) std::abort();
  }
  ~LoopbackServer() { listener_->stop(); }
  // The port it listens on.
  int port() const { return listener_->port(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // A till logged in as `id`; a refused login ends the benchmark.
  std::unique_ptr<link_testing::RawPeer> login(const std::string& id, const std::string& password,
                                               std::int32_t terminal = 0) const {
    using link_testing::bytesOf;
    auto peer = std::make_unique<link_testing::RawPeer>(listener_->port());
    peer->send(bytesOf<std::int32_t>(LOGIN) +
               link_testing::frame(bytesOf<std::int32_t>(schemaLayout()) + bytesOf<std::int32_t>(terminal) + id +
                                   '\0' + password + '\0'));
    const std::int32_t n = peer->receiveInt();
    if (n <= 4) std::abort();
    peer->receive(static_cast<std::size_t>(n));
    return peer;
  }

 private:
  EngineRequestDatabase requests_;
  CommandTable table_;
  std::unique_ptr<OstixServerApi> api_;
  std::unique_ptr<ClientListener> listener_;
};

}  // namespace bench_support
