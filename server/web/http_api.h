#pragma once
// The HTTP server of ZorvantaServer: one request per connection. A request
// either fetches a file of the working folder (static_files.h) or runs the
// page named by its "page" parameter, inside the worker's database
// transaction; the reply always says "Connection: close".
//
// Limits: the request head may hold 262,143 bytes and must arrive within
// the gate's time for a head; a body is read only when it announces a
// length below 1,048,576 bytes, and must then arrive within the read time
// limit. Both are read by the pool's gate, before a worker is given the
// request; a body that is not read is read away by the gate after the
// reply.
// Request line and head fields are read with libhttp-parser; targets,
// parameters, content types, the scanner's post and the fixed replies are
// ours.
#include <cstddef>
#include <span>
#include <string>

#include "server/web/www_api.h"

class HTTPapi : public WWWapi {
 public:
  // The longest head read; each worker keeps a buffer of workerHeadSize,
  // and a longer head has one of its own while it is served.
  static constexpr std::size_t headBufferSize = 262144;
  static constexpr std::size_t workerHeadSize = 16384;
  static constexpr std::size_t bodyLimit = 1048576;
  static constexpr int defaultReadTimeout = 30;

  HTTPapi(dbDatabase& database, std::span<const PageEntry> table);

  // The working folder: its web files and photos are served, and uploads
  // are kept in it while their request lasts. Set before serving starts.
  void setFolder(std::string folder) { folder_ = std::move(folder); }
  const std::string& folder() const { return folder_; }
  // Seconds a client has for its whole request head, and again for its body.
  void setReadTimeout(int seconds) { readTimeout_ = seconds; }
  int readTimeout() const { return readTimeout_; }

  // The gate hands a client to a worker once its whole request is in: the
  // head, and the body when the head announces one of a length the server
  // reads (below bodyLimit); the head must come within the gate's time for
  // a first message, the body within the read time limit after it. A head
  // that fills the largest head buffer without ending goes to a worker
  // too, which drops it.
  Arrival firstMessage(const char* bytes, std::size_t n) override;
  std::size_t firstMessageLimit() const override { return headBufferSize + bodyLimit; }
  // "100 Continue" to a client that waits for it before its body.
  std::string begunReply(const char* bytes, std::size_t n) const override;
  // "408 Request Timeout", as a worker answers a head that came too late.
  std::string lateReply() const override;

  // Answers the request on the connection and closes it; always true.
  bool serve(WWWconnection& con) override;

 private:
  std::string folder_;
  int readTimeout_ = defaultReadTimeout;
};

// The whole reply the server sends for one of its fixed answers, by status
// text ("404 Not found", "400 Bad Request", "Not acceptable", ...).
std::string fixedReplyText(const char* status);

// The folder in the working folder where each request with uploaded files
// gets a folder of its own while it lasts.
inline constexpr char uploadFolderName[] = "webupload";
