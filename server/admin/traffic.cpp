/*
 * Decides whether this machine reports its byte count, builds the query and sends it as one GET.
 * reportTraffic does not check reportsTraffic itself, so the caller has to ask first.
 */
#include "server/admin/traffic.h"

#include <charconv>

#include "common/http_client.h"

bool reportsTraffic(const TrafficService& service, const std::string& localAddresses) {
  return !service.hostingAddress.empty() && !service.endpoint.empty() && localAddresses == service.hostingAddress;
}

std::string trafficQuery(int clientPort, double amount) {
  char text[64];
  // The shortest form may have an exponent: 1048576 stays as it is, but 16000000 becomes
  // "1.6e+07", whose plus sign would read as a space in a query unless encoded.
  const auto end = std::to_chars(text, text + sizeof text, amount).ptr;
  return "/?page=insertTraffic&port=" + percentEncode(std::to_string(clientPort)) +
         "&amount=" + percentEncode(std::string(text, end));
}

void reportTraffic(const TrafficService& service, int clientPort, double amount) {
  HttpCall call;
  call.url = service.endpoint + trafficQuery(clientPort, amount);
  call.contentType = "application/x-www-form-urlencoded";
  call.user = service.user;
  call.password = service.password;
  call.connectTimeoutMs = 10000;
  call.totalTimeoutMs = 10000;
  httpCall(call);
}
