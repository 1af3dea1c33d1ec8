#pragma once
// The traffic report: on the maker's hosting machine the server tells the
// traffic service how many bytes it sent. Only a machine whose addresses
// (localIpList, " OR " between them) are exactly the configured hosting
// address reports; every other machine keeps its count to itself.
#include <string>

struct TrafficService {
  std::string endpoint;        // "http://host:port"
  std::string user, password;  // HTTP Basic authentication
  std::string hostingAddress;  // empty: never report
};

// True when this machine is the hosting machine.
bool reportsTraffic(const TrafficService& service, const std::string& localAddresses);

// "/?page=insertTraffic&port=<port>&amount=<bytes>", the amount in its
// shortest decimal form.
std::string trafficQuery(int clientPort, double amount);

// GET of the query with Basic authentication, within 10 seconds; the reply
// is not read and a failure is ignored (the booking never waits on it).
void reportTraffic(const TrafficService& service, int clientPort, double amount);
