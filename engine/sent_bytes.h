#pragma once
// The process's count of bytes it was asked to send (socket_t::bytesWritten
// and takeBytesWritten read it): bytes sent by other means than the engine's
// sockets (the HTTP client) are added here, and a count taken but not
// booked is given back.
#include <cstdint>

void addBytesWritten(std::uint64_t bytes);
