#pragma once
// A connection between two processes of this machine through shared memory:
// 16,384 bytes in two halves of 8,192, one per direction. Each half is
//   0 receiverWaiting (1 while its reader waits for data)
//   4 senderWaiting   (1 while its writer waits for room)
//   8 end             (write position in data)
//  12 begin           (read position in data)
//  16 data            (a ring of 8,176 bytes; begin == end means empty, one
//                      byte always stays free)
// The accepting side reads the half at 0 and writes the half at 8,192; the
// connecting side the opposite. Four auto-reset events per side wake a
// waiting reader or writer, so data moves without system calls while data or
// room is there.
//
// A listener's objects are named by its address ("<address>.0" to ".3" and
// "<address>.shr"); a connecting process opens the same events crosswise (its
// event i is the listener's (i + 2) mod 4). A connection's own objects are
// named "<address>.conn.<pid>.<number>" after the accepting process and a
// per-process count; the handshake passes the process ids and that number
// through the listener's data areas, and each side watches the other's
// process so that a peer that ends breaks the connection.
#include <memory>
#include <string>

#include "engine/socket.h"
#include "platform/shared_region.h"
#include "platform/sync.h"

class local_win_socket : public socket_t {
 public:
  enum Error {
    ok = 0,
    notOpened = -1,
    connectionBroken = -2,
    timeoutExpired = -3,
  };

  static constexpr int mappingSize = 16384;
  static constexpr int halfSize = 8192;
  static constexpr int ringSize = halfSize - 16;

  explicit local_win_socket(const char* address);
  ~local_win_socket() override;

  // Makes this socket the listener of its address.
  bool listen();
  // Connects to the listener of its address, waiting up to attempts x delay
  // seconds for it to be ready.
  bool open(int attempts, int delaySeconds);

  bool readString(char* buffer, std::size_t size, int timeoutSeconds = noTimeout) override;
  bool writeString(const char* text) override;
  int read(void* buffer, std::size_t minSize, std::size_t maxSize,
           int timeoutSeconds = noTimeout) override;
  bool write(const void* buffer, std::size_t size) override;
  bool isOk() const override { return error_ == ok; }
  void errorText(char* buffer, std::size_t size) const override;
  std::unique_ptr<socket_t> accept() override;
  bool cancelAccept() override;
  bool shutdown() override;
  bool close() override;
  std::unique_ptr<char[]> peerName() override;
  int handle() const override { return -1; }

  int errorCode() const { return error_; }

  struct Half;
  class PeerWatch;
  struct Objects;

 private:
  // Opens the four events and the mapping of `base` into `objects_`;
  // `crosswise` for the connecting side. Returns 0 or errno.
  int openObjects(const std::string& base, bool crosswise);
  void closeObjects();

  // signal[0]: data arrived in my receive half; signal[1]: I made room in my
  // receive half; signal[2]: I put data in my send half; signal[3]: room
  // arrived in my send half.
  std::unique_ptr<Objects> objects_;
  platform::Event* signal_ = nullptr;
  Half* receive_ = nullptr;
  Half* send_ = nullptr;
  std::unique_ptr<PeerWatch> peer_;
  int error_ = notOpened;
  std::string name_;
};
