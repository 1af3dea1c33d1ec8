#pragma once
// The terminal number: what binds an employee to one till. It is the
// file-system id of the folder the client starts in (the low 32 bits), read
// as a signed number and made non-negative.
#include <cstdint>
#include <string>

// The number of the file system holding `folder`; 0 when it cannot be read.
std::int32_t terminalNumberOf(const std::string& folder);

// A raw 32-bit id as the terminal number: negative values are negated; the
// one value whose negation does not fit (-2147483648) gives 2147483647.
std::int32_t terminalNumberFromId(std::uint32_t id);
