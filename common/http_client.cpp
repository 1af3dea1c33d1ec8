/*
 * Performs one blocking HTTP exchange per call through libcurl, and percent-encodes values for
 * URLs and form bodies. httpCall sets up a fresh handle from the request, gathers the reply
 * through collect, counts the bytes sent even when the transfer failed, and reports a failure in
 * the result's error text. Owning pointers free the handle and the header list whichever way the
 * function returns.
 */
#include "common/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "engine/sent_bytes.h"

namespace {

// libcurl may deliver a reply in several pieces, so each is appended; returning a smaller count
// than was given would make libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::string percentEncode(std::string_view value) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  for (const char ch : value) {
    // Unsigned, so that a byte from 0x80 up gives table indexes of 0 to 15 and not negative ones:
    // 0xA4 becomes "%A4".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

HttpResult httpCall(const HttpCall& call) {
  static std::once_flag initialised;
  // The library is set up once, even when several threads make their first call together.
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpResult result;
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) {
    result.error = "no HTTP client";
    return result;
  }
  CURL* c = curl.get();
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, call.connectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, call.totalTimeoutMs);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, call.followRedirects ? 1L : 0L);
  if (!call.user.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(c, CURLOPT_USERNAME, call.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, call.password.c_str());
  }
  if (!call.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, call.userAgent.c_str());
  curl_slist* headers = nullptr;
  if (!call.contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + call.contentType).c_str());
  headers = curl_slist_append(headers, ("Accept: " + call.accept).c_str());
  // A body is sent at once, not after a wait for the service's go-ahead.
  headers = curl_slist_append(headers, "Expect:");
  // libcurl does not copy the list, so it has to live until the transfer is over.
  std::unique_ptr<curl_slist, ListDeleter> headerList(headers);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (call.post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // Only the pointer is kept, so call.body must stay unchanged until the transfer ends; the
    // explicit size lets a body hold zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &result.body);

  const CURLcode code = curl_easy_perform(c);
  long headBytes = 0;
  curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &headBytes);
  curl_off_t bodyBytes = 0;
  curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &bodyBytes);
  addBytesWritten(static_cast<std::uint64_t>(headBytes > 0 ? headBytes : 0) +
                            static_cast<std::uint64_t>(bodyBytes > 0 ? bodyBytes : 0));
  if (code != CURLE_OK) {
    result.error = error[0] != '\0' ? error : curl_easy_strerror(code);
    return result;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  result.ok = true;
  return result;
}
