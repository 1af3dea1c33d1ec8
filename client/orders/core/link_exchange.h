#pragma once
// One request and its reply on the client's connection.
#include <cstdint>

#include "link/message/message.h"

namespace orders {

// Sends the pending request under `code` and receives the reply. False when
// the link broke: the request is dropped (never sent with the next one),
// the link is shut, and the receive buffer holds the link layer's refusal
// {-2, "Server disconnected."}, so a reader goes on as for a refusal.
inline bool exchange(WWWconnection& con, std::int32_t code) {
  if (!sendCommand(con, code)) {
    con.sendLength = 0;
    if (con.socket) con.socket->shutdown();
    receiveMessage(con);
    return false;
  }
  return receiveMessage(con);
}

}  // namespace orders
