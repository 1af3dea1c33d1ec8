#pragma once
// The shop's report templates: six files in the server's working folder
// that every client fetches and prints with (receipts, kitchen and bar
// tickets, the customer display). They are files, not records: the newest
// upload replaces them.
//
// INSERT "FastReport" request after the name: for each file of
// reportTemplateFiles in order, int32 n and, when n > 0, the file's n
// bytes; n of 0 or below leaves that file as it is. No reply: the client
// does not wait for one.
//
// Only a session whose employee may change the shop's settings stores
// templates; any other request is read and dropped (still without a reply,
// which the client would otherwise take for the answer to its next
// command). A template may be at most reportTemplateLimit bytes. The whole
// request is checked before anything is written, and each file is written
// aside and then renamed over the old one, so a client never fetches half
// a template. A request that does not add up, or a file that cannot be
// written, ends the session with nothing replaced.
#include <cstdint>

class WWWconnection;

inline constexpr const char* reportTemplateFiles[] = {
    "invoice.fr3", "invoiceNew.fr3", "kitchen.fr3", "bar.fr3", "monitor.fr3", "monitor1.fr3",
};
inline constexpr int reportTemplateCount = 6;
// The longest request the client link takes (its write journal's limit).
inline constexpr std::int32_t reportTemplateLimit = 1024000;

// The INSERT entry "FastReport"; runs inside the INSERT's transaction.
void storeReportTemplates(WWWconnection& con);
