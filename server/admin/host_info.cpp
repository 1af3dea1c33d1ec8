/*
 * Finds this machine's IPv4 addresses in two independent ways: localIpList asks the resolver about
 * the host name, interfaceAddresses asks the system for its network interfaces. The two can
 * differ, and each answers an empty result when its lookup fails.
 */
#include "server/admin/host_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

std::string localIpList() {
  char host[80] = {};
  // The last byte is held back because a name cut to fit may come without its terminating zero.
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address
  addrinfo* result = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &result) != 0) return {};
  std::string list;
  for (addrinfo* a = result; a != nullptr; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) == nullptr) continue;
    if (!list.empty()) list += " OR ";
    list += text;
  }
  ::freeaddrinfo(result);
  return list;
}

std::vector<std::string> interfaceAddresses() {
  std::vector<std::string> list;
  ifaddrs* all = nullptr;
  if (::getifaddrs(&all) != 0) return list;
  for (ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
    // An interface may have no address at all, so the null test must come before the family is
    // read.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) list.push_back(text);
  }
  ::freeifaddrs(all);
  return list;
}

