#pragma once
// REPORT (client-link command 10): [report code text][parameters] -> the
// report's reply.
//
// The handler receives the request, takes the shared lock (a report only
// reads), finds the code in the report table and, when the session's
// employee holds the code's right, runs its builder; the serve loop then
// ends the read transaction and sends the reply. An unknown code, a code
// not built yet and a refused one are all answered with one empty text (an
// empty list), and the session goes on. A request shorter than its report's
// parameters, or a database failure inside a report, ends the session
// without a reply.
#include <cstdint>

class CommandTable;
class WWWconnection;

std::int32_t handleReport(WWWconnection& con);

// Puts REPORT into the table.
void installReportCommand(CommandTable& table);
