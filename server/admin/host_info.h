#pragma once
// What the server tells about the machine it runs on, and how it opens
// help pages.
#include <functional>
#include <string>
#include <vector>

// The IPv4 addresses the host name resolves to, dotted, in the resolver's
// order, joined by " OR " ("192.168.1.5 OR 10.0.0.2"); empty when the name
// cannot be read or resolves to nothing.
std::string localIpList();

// The IPv4 addresses of every interface that is up (loopback included),
// dotted, in the system's order: where a listener on every interface can
// be reached.
std::vector<std::string> interfaceAddresses();

// Help pages open through the desktop's opener (documentOpener,
// openDocumentIfExists), which both programs share.
#include "common/desktop.h"
