#include "client/devices/print_system.h"

#include <cups/cups.h>

#include "platform/big5.h"

namespace devices {
namespace {

// A connection of its own for each call: the scheduler's address may change
// between calls (tests start their own), and no call leaves one open.
http_t* connectScheduler() {
  return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
}

}  // namespace

std::vector<std::string> printSystemQueueNames() {
  std::vector<std::string> names;
  http_t* http = connectScheduler();
  if (!http) return names;
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(http, &dests);
  // The print system names its queues in UTF-8; the program's texts are Big5.
  for (int i = 0; i < n; ++i)
    if (!dests[i].instance) names.push_back(platform::utf8ToBig5(dests[i].name));
  cupsFreeDests(n, dests);
  httpClose(http);
  return names;
}

bool printSystemRawJob(const std::string& big5Queue, const std::string& big5Title, std::string_view bytes) {
  if (big5Queue.empty()) return false;
  const std::string queue = platform::big5ToUtf8(big5Queue), title = platform::big5ToUtf8(big5Title);
  http_t* http = connectScheduler();
  if (!http) return false;
  bool ok = false;
  const int job = cupsCreateJob(http, queue.c_str(), title.c_str(), 0, nullptr);
  if (job > 0) {
    if (cupsStartDocument(http, queue.c_str(), job, title.c_str(), CUPS_FORMAT_RAW, 1) == HTTP_STATUS_CONTINUE) {
      const bool written = cupsWriteRequestData(http, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE;
      const bool finished = cupsFinishDocument(http, queue.c_str()) == IPP_STATUS_OK;
      ok = written && finished;
    } else {
      cupsCancelJob2(http, queue.c_str(), job, 0);
    }
  }
  httpClose(http);
  return ok;
}

}  // namespace devices
