/*
 * Holds the IPv4 ranges whose peers may use the guarded pages and checks a connection's peer
 * against them. A new list is parsed in full before it replaces the old one under the mutex that
 * lookups also take, so a request sees one list or the other. Addresses are kept in host byte
 * order, which lets masks be plain shifts.
 */
#include "server/web/web_devices.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "link/message/www_connection.h"
#include "server/web/www_api.h"

namespace {

struct Range {
  std::uint32_t network;
  std::uint32_t mask;
};

std::mutex mutex;
std::vector<Range>& ranges() {
  static auto* r = new std::vector<Range>{{0x7f000001u, 0xffffffffu}};
  return *r;
}

bool parseAddress(const std::string& text, std::uint32_t& out) {
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  out = ntohl(a.s_addr);
  return true;
}

bool parseRange(const std::string& entry, Range& range) {
  const std::size_t slash = entry.find('/');
  int bits = 32;
  if (slash != std::string::npos) {
    const std::string b = entry.substr(slash + 1);
    // At most two digits, so stoi cannot overflow.
    if (b.empty() || b.size() > 2 || b.find_first_not_of("0123456789") != std::string::npos) return false;
    bits = std::stoi(b);
    if (bits > 32) return false;
  }
  std::uint32_t address = 0;
  if (!parseAddress(entry.substr(0, slash), address)) return false;
  range.mask = bits == 0 ? 0 : 0xffffffffu << (32 - bits);
  range.network = address & range.mask;
  return true;
}

}  // namespace

void setWebDeviceAddresses(const std::string& list) {
  std::vector<Range> parsed;
  std::string entry;
  auto take = [&] {
    // Neighbouring separators, as in ", ", give empty entries.
    if (entry.empty()) return;
    Range r{};
    if (parseRange(entry, r)) {
      parsed.push_back(r);
    } else {
      std::fprintf(stderr, "webDeviceAddresses: '%s' is no IPv4 address or range; left out\n", entry.c_str());
    }
    entry.clear();
  };
  for (char c : list) {
    if (c == ',' || c == ';' || c == ' ' || c == '\t') {
      take();
    } else {
      entry += c;
    }
  }
  take();
  std::lock_guard<std::mutex> lock(mutex);
  // An empty list leaves no range, so every peer is refused.
  ranges() = std::move(parsed);
}

bool webDeviceAllowed(const char* peer) {
  std::uint32_t address = 0;
  if (peer == nullptr || !parseAddress(peer, address)) return false;
  std::lock_guard<std::mutex> lock(mutex);
  for (const Range& r : ranges()) {
    if ((address & r.mask) == r.network) return true;
  }
  return false;
}

void requireWebDevice(WWWconnection& con) {
  const char* peer = con.peer ? con.peer.get() : "";
  if (webDeviceAllowed(peer)) return;
  std::fprintf(stderr, "web: %s is not in webDeviceAddresses; refused\n", peer);
  throw WebRefusal("403 Forbidden");
}
