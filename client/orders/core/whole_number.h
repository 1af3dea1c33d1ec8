#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orders {

// How much of a text a whole number must fill. `all`: an optional sign and
// digits and nothing else, as a cashier's typed count or an id a reply
// sends alone. `leading`: the number the text starts with, whatever
// follows it ("12a" reads 12), as the lists' id cells and a reply's counts
// have always been read.
enum class WholeText { all, leading };

// The whole number of a text, none for anything else: an empty text, a
// lone sign, letters where digits must be, a number beyond 32 bits.
std::optional<std::int32_t> wholeNumberOf(std::string_view text, WholeText fill = WholeText::all);

// The same with `fallback` for a text that holds no such number.
std::int32_t wholeNumberOr(std::string_view text, std::int32_t fallback, WholeText fill = WholeText::all);

}  // namespace orders
