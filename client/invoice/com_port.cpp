/*
 * Maps a COM name to the terminal's device and runs each send as open, write, close. After a
 * write, bytes that came back are buffered and announced, and Read takes them from the buffer.
 */
#include "client/invoice/com_port.h"

#include <algorithm>

#include "client/session/client_settings.h"

std::string comPortDevice(const std::string& name) {
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return {};
  int n = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    // Testing n before it grows keeps it at 999 at most, however long the name is.
    if (name[i] < '0' || name[i] > '9' || n > 99) return {};
    n = n * 10 + (name[i] - '0');
  }
  if (n < 1) return {};
  return clientSettings().serialDevice(n);
}

void ComPort::Open() { port_.open(comPortDevice(Port), BaudRate, Port); }

void ComPort::Close() { port_.close(); }

void ComPort::WriteStr(std::string_view bytes) {
  port_.write(bytes);
  takeArrived();
}

void ComPort::Send(std::string_view bytes) {
  Open();
  try {
    WriteStr(bytes);
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

void ComPort::takeArrived() {
  const std::string bytes = port_.readAvailable();
  if (bytes.empty()) return;
  // Stored before the callback, so a Read inside it finds them.
  arrived_ += bytes;
  if (OnRxChar) OnRxChar(static_cast<int>(bytes.size()));
}

std::string ComPort::Read(int count) {
  const std::size_t n = count < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(count), arrived_.size());
  std::string out = arrived_.substr(0, n);
  arrived_.erase(0, n);
  return out;
}
