/*
 * Walks a record's wire order and repoints its text fields at owned copies.
 */
#include "client/session/kept_record.h"

#include <cstring>

void keepWireTexts(void* record, const WireOrder& order, std::deque<std::string>& store) {
  auto* base = static_cast<char*>(record);
  for (std::uint16_t i = 0; i < order.count; ++i) {
    const WireField& f = order.fields[i];
    if (f.kind != WireKind::text || (f.flags & wireAbsent) != 0) continue;
    const char* text;
    std::memcpy(&text, base + f.offset, sizeof text);
    // A deque does not move its elements on emplace_back, so pointers written earlier stay valid;
    // a null text becomes an empty one.
    store.emplace_back(text != nullptr ? text : "");
    text = store.back().c_str();
    std::memcpy(base + f.offset, &text, sizeof text);
  }
}
