#pragma once
// The devices that may use the pages without a log-in that show sales,
// customers or staff, or that write: server.ini webDeviceAddresses, a list
// of IPv4 addresses and CIDR ranges separated by commas or blanks
// ("127.0.0.1, 192.168.1.0/24"; default 127.0.0.1). Such a page calls
// requireWebDevice first; any other peer gets the fixed "403 Forbidden"
// reply and the standard error stream names its address.
#include <string>

class WWWconnection;

inline constexpr char defaultWebDeviceAddresses[] = "127.0.0.1";

// Replaces the list (the web server starts). Entries that are no address
// or range are named on the standard error stream and left out.
void setWebDeviceAddresses(const std::string& list);
bool webDeviceAllowed(const char* peer);
// Throws WebRefusal("403 Forbidden") for a peer not in the list.
void requireWebDevice(WWWconnection& con);
