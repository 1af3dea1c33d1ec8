#pragma once
// The machine's print system (its scheduler, reached where the environment
// says: CUPS_SERVER, else the local default): its queues and raw jobs.
// Queue names and titles are Big5 here, as every text of the program; the
// print system's UTF-8 names are converted at this edge, so a queue the
// printer list shows (the window system lists them in UTF-8) is the queue
// a job goes to.
#include <string>
#include <string_view>
#include <vector>

namespace devices {

std::vector<std::string> printSystemQueueNames();
// One raw job of one document: true when the scheduler accepted every byte
// and the document was closed without an error.
bool printSystemRawJob(const std::string& queue, const std::string& title, std::string_view bytes);

}  // namespace devices
