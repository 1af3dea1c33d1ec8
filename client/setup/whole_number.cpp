/*
 * Turns typed text into a bounded whole number or a time of day, with EConvertError for text that
 * doesn't parse, thrown before the target time is touched.
 */
#include "client/setup/whole_number.h"

#include <charconv>

#include "common/amount_format.h"
#include "common/typed_number.h"
#include "engine/datetime.h"

int wholeNumberInRange(const std::string& text, long long low, long long high) {
  long long v = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes a minus sign but no plus, so "+5" needs this skip.
  if (first != last && *first == '+') ++first;
  auto r = std::from_chars(first, last, v);
  if (first == last || r.ec != std::errc() || r.ptr != last || v < low || v > high)
    throw EConvertError(conversionMessage(NumberKind::whole, text));
  return static_cast<int>(v);
}

void takeTimeOfDay(const std::string& text, dbDateTime& time) {
  if (text.size() < 3 || text[2] != ':') return;
  wholeNumberInRange(text.substr(0, 2), 0, 99);
  wholeNumberInRange(text.substr(3), 0, 99);
  time.setTimeOfDay(text.c_str());
}
