#pragma once
// Outgoing HTTP of both programs (the server's traffic report and text
// messages, the till's e-invoice number ranges): one
// request, one reply, always within time limits. Certificates of https
// addresses are checked; only http and https are followed. The bytes of
// each request count in the process's sent-byte count (socket_t).
#include <string>
#include <string_view>

struct HttpCall {
  std::string url;  // "http://host:port/path?query"
  bool post = false;
  std::string body;         // of a POST
  std::string contentType;  // empty: none sent
  std::string accept = "text/html, */*";
  std::string userAgent;  // empty: none sent
  // HTTP Basic authentication when user is not empty.
  std::string user, password;
  bool followRedirects = false;
  long connectTimeoutMs = 10000;
  long totalTimeoutMs = 10000;
};

struct HttpResult {
  bool ok = false;  // a reply came (any status)
  long status = 0;
  std::string body;
  std::string error;  // why no reply came
};

HttpResult httpCall(const HttpCall& call);

// A value for a URL query or a form body: every byte but the letters,
// digits and "-._~" as "%XX" (capital hex digits).
std::string percentEncode(std::string_view value);
