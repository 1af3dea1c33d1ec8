#pragma once
// The version of the client link: the first number of every LOGIN. The
// server takes a login only when it equals the record layout it was built
// for (schemaLayout(), schema/layout.h), and answers any other with
// STATUS_CONFLICT, so a till and a server of different wires never talk.
// What a change of the wire requires is in link/README.md.
#include <cstdint>

inline constexpr std::int32_t clientProtocolVersion = 604;
